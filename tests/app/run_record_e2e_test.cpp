// "run.json" of headless runs in the fake Mac: it parses, has the documented
// shape, lists every file of the archive with its SHA-256 (checked against
// the archive read back), tells a hung tool, a denied read and an absent
// product apart, and lists the steps in the order of "tool.log".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "RunRecordChecks.h"
#include "platform/Json.h"
#include "platform/Sha256.h"
#include "platform/TreeManifest.h"

using kelvarin::test::FakeMac;
using kelvarin::test::trimmed;
using nlohmann::json;
using namespace kelvarin::test;

namespace {

// A path as the fake Mac sees it. Calls made from the host, such as sha256OfFile or unlink, need
// mac.path() around it.
const std::string kArchive = "/Users/demo/Desktop/VLProfilerTool_Output.zip";

// Bounds each command at 3 seconds, so that a hung tool ends soon, and the whole run at 300. The
// callers read the archive's path from the result's out and the closing summary from its err.
kelvarin::test::RunResult headless(FakeMac& mac, const std::string& user) {
    return mac.run(
        {FakeMac::inside("bin/VandrellProfiler"), "--headless", "--command-timeout", "3"},
        {.user = user,
         .env = {"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=offscreen"},
         .timeoutSeconds = 300});
}

}  // namespace

// One run meets several kinds of trouble at once, and each must keep its own outcome in the
// record. The run as a whole still succeeds: exit status 0 and an archive on the Desktop.
TEST(RunRecord, UserRunTellsTimeoutDeniedMissingAndHashesEveryFile) {
    FakeMac mac;
    // Sleeps far past the 3 second bound, so the step can end in time only by being killed.
    mac.tool("/usr/sbin/kextstat", "sleep 1000");
    // A tool that crashes: the record names the signal, not an exit status.
    mac.tool("/usr/bin/csrutil", "echo partial; kill -SEGV $$");
    mac.write("/Library/Application Support/Vandrell/agent/state.txt", "agent state");
    mac.write("/Library/Logs/Vandrell/agent.log", "log line\n");
    mac.symlink("/Library/Application Support/Vandrell/current", "agent");
    mac.write("/Users/demo/Library/Logs/DiagnosticReports/Vandrell_2024.crash", "crash");
    // Mode 0000 shuts out the folder's owner too, but not root: the denied outcome below depends
    // on running as "demo".
    mac.chmod("/Users/demo/Library/Logs/DiagnosticReports", 0000);
    // No VPN product is installed: its installer's record is absent.
    auto r = headless(mac, "demo");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Standard output holds the archive's path and nothing else; the summary goes to standard
    // error.
    ASSERT_EQ(trimmed(r.out), kArchive);

    auto archive = mac.archive(kArchive);
    ASSERT_TRUE(archive.has("run.json"));
    ASSERT_TRUE(archive.has("tool.log"));
    // Asserted before it is dereferenced. The failure message shows just the first 500 characters,
    // as a whole record would drown the rest of the output.
    auto record = kelvarin::platform::parseJson(archive.read("run.json"));
    ASSERT_TRUE(record) << archive.read("run.json").substr(0, 500);
    expectDocumentedShape(*record);
    EXPECT_EQ((*record)["collectedUser"]["name"], "demo");
    EXPECT_EQ((*record)["collectedUser"]["home"], "/Users/demo");
    EXPECT_EQ((*record)["effectiveUser"]["name"], "demo");
    EXPECT_EQ((*record)["edition"]["partnerPrefix"], "vl");
    EXPECT_EQ((*record)["commandTimeoutSeconds"], 3);

    // Both checks hold the record against what the archive really contains, so a file or step that
    // is listed wrongly shows up even if the JSON itself is well formed.
    expectFilesMatchTheArchive(mac, kArchive, *record, archive.top);
    expectStepOrderOfTheLog(*record, archive.read("tool.log"));

    const json* hung = findStep(*record, "dump(command:filename:)", "kextstat");
    ASSERT_NE(hung, nullptr);
    EXPECT_EQ((*hung)["outcome"], "timeout");
    ASSERT_EQ((*hung)["commands"].size(), 1u);
    EXPECT_EQ((*hung)["commands"][0]["timedOut"], true);
    EXPECT_EQ((*hung)["commands"][0]["arguments"][0][0], "/usr/sbin/kextstat");
    // The bound kills the command's process group.
    EXPECT_EQ((*hung)["commands"][0]["signal"], SIGKILL);
    // A process ended by a signal has no exit status, so null is expected here rather than 0,
    // which would read as success.
    EXPECT_TRUE((*hung)["commands"][0]["exitStatus"].is_null());

    // Found by the tool's path in the commands of all steps, not by a step's function name. The
    // loops go by reference, so the pointer leads into the record and stays valid after them; a
    // copy of the command would leave it dangling.
    const json* crash = nullptr;
    for (const auto& step : (*record)["steps"]) {
        for (const auto& c : step["commands"])
            if (c["arguments"][0][0] == "/usr/bin/csrutil") crash = &c;
    }
    ASSERT_NE(crash, nullptr);
    // The shell sends itself the signal. With "timedOut" false, this tells a crash from the kill
    // at the time bound, which leaves a signal as well.
    EXPECT_EQ((*crash)["signal"], SIGSEGV) << crash->dump();
    EXPECT_TRUE((*crash)["exitStatus"].is_null());
    EXPECT_EQ((*crash)["timedOut"], false);
    // "partial" is 7 bytes and echo's newline makes 8: what a tool wrote before it crashed still
    // counts.
    EXPECT_EQ((*crash)["outputBytes"], 8);

    const json* reports = findStep(*record, "copyDiagnosticReports()");
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ((*reports)["outcome"], "denied") << reports->dump();

    // An absent file is "missing", not "denied" or "failed": the third argument picks the step
    // about this file among the collect() steps.
    const json* vpn = findStep(*record, "collect()", "vpn_install_info");
    ASSERT_NE(vpn, nullptr);
    EXPECT_EQ((*vpn)["outcome"], "missing") << vpn->dump();

    const json* kext = findStep(*record, "dumpKextPolicy()");
    ASSERT_NE(kext, nullptr);
    EXPECT_EQ((*kext)["outcome"], "skipped");

    // The closing summary: counts, the steps that did not work, the advice,
    // and the SHA-256 of the archive as it lies on the Desktop.
    EXPECT_NE(r.err.find("Steps: "), std::string::npos) << r.err;
    // The summary names steps in words, not by function as the record does. The text stops at the
    // bracket, so the time given after it is left open.
    EXPECT_NE(r.err.find("  Listing kernel extensions: timed out ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  Copying crash reports: denied (could not read: permission denied)"),
              std::string::npos)
        << r.err;
    // The check before the run did not find Full Disk Access missing (the
    // refusal came from an unreadable folder): no advice to grant it.
    EXPECT_NE(r.err.find("Some data could not be read: access was denied (the steps are listed "
                         "below).\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Give VandrellProfiler Full Disk Access"), std::string::npos) << r.err;
    // Hashed from the file after the run has ended, so a change made to the archive after the
    // program took its checksum would fail here.
    auto sha = kelvarin::platform::sha256OfFile(mac.path(kArchive));
    ASSERT_TRUE(sha);
    EXPECT_NE(r.err.find("Archive SHA-256: " + *sha + "\n"), std::string::npos) << r.err;
}

// Without zip the run fails and prints no path, but the collected data stays in its working folder
// under /tmp, with a record that names the failed step and the reason.
TEST(RunRecord, KeptFolderHoldsTheRecordWhenNoArchiveIsWritten) {
    FakeMac mac;
    // An overlay whiteout: the fixture's usr/ hides the host's zip.
    ASSERT_EQ(::mknod(mac.path("/usr/bin/zip").c_str(), S_IFCHR | 0000, ::makedev(0, 0)), 0);
    auto r = headless(mac, "demo");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    auto kept = mac.list("/tmp");
    // Must hold before kept[0] is read. It also shows that the run left one folder and no
    // half-written archive beside it.
    ASSERT_EQ(kept.size(), 1u);
    auto record = kelvarin::platform::parseJson(mac.read("/tmp/" + kept[0] + "/run.json"));
    ASSERT_TRUE(record);
    expectDocumentedShape(*record);
    const json* archiveStep = findStep(*record, "makeArchive(customArchiveName:)");
    ASSERT_NE(archiveStep, nullptr);
    EXPECT_EQ((*archiveStep)["outcome"], "failed");
    EXPECT_EQ((*record)["archiveFailure"], "/usr/bin/zip could not be started");
    // No archive was written, so the summary has no checksum to give.
    EXPECT_EQ(r.err.find("Archive SHA-256"), std::string::npos) << r.err;
}

TEST(RunRecord, ProductStepsNameTheirProductAndTheEnginesReportGivesWay) {
    FakeMac mac;
    mac.mkdir("/Library/Vandrell/ZOR/KorvoGuard.app/Contents");
    mac.write("/Library/Vandrell/ZOR/versions.engine", "engine 12\n");
    // The name the versions report of the product folder takes too.
    mac.write("/Library/Vandrell/ZOR/versions.txt", "engines\n");
    auto r = headless(mac, "demo");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto archive = mac.archive(kArchive);
    auto record = kelvarin::platform::parseJson(archive.read("run.json"));
    ASSERT_TRUE(record);
    // A set, because a product may have more than one collect() step: what counts is which names
    // appear, not how often.
    std::set<std::string> products;
    for (const auto& s : (*record)["steps"]) {
        if (s["function"] == "collect()" && s["stage"] == "apps") {
            ASSERT_TRUE(s.contains("product")) << s.dump();
            products.insert(s["product"].get<std::string>());
        }
        // Steps of the "archive" stage are left out of both checks, so a product there is neither
        // required nor forbidden.
        if (s["stage"] != "apps" && s["stage"] != "archive") {
            EXPECT_FALSE(s.contains("product")) << s.dump();
        }
    }
    // All five are expected although this test lays out files for one product folder only: a
    // product that is not installed still has its step in the record.
    EXPECT_EQ(products,
              (std::set<std::string>{"agent", "korvonix", "mirel", "passwordmanager", "vpn"}));
    const json* engines = findStep(*record, "copyEngineVersions(in:)");
    ASSERT_NE(engines, nullptr);
    // The versions.txt written above already holds the name this report would take, so the report
    // is skipped and the product's own file is kept.
    EXPECT_EQ((*engines)["outcome"], "skipped") << engines->dump();
    EXPECT_EQ((*engines)["product"], "korvonix");
    EXPECT_NE(
        (*engines)["detail"].get<std::string>().find("a report of the same name is already there"),
        std::string::npos);
    // The skipped step costs just the report: the engine file itself is still copied.
    EXPECT_EQ(archive.read("apps/_korvonix/versions.engine"), "engine 12\n");
    // A healthy run has nothing failed to report.
    EXPECT_EQ(r.err.find("failed"), std::string::npos) << r.err;
}

TEST(RunRecord, StartedIsWhenTheCollectionStartsNotWhenTheFacadeWasMade) {
    FakeMac mac;
    // Taken before the program is launched, so the 3 second wait lies wholly between this moment
    // and the start of the collection.
    auto t0 = std::chrono::system_clock::now();
    auto r = mac.collect({.user = "demo", .env = {"ASAN_OPTIONS=detect_leaks=0"}},
                         {"--wait-before", "3", "--timeout", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto record = kelvarin::platform::parseJson(mac.archive(trimmed(r.out)).read("run.json"));
    ASSERT_TRUE(record);
    // The facade waited 3 s for its "click": the run's times do not hold them.
    auto started = (*record)["started"].get<std::string>();
    // Zeroed because strptime sets only the fields its format names. timegm then reads them as
    // UTC, so the host's time zone does not shift the result.
    std::tm tm{};
    ASSERT_NE(::strptime(started.c_str(), "%Y-%m-%dT%H:%M:%S", &tm), nullptr) << started;
    auto at = std::chrono::system_clock::from_time_t(::timegm(&tm));
    // The parsed time has whole seconds, so t0 is cut to whole seconds too. With t0 at 10.9 and a
    // start at 13.9, read as 13, the check is 13 >= 10 + 3; against the uncut 13.9 it would fail.
    EXPECT_GE(at, std::chrono::time_point_cast<std::chrono::seconds>(t0) + std::chrono::seconds(3))
        << started;
    // Offsets counted from the making of the facade would put the first step at 3000 ms or later.
    EXPECT_LT((*record)["steps"][0]["startMs"].get<long long>(), 2000) << started;
}

namespace {

// Like headless(), but always as "demo", with further arguments after the fixed ones and, if tmpfs
// is given, a /tmp of that size.
kelvarin::test::RunResult headlessWith(FakeMac& mac, const std::vector<std::string>& args,
                                       const std::string& tmpfs = "") {
    std::vector<std::string> cmd = {FakeMac::inside("bin/VandrellProfiler"), "--headless",
                                    "--command-timeout", "3"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    return mac.run(cmd, {.user = "demo",
                         .env = {"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=offscreen"},
                         .timeoutSeconds = 300,
                         .tmpfsTmp = tmpfs});
}

}  // namespace

TEST(Preflight, AUserRunWithoutFullDiskAccessIsToldHowToGrantItAndGoesOn) {
    FakeMac mac;
    // Only Full Disk Access opens it: here, only root.
    mac.write("/Library/Application Support/com.apple.TCC/TCC.db", "SQLite format 3", 0600);
    auto r = headlessWith(mac, {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // rfind from position 0 can match only at the very start, so the notice must come before
    // anything else on standard error.
    EXPECT_EQ(r.err.rfind("VandrellProfiler cannot read data that macOS protects with Full Disk "
                          "Access",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("open System Settings > Privacy & Security > Full Disk Access, switch "
                         "on VandrellProfiler"),
              std::string::npos)
        << r.err;
    auto record = kelvarin::platform::parseJson(mac.archive(kArchive).read("run.json"));
    ASSERT_TRUE(record);
    const json& p = (*record)["preflight"];
    EXPECT_EQ(p["fullDiskAccess"]["result"], "denied") << p.dump();
    // The denial is recorded but does not stop the run, hence the exit status 0 above.
    EXPECT_EQ(p["fullDiskAccess"]["wentOnWithout"], true);
    EXPECT_EQ(p["space"]["enough"], true) << p.dump();
    EXPECT_GT(p["space"]["temporaryFolder"]["freeBytes"].get<uint64_t>(), 0u);

    // Readable: nothing is said, and the record says granted.
    mac.chmod("/Library/Application Support/com.apple.TCC/TCC.db", 0644);
    ::unlink(mac.path(kArchive).c_str());
    // The first archive is gone by now, so this run can take the same name; with the old one still
    // there, kArchive would lead to the first run's record.
    auto open = headlessWith(mac, {});
    ASSERT_EQ(open.exitCode, 0) << open.err;
    EXPECT_EQ(open.err.find("protects with Full Disk Access"), std::string::npos) << open.err;
    // Replaces the value that p refers into, so p must not be used from here on.
    record = kelvarin::platform::parseJson(mac.archive(kArchive).read("run.json"));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["preflight"]["fullDiskAccess"]["result"], "granted");
}

TEST(Preflight, ASmallTemporaryFolderIsRefusedWithTheFiguresUnlessIgnored) {
    FakeMac mac;
    // The refusal must come before collecting: status 5, no path on standard output and no archive
    // on the Desktop.
    auto refused = headlessWith(mac, {}, "1m");
    EXPECT_EQ(refused.exitCode, 5) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("Not enough free space: the collection needs about "),
              std::string::npos)
        << refused.err;
    // The tmpfs's 1 MiB, less what it keeps for itself.
    EXPECT_NE(refused.err.find(" in /tmp/, and there are 1.0 MB free."), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--ignore-space"), std::string::npos);
    EXPECT_FALSE(mac.exists(kArchive));

    // The same 1 MiB folder again: the option alone makes the difference, and the small collection
    // of this fixture does fit.
    auto anyway = headlessWith(mac, {"--ignore-space"}, "1m");
    ASSERT_EQ(anyway.exitCode, 0) << anyway.err;
    auto record = kelvarin::platform::parseJson(mac.archive(kArchive).read("run.json"));
    ASSERT_TRUE(record);
    const json& space = (*record)["preflight"]["space"];
    // The option overrides the refusal, not the measurement: "enough" stays false and "ignored"
    // says why the run went on.
    EXPECT_EQ(space["enough"], false) << space.dump();
    EXPECT_EQ(space["ignored"], true);
    EXPECT_EQ(space["temporaryFolder"]["path"], "/tmp/");
    // The recorded figures must bear out the verdict, with more bytes needed than free.
    EXPECT_GT(space["temporaryFolder"]["neededBytes"].get<uint64_t>(),
              space["temporaryFolder"]["freeBytes"].get<uint64_t>());
}
