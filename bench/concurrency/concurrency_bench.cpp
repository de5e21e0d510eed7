// Whole-run latency benchmark, in the fake Mac.
//
//   kelvarin_concurrency_bench [--scale F] [--jobs N]
//
// A fake Mac whose tools take as long as they do on a real Mac (the
// applications inventory of system_profiler about 20 s, the install history
// 4 s, the other data types 0.5 s; a 6-hour unified-log query 45 s; a
// traceroute to a host that does not answer 15 hops x 3 s = 45 s, for the
// cloud host and two update servers; a deep signature check 1 s a bundle;
// top 1.5 s a sample; every other tool 0.2 s), all times multiplied by
// --scale. One headless run with --jobs 1 and one with --jobs N (default
// 4); prints both wall times, the ratio of the second to the longest single
// command, and every file of the two archives that differs once the time
// stamps are blanked.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "FakeMac.h"
#include "platform/Plist.h"

using kelvarin::platform::PlistValue;
using kelvarin::test::FakeMac;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kArchive = "/Users/demo/Desktop/VLProfilerTool_Output.zip";
// A run at the default jobs should take at most this much of its longest
// command: the long commands start first and the probes wait beside them.
constexpr double kGoal = 1.3;

std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

std::string infoPlist(const std::string& id) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>" +
           id +
           "</string>\n\t<key>CFBundleVersion</key>\n\t<string>1.0</string>\n"
           "</dict>\n</plist>\n";
}

void bundle(FakeMac& mac, const std::string& path) {
    mac.write(path + "/Contents/Info.plist", infoPlist("com.vandrell.bench"));
    mac.write(path + "/Contents/_CodeSignature/CodeResources", "sig");
}

void latencyMac(FakeMac& mac, double scale) {
    auto s = [&](double t) { return seconds(t * scale); };
    mac.tool("/usr/sbin/system_profiler",
             "case \"$1\" in\n"
             "SPApplicationsDataType) sleep " +
                 s(20) +
                 ";;\n"
                 "SPInstallHistoryDataType) sleep " +
                 s(4) + ";;\n*) sleep " + s(0.5) + ";;\nesac\necho \"fake system_profiler $*\"");
    mac.tool("/usr/bin/log", "sleep " + s(45) + "\necho \"fake log $*\"");
    mac.tool("/usr/sbin/traceroute", "sleep " + s(45) + "\necho \"fake traceroute $*\"");
    // A deep check: the two codesign calls and spctl make about 1 s a bundle.
    mac.tool("/usr/bin/codesign", "sleep " + s(0.4) + "\necho \"fake codesign $*\" >&2");
    mac.tool("/usr/sbin/spctl", "sleep " + s(0.2) + "\necho \"fake spctl $*\" >&2");
    mac.tool("/usr/bin/top", "sleep " + s(1.5) + "\necho \"fake top $*\"");
    for (const char* t : {"/usr/bin/csrutil", "/usr/bin/tmutil", "/usr/bin/fdesetup",
                          "/usr/sbin/kextstat", "/usr/bin/systemextensionsctl", "/bin/launchctl",
                          "/usr/bin/xar", "/usr/sbin/networksetup", "/usr/sbin/scutil"}) {
        std::string name = t;
        name = name.substr(name.rfind('/') + 1);
        mac.tool(t, "sleep " + s(0.2) + "\necho \"fake " + name + " $*\"");
    }
    mac.tool("/bin/ps", "sleep " + s(0.2) + "\necho 'USER PID COMMAND'");

    // Products with bundles to check and update servers to trace.
    for (const char* b : {"/Library/Vandrell/ZOR/KorvoGuard.app",
                          "/Library/Vandrell/ZOR/KorvoGuard.app/Contents/PlugIns/Scan.appex",
                          "/Applications/Vandrell/Vandrell VPN.app",
                          "/Applications/Vandrell/Agent.app", "/Applications/Vandrell/PM.app"})
        bundle(mac, b);
    mac.mkdir("/Library/Vandrell/ZOR/antivirus.bundle");
    PlistValue::Dict hosts;
    hosts["upd_prod_server"] = PlistValue(PlistValue::Array{"upd.example"});
    hosts["upd_sig_server"] = PlistValue(PlistValue::Array{"sig.example"});
    mac.plist("/Library/Vandrell/ZOR/common.bundle/update.location.plist", PlistValue(hosts));
    mac.write("/Library/Application Support/Vandrell/korvonix/settings.plist", "settings");
    mac.write("/Library/Logs/Vandrell/agent.log", "agent started\n");
    mac.write("/private/var/log/system.log", "Jan 1 VLUpdDaemon: update ok\n");
    mac.write("/private/var/log/install.log", "installer: Vandrell installed\n");
}

std::map<std::string, std::string> readArchive(FakeMac& mac) {
    std::map<std::string, std::string> files;
    for (const auto& entry : mac.zipEntries(kArchive)) {
        if (entry.empty() || entry.back() == '/') continue;
        std::string text = mac.zipRead(kArchive, entry);
        text = std::regex_replace(text, std::regex(R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\])"), "[T]");
        text = std::regex_replace(text, std::regex(R"(--start @\d+)"), "--start @S");
        files[entry.substr(entry.find('/') + 1)] = text;
    }
    return files;
}

double headless(FakeMac& mac, const std::string& jobs) {
    auto t0 = Clock::now();
    auto r = mac.run({FakeMac::inside("bin/VandrellProfiler"), "--headless", "--jobs", jobs},
                     {.user = "demo", .env = {"QT_QPA_PLATFORM=offscreen"}, .timeoutSeconds = 900});
    double took = std::chrono::duration<double>(Clock::now() - t0).count();
    if (r.exitCode != 0) {
        std::cerr << r.err;
        kelvarin::bench::die("concurrency_bench", "run with --jobs " + jobs + " failed");
    }
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    double scale = 1.0;
    std::string jobs = "4";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--scale" && i + 1 < argc)
            scale = std::stod(argv[++i]);
        else if (a == "--jobs" && i + 1 < argc)
            jobs = argv[++i];
    }
    if (::geteuid() != 0) kelvarin::bench::die("concurrency_bench", "needs root (the fake Mac)");
    FakeMac mac;
    latencyMac(mac, scale);
    const double longest = 45 * scale;

    double inTurn = headless(mac, "1");
    auto one = readArchive(mac);
    ::unlink(mac.path(kArchive).c_str());
    double atOnce = headless(mac, jobs);
    auto many = readArchive(mac);

    std::cout << "longest single command: " << seconds(longest) << " s\n"
              << "--jobs 1: " << seconds(inTurn) << " s\n"
              << "--jobs " << jobs << ": " << seconds(atOnce) << " s\n"
              << "ratio to the longest command: " << seconds(atOnce / longest)
              << (atOnce / longest <= kGoal ? " (goal <= 1.3 met)" : " (goal <= 1.3 NOT met)")
              << "\n"
              << "speed-up: " << seconds(inTurn / atOnce) << "\n";
    int differing = 0;
    for (const auto& [name, text] : one) {
        // The run record holds times and the hashes of time-stamped files:
        // two runs never share it (its step order is the end-to-end tests').
        if (name == "run.json") continue;
        auto it = many.find(name);
        if (it == many.end() || it->second != text) {
            std::cout << "differs: " << name << "\n";
            ++differing;
        }
    }
    for (const auto& [name, text] : many)
        if (!one.count(name)) {
            std::cout << "only with --jobs " << jobs << ": " << name << "\n";
            ++differing;
        }
    std::cout << "archive files: " << one.size()
              << ", differing (time stamps and run.json aside): " << differing << "\n";
    return differing == 0 ? 0 : 1;
}
