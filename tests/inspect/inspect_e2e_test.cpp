// vandrell-inspect on archives the collector made in the fake Mac: the
// base fixture with products, reports and a denied read; a root run with
// hiding personal data; a stopped run. The facts of the triage against
// what the fixture holds.
#include <gtest/gtest.h>
#include <zip.h>

#include "FakeMac.h"
#include "InspectRun.h"
#include "platform/Json.h"

using kelvarin::test::FakeMac;
using kelvarin::test::runInspect;
using kelvarin::test::trimmed;

namespace {

// A Mac with the antivirus and the agent installed, their processes running,
// the antivirus's kernel extension loaded, a crash and a panic report, and
// an error in the antivirus's log.
void furnish(FakeMac& mac) {
    mac.tool("/usr/sbin/system_profiler",
             "case \"$1\" in\n"
             "SPHardwareDataType) printf 'Hardware:\\n\\n    Hardware Overview:\\n\\n"
             "      Model Name: MacBook Air\\n      Model Identifier: Mac14,2\\n';;\n"
             "SPSoftwareDataType) printf 'Software:\\n\\n    System Software Overview:\\n\\n"
             "      System Version: macOS 14.2.1 (23C71)\\n"
             "      Time since boot: 5 days, 1 hour\\n';;\n"
             "SPStorageDataType) printf 'Storage:\\n\\n    Macintosh HD:\\n\\n"
             "      Free: 51.2 GB (51,200,000,000 bytes)\\n      Mount Point: /\\n';;\n"
             "*) echo \"fake system_profiler $*\";;\nesac");
    mac.tool("/bin/ps",
             "echo 'USER PID COMMAND'\n"
             "echo 'root 412 /Library/Vandrell/ZOR/antivirus.bundle/VLLDaemon'\n"
             "echo 'root 413 /Library/Vandrell/agent/vlagentd'");
    mac.tool("/usr/sbin/kextstat",
             "echo '  180  0 0xffffff7f 0x4000 0x4000 com.vandrell.Quillon (8.2.1) <7 5 4 3>'");
    for (const char* app :
         {"/Library/Vandrell/ZOR/KorvoGuard.app", "/Library/Vandrell/agent/vlagentd.app"}) {
        mac.mkdir(std::string(app) + "/Contents/_CodeSignature");
        mac.write(std::string(app) + "/Contents/_CodeSignature/CodeResources", "sig");
        mac.write(std::string(app) + "/Contents/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleVersion</key><string>8.2.1</string></dict></plist>\n");
    }
    mac.write("/Library/Logs/Vandrell/korvo.log",
              "2026-12-16 09:00:01 scan started\n2026-12-16 09:00:02 ERROR update server "
              "unreachable\n");
    mac.write("/Library/Logs/DiagnosticReports/VLLDaemon_2026-11-03-091500_mac.crash",
              "Process: VLLDaemon [412]\n");
    mac.write("/Library/Logs/DiagnosticReports/Kernel-2026-12-14-220512.panic",
              "panic(cpu 0 caller 0xfffffe00): watchdog timeout\n"
              "BSD process name corresponding to current thread: VLLDaemon\n"
              "loaded kexts:\ncom.vandrell.Quillon\t8.2.1\n");
    // A closed folder: its read is denied and the triage says so.
    mac.write("/Users/demo/Library/Logs/DiagnosticReports/x.crash", "x");
    mac.chmod("/Users/demo/Library/Logs/DiagnosticReports", 0000);
}

std::string collect(FakeMac& mac, const kelvarin::test::RunOptions& options,
                    const std::vector<std::string>& args = {}) {
    auto r = mac.collect(options, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The archive's path is the last line (tools' chatter may come before).
    std::string out = trimmed(r.out);
    return mac.path(out.substr(out.rfind('\n') + 1));
}

void expectFacts(const std::string& out, const std::vector<std::string>& facts) {
    for (const auto& fact : facts)
        EXPECT_NE(out.find(fact), std::string::npos) << fact << "\n" << out;
}

}  // namespace

TEST(InspectE2E, UserRunOfTheBaseFixture) {
    FakeMac mac;
    furnish(mac);
    auto archive =
        collect(mac, {.user = "demo", .env = {"ASAN_OPTIONS=detect_leaks=0"}}, {"--timeout", "5"});
    auto r = runInspect({archive});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    expectFacts(
        r.out,
        {"Integrity  INTACT: all ", "user run as demo (uid 501)", ", complete\n",
         "personal data not hidden",
         "MacBook Air (Mac14,2); macOS 14.2.1 (23C71); up 5 days, 1 hour; free 51.2 GB",
         "Vandrell edition (prefix \"vl\")",
         "denied    apps copyDiagnosticReports(): /Users/demo/Library/Logs/DiagnosticReports",
         "korvonix        installed 8.2.1 (/Library/Vandrell/ZOR/KorvoGuard.app)",
         "agent           installed 8.2.1", "extension:", "com.vandrell.Quillon",
         "log: 2026-12-16 09:00:02 ERROR update server unreachable",
         "2026-11-03 09:15:00  crash  korvonix        VLLDaemon",
         "2026-12-14 22:05:12  panic  korvonix        Kernel"});

    auto j = kelvarin::platform::parseJson(runInspect({"--json", archive}).out);
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["verdict"], "intact");
    EXPECT_EQ((*j)["integrity"]["listed"], (*j)["integrity"]["verified"]);
    EXPECT_GT((*j)["integrity"]["verified"].get<int>(), 20);
    EXPECT_EQ((*j)["run"]["root"], false);
}

TEST(InspectE2E, RedactedRootRunAndAStoppedRun) {
    FakeMac mac;
    furnish(mac);
    auto archive =
        collect(mac, {.user = "root", .env = {"SUDO_USER=demo", "ASAN_OPTIONS=detect_leaks=0"}},
                {"--timeout", "5", "--redact"});
    auto r = runInspect({archive});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    expectFacts(r.out, {"Integrity  INTACT", "root run for user1", "personal data hidden (",
                        "korvonix        installed"});
    // Past the first line (the archive's own path on this machine).
    EXPECT_EQ(r.out.find("/Users/demo", r.out.find('\n')), std::string::npos) << r.out;

    // The same archive as a stopped run leaves it: the steps after the stop
    // recorded as cancelled. run.json lists every file but itself, so the
    // archive stays intact.
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), 0, &err);
    ASSERT_NE(z, nullptr);
    zip_int64_t index = -1;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        if (name.size() > 9 && name.substr(name.size() - 9) == "/run.json") index = i;
    }
    ASSERT_GE(index, 0);
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st);
    std::string text(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
    ASSERT_EQ(zip_fread(f, text.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
    auto record = kelvarin::platform::parseJson(text);
    ASSERT_TRUE(record);
    auto& steps = (*record)["steps"];
    for (size_t i = steps.size() / 2; i < steps.size(); ++i) {
        steps[i]["outcome"] = "cancelled";
        steps[i]["detail"] = "";
    }
    std::string changed = kelvarin::platform::dumpJson(*record);
    zip_source_t* s = zip_source_buffer(z, changed.data(), changed.size(), 0);
    ASSERT_EQ(zip_file_replace(z, static_cast<zip_uint64_t>(index), s, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    r = runInspect({archive});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    expectFacts(
        r.out, {"Integrity  INTACT", ", stopped\n", "cancelled ", "the run was stopped before it"});
}
