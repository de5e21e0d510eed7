// The example partner host, as installed beside the framework in a fresh
// prefix, run inside the fake Mac: the edition's values drive the run, and
// the installed library finds its helper and resources next to itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "FakeMac.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

using kelvarin::test::FakeMac;
using kelvarin::test::RunOptions;
using kelvarin::test::trimmed;

namespace {

// Runs the installed host program in a fake Mac and judges it by its exit code, its printed output
// and the files it leaves. One test collects an archive, first as the user and then as root on the
// user's behalf, and inspects its owner and contents. The other switches logs on and then off on a
// single machine, comparing the shared folder with the resource directory of the install. The
// program's path is translated for use inside the fake Mac, while the resources are read straight
// from the build tree.
const std::string kHost = FakeMac::inside(KELVARIN_PARTNER_HOST);
const std::string kArchive = "/Users/demo/Desktop/QSProfilerTool_Output.zip";

std::string installedResources() {
    return kelvarin::platform::joinPath(
        {FakeMac::buildDir(), "partner", "prefix", "share", "kelvarin", "Logs"});
}

}  // namespace

TEST(PartnerHost, CollectsForItsEditionAsTheUserAndAsRootForTheUser) {
    struct Case {
        const char* name;
        RunOptions options;
    };
    const std::vector<Case> cases = {
        {"the user's own run", {.user = "demo"}},
        // Reads below the user's home go through the installed helper.
        {"root for the user", {.user = "root", .env = {"SUDO_USER=demo"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, because the archive's path is fixed and one left by the
        // first run could pass for the second's.
        FakeMac mac;
        mac.write("/Users/demo/Library/Logs/Quentarel/guard.log", "partner product log\n");
        // This log differs from the one above in its vendor folder, so its absence from the
        // archive shows that the edition decides what is collected.
        mac.write("/Users/demo/Library/Logs/Vandrell/other.log", "another edition's log\n");
        mac.chown("/Users/demo/Library/Logs/Quentarel/guard.log", 501, 501);

        auto r = mac.run({kHost}, c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(trimmed(r.out), kArchive);

        // The file is looked up through its path outside the fake Mac, so the owner checked is the
        // one really set on disk.
        struct stat st {};
        ASSERT_EQ(::stat(mac.path(kArchive).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 501u) << "the archive belongs to the collected user";

        auto archive = mac.archive(kArchive);
        EXPECT_EQ(archive.read("apps/applogs/user/guard.log"), "partner product log\n");
        EXPECT_FALSE(archive.has("apps/applogs/user/other.log"));
        EXPECT_NE(archive.read("apps/traceroute_orlume.txt")
                      .find("fake traceroute -I -q 1 -w 3 -m 15 cloud.quentarel.example"),
                  std::string::npos);
        std::string log = archive.read("tool.log");
        EXPECT_EQ(log.find("helper was not found"), std::string::npos) << log;
        std::string record = archive.read("run.json");
        EXPECT_NE(record.find("\"partnerPrefix\": \"qs\""), std::string::npos) << record;
        EXPECT_NE(record.find("\"companyName\": \"Quentarel\""), std::string::npos) << record;
    }
}

TEST(PartnerHost, LogsSwitchPlacesAndRemovesTheInstalledResources) {
    auto resources = kelvarin::platform::listDirectory(installedResources());
    // An empty listing would let both loops below pass without comparing a single file.
    ASSERT_TRUE(resources.ok() && !resources->empty()) << installedResources();

    FakeMac mac;
    auto on = mac.run({kHost, "--logs", "on"}, {.user = "demo"});
    ASSERT_EQ(on.exitCode, 0) << on.err;
    EXPECT_EQ(trimmed(on.out), "logs on");
    for (const auto& name : *resources) {
        EXPECT_EQ(
            mac.read("/Users/Shared/" + name),
            *kelvarin::platform::readFile(kelvarin::platform::joinPath(installedResources(), name)))
            << name;
    }

    auto off = mac.run({kHost, "--logs", "off"}, {.user = "demo"});
    ASSERT_EQ(off.exitCode, 0) << off.err;
    EXPECT_EQ(trimmed(off.out), "logs off");
    // The names come from the install, not from the shared folder, so a resource left behind is
    // noticed.
    for (const auto& name : *resources) EXPECT_FALSE(mac.exists("/Users/Shared/" + name)) << name;
}
