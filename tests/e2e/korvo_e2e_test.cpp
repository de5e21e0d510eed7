/*
 * Collects from prepared fake Macs and checks what arrives in the archive's _korvonix folder: the
 * versions report, the traces of the update servers, copied product files and the cache listing. A
 * test first plants the files, links and fake tools it needs, then makes a KorvoRun, which does
 * the whole run and reads the archive's entries back. The last two tests work as a pair instead:
 * the outer one prepares a machine and starts the inner one inside it, and that one calls the
 * product's profiler directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "FakeMacTest.h"
#include "TestEdition.h"
#include "apps/AppsProfiler.h"
#include "apps/products/KorvoProfiler.h"
#include "core/Logger.h"
#include "core/OEMData.h"
#include "core/RunContext.h"
#include "kelvarin/Rebranding.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Plist.h"

using kelvarin::platform::PlistValue;
using kelvarin::test::FakeMac;

namespace {

// On the Desktop of demo, the user KorvoRun collects as; a run for another user would need another
// path here.
const std::string kArchive = "/Users/demo/Desktop/VLProfilerTool_Output.zip";
const std::string kZor = "/Library/Vandrell/ZOR";
const std::string kBundle = kZor + "/antivirus.bundle";
const std::string kLocation = kZor + "/common.bundle/update.location.plist";

const std::string kVersionsHead =
    "---------------------------------\n"
    "Daemons and applications versions\n"
    "---------------------------------\n";
const std::string kEnginesHead = "-------\nEngines\n-------\n";
// Octal 01777 is the sticky bit plus full access for everybody. There is no line break at the end
// because this line closes the report, and the tests compare it that way.
const std::string kTmpLine = "Permissions for /private/var/tmp: 01777";

// A finished run's product folder, read back from the archive.
struct KorvoRun {
    // A reference, so the FakeMac has to outlive the run: read() and log() go back to its archive
    // each time they are called.
    FakeMac& mac;
    std::vector<std::string> entries;
    std::string top;

    // Does the whole collection on the spot, so the machine must be fully prepared before a
    // KorvoRun is made. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
    // constructor. If the archive has no entries, top stays empty, and a test can stop on that.
    explicit KorvoRun(FakeMac& m) : mac(m) {
        auto r = mac.collect({.user = "demo"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        entries = mac.zipEntries(kArchive);
        if (!entries.empty()) top = entries.front().substr(0, entries.front().find('/'));
    }
    std::string entry(const std::string& name) const { return top + "/apps/_korvonix/" + name; }
    bool has(const std::string& name) const {
        // Folders stand in the archive with a slash at the end, so both forms are tried:
        // has("versions.d") would also match the entry "versions.d/".
        for (const auto& e : entries)
            if (e == entry(name) || e == entry(name) + "/") return true;
        return false;
    }
    std::string read(const std::string& name) const { return mac.zipRead(kArchive, entry(name)); }
    std::string log() const { return mac.zipRead(kArchive, top + "/tool.log"); }
};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moves on by one character, not by the length of the match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Prints "trace <last argument>", so each traced host shows once per trace.
void fakeTraceroute(FakeMac& mac) {
    // The loop leaves the last argument in $last. That is the host, since it follows all the
    // options in the command line that traceBlock spells out.
    mac.tool("/usr/sbin/traceroute", "for a; do last=$a; done\necho \"trace $last\"");
}

// The full text expected for one host: the command line in brackets, the line the fake tool
// prints, then a blank line. It has to change together with fakeTraceroute and with the options of
// the real call.
std::string traceBlock(const std::string& host) {
    return "[/usr/sbin/traceroute -I -q 1 -w 3 -m 15 " + host + "]\ntrace " + host + "\n\n";
}

}  // namespace

TEST(KorvoEndToEnd, MachineWithoutTheProduct) {
    FakeMac mac;
    KorvoRun run(mac);
    ASSERT_FALSE(run.top.empty());

    // Compares the whole report, so the order of its parts and each blank line count. An unknown
    // version reads "?", and a missing bundle puts one line in place of the links and engines.
    EXPECT_EQ(run.read("versions.txt"),
              kVersionsHead +
                  "Antivirus.app version: ?\nUpgDaemon version: ?\nUpdDaemon version: ?\n\n" +
                  kEnginesHead + kBundle + " not found\n" + kTmpLine);
    // Without the update location list there is no trace file at all; a list that merely names no
    // usable server gives an empty one, as a later test shows.
    EXPECT_FALSE(run.has("traceroute_upd.txt"));
    // rfind with position 0 looks at the start of the text only, so this is a prefix test. What ls
    // says about the missing folder is left open.
    EXPECT_EQ(run.read("caches.txt")
                  .rfind("[/bin/ls -l /Library/Application Support/Vandrell/korvonix/Cache]\n", 0),
              0u)
        << run.read("caches.txt");

    // Each step opens with its line, in the order the steps run, between the
    // application profiler's two lines for this product.
    std::string log = run.log();
    // The position moves forward through the log: it starts at the product's opening line, and
    // each step's line is searched from where the one before it was found. A step logged too early
    // is therefore not found.
    size_t at = log.find("]Start collecting data for korvonix\n");
    ASSERT_NE(at, std::string::npos) << log;
    for (const char* fn :
         {"copyAvxFiles(in:)", "tracerouteUpdateServers(in:)", "logScanCacheContents(in:)",
          "copyUpdatePlists(in:)", "copyEngineVersions(in:)", "copyEngineUpdates(in:)",
          "extractConsoleXarVersion(in:)"}) {
        std::string line = std::string("][info][") + fn + "]\n";
        // Counted over the whole log, because the ordered search below would not notice a second
        // line of the same step.
        EXPECT_EQ(count(log, line), 1u) << fn;
        size_t next = log.find(line, at);
        ASSERT_NE(next, std::string::npos) << fn << " out of order\n" << log;
        at = next;
    }
    EXPECT_LT(at, log.find("]Finish collecting data for korvonix\n"));
}

TEST(KorvoEndToEnd, EnginesSectionWhenTheBundleIsNoFolder) {
    // setup is a plain function pointer, so the lambdas below can capture nothing; they reach
    // kBundle because it is a constant at namespace scope.
    struct Case {
        const char* name;
        void (*setup)(FakeMac&);
        // What the report must say between the Engines heading and the permissions line.
        std::string ending;
    };
    const std::vector<Case> cases = {
        {"bundle is a file", [](FakeMac& m) { m.write(kBundle, "x"); },
         kBundle + " not a directory\n"},
        {"bundle is a dangling link", [](FakeMac& m) { m.symlink(kBundle, "/nowhere"); },
         kBundle + " not found\n"},
        // Collected as the user: a folder only root may read cannot be listed.
        {"bundle cannot be listed",
         [](FakeMac& m) {
             // The name holds av64bit, so the report would show this engine if the folder could be
             // listed after all.
             m.write(kBundle + "/av64bit.engine", "x");
             m.chmod(kBundle, 0700);
         },
         "No files found in antivirus.bundle\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMac mac;
        c.setup(mac);
        KorvoRun run(mac);
        std::string versions = run.read("versions.txt");
        // Heading, ending and permissions line are searched as one piece, so nothing else may
        // stand between them.
        EXPECT_NE(versions.find(kEnginesHead + c.ending + kTmpLine), std::string::npos) << versions;
    }
}

TEST(KorvoEndToEnd, MachineWithTheProduct) {
    FakeMac mac;
    fakeTraceroute(mac);
    // Engines: an ARM link entry that is a plain file, and two 64-bit engines
    // among others.
    mac.write(kBundle + "/scan.av64bit.so", "e1");
    // Without av64bit in its name this one must stay out of the engine list, while the entry below
    // named just av64bit must be in it.
    mac.write(kBundle + "/legacy.av32.so", "e0");
    mac.write(kBundle + "/" + kelvarin::KorvoProfiler::kArmEnginesLink, "not a link");
    mac.write(kBundle + "/av64bit", "e2");
    mac.write(kBundle + "/exclusions.plist", "legacy exclusions");
    mac.write(kBundle + "/com.vandrell.UpdDaemon.index.plist", "index");
    mac.write(kBundle + "/com.vandrell.upddaemon.log.temp.plist", "log temp");
    mac.write(kBundle + "/console", "xar archive");
    // Install folder: version files (one a folder), and one named like the report.
    mac.write(kZor + "/engine.versions.plist", "v1");
    mac.write(kZor + "/versions.d/a.txt", "inside");
    // Has the same name as the report the run writes, so the two compete for one place in the
    // product folder. The report must win.
    mac.write(kZor + "/versions.txt", "install folder's own");
    mac.write(kZor + "/Versions.other", "wrong case");
    // Product files of the system database folder.
    mac.write("/private/var/db/.AvxState", "state");
    mac.write("/private/var/db/.Avx", "bare");
    mac.write("/private/var/db/.avxLower", "no");
    mac.write("/private/var/db/.AVXUpper", "no");
    mac.write("/private/var/db/x.Avx", "no");
    // Update servers: repeats within and across keys, an option-like name,
    // and a list of mixed types that contributes nothing.
    mac.plist(
        kLocation,
        PlistValue(PlistValue::Dict{
            {"upd_prod_server", PlistValue::Array{"a.example", "b.example", "a.example", "-x"}},
            {"upd_sig_server", PlistValue::Array{"b.example", "c.example"}},
            {"other", PlistValue::Array{"d.example"}},
        }),
        /*binary=*/true);
    // The archive tool leaves its sub-document in its working directory.
    mac.tool("/usr/bin/xar", "echo \"$PWD $*\" > av-attrs");
    // Gives the cache listing something to show; the test without the product only sees the
    // command's header line.
    mac.write("/Library/Application Support/Vandrell/korvonix/Cache/hit.db", "cached");
    // An engine folder of each architecture with its update note.
    mac.write(kZor + "/intel/Plugins/update.txt", "intel notes");
    mac.symlink(kBundle + "/" + kelvarin::KorvoProfiler::kEnginesLink, kZor + "/intel");
    // Present, but no link leads to it on this machine, so it must not be collected.
    mac.write(kBundle + "/arm/Plugins/update.txt", "arm notes");

    KorvoRun run(mac);
    ASSERT_FALSE(run.top.empty());

    std::string versions = run.read("versions.txt");
    // Only the beginning is fixed here; the version of Antivirus.app itself is left open.
    EXPECT_EQ(versions.rfind(kVersionsHead + "Antivirus.app version: ", 0), 0u) << versions;
    EXPECT_NE(versions.find("\nUpgDaemon version: ?\nUpdDaemon version: ?\n\n" + kEnginesHead),
              std::string::npos)
        << versions;
    // The link entries' text as stored; the 64-bit engines in listing order.
    auto listing = mac.list(kBundle);
    // The expected engine lines follow the folder's own listing, so the test does not depend on an
    // order written down here.
    std::string engines;
    for (const auto& n : listing)
        if (n.find("av64bit") != std::string::npos) engines += n + "\n";
    // Each name adds one line break, so 2 stands for scan.av64bit.so and av64bit. Were the list
    // empty by mistake, the comparison below would expect a report without engines.
    EXPECT_EQ(count(engines, "\n"), 2u);
    // A link shows the path stored in it, and the plain file under the ARM link's name shows nil,
    // as if nothing were there. A blank line comes before the engine names and another one after
    // them.
    EXPECT_NE(versions.find(kEnginesHead + "engines -> " + kZor + "/intel\narmEngines -> nil\n\n" +
                            engines + "\n" + kTmpLine),
              std::string::npos)
        << versions;
    EXPECT_EQ(versions.substr(versions.size() - kTmpLine.size()), kTmpLine);

    std::string traces = run.read("traceroute_upd.txt");
    // a.example stands twice under one key and b.example under both, yet each host may be traced
    // once only.
    for (const char* host : {"a.example", "b.example", "c.example"})
        EXPECT_EQ(count(traces, traceBlock(host)), 1u) << host << "\n" << traces;
    // With each of the three blocks found once, an equal total length leaves no room for anything
    // else, such as a trace of d.example, whose key is not used, or of -x.
    EXPECT_EQ(traces.size(), traceBlock("a.example").size() + traceBlock("b.example").size() +
                                 traceBlock("c.example").size())
        << traces;

    // Files of the database folder are taken when their names begin with .Avx in exactly this
    // letter case, and they get an underscore in front: .AvxState becomes _.AvxState.
    EXPECT_EQ(run.read("_.AvxState"), "state");
    EXPECT_EQ(run.read("_.Avx"), "bare");
    for (const char* absent : {"_.avxLower", "_.AVXUpper", "_x.Avx"})
        EXPECT_FALSE(run.has(absent)) << absent;

    EXPECT_EQ(run.read("engine.versions.plist"), "v1");
    // A matching folder comes along with its contents, not just as a name.
    EXPECT_EQ(run.read("versions.d/a.txt"), "inside");
    EXPECT_FALSE(run.has("Versions.other"));
    // Proves that the report was neither replaced by the install folder's versions.txt nor joined
    // with it.
    EXPECT_EQ(versions.find("install folder's own"), std::string::npos);

    EXPECT_EQ(run.read("engines_intel_update.txt"), "intel notes");
    EXPECT_FALSE(run.has("engines_arm_update.txt")) << "the ARM link entry is a plain file";
    // Arrives under a changed name only: exclusions.plist of the bundle becomes
    // legacyexclusions.plist, and no copy keeps the old name.
    EXPECT_EQ(run.read("legacyexclusions.plist"), "legacy exclusions");
    EXPECT_FALSE(run.has("exclusions.plist"));
    EXPECT_EQ(run.read("com.vandrell.UpdDaemon.index.plist"), "index");
    EXPECT_EQ(run.read("com.vandrell.upddaemon.log.temp.plist"), "log temp");

    std::string attrs = run.read("av-attrs");
    // The fake tool wrote its working directory and its arguments into this file. So the tool ran
    // inside the product folder, which is why its output is found there, and the quotes around
    // av-attrs reached it as part of the argument.
    EXPECT_NE(attrs.find("/apps/_korvonix --extract-subdoc='av-attrs' -f " + kBundle + "/console"),
              std::string::npos)
        << attrs;

    std::string caches = run.read("caches.txt");
    EXPECT_EQ(
        caches.rfind("[/bin/ls -l /Library/Application Support/Vandrell/korvonix/Cache]\n", 0), 0u);
    EXPECT_NE(caches.find("hit.db"), std::string::npos) << caches;
}

TEST(KorvoEndToEnd, ArmEngineUpdateNoteThroughItsLinkBesideADanglingOne) {
    FakeMac mac;
    mac.write(kBundle + "/arm/Plugins/update.txt", "arm notes");
    // A relative target counts from the folder the link is in, so "arm" leads to the bundle's own
    // arm folder. The report shows it as stored, not resolved.
    mac.symlink(kBundle + "/" + kelvarin::KorvoProfiler::kArmEnginesLink, "arm");
    // The stored text of a link is reported even when nothing is behind it.
    mac.symlink(kBundle + "/" + kelvarin::KorvoProfiler::kEnginesLink, "/opt/engines-gone");
    KorvoRun run(mac);
    EXPECT_EQ(run.read("engines_arm_update.txt"), "arm notes");
    EXPECT_FALSE(run.has("engines_intel_update.txt"));
    // Three line breaks follow the ARM link because no engine is listed: one ends the line, one
    // makes the blank line before the list, and one comes after the empty list.
    EXPECT_NE(run.read("versions.txt")
                  .find("engines -> /opt/engines-gone\narmEngines -> arm\n\n\n" + kTmpLine),
              std::string::npos)
        << run.read("versions.txt");
}

TEST(KorvoEndToEnd, UpdateLocationListThatNamesNoServer) {
    struct Case {
        const char* name;
        std::optional<std::string> contents;  // nullopt: no file at all
        std::optional<std::string> expected;  // nullopt: no traceroute_upd.txt
    };
    auto xml = [](const PlistValue& v) { return kelvarin::platform::toXmlPlist(v); };
    // Two outcomes are kept apart: text that does not parse, or is no dictionary, gives no trace
    // file, while a dictionary without a usable host gives an empty one. A list with mixed types
    // is dropped whole, so a.example next to the number 1 is not traced.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, std::nullopt},
        {"not a property list", "upd_prod_server = a.example", std::nullopt},
        {"not a dictionary", xml(PlistValue::Array{"a.example"}), std::nullopt},
        {"dictionary without the keys", xml(PlistValue::Dict{{"x", "a.example"}}), ""},
        {"values that are no lists of strings",
         xml(PlistValue::Dict{{"upd_prod_server", PlistValue::Array{"a.example", 1}},
                              {"upd_sig_server", "b.example"}}),
         ""},
        {"only option-like names",
         xml(PlistValue::Dict{{"upd_sig_server", PlistValue::Array{"-x"}}}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMac mac;
        fakeTraceroute(mac);
        if (c.contents) mac.write(kLocation, *c.contents);
        KorvoRun run(mac);
        ASSERT_FALSE(run.top.empty());
        EXPECT_EQ(run.has("traceroute_upd.txt"), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(run.read("traceroute_upd.txt"), *c.expected);
        }
    }
}

// With the application profiler gone the product steps still run, but write
// no step lines and take no cache listing. The body runs inside the fake Mac
// (it reads the Mac's own paths); the outer test prepares the machine.
TEST(KorvoInsideFakeMac, StepsRunAfterTheApplicationProfilerIsGone) {
    // The product's paths are absolute, so outside the fake Mac this body would read and collect
    // from the host itself.
    KELVARIN_SKIP_OUTSIDE_FAKE_MAC();
    namespace fs = kelvarin::platform;
    const std::string work = "/private/tmp/korvo-inner";
    ASSERT_TRUE(fs::createDirectories(work + "/out"));
    auto logger = std::make_shared<kelvarin::Logger>(work + "/tool.log");
    auto api = kelvarin::AppsProfiler::create(
        work + "/apps", kelvarin::OEMData(std::make_shared<kelvarin::test::TestEdition>()),
        std::make_shared<kelvarin::RunContext>(logger));
    std::weak_ptr<kelvarin::AppsProfilerAPI> weak = api;
    kelvarin::KorvoProfiler korvo(weak);
    // Gives up the strong reference held here. The profiler has only a weak pointer, which must
    // not keep the object alive, and has to cope with finding nothing behind it.
    api.reset();

    korvo.collectAdditionalData(work + "/out");

    // A missing log would read as "?" and fail: the file has to exist and be empty.
    EXPECT_EQ(fs::readFile(work + "/tool.log").value_or("?"), "");
    EXPECT_FALSE(fs::fileExists(work + "/out/caches.txt"));
    EXPECT_EQ(fs::readFile(work + "/out/_.AvxState").value_or(""), "state");
    EXPECT_EQ(fs::readFile(work + "/out/legacyexclusions.plist").value_or(""), "legacy");
    EXPECT_EQ(fs::readFile(work + "/out/traceroute_upd.txt").value_or(""), traceBlock("a.example"));
    std::string versions = fs::readFile(work + "/out/versions.txt").value_or("");
    // The prepared bundle holds nothing but exclusions.plist, so both links are nil and the engine
    // list is empty, which again leaves three line breaks.
    EXPECT_NE(versions.find(kEnginesHead + "engines -> nil\narmEngines -> nil\n\n\n" + kTmpLine),
              std::string::npos)
        << versions;
}

TEST(KorvoEndToEnd, StepsRunAfterTheApplicationProfilerIsGone) {
    FakeMac mac;
    fakeTraceroute(mac);
    mac.write("/private/var/db/.AvxState", "state");
    mac.write(kBundle + "/exclusions.plist", "legacy");
    // The contents planted here are what the inner test expects to read back, so the two have to
    // be changed together.
    mac.plist(kLocation,
              PlistValue(PlistValue::Dict{{"upd_prod_server", PlistValue::Array{"a.example"}}}));
    // Selects the inner test by suite and name; renaming that test means changing this text as
    // well.
    kelvarin::test::expectPassesInside(
        mac, "KorvoInsideFakeMac.StepsRunAfterTheApplicationProfilerIsGone");
}
