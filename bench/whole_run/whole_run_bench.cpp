// Whole-run benchmark, in the fake Mac.
//
//   kelvarin_whole_run_bench [--files N[,N...]] [--bundles B] [--runs R]
//                            [--seed S] [--only whole|bundles]
//
// "bundles": B bundles (.app folders, some with a nested .appex) under
// /Library/Vandrell and /Applications/Vandrell, codesign and spctl replaced
// by a program that exits at once. This program runs itself inside the fake
// Mac (--inner-bundles) and times the signatures and versions walks against
// spawning the same commands in a bare loop: the difference per child is our
// overhead.
//
// "whole": for each N, a fake Mac whose product folders (/Library/Application
// Support/Vandrell, /Library/Vandrell, the user's application support) hold
// N files, and one headless run of the application with the instant default
// tools. The progress lines are stamped on arrival; the step times, the
// stages from "tool.log" and the application's peak RSS (VmHWM, sampled
// until it exits) are printed, then how each stage grew.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "FakeMac.h"
#include "TestEdition.h"
#include "apps/AppsProfiler.h"
#include "core/Logger.h"
#include "core/OEMData.h"
#include "core/ReportFile.h"
#include "core/RunContext.h"
#include "core/Utils.h"
#include "kelvarin/Rebranding.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/Path.h"

// Builds fake Mac folders, runs programs inside them and turns their output into timing tables.
// For the bundles part, benchBundles lays out the fixture and starts this same executable again
// inside, where innerBundles measures and prints; the outer process passes the text on. For the
// whole part, wholeRun fills the product folders, starts the application, stamps its progress
// lines while sampling its memory, and then reads the application's own log and record out of the
// archive. printWhole sets the first file count against the last, so the order given on the
// command line matters.
extern char** environ;

using kelvarin::test::FakeMac;
using Clock = std::chrono::steady_clock;

namespace {

using kelvarin::bench::median;
using kelvarin::bench::Rng;

[[noreturn]] void die(const std::string& what) { kelvarin::bench::die("whole_run_bench", what); }

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Takes a host path, not one as seen inside the fake Mac. The final fchmod sets the exact mode,
// since the one given to open is reduced by the umask.
void writeHostFile(const std::string& path, const std::string& data, mode_t mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) die("create " + path);
    for (size_t off = 0; off < data.size();) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n <= 0) die("write " + path);
        off += static_cast<size_t>(n);
    }
    ::fchmod(fd, mode);
    ::close(fd);
}

// Both values go into the XML without escaping, so callers must pass text free of markup
// characters.
std::string infoPlist(const std::string& id, const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>" +
           id +
           "</string>\n"
           "\t<key>CFBundleVersion</key>\n\t<string>" +
           version +
           "</string>\n"
           "</dict>\n</plist>\n";
}

// A bundle folder with its information dictionary and signature resources.
void makeBundle(FakeMac& mac, const std::string& macPath, const std::string& id, int n) {
    mac.mkdir(macPath + "/Contents/_CodeSignature");
    mac.mkdir(macPath + "/Contents/MacOS");
    mac.write(macPath + "/Contents/Info.plist", infoPlist(id, "1." + std::to_string(n)));
    mac.write(macPath + "/Contents/_CodeSignature/CodeResources", infoPlist(id, "0"));
    // The program in the bundle is named after the folder without its extension: App3.app holds
    // MacOS/App3.
    std::string name = kelvarin::platform::lastPathComponent(macPath);
    mac.write(macPath + "/Contents/MacOS/" + name.substr(0, name.rfind('.')), "bin", 0755);
}

using BenchRebranding = kelvarin::test::TestEdition;

// ------------------------------------------------------------ bundles

// Inside the fake Mac: the walks against a bare loop of the same spawns.
int innerBundles(int runs) {
    // The same two folders that benchBundles fills; a change to one list needs the same change in
    // the other.
    const std::vector<std::string> roots = {"/Library/Vandrell", "/Applications/Vandrell"};
    auto context =
        std::make_shared<kelvarin::RunContext>(std::make_shared<kelvarin::Logger>("/dev/null"));
    auto profiler = kelvarin::AppsProfiler::create(
        "/private/tmp/whole-run-bench", kelvarin::OEMData(std::make_shared<BenchRebranding>()),
        context);
    // The commands the signatures walk starts, in its order.
    std::vector<std::vector<std::string>> commands;
    size_t bundles = 0, apps = 0;
    for (const auto& root : roots) {
        auto e = kelvarin::platform::DirectoryEnumerator::open(root);
        // A root that cannot be opened gives an empty enumerator, and the loop is skipped for it.
        while (e) {
            auto p = e->next();
            if (!p) break;
            if (!kelvarin::AppsProfiler::isKnownBundle(*p)) continue;
            ++bundles;
            commands.push_back({"/usr/bin/codesign", "-v", "-vvv", *p});
            commands.push_back({"/usr/bin/codesign", "-d", "-vvv", *p});
            if (kelvarin::platform::pathExtension(*p) == "app") {
                // An app costs three commands and another bundle two, so 800 apps with 200
                // extensions make 2800. This list must match what the walk starts, or the
                // per-child figures compare unlike work.
                ++apps;
                commands.push_back({"/usr/sbin/spctl", "-a", "-vvv", *p});
            }
        }
    }
    // Wall time is at the mercy of a shared machine; CPU time is not, so
    // each phase also counts our own CPU time and the children's.
    struct Cost {
        // Seconds in all three fields.
        double wall = 0, self = 0, children = 0;
    };
    // For RUSAGE_CHILDREN the kernel counts only children that have been waited for, so a measured
    // body has to reap its children before it returns.
    auto cpu = [](int who) {
        rusage ru{};
        ::getrusage(who, &ru);
        return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
               static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    };
    // The braced list is evaluated from left to right, so the wall time is taken before the two
    // CPU readings and does not include them.
    auto measure = [&](auto&& body) {
        double s0 = cpu(RUSAGE_SELF), c0 = cpu(RUSAGE_CHILDREN);
        auto t0 = Clock::now();
        body();
        return Cost{seconds(Clock::now() - t0), cpu(RUSAGE_SELF) - s0, cpu(RUSAGE_CHILDREN) - c0};
    };
    // The lower bound for the walk: the same programs and arguments with nothing but spawn and
    // wait. Building argv is part of the measured time.
    auto bareLoop = [&] {
        return measure([&] {
            for (const auto& c : commands) {
                std::vector<char*> argv;
                for (const auto& a : c) argv.push_back(const_cast<char*>(a.c_str()));
                argv.push_back(nullptr);
                pid_t pid = 0;
                // The commands carry full paths, so no PATH search is needed. One that cannot be
                // started is passed over, as there is no child to wait for.
                if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
                    continue;
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }
        });
    };
    const kelvarin::RunContext quiet;
    // Stands between the other two: it shares the runner with production code but does no walking
    // and writes no report, which helps to tell where the overhead arises.
    auto runnerLoop = [&] {
        return measure([&] {
            for (const auto& c : commands)
                kelvarin::Utils::run(quiet, {c}, std::nullopt, true, true);
        });
    };
    // The walk streams its text into a report, as in a run.
    const std::string report = "/private/tmp/whole-run-bench-signatures.txt";
    size_t outBytes = 0;
    auto signatures = [&] {
        // Creating and closing the report is inside the measured part, while reading its size and
        // deleting it are not.
        Cost cost = measure([&] {
            kelvarin::ReportFile into(*context, report, "dumpAppSignatures()");
            for (const auto& root : roots) profiler->dumpAppSignatures(root, into);
            into.close();
        });
        auto written = kelvarin::platform::attributesOfItem(report);
        // Overwritten on each run, so the printed size is that of the last one; 0 means that the
        // report was not found.
        outBytes = written ? static_cast<size_t>(written->size) : 0;
        kelvarin::platform::removeItem(report);
        return cost;
    };
    size_t versionLines = 0;
    auto versions = [&] {
        return measure([&] {
            // Reset on each run, so that the count covers one walk over both roots and not the sum
            // of the runs.
            versionLines = 0;
            for (const auto& root : roots) {
                auto t = profiler->dumpAppVersions(root);
                versionLines += static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
            }
        });
    };
    bareLoop();  // warm-up: page cache, the tools' first start
    std::vector<Cost> sig, bare, runner, ver;
    for (int i = 0; i < runs; ++i) {  // interleaved, so that load changes hit all alike
        sig.push_back(signatures());
        bare.push_back(bareLoop());
        runner.push_back(runnerLoop());
        ver.push_back(versions());
    }
    // The pointer to member picks the field, so wall, own CPU and children's CPU each get their
    // own median and may stem from different runs.
    auto med = [](const std::vector<Cost>& v, double Cost::*field) {
        std::vector<double> x;
        for (const auto& c : v) x.push_back(c.*field);
        return median(x);
    };
    // The rows are all divided by the number of commands, also where a start failed and was passed
    // over.
    const double n = static_cast<double>(commands.size());
    std::printf(
        "bundles: %zu (%zu .app, %zu nested), %zu children per signatures walk, medians of %d "
        "runs\n",
        bundles, apps, bundles - apps, commands.size(), runs);
    std::printf("  %-22s %9s %11s %14s %16s\n", "", "wall", "wall/child", "our CPU/child",
                "child CPU/child");
    auto row = [&](const char* name, const std::vector<Cost>& v) {
        std::printf("  %-22s %7.3f s %8.0f us %11.0f us %13.0f us\n", name, med(v, &Cost::wall),
                    med(v, &Cost::wall) * 1e6 / n, med(v, &Cost::self) * 1e6 / n,
                    med(v, &Cost::children) * 1e6 / n);
    };
    row("signatures walk", sig);
    row("bare spawn+wait loop", bare);
    row("Utils::run loop", runner);
    // A walk of 5.6 s against a bare loop of 4.2 s with 2800 children gives 1.4 s of overhead: 500
    // us per child, or 25% of the step.
    double s = med(sig, &Cost::wall), b = med(bare, &Cost::wall);
    std::printf(
        "  our overhead per child: %.0f us wall (walk minus bare loop, %.1f%% of the step),\n"
        "    %.0f us of our CPU (walk) vs %.0f us (bare loop); text: %zu bytes\n",
        (s - b) * 1e6 / n, 100.0 * (s - b) / s, med(sig, &Cost::self) * 1e6 / n,
        med(bare, &Cost::self) * 1e6 / n, outBytes);
    // Divided by the number of .app bundles and not by the commands. The guard keeps the figure
    // finite when there are none.
    std::printf("  versions walk          %7.3f s %8.0f us/bundle (%zu lines, no children)\n",
                med(ver, &Cost::wall),
                med(ver, &Cost::wall) * 1e6 / static_cast<double>(apps ? apps : 1), versionLines);
    return 0;
}

void benchBundles(int nBundles, int runs, const std::string& self) {
    FakeMac mac;
    // A program that exits at once and records nothing: the children's own
    // cost is then a bare exec and exit.
    mac.symlink("/usr/bin/codesign", "/usr/bin/true");
    mac.symlink("/usr/sbin/spctl", "/usr/bin/true");
    int made = 0, n = 0;
    // made counts bundles and n counts apps, and four apps bring one extension. For 1000 bundles,
    // n runs from 0 to 799, giving 800 apps and 200 extensions.
    while (made < nBundles) {
        // Odd numbers go to /Applications and even ones to /Library. Extensions come with
        // multiples of four, so they all lie under /Library.
        std::string root = n % 2 ? "/Applications/Vandrell" : "/Library/Vandrell";
        std::string app =
            root + "/Group" + std::to_string(n % 10) + "/App" + std::to_string(n) + ".app";
        makeBundle(mac, app, "com.vandrell.app" + std::to_string(n), n);
        ++made;
        // The second test stops an extension from taking the total one past nBundles.
        if (n % 4 == 0 && made < nBundles) {  // an extension inside every fourth app
            makeBundle(mac, app + "/Contents/PlugIns/Ext" + std::to_string(n) + ".appex",
                       "com.vandrell.ext" + std::to_string(n), n);
            ++made;
        }
        ++n;
    }
    kelvarin::test::RunOptions options;
    options.timeoutSeconds = 3600;
    // self is the bare name of this executable, which must be present in the bin folder visible
    // inside the fake Mac.
    auto r =
        mac.run({FakeMac::inside("bin/" + self), "--inner-bundles", "--runs", std::to_string(runs)},
                options);
    // The inner table appears only once the inner run has ended. A failure is reported, but the
    // program goes on to the next part.
    std::cout << r.out;
    if (r.exitCode != 0)
        std::cerr << "inner bundles bench failed (" << r.exitCode << "):\n" << r.err;
    std::cout
        << "  with the default shell-script codesign/spctl a child costs more (a shell start);\n"
           "  see the whole run's dumpAppSignatures() for that case.\n";
}

// --------------------------------------------------------------- whole run

struct Event {
    double at;          // seconds since the start of the run
    std::string stage;  // "system", "browsers", "apps", "archive", "done"
    std::string step;
};

// The words of each stage's first step in the application's progress lines.
const std::pair<const char*, const char*> kStageOpenings[] = {
    {"Reading the system report", "system"},
    {"Checking Safari", "browsers"},
    {"Copying the logs of the Vandrell products", "apps"},
    {"Writing the archive", "archive"},
    {"Done", "done"},
};

struct WholeResult {
    uint64_t files = 0;
    // Both in seconds. The time to build the fixture is kept apart from the run's total.
    double total = 0, fixture = 0;
    std::vector<Event> events;
    // Peak of the application process alone; -1 means that it was never sampled.
    long hwmKiB = -1;
    // The largest single process among the runner and the descendants accounted to it, as told by
    // wait4.
    long rssKiB = -1;
    std::map<std::string, double> stageTimes;    // from the progress lines
    std::map<std::string, int> logStageSeconds;  // from tool.log
    std::map<std::string, double> stepTimes;     // every step, by name
    // The run record's pass (walk and SHA-256 of the working folder): from
    // the archive step's start to the record's end, as run.json tells them.
    double recordSeconds = -1;
    uint64_t recordFiles = 0;
    // Set when the run exited with 0 and printed an archive path. Otherwise the stage and step
    // maps stay empty and the tables show zeros.
    bool ok = false;
};

// Fills the three product folders with N files in nested folders.
void populate(FakeMac& mac, uint64_t files, uint64_t seed) {
    Rng rng{seed};
    struct Area {
        std::string mac;
        double share;
        uid_t owner;
    };
    // The shares of the first two areas are rounded down, and the third ignores its own share and
    // takes the rest. 10000 files give 4500, 4500 and 1000; 12345 give 5555, 5555 and 1235.
    const Area areas[] = {{"/Library/Application Support/Vandrell", 0.45, 0},
                          {"/Library/Vandrell", 0.45, 0},
                          {"/Users/demo/Library/Application Support/Vandrell", 0.10, 501}};
    const char* products[] = {"korvonix", "Agent", "VPN", "Mirel", "Passwords"};
    const char* kinds[] = {"Logs", "Data", "Prefs", "Plugins", "Resources", "db"};
    const char* exts[] = {".log", ".plist", ".db", ".txt", ".json", ""};
    const mode_t modes[] = {0644, 0644, 0600, 0755, 0640, 0444};
    // One block of random lower-case letters; files are prefixes of it, so they differ in length
    // but share their beginnings.
    std::string pool(64 << 10, 'x');
    for (auto& c : pool) c = static_cast<char>('a' + rng.below(26));
    uint64_t made = 0;
    for (size_t a = 0; a < 3; ++a) {
        const Area& area = areas[a];
        uint64_t want =
            a == 2 ? files - made : static_cast<uint64_t>(static_cast<double>(files) * area.share);
        std::vector<std::string> dirs;
        std::vector<int> depth;
        for (const char* p : products) {
            dirs.push_back(area.mac + "/" + p);
            depth.push_back(1);
        }
        // One folder per 20 files, but at least 10: 4500 files are spread over 225 folders.
        uint64_t nDirs = std::max<uint64_t>(10, want / 20);
        while (dirs.size() < nDirs) {
            // Each folder hangs below a recent one, so depth varies up to ~8.
            size_t parent = dirs.size() - 1 - rng.below(std::min<size_t>(dirs.size(), 30));
            // The first five entries are the product folders at depth 1. Going back to them caps
            // the depth at 8 below the area.
            if (depth[parent] >= 8) parent = rng.below(5);
            dirs.push_back(dirs[parent] + "/" + kinds[rng.below(6)] + "." +
                           std::to_string(dirs.size()));
            depth.push_back(depth[parent] + 1);
        }
        for (const auto& d : dirs) mac.mkdir(d);
        for (uint64_t i = 0; i < want; ++i) {
            const std::string& d = dirs[rng.below(dirs.size())];
            // Translates to the host path for writeHostFile. The number is unique within the area,
            // so no file replaces another.
            std::string p = mac.path(d + "/f" + std::to_string(i) + exts[rng.below(6)]);
            // 95 in 100 files stay below 2 KiB and the others below 64 KiB, which keeps the load
            // on the number of files and not on their bytes.
            size_t size = rng.below(100) < 95 ? rng.below(2048) : rng.below(pool.size());
            writeHostFile(p, pool.substr(0, size), modes[rng.below(6)]);
            // Owner 0 needs no call, as main insists on root and the new files belong to it
            // already. Others get the same number as user and group.
            if (area.owner) ::lchown(p.c_str(), area.owner, area.owner);
        }
        if (area.owner) {
            // Folders change hands only after their files are in place, and the area folder itself
            // follows last.
            for (const auto& d : dirs) ::lchown(mac.path(d).c_str(), area.owner, area.owner);
            ::lchown(mac.path(area.mac).c_str(), area.owner, area.owner);
        }
        made += want;
    }
    // A few bundles, so that the signatures and versions steps have work.
    for (int i = 0; i < 20; ++i)
        makeBundle(mac, "/Library/Vandrell/Apps/Tool" + std::to_string(i) + ".app",
                   "com.vandrell.t" + std::to_string(i), i);
}

// Finds the first line that starts with key and reads the number after it: "VmHWM:   1234 kB"
// gives 1234, as strtol skips blanks and stops at the unit. Empty when the process is gone or the
// line is missing, as the Vm lines are once a process has exited but is not yet reaped.
std::optional<long> statusKiB(pid_t pid, const char* key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);) {
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
    }
    return std::nullopt;
}

// Uses the same reader for a value that is a process id and has no unit.
std::optional<pid_t> parentOf(pid_t pid) {
    auto v = statusKiB(pid, "PPid:");
    if (!v) return std::nullopt;
    return static_cast<pid_t>(*v);
}

// The application among the descendants of the runner (it keeps the pid
// of the exec chain chroot -> setpriv -> env -> the application).
std::optional<pid_t> findApp(pid_t ancestor) {
    DIR* d = ::opendir("/proc");
    if (!d) return std::nullopt;
    std::optional<pid_t> found;
    while (auto* e = ::readdir(d)) {
        // Entries that are not processes, such as meminfo, turn into 0 here and are skipped.
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        // The kernel cuts the name in comm to 15 characters, so the full program name would not
        // match; the prefix compared here has 14.
        if (name.rfind("VandrellProfil", 0) != 0) continue;
        // Climbs from the candidate towards pid 1 and accepts it only if the runner is met on the
        // way, so an application of the same name started elsewhere is not measured. The runner
        // itself does not qualify.
        for (pid_t p = pid; p > 1;) {
            auto up = parentOf(p);
            if (!up) break;
            if (*up == ancestor) {
                found = pid;
                break;
            }
            p = *up;
        }
        if (found) break;
    }
    ::closedir(d);
    return found;
}

// "[yy/MM/dd HH:mm:ss]" to seconds (a difference of two is all that counts).
std::optional<long> logSeconds(const std::string& line) {
    int y, mo, d, h, mi, s;
    // All six numbers must be read. A line without a stamp, such as the continuation of a longer
    // message, gives no time.
    if (std::sscanf(line.c_str(), "[%d/%d/%d %d:%d:%d]", &y, &mo, &d, &h, &mi, &s) != 6)
        return std::nullopt;
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so year 24 becomes 124, which is 2024.
    tm.tm_year = 100 + y;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Treats the stamp as UTC, so the time zone of the host has no influence on the difference.
    return static_cast<long>(::timegm(&tm));
}

std::map<std::string, int> stagesFromToolLog(const std::string& log) {
    // Stage starts as the log records them; the last line ends the archive.
    const std::vector<std::pair<std::string, std::string>> marks = {
        {"system", "[collect()]Collect system information"},
        {"browsers", "[collect()]Collect browser information"},
        {"apps", "[collect()]Collect apps information"},
        {"collect end", "[collect()]Done"},
        {"archive", "[makeArchive(customArchiveName:)]"}};
    std::map<std::string, long> at;
    long last = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        auto t = logSeconds(line);
        if (!t) continue;
        // Any stamped line moves this forward, whether or not it carries a mark.
        last = *t;
        for (const auto& [name, mark] : marks) {
            // Only the first occurrence counts, so later lines with the same text do not shift the
            // start of a stage.
            if (!at.count(name) && line.find(mark) != std::string::npos) at[name] = *t;
        }
    }
    std::map<std::string, int> out;
    // Files the time from mark a to mark b under the name of a. If either is missing no entry is
    // made, and printWhole shows a dash.
    auto span = [&](const std::string& a, const std::string& b, long end = -1) {
        if (at.count(a) && (end >= 0 || at.count(b)))
            out[a] = static_cast<int>((end >= 0 ? end : at[b]) - at[a]);
    };
    span("system", "browsers");
    span("browsers", "apps");
    span("apps", "collect end");
    // Stamps have whole seconds, so a stage logged from 12:00:40 to 12:00:52 gives 12 and a very
    // short one may give 0.
    if (at.count("archive")) out["archive"] = static_cast<int>(last - at["archive"]);
    return out;
}

WholeResult wholeRun(uint64_t files, uint64_t seed) {
    WholeResult res;
    res.files = files;
    FakeMac mac;
    auto f0 = Clock::now();
    populate(mac, files, seed);
    res.fixture = seconds(Clock::now() - f0);
    ::sync();

    std::vector<std::string> cmd = {
        kelvarin::platform::joinPath(FakeMac::sourceDir(), "tests/fakemac/fakemac-run"),
        "--user",
        "demo",
        "--project",
        FakeMac::buildDir(),
        mac.root(),
        "--",
        FakeMac::inside("bin/VandrellProfiler"),
        "--headless"};
    int errPipe[2], outPipe[2];
    // With close-on-exec the child keeps only the copies made by dup2 below, which do not inherit
    // the flag. Further open write ends would hold back the end of file.
    if (::pipe2(errPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) die("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto t0 = Clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        die("spawn fakemac-run");
    // The parent's write ends are closed next. While they stay open the pipes never report end of
    // file, and the loop below would not finish.
    posix_spawn_file_actions_destroy(&fa);
    ::close(errPipe[1]);
    ::close(outPipe[1]);

    std::string out, errBuf, errAll;
    // Progress lines that come before the first known opening are counted to this stage.
    std::string stage = "system";
    std::optional<pid_t> app;
    bool errOpen = true, outOpen = true;
    while (errOpen || outOpen) {
        // Both pipes are served in one loop, so the application cannot block on a full one while
        // the other is being read. The short timeout keeps the memory samples coming when there is
        // no output.
        pollfd fds[2] = {{errPipe[0], POLLIN, 0}, {outPipe[0], POLLIN, 0}};
        ::poll(fds, 2, 10);
        // One stamp serves all lines that arrive in the same read, so steps shorter than a pass of
        // this loop can show as 0.
        double now = seconds(Clock::now() - t0);
        char buf[65536];
        // A hang-up is read as well: bytes may still be waiting, and only a read of 0 marks the
        // end.
        if (errOpen && (fds[0].revents & (POLLIN | POLLHUP))) {
            ssize_t n = ::read(errPipe[0], buf, sizeof buf);
            if (n <= 0)
                errOpen = false;
            else {
                errBuf.append(buf, static_cast<size_t>(n));
                errAll.append(buf, static_cast<size_t>(n));
                // A read may stop in the middle of a line. The unfinished rest stays in errBuf
                // until its newline arrives, while errAll keeps everything for the failure
                // message.
                for (size_t nl; (nl = errBuf.find('\n')) != std::string::npos;
                     errBuf.erase(0, nl + 1)) {
                    std::string line = errBuf.substr(0, nl);
                    // "<percent>% <what runs>": the stage changes with the
                    // words of its first step (the run takes them in order).
                    int percent = 0, used = 0;
                    // %n is not counted in the result, so used has to be tested too: it stays 0
                    // when the percent sign is missing. "42% Checking Safari" sets used to 4 and
                    // leaves the words from there on.
                    if (std::sscanf(line.c_str(), "%d%% %n", &percent, &used) >= 1 && used > 0) {
                        std::string words = line.substr(static_cast<size_t>(used));
                        for (const auto& [opening, name] : kStageOpenings) {
                            // Compared as a prefix. If the application changes the wording of an
                            // opening, its stage is not recognised and the time goes to the one
                            // before.
                            if (words.rfind(opening, 0) == 0) stage = name;
                        }
                        res.events.push_back({now, stage, words});
                    }
                }
            }
        }
        if (outOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            ssize_t n = ::read(outPipe[0], buf, sizeof buf);
            if (n <= 0)
                outOpen = false;
            else
                out.append(buf, static_cast<size_t>(n));
        }
        // Peak resident size of the application: VmHWM only grows, so the
        // last sample before it exits is its peak (to within ~10 ms).
        if (!app) app = findApp(pid);
        if (app) {
            if (auto h = statusKiB(*app, "VmHWM:")) res.hwmKiB = *h;
        }
    }
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    // Taken after the wait, so the time the processes need to exit is included.
    res.total = seconds(Clock::now() - t0);
    res.rssKiB = ru.ru_maxrss;
    ::close(errPipe[0]);
    ::close(outPipe[0]);

    // The first line of standard output is the path of the archive. Without a newline the whole
    // text is taken.
    std::string archive = out.substr(0, out.find('\n'));
    res.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !archive.empty();
    if (!res.ok) {
        std::cerr << "run failed (status " << status << "):\n" << errAll.substr(0, 4000) << "\n";
        return res;
    }
    // Step times: from one progress line to the next.
    for (size_t i = 0; i + 1 < res.events.size(); ++i) {
        // A step lasts until the next line arrives, whatever that says: lines at 0.5 s and 2.0 s
        // give the first step 1.5 s. The last line has no successor and gets no time here.
        double d = res.events[i + 1].at - res.events[i].at;
        res.stageTimes[res.events[i].stage] += d;
        // The stage is part of the key, so equal words in two stages stay apart, while repeats
        // within one stage are added up.
        res.stepTimes[res.events[i].stage + " " + res.events[i].step] += d;
    }
    if (!res.events.empty()) {
        // With these two entries the stage times add up to the total of the run.
        res.stageTimes["(start-up)"] = res.events.front().at;
        res.stageTimes["(exit)"] = res.total - res.events.back().at;
    }
    for (const auto& e : mac.zipEntries(archive)) {
        // Accepts tool.log only directly inside the top folder of the archive: exactly one slash,
        // with a name of at least one character before it.
        if (e.size() > 9 && e.compare(e.size() - 9, 9, "/tool.log") == 0 &&
            std::count(e.begin(), e.end(), '/') == 1) {
            // run.json lies beside the log. Cutting the 8 characters of tool.log from Run/tool.log
            // leaves Run/, to which the other name is added.
            res.logStageSeconds = stagesFromToolLog(mac.zipRead(archive, e));
            auto record = kelvarin::platform::parseJson(
                mac.zipRead(archive, e.substr(0, e.size() - 8) + "run.json"));
            if (record && record->contains("steps") && record->contains("durationMs")) {
                for (const auto& step : (*record)["steps"]) {
                    if (step.value("stage", "") != "archive") continue;
                    // Both values are milliseconds from the record: a duration of 9000 and an
                    // archive start of 7500 give 1.5 s. Without an archive step the field keeps
                    // its -1.
                    res.recordSeconds =
                        ((*record)["durationMs"].get<double>() - step["startMs"].get<double>()) /
                        1000;
                }
                res.recordFiles = (*record)["files"].size();
            }
            break;
        }
    }
    return res;
}

void printWhole(const std::vector<WholeResult>& results) {
    // Row order, and also the keys into the stage maps, so the spelling must match what wholeRun
    // stores. The two names in brackets have no counterpart in the log and show a dash.
    const char* stages[] = {"(start-up)", "system", "browsers", "apps", "archive", "(exit)"};
    std::printf("\nwhole headless run (release build, instant default tools), per stage:\n");
    std::printf("%-12s", "stage");
    for (const auto& r : results) std::printf("  %10" PRIu64 " files (log)", r.files);
    if (results.size() >= 2) std::printf("   growth");
    std::printf("\n");
    for (const char* s : stages) {
        std::printf("%-12s", s);
        for (const auto& r : results) {
            auto it = r.logStageSeconds.find(s);
            std::string log =
                it == r.logStageSeconds.end() ? "  -" : std::to_string(it->second) + " s";
            std::printf("  %9.2f s  (%5s)     ", r.stageTimes.count(s) ? r.stageTimes.at(s) : 0.0,
                        log.c_str());
        }
        if (results.size() >= 2) {
            double a = results.front().stageTimes.count(s) ? results.front().stageTimes.at(s) : 0;
            double b = results.back().stageTimes.count(s) ? results.back().stageTimes.at(s) : 0;
            // A stage without time in the first run has no meaningful factor, so the column is
            // left blank.
            if (a > 0) std::printf("   x%.1f", b / a);
        }
        std::printf("\n");
    }
    std::printf("%-12s", "total");
    for (const auto& r : results) std::printf("  %9.2f s                ", r.total);
    if (results.size() >= 2) std::printf("   x%.1f", results.back().total / results.front().total);
    std::printf("\n%-12s", "peak RSS");
    for (const auto& r : results)
        std::printf("  %7.1f MiB (app)          ", static_cast<double>(r.hwmKiB) / 1024);
    std::printf("   (goal < 200 MiB)\n%-12s", "  any proc");
    for (const auto& r : results)
        std::printf("  %7.1f MiB (app+children)  ", static_cast<double>(r.rssKiB) / 1024);
    std::printf("\n%-12s", "run record");
    for (const auto& r : results)
        std::printf("  %7.2f s %4.1f%% (%6" PRIu64 " items)", r.recordSeconds,
                    r.total > 0 ? 100 * r.recordSeconds / r.total : 0.0, r.recordFiles);
    std::printf("   (walk and SHA-256 of the working folder; share of the run)\n");
    // What follows compares two sizes and needs at least two results. Only the first and the last
    // are used; those between appear in the table above alone.
    if (results.size() < 2) return;

    // The steps whose time depends on the number of files.
    const auto& a = results.front();
    const auto& b = results.back();
    // The time comes first in the pair, so that sorting through reverse iterators puts the slowest
    // step on top.
    std::vector<std::pair<double, std::string>> steps;
    for (const auto& [name, t] : b.stepTimes) steps.emplace_back(t, name);
    std::sort(steps.rbegin(), steps.rend());
    double fileRatio = static_cast<double>(b.files) / static_cast<double>(a.files);
    std::printf("\nslowest steps at %" PRIu64 " files (growth from %" PRIu64
                "; x%.0f files; linear is <= x%.0f):\n",
                b.files, a.files, fileRatio, fileRatio);
    for (size_t i = 0; i < steps.size() && i < 10; ++i) {
        // A step that the smaller run did not report counts as 0 there, and its growth is printed
        // as x0.0.
        double ta = a.stepTimes.count(steps[i].second) ? a.stepTimes.at(steps[i].second) : 0;
        // The last column is the added time per added file: from 0.2 s at 10000 files to 2.0 s at
        // 100000 is 1.8 s over 90000 files, or 20 us. Fixed costs cancel out.
        std::printf("  %-48s %8.3f s  %8.3f s  x%.1f   %6.2f us/file\n", steps[i].second.c_str(),
                    ta, steps[i].first, ta > 0 ? steps[i].first / ta : 0.0,
                    (steps[i].first - ta) * 1e6 / (static_cast<double>(b.files - a.files)));
    }
}

// Splits at commas and keeps the order; the first entry becomes the base for the growth figures.
// Text that is not a number makes stoull throw.
std::vector<uint64_t> parseList(const std::string& s) {
    std::vector<uint64_t> out;
    std::stringstream ss(s);
    for (std::string x; std::getline(ss, x, ',');) out.push_back(std::stoull(x));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<uint64_t> files = {10000, 100000};
    int bundles = 1000, runs = 3;
    uint64_t seed = 20240611;
    std::string only;
    bool inner = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "missing value for " << a << "\n";
                std::exit(2);
            }
            // Moves the loop's index past the value, so that it is not read as an option.
            return argv[++i];
        };
        if (a == "--files")
            files = parseList(value());
        else if (a == "--bundles")
            bundles = std::stoi(value());
        else if (a == "--runs")
            runs = std::stoi(value());
        else if (a == "--seed")
            seed = std::stoull(value());
        else if (a == "--only")
            only = value();
        else if (a == "--inner-bundles")
            inner = true;
        else {
            std::cerr << "usage: " << argv[0]
                      << " [--files N[,N...]] [--bundles B] [--runs R] [--seed S] [--only "
                         "whole|bundles]\n";
            return 2;
        }
    }
    // Comes before the root check: this is the copy started by benchBundles, which only measures
    // and builds no fake Mac.
    if (inner) return innerBundles(runs);
    if (::geteuid() != 0) {
        std::cerr << "the fake Mac needs root\n";
        return 2;
    }
    std::string self = kelvarin::platform::lastPathComponent(argv[0]);
    if (only.empty() || only == "bundles") {
        benchBundles(bundles, runs, self);
        std::fflush(stdout);
    }
    if (only.empty() || only == "whole") {
        std::vector<WholeResult> results;
        for (uint64_t n : files) {
            // Progress goes to standard error, which leaves standard output to the tables.
            std::fprintf(stderr, "whole run with %" PRIu64 " files...\n", n);
            results.push_back(wholeRun(n, seed));
            const auto& r = results.back();
            std::fprintf(stderr, "  fixture %.1f s, run %.2f s, %zu progress lines\n", r.fixture,
                         r.total, r.events.size());
        }
        printWhole(results);
    }
    return 0;
}
