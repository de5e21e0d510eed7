// The CPU cost of hiding personal data in a whole run: a fake Mac with one
// person's traces in a large log (the include of a support case) and in the
// system reports, collected alternately without and with --redact; the
// children's CPU time (user + system) of each run, medians and their ratio.
//
//   kelvarin_redaction_run_bench [--mib N] [--runs R]      (root: the fake Mac)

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
// machine or an address; the rest are diagnostics that must stay.
std::string logText(size_t bytes, uint64_t seed) {
    static const char* const kLines[] = {
        "Dec 16 10:00:01 Demos-MacBook-Pro korvod[412]: user demo connected from 192.168.1.23\n",
        "Dec 16 10:00:02 korvod[412]: KorvoGuard 7.1.2.3 scan of /Users/demo/Documents done\n",
        "Dec 16 10:00:03 korvod[412]: en0 ether 3c:22:fb:1a:2b:3c peer demo.smith@example.com\n",
        "Dec 16 10:00:04 korvod[412]: Serial C02XK0ABJGH5 owner Demo User\n",
        "Dec 16 10:00:05 korvod[412]: engine 7.1.2.3 loaded 41234 signatures in 812 ms\n",
        "Dec 16 10:00:06 korvod[412]: thread 0x1a2b: queue com.korvo.scan drained (12 items)\n",
        "Dec 16 10:00:07 korvod[412]: rule set 2024-12-16 applied; 0 findings; next in 3600 s\n",
        "Dec 16 10:00:08 korvod[412]: <Notice> XPC connection invalidated for pid 4412\n",
    };
    kelvarin::bench::Rng rng{seed};
    std::string out;
    out.reserve(bytes + 128);
    while (out.size() < bytes) {
        unsigned i = static_cast<unsigned>(rng.below(16));
        out += kLines[i < 4 && rng.below(2) == 0 ? i : 4 + i % 4];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    size_t mib = 64;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--mib")
            mib = std::stoul(argv[i + 1]);
        else if (a == "--runs")
            runs = std::stoi(argv[i + 1]);
    }
    if (::geteuid() != 0) {
        std::fprintf(stderr, "the fake Mac needs root\n");
        return 2;
    }
    FakeMac mac;
    mac.addUser("demo", 501, "", "Demo User");
    mac.write("/Users/demo/Documents/korvod.log", logText(mib << 20, 42));
    mac.chown("/Users/demo/Documents/korvod.log", 501, 20);
    const std::vector<std::string> include = {"--include",
                                              "korvod.log=/Users/demo/Documents/korvod.log"};
    std::vector<double> plain, hidden;
    for (int r = 0; r < runs; ++r) {
        for (bool redact : {false, true}) {
            std::vector<std::string> args = include;
            if (redact) args.push_back("--redact");
            double before = childrenCpu();
            auto result = mac.collect({.user = "demo", .timeoutSeconds = 1800}, args);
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
        "whole run with a %zu MiB log: plain %.2f s CPU, --redact %.2f s CPU "
        "(median of %d); --redact adds %.0f%%\n",
        mib, p, h, runs, (h / p - 1) * 100);
    return 0;
}
