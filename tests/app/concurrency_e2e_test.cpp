// A headless run with its steps at once writes the same archive as one that
// takes them in turn; a stopped run (a signal, the time limit) ends soon,
// kills the tool that hung and still writes its archive.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "platform/Plist.h"

using kelvarin::platform::PlistValue;
using kelvarin::test::FakeMac;
using kelvarin::test::RunResult;

namespace {

const std::string kArchive = "/Users/demo/Desktop/VLProfilerTool_Output.zip";
const std::string kPidFile = "/private/tmp/hung.pid";

std::string infoPlist(const std::string& id, const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>" +
           id + "</string>\n\t<key>CFBundleVersion</key>\n\t<string>" + version +
           "</string>\n</dict>\n</plist>\n";
}

void bundle(FakeMac& mac, const std::string& path, const std::string& id) {
    mac.write(path + "/Contents/Info.plist", infoPlist(id, "7.1"));
    mac.write(path + "/Contents/_CodeSignature/CodeResources", "sig");
}

// A Mac with something for every step, and tools that take their time in
// an order unlike the steps': the slow ones come early, so later steps end
// first when they run at once.
void fullMac(FakeMac& mac) {
    const std::map<std::string, double> delays = {
        {"/usr/sbin/system_profiler", 0.05}, {"/usr/bin/top", 0.1},    {"/usr/bin/log", 0.4},
        {"/usr/sbin/traceroute", 0.3},       {"/usr/bin/codesign", 0}, {"/usr/sbin/spctl", 0},
        {"/usr/bin/csrutil", 0.2},           {"/usr/bin/xar", 0},      {"/usr/sbin/kextstat", 0.1},
    };
    for (const auto& [tool, delay] : delays) {
        std::string name = tool.substr(tool.rfind('/') + 1);
        mac.tool(tool, "sleep " + std::to_string(delay) + "\necho \"fake " + name + " $*\"");
    }
    // The real ps would differ from run to run.
    mac.tool("/bin/ps", "echo 'USER PID COMMAND'; echo 'root 1 launchd'");
    mac.tool("/usr/bin/log", "sleep 0.4\necho \"fake log show\"");

    mac.write("/Library/Application Support/Vandrell/korvonix/settings.plist", "settings");
    mac.write("/Library/Application Support/Vandrell/korvonix/Cache/big.bin", "cache");
    mac.write("/Users/demo/Library/Application Support/Vandrell/user.conf", "user");
    mac.write("/Library/Logs/Vandrell/agent.log", "agent started\n");
    mac.write("/Library/Preferences/com.vandrell.agent.plist", "prefs");
    mac.write("/Library/Logs/DiagnosticReports/VLLDaemon_2024.crash", "crash of VLLDaemon\n");
    mac.write("/private/var/log/system.log",
              "Jan 1 boot\nJan 1 VLUpdDaemon: update ok\nJan 1 other\n");
    mac.write("/private/var/log/install.log", "installer: Vandrell installed\nnoise\n");
    mac.write("/private/var/db/.AvxState", "avx");
    bundle(mac, "/Library/Vandrell/ZOR/KorvoGuard.app", "com.vandrell.korvo");
    bundle(mac, "/Library/Vandrell/ZOR/KorvoGuard.app/Contents/PlugIns/Scan.appex",
           "com.vandrell.scan");
    bundle(mac, "/Applications/Vandrell/Vandrell VPN.app", "com.vandrell.vpn");
    bundle(mac, "/Applications/Vandrell/Agent.app", "com.vandrell.agent");
    mac.write("/Library/Vandrell/ZOR/versions.engine", "engine 12\n");
    mac.mkdir("/Library/Vandrell/ZOR/antivirus.bundle");
    PlistValue::Dict hosts;
    hosts["upd_prod_server"] = PlistValue(PlistValue::Array{
        PlistValue(std::string("upd1.example")), PlistValue(std::string("upd2.example"))});
    hosts["upd_sig_server"] = PlistValue(PlistValue::Array{PlistValue(std::string("sig.example"))});
    mac.plist("/Library/Vandrell/ZOR/common.bundle/update.location.plist", PlistValue(hosts));
    bundle(mac, "/Applications/Safari.app", "com.apple.Safari");
}

struct Archive {
    std::map<std::string, std::string> files;  // path below the run's folder -> contents
};

// The archive's files without the run's own folder name; time stamps and
// the unified log's start time blanked, and in run.json the times and
// hashes and the free space.
Archive readArchive(FakeMac& mac) {
    Archive a;
    for (const auto& entry : mac.zipEntries(kArchive)) {
        if (entry.empty() || entry.back() == '/') continue;
        std::string rel = entry.substr(entry.find('/') + 1);
        std::string text = mac.zipRead(kArchive, entry);
        text = std::regex_replace(text, std::regex(R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\])"), "[T]");
        text = std::regex_replace(text, std::regex(R"(--start @\d+)"), "--start @S");
        if (rel == "run.json") {
            // Times differ from run to run, and so do the hashes of files
            // with time stamps (compared above as files of their own).
            text = std::regex_replace(text, std::regex(R"re("(started|ended)": "[^"]*")re"),
                                      "\"$1\": \"T\"");
            text = std::regex_replace(text, std::regex(R"re("(startMs|durationMs)": \d+)re"),
                                      "\"$1\": 0");
            text = std::regex_replace(text, std::regex(R"re("sha256": "[0-9a-f]{64}")re"),
                                      "\"sha256\": \"H\"");
            text = std::regex_replace(text, std::regex(R"re("@\d+")re"), "\"@S\"");
            // The free space the check before the run saw changes too.
            text =
                std::regex_replace(text, std::regex(R"re("freeBytes": \d+)re"), "\"freeBytes\": 0");
        }
        a.files[rel] = text;
    }
    return a;
}

// The environment of a run in the fake Mac (ThreadSanitizer's options pass
// through the fake Mac's runner; its suppressions lie beside the programs).
std::vector<std::string> runEnv() {
    return {"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=offscreen"};
}

RunResult headless(FakeMac& mac, const std::vector<std::string>& args, int timeoutSeconds = 170,
                   std::vector<std::string> env = runEnv()) {
    std::vector<std::string> cmd = {FakeMac::inside("bin/VandrellProfiler"), "--headless"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    return mac.run(cmd, {.user = "demo", .env = env, .timeoutSeconds = timeoutSeconds});
}

// Whether the process whose id a fake tool left is gone (or a zombie).
bool processGone(FakeMac& mac) {
    std::string pid = mac.read(kPidFile);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    if (pid.empty()) return false;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string s;
    std::getline(stat, s);
    return !stat || s.find(") Z") != std::string::npos;
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

TEST(ConcurrentRun, TheArchiveIsTheSameAsOneStepAtATime) {
    FakeMac mac;
    fullMac(mac);
    auto inTurn = headless(mac, {"--jobs", "1"});
    ASSERT_EQ(inTurn.exitCode, 0) << inTurn.err;
    Archive one = readArchive(mac);
    ::unlink(mac.path(kArchive).c_str());

    for (const char* jobs : {"4", "16"}) {
        SCOPED_TRACE(jobs);
        auto atOnce = headless(mac, {"--jobs", jobs});
        ASSERT_EQ(atOnce.exitCode, 0) << atOnce.err;
        Archive many = readArchive(mac);
        ::unlink(mac.path(kArchive).c_str());

        std::vector<std::string> names1, names2;
        for (const auto& f : one.files) names1.push_back(f.first);
        for (const auto& f : many.files) names2.push_back(f.first);
        ASSERT_EQ(names1, names2);
        for (const auto& [name, text] : one.files) EXPECT_EQ(text, many.files[name]) << name;
    }
    // The run saw every step: the slow tools' files are there.
    const std::string& log = one.files["tool.log"];
    EXPECT_NE(log.find("Start collecting data for korvonix"), std::string::npos) << log;
    EXPECT_NE(one.files["apps/_korvonix/traceroute_upd.txt"].find("upd2.example"),
              std::string::npos)
        << one.files["apps/_korvonix/traceroute_upd.txt"] << log;
}

TEST(ConcurrentRun, ASignalStopsTheRunKillsTheHungToolAndStillArchives) {
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        FakeMac mac;
        // The unified-log query hangs, and sends the stop itself once it runs.
        mac.tool("/usr/bin/log", "echo $$ > " + kPidFile +
                                     "\necho partial output\nkill -TERM $PPID\nexec sleep 300");
        auto t0 = std::chrono::steady_clock::now();
        auto r = headless(mac, {"--jobs", jobs, "--command-timeout", "120"});
        double took = secondsSince(t0);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_EQ(r.out, kArchive + "\n");
        // Far below the hung tool's 300 s and the 120 s command bound.
        EXPECT_LT(took, 60) << r.err;
        EXPECT_TRUE(processGone(mac));
        Archive a = readArchive(mac);
        const std::string& log = a.files["tool.log"];
        EXPECT_NE(log.find("Stopped with the run; output so far kept: [/usr/bin/log show"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("The run was stopped; the archive holds what was collected"),
                  std::string::npos)
            << log;
        // What the tool printed before the stop is kept.
        EXPECT_NE(a.files["apps/oslog.log"].find("partial output"), std::string::npos)
            << a.files["apps/oslog.log"];
        // Steps after the stop did not start: no product was collected.
        EXPECT_EQ(log.find("Start collecting data for pm"), std::string::npos) << log;
    }
}

TEST(ConcurrentRun, ASecondSignalQuitsAtOnceAndKeepsTheWorkingFolder) {
    FakeMac mac;
    // Both signals come from a process of its own session: the stop kills
    // the tool's process group, which must not cut off the second one.
    mac.tool("/usr/bin/log",
             "setsid sh -c 'kill -INT $0; kill -TERM $0' $PPID\nexec sleep 5 >/dev/null 2>&1");
    // Out at once leaves the run's threads unjoined on purpose: under
    // ThreadSanitizer the exit neither waits a second for them (the run
    // would write its archive meanwhile) nor reports them as leaked.
    auto env = runEnv();
    if (const char* tsan = std::getenv("TSAN_OPTIONS"))
        env.push_back(std::string("TSAN_OPTIONS=") + tsan +
                      " atexit_sleep_ms=0 report_thread_leaks=0");
    auto r = headless(mac, {"--command-timeout", "120"}, 170, env);
    EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(mac.exists(kArchive));
    bool kept = false;
    for (const auto& name : mac.list("/private/tmp"))
        kept |= mac.exists("/private/tmp/" + name + "/tool.log");
    for (const auto& name : mac.list("/private/var/tmp"))
        kept |= mac.exists("/private/var/tmp/" + name + "/tool.log");
    EXPECT_TRUE(kept) << r.err;
}

TEST(ConcurrentRun, TheTimeLimitStopsTheRunAndStillArchives) {
    FakeMac mac;
    mac.tool("/usr/sbin/traceroute", "echo $$ > " + kPidFile + "\nexec sleep 300");
    auto t0 = std::chrono::steady_clock::now();
    auto r = headless(mac, {"--time-limit", "3", "--command-timeout", "120"});
    double took = secondsSince(t0);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out, kArchive + "\n");
    EXPECT_LT(took, 60) << r.err;
    EXPECT_TRUE(processGone(mac));
    Archive a = readArchive(mac);
    EXPECT_NE(a.files["tool.log"].find("The run's time limit of 3 s expired"), std::string::npos)
        << a.files["tool.log"];
    // Bad values are refused before anything runs.
    for (const char* bad : {"0", "-4", "soon"}) {
        auto refused = headless(mac, {"--time-limit", bad});
        EXPECT_EQ(refused.exitCode, 2) << bad;
        auto jobs = headless(mac, {"--jobs", bad});
        EXPECT_EQ(jobs.exitCode, 2) << bad;
    }
}

TEST(ConcurrentRun, TheWindowsStopButtonAndClosingTheWindowStopTheRun) {
    for (const char* mode : {"stop", "close"}) {
        SCOPED_TRACE(mode);
        FakeMac mac;
        mac.tool("/usr/bin/log", "echo $$ > " + kPidFile + "\nexec sleep 300");
        auto r = mac.run({FakeMac::inside("bin/vandrell-app-stop-probe"), mode, kPidFile},
                         {.user = "demo", .env = runEnv(), .timeoutSeconds = 170});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        // During the run the button reads "Stop" and can be pressed, and the
        // window kept answering.
        EXPECT_NE(r.out.find("during Stop 1\n"), std::string::npos) << r.out;
        int ticks = -1;
        auto at = r.out.find("ticks ");
        ASSERT_NE(at, std::string::npos) << r.out;
        ticks = std::stoi(r.out.substr(at + 6));
        EXPECT_GE(ticks, 5) << r.out;
        std::istringstream finished(r.out.substr(r.out.find("finished ")));
        std::string word, path;
        int written = 0;
        long ms = -1;
        finished >> word >> path >> written >> ms;
        EXPECT_EQ(path, kArchive) << r.out;
        EXPECT_EQ(written, 1) << r.out;
        // Far below the hung tool's 300 s (the archive is made in between).
        EXPECT_LT(ms, 60000) << r.out;
        EXPECT_TRUE(processGone(mac));
        EXPECT_NE(readArchive(mac).files["tool.log"].find("The run was stopped"),
                  std::string::npos);
    }
}
