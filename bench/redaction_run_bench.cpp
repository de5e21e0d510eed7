// The CPU cost of hiding personal data in a whole run: a fake Mac with one
// person's traces in a large log (the include of a support case) and in the
// system reports, collected alternately without and with --redact; the
// children's CPU time (user + system) of each run, medians and their ratio.
//
//   kelvarin_redaction_run_bench [--mib N] [--runs R] [--varied]   (root: the fake Mac)

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "FakeMac.h"

using kelvarin::test::FakeMac;

namespace {

double childrenCpu() {
    rusage ru{};
    ::getrusage(RUSAGE_CHILDREN, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Log lines as products write them: one in four names the person, the
// machine or an address; the rest are diagnostics that must stay. Repeated,
// the eight lines are byte for byte the same (deflate's best case); varied,
// each has its own time, process id and figures as a real log's do.
std::string logText(size_t bytes, uint64_t seed, bool varied) {
    static const char* const kLines[] = {
        "Demos-MacBook-Pro korvod[%u]: user demo connected from 192.168.1.23\n",
        "korvod[%u]: KorvoGuard 7.1.2.3 scan of /Users/demo/Documents done\n",
        "korvod[%u]: en0 ether 3c:22:fb:1a:2b:3c peer demo.smith@example.com\n",
        "korvod[%u]: Serial C02XK0ABJGH5 owner Demo User\n",
        "korvod[%u]: engine 7.1.2.3 loaded %u signatures in %u ms\n",
        "korvod[%u]: thread 0x%x: queue com.korvo.scan drained (%u items)\n",
        "korvod[%u]: rule set 2024-12-16 applied; %u findings; next in %u s\n",
        "korvod[%u]: <Notice> XPC connection invalidated for pid %u\n",
    };
    kelvarin::bench::Rng rng{seed};
    std::string out;
    out.reserve(bytes + 256);
    unsigned seconds = 36000;
    char line[256];
    while (out.size() < bytes) {
        unsigned i = static_cast<unsigned>(rng.below(16));
        i = i < 4 && rng.below(2) == 0 ? i : 4 + i % 4;
        unsigned pid = 412, a = 41234, b = 812;
        if (varied) {
            seconds += static_cast<unsigned>(rng.below(3));
            pid = 100 + static_cast<unsigned>(rng.below(60000));
            a = static_cast<unsigned>(rng.below(100000));
            b = static_cast<unsigned>(rng.below(5000));
        }
        int n = std::snprintf(line, sizeof line, "Dec 16 %02u:%02u:%02u ", seconds / 3600 % 24,
                              seconds / 60 % 60, seconds % 60);
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), kLines[i], pid, a, b);
        out.append(line, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    size_t mib = 64;
    int runs = 3;
    bool varied = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--varied")
            varied = true;
        else if (i + 1 == argc)
            break;
        else if (a == "--mib")
            mib = std::stoul(argv[++i]);
        else if (a == "--runs")
            runs = std::stoi(argv[++i]);
    }
    if (::geteuid() != 0) {
        std::fprintf(stderr, "the fake Mac needs root\n");
        return 2;
    }
    FakeMac mac;
    mac.addUser("demo", 501, "", "Demo User");
    mac.write("/Users/demo/Documents/korvod.log", logText(mib << 20, 42, varied));
    mac.chown("/Users/demo/Documents/korvod.log", 501, 20);
    const std::vector<std::string> include = {"--include",
                                              "korvod.log=/Users/demo/Documents/korvod.log"};
    std::vector<double> plain, hidden;
    for (int r = 0; r < runs; ++r) {
        for (bool redact : {false, true}) {
            std::vector<std::string> args = include;
            if (redact) args.push_back("--redact");
            double before = childrenCpu();
            kelvarin::test::RunOptions options;
            options.user = "demo";
            options.timeoutSeconds = 1800;
            auto result = mac.collect(options, args);
            double cpu = childrenCpu() - before;
            if (result.exitCode != 0) {
                std::fprintf(stderr, "run failed: %s\n", result.err.c_str());
                return 1;
            }
            (redact ? hidden : plain).push_back(cpu);
            std::fprintf(stderr, "%s run: %.2f s CPU\n", redact ? "--redact" : "plain", cpu);
            mac.run({"/bin/sh", "-c", "rm -f /Users/demo/Desktop/*.zip"});
        }
    }
    double p = kelvarin::bench::median(plain), h = kelvarin::bench::median(hidden);
    std::printf(
        "whole run with a %zu MiB %s log: plain %.2f s CPU, --redact %.2f s CPU "
        "(median of %d); --redact adds %.0f%%\n",
        mib, varied ? "varied" : "repeated", p, h, runs, (h / p - 1) * 100);
    return 0;
}
