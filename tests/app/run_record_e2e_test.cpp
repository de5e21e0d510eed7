// "run.json" of headless runs in the fake Mac: it parses, has the documented
// shape, lists every file of the archive with its SHA-256 (checked against
// the archive read back), tells a hung tool, a denied read and an absent
// product apart, and lists the steps in the order of "tool.log".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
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

const std::string kArchive = "/Users/demo/Desktop/VLProfilerTool_Output.zip";

kelvarin::test::RunResult headless(FakeMac& mac, const std::string& user) {
    return mac.run(
        {FakeMac::inside("bin/VandrellProfiler"), "--headless", "--command-timeout", "3"},
        {.user = user,
         .env = {"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=offscreen"},
         .timeoutSeconds = 300});
}

}  // namespace

TEST(RunRecord, UserRunTellsTimeoutDeniedMissingAndHashesEveryFile) {
    FakeMac mac;
    mac.tool("/usr/sbin/kextstat", "sleep 1000");
    // A tool that crashes: the record names the signal, not an exit status.
    mac.tool("/usr/bin/csrutil", "echo partial; kill -SEGV $$");
    mac.write("/Library/Application Support/Vandrell/agent/state.txt", "agent state");
    mac.write("/Library/Logs/Vandrell/agent.log", "log line\n");
    mac.symlink("/Library/Application Support/Vandrell/current", "agent");
    mac.write("/Users/demo/Library/Logs/DiagnosticReports/Vandrell_2024.crash", "crash");
    mac.chmod("/Users/demo/Library/Logs/DiagnosticReports", 0000);
    // No VPN product is installed: its installer's record is absent.
    auto r = headless(mac, "demo");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(trimmed(r.out), kArchive);

    auto archive = mac.archive(kArchive);
    ASSERT_TRUE(archive.has("run.json"));
    ASSERT_TRUE(archive.has("tool.log"));
    auto record = kelvarin::platform::parseJson(archive.read("run.json"));
    ASSERT_TRUE(record) << archive.read("run.json").substr(0, 500);
    expectDocumentedShape(*record);
    EXPECT_EQ((*record)["collectedUser"]["name"], "demo");
    EXPECT_EQ((*record)["collectedUser"]["home"], "/Users/demo");
    EXPECT_EQ((*record)["effectiveUser"]["name"], "demo");
    EXPECT_EQ((*record)["edition"]["partnerPrefix"], "vl");
    EXPECT_EQ((*record)["commandTimeoutSeconds"], 3);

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
    EXPECT_TRUE((*hung)["commands"][0]["exitStatus"].is_null());

    const json* crash = nullptr;
    for (const auto& step : (*record)["steps"]) {
        for (const auto& c : step["commands"])
            if (c["arguments"][0][0] == "/usr/bin/csrutil") crash = &c;
    }
    ASSERT_NE(crash, nullptr);
    EXPECT_EQ((*crash)["signal"], SIGSEGV) << crash->dump();
    EXPECT_TRUE((*crash)["exitStatus"].is_null());
    EXPECT_EQ((*crash)["timedOut"], false);
    EXPECT_EQ((*crash)["outputBytes"], 8);

    const json* reports = findStep(*record, "copyDiagnosticReports()");
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ((*reports)["outcome"], "denied") << reports->dump();

    const json* vpn = findStep(*record, "collect()", "vpn_install_info");
    ASSERT_NE(vpn, nullptr);
    EXPECT_EQ((*vpn)["outcome"], "missing") << vpn->dump();

    const json* kext = findStep(*record, "dumpKextPolicy()");
    ASSERT_NE(kext, nullptr);
    EXPECT_EQ((*kext)["outcome"], "skipped");

    // The closing summary: counts, the steps that did not work, the advice,
    // and the SHA-256 of the archive as it lies on the Desktop.
    EXPECT_NE(r.err.find("Steps: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  timeout: system dump(command:filename:): /usr/sbin/kextstat"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("  denied: apps copyDiagnosticReports(): "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Give VandrellProfiler Full Disk Access"), std::string::npos) << r.err;
    auto sha = kelvarin::platform::sha256OfFile(mac.path(kArchive));
    ASSERT_TRUE(sha);
    EXPECT_NE(r.err.find("Archive SHA-256: " + *sha + "\n"), std::string::npos) << r.err;
}

TEST(RunRecord, KeptFolderHoldsTheRecordWhenNoArchiveIsWritten) {
    FakeMac mac;
    // An overlay whiteout: the fixture's usr/ hides the host's zip.
    ASSERT_EQ(::mknod(mac.path("/usr/bin/zip").c_str(), S_IFCHR | 0000, ::makedev(0, 0)), 0);
    auto r = headless(mac, "demo");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    auto kept = mac.list("/tmp");
    ASSERT_EQ(kept.size(), 1u);
    auto record = kelvarin::platform::parseJson(mac.read("/tmp/" + kept[0] + "/run.json"));
    ASSERT_TRUE(record);
    expectDocumentedShape(*record);
    const json* archiveStep = findStep(*record, "makeArchive(customArchiveName:)");
    ASSERT_NE(archiveStep, nullptr);
    EXPECT_EQ((*archiveStep)["outcome"], "failed");
    EXPECT_EQ(r.err.find("Archive SHA-256"), std::string::npos) << r.err;
}
