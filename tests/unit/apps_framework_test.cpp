/*
 * Checks how one edition's prefix, partner and app names become the keywords and install paths of
 * the product profilers, and how AppsProfiler vetoes copies, handles a folder it cannot make, and
 * is released. Apart from the OEMData test, the tests build a Fixture, whose make() wires an
 * edition, a logger and a working folder into an AppsProfiler. They reach product profilers by
 * position, so the order asserted in one test is what the indexes in the others rely on. An
 * edition has to be altered before make(), because OEMData copies its values when constructed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "ScopedTempDir.h"
#include "TestEdition.h"
#include "apps/AppsProfiler.h"
#include "apps/products/KorvoProfiler.h"
#include "core/Logger.h"
#include "core/RunContext.h"
#include "platform/FileSystem.h"

using namespace kelvarin;

namespace {

using Edition = test::TestEdition;

// Member order matters: dir refers into tmp and log opens its path through dir, so tmp must come
// first. Destruction runs the other way, dropping the fixture's hold on the logger before the
// folder is removed.
struct Fixture {
    test::ScopedTempDir tmp{"kelvarin-apps"};
    const std::string& dir = tmp.path;
    std::shared_ptr<Logger> log = std::make_shared<Logger>(dir + "/tool.log");
    std::shared_ptr<AppsProfiler> make(std::shared_ptr<Edition> e, const std::string& wd = "") {
        // An empty wd selects the "apps" folder under the temporary one; nothing here creates it.
        return AppsProfiler::create(wd.empty() ? dir + "/apps" : wd, OEMData(e),
                                    std::make_shared<kelvarin::RunContext>(log));
    }
};

using List = std::vector<std::string>;

}  // namespace

TEST(AppsFramework, OemDataDerivation) {
    auto e = std::make_shared<Edition>();
    OEMData o(e);
    EXPECT_EQ(o.vpnAppName, "Vandrell VPN.app");
    EXPECT_EQ(o.vpnBundleName, "vl.vpn");
    EXPECT_EQ(o.toolName, "VLProfilerTool");
    EXPECT_EQ(o.korvoAppName, "KorvoGuard");
    // Only the prefix text drops out, the fixed parts stay: "vl.vpn" becomes ".vpn" with its dot,
    // and "VLProfilerTool" becomes "ProfilerTool".
    e->prefix = "";
    OEMData empty(e);
    EXPECT_EQ(empty.vpnBundleName, ".vpn");
    EXPECT_EQ(empty.toolName, "ProfilerTool");
    e->prefix = "xy";
    EXPECT_EQ(o.partnerPrefix, "vl") << "a copy taken once";
}

TEST(AppsFramework, ProductProfilersInOrderWithTheirKeywords) {
    Fixture f;
    auto apps = f.make(std::make_shared<Edition>());
    const auto& p = apps->appProfilers();
    // Fatal on a mismatch, since the fixed indexes below would read past the end of a shorter
    // list.
    ASSERT_EQ(p.size(), 5u);
    List names;
    for (const auto& d : p) names.push_back(d->name());
    EXPECT_EQ(names, (List{"korvonix", "agent", "vpn", "mirel", "passwordmanager"}));

    EXPECT_EQ(p[0]->processKeywords(),
              (List{"VLCoreIssuesDaemon", "VLLDaemon", "VLUpdDaemon", "VLUpgDaemon", "KorvoGuard",
                    "com.vandrell.Quillon", "com.vandrell.Sarnet"}));
    EXPECT_TRUE(p[0]->systemLogKeywords().empty());
    EXPECT_TRUE(p[0]->installLogKeywords().empty());
    EXPECT_EQ(p[1]->processKeywords(), (List{"vlagentd", "vlcredentialsd", "dravik"}));
    EXPECT_EQ(p[1]->systemLogKeywords(), p[1]->processKeywords());
    EXPECT_TRUE(p[1]->installLogKeywords().empty());
    EXPECT_EQ(p[3]->processKeywords(),
              (List{"Parental Control", "com.vandrell.quorax", "com.vandrell.Ovatrix"}));
    EXPECT_EQ(p[3]->systemLogKeywords(), p[3]->processKeywords());
    // The vpn and passwordmanager profilers, which contribute no keywords at all.
    for (size_t i : {2u, 4u}) {
        EXPECT_TRUE(p[i]->processKeywords().empty());
        EXPECT_TRUE(p[i]->systemLogKeywords().empty());
        EXPECT_TRUE(p[i]->installLogKeywords().empty());
    }
}

TEST(AppsFramework, EmptyEditionValuesAreKeptAsTheyAre) {
    Fixture f;
    auto e = std::make_shared<Edition>();
    e->prefix = "";
    e->partner = "";
    e->app = "";
    auto apps = f.make(e);
    const auto& p = apps->appProfilers();
    EXPECT_EQ(p[1]->processKeywords(), (List{"agentd", "credentialsd", "dravik"}));
    EXPECT_EQ(p[0]->processKeywords().size(), 7u);
    // Position 4 is the app name, "KorvoGuard" in the default edition. Left empty it still fills
    // its slot, which is why the size above remains 7.
    EXPECT_EQ(p[0]->processKeywords()[4], "");
    auto* korvo = dynamic_cast<KorvoProfiler*>(p[0].get());
    ASSERT_NE(korvo, nullptr);
    EXPECT_EQ(korvo->avApp, "/Library/Vandrell/ZOR/.app");
    EXPECT_EQ(korvo->updateIndexPlist,
              "/Library/Vandrell/ZOR/antivirus.bundle/.UpdDaemon.index.plist");
}

TEST(AppsFramework, CompanyFoldersAndKorvoPaths) {
    Fixture f;
    auto apps = f.make(std::make_shared<Edition>());
    EXPECT_EQ(apps->companyInstallFolder(), "/Library/Vandrell");
    EXPECT_EQ(apps->companyApplications(), "/Applications/Vandrell");
    EXPECT_EQ(apps->sysAppSupCompanyFolder(), "/Library/Application Support/Vandrell");
    // The home folder depends on the account running the test, so the expected value is built from
    // the profiler's own answer.
    EXPECT_EQ(apps->usrAppSupCompanyFolder(),
              apps->getUserHomeFolder() + "/Library/Application Support/Vandrell");
    auto* k = dynamic_cast<KorvoProfiler*>(apps->appProfilers()[0].get());
    // got is a reference rather than a copy, so apps has to outlive the loop that reads the table.
    struct {
        const std::string& got;
        const char* want;
    } paths[] = {
        {k->avInstallFolder, "/Library/Vandrell/ZOR"},
        {k->antivirusBundle, "/Library/Vandrell/ZOR/antivirus.bundle"},
        {k->commonBundle, "/Library/Vandrell/ZOR/common.bundle"},
        {k->avApp, "/Library/Vandrell/ZOR/KorvoGuard.app"},
        {k->avXar, "/Library/Vandrell/ZOR/antivirus.bundle/console"},
        {k->updateDaemon, "/Library/Vandrell/ZOR/antivirus.bundle/VLUpdDaemon"},
        {k->upgradeDaemon, "/Library/Vandrell/ZOR/antivirus.bundle/VLUpgDaemon"},
        {k->legacyExclusionsPlist, "/Library/Vandrell/ZOR/antivirus.bundle/exclusions.plist"},
        {k->updateLocationPlist, "/Library/Vandrell/ZOR/common.bundle/update.location.plist"},
        {k->updateIndexPlist,
         "/Library/Vandrell/ZOR/antivirus.bundle/com.vandrell.UpdDaemon.index.plist"},
        {k->updateLogTempPlist,
         "/Library/Vandrell/ZOR/antivirus.bundle/com.vandrell.upddaemon.log.temp.plist"},
    };
    for (const auto& p : paths) EXPECT_EQ(p.got, p.want);
}

TEST(AppsFramework, CopyVeto) {
    Fixture f;
    auto apps = f.make(std::make_shared<Edition>());
    // The rows fit a case-sensitive search for "korvonix/Cache" anywhere in the source: "Caches"
    // is refused because it begins with the same text, while "cache" and "Korvonix" pass.
    struct Case {
        const char* source;
        bool copied;
    } cases[] = {
        {"/Library/Application Support/Vandrell/korvonix/Cache", false},
        {"/Library/Application Support/Vandrell/korvonix/Cache/a/b", false},
        {"/Library/Application Support/Vandrell/korvonix/Caches", false},
        {"/Users/u/Library/Application Support/Vandrell/other/korvonix/Cache", false},
        {"/Library/Application Support/Vandrell/korvonix/cache", true},
        {"/Library/Application Support/Vandrell/Korvonix/Cache", true},
        {"/Library/Application Support/Vandrell/korvonix", true},
        {"/Library/Application Support/Vandrell/korvonix/Logs", true},
    };
    for (const auto& c : cases) {
        // The destination contains the vetoed text in every call, so a veto that looked at it too
        // would fail the rows expecting a copy.
        EXPECT_EQ(apps->shouldCopyItem(c.source, "/anything/korvonix/Cache"), c.copied) << c.source;
    }
}

TEST(AppsFramework, FolderThatCannotBeCreatedLogsOneErrorAndStops) {
    Fixture f;
    // A regular file stands where a parent folder is needed, so creating "file/apps" fails
    // whatever the user's permissions, even for root.
    platform::writeFileAtomically(f.dir + "/file", "x");
    auto apps = f.make(std::make_shared<Edition>(), f.dir + "/file/apps");
    apps->collect();
    std::string log = platform::readFile(f.dir + "/tool.log").value_or("");
    // The match starts at the closing bracket of the preceding log field, leaving out the part of
    // the line before it.
    EXPECT_NE(
        log.find("][error][collect()]Failed creating directory file://" + f.dir + "/file/apps\n"),
        std::string::npos)
        << log;
    // One newline means one line in the whole log: collect() logged nothing more after the
    // failure.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// A product profiler holding a shared_ptr back to its AppsProfiler would form a cycle, and the
// weak pointer would not expire when apps, the test's one strong reference, leaves the inner
// scope.
TEST(AppsFramework, ProductProfilersDoNotKeepTheirApplicationProfilerAlive) {
    Fixture f;
    std::weak_ptr<AppsProfiler> weak;
    {
        auto apps = f.make(std::make_shared<Edition>());
        weak = apps;
    }
    EXPECT_TRUE(weak.expired());
}
