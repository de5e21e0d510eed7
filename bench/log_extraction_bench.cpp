// Driver of bench/log_extraction.sh: writes test logs, prints the keyword
// set of the system log, and times one extraction.
//
//   kelvarin_log_extraction_bench keywords
//   kelvarin_log_extraction_bench generate <path> <bytes> <seed> <one-in-n-lines-matches>
//                                          [<one-in-n-lines-non-ASCII> (500)]
//   kelvarin_log_extraction_bench longline <path> <bytes>
//   kelvarin_log_extraction_bench extract <log> <extract> <keywords-file>
//        prints "<seconds> <peak RSS in KiB>"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "TestEdition.h"
#include "apps/AppsProfiler.h"
#include "apps/LogExtraction.h"
#include "core/Logger.h"
#include "core/OEMData.h"
#include "core/RunContext.h"

namespace {

using BenchRebranding = kelvarin::test::TestEdition;

// Prints one keyword per line, the form extract() reads back. The list is what the profiler itself
// reports, its company name and partner ID plus the system log keywords of each product, so the
// benchmark needs no copy of it.
int printKeywords() {
    auto logger = std::make_shared<kelvarin::Logger>("/nonexistent-kelvarin-bench/tool.log");
    auto profiler = kelvarin::AppsProfiler::create(
        "/nonexistent-kelvarin-bench/apps", kelvarin::OEMData(std::make_shared<BenchRebranding>()),
        std::make_shared<kelvarin::RunContext>(logger));
    kelvarin::KeywordSet set{profiler->oemData().companyName, profiler->oemData().partnerID};
    for (const auto& product : profiler->appProfilers())
        for (const auto& k : product->systemLogKeywords()) set.insert(k);
    // An empty keyword would come out as a blank line, which extract() would load as an empty
    // keyword.
    for (const auto& k : set)
        if (!k.empty()) std::cout << k << "\n";
    return 0;
}

// A macOS-like system.log: a few kinds of everyday lines, about one line in
// `oneIn` naming a product, and one line in `nonAsciiOneIn` with non-ASCII
// text (accented or CJK folder names).
int generate(const std::string& path, unsigned long long bytes, unsigned seed, unsigned oneIn,
             unsigned nonAsciiOneIn) {
    // Mode "w" empties an existing file. The return value is the exit status: 1 when the file
    // cannot be opened or closed without error.
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return 1;
    // The C++ standard fixes the output of this engine, so the same arguments give the same log on
    // each run.
    std::mt19937_64 rng(seed);
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
    const char* product[] = {"Vandrell", "com.vandrell.quorax", "vlagentd",
                             "DRAVIK",   "Parental Control",    "VLCREDENTIALSD"};
    char line[512];
    unsigned long long written = 0;
    // The size is tested before each line and lines are not cut to fit, so the file ends with the
    // line that reaches `bytes` and may be up to one line longer.
    while (written < bytes) {
        uint64_t r = rng();
        int pid = static_cast<int>(r % 90000) + 100;
        // One draw gives all the fields, each from a different shift. Days stay within 1 to 28,
        // which exist in February too. The stamps are random, so the lines are not in time order.
        int n = std::snprintf(line, sizeof line, "%s %2d %02d:%02d:%02d MacBook-Pro ",
                              months[(r >> 20) % 6], static_cast<int>((r >> 24) % 28) + 1,
                              static_cast<int>((r >> 30) % 24), static_cast<int>((r >> 36) % 60),
                              static_cast<int>((r >> 42) % 60));
        uint64_t kind = rng();
        // A value of 0 or 1 makes every line name a product, and testing it first keeps 0 from
        // reaching the modulo. With 1000, about one line in 1000 gets here.
        if (oneIn <= 1 || kind % oneIn == 0) {
            n += std::snprintf(line + n, sizeof line - n,
                               "%s[%d]: XPC connection to %s.helper invalidated (%llu)\n",
                               product[(kind >> 32) % 6], pid, product[(kind >> 40) % 6],
                               static_cast<unsigned long long>(kind >> 48));
        } else if ((kind >> 16) % nonAsciiOneIn == 0) {
            // Only lines that name no product are tested for this, so with `oneIn` 2 and
            // `nonAsciiOneIn` 500 about one line in 1000 gets a folder name. The names are UTF-8
            // bytes; a hex escape swallows every hex digit after it, so a new name with a letter
            // from a to f right after an escape needs a split literal.
            static const char* folders[] = {
                "B\xC3\xBCro", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE8\xB3\x87\xE6\x96\x99",
                "\xC3\x89l\xC3\xA9ments", "Na\xC3\xAFve Caf\xC3\xA9"};
            n += std::snprintf(
                line + n, sizeof line - n,
                "mds[%d]: (Warning) Volume: Indexing /Users/demo/Documents/%s/%llu.pdf\n", pid,
                folders[(kind >> 36) % 4], static_cast<unsigned long long>(kind >> 40));
        } else {
            // None of these five kinds contains a string from product[], so they are the lines a
            // search has to pass over.
            switch ((kind >> 8) % 5) {
                case 0:
                    n += std::snprintf(line + n, sizeof line - n,
                                       "com.apple.xpc.launchd[1] "
                                       "(com.apple.mdworker.shared.%08llX[%d]): Service exited "
                                       "due to SIGKILL | sent by mds[%d]\n",
                                       static_cast<unsigned long long>(kind >> 32), pid, pid / 3);
                    break;
                case 1:
                    n += std::snprintf(line + n, sizeof line - n,
                                       "syslogd[%d]: ASL Sender Statistics\n", pid);
                    break;
                case 2:
                    n += std::snprintf(
                        line + n, sizeof line - n,
                        "kernel[0]: Sandbox: mdworker_shared(%d) deny(1) file-read-data "
                        "/Users/demo/Library/Caches/com.apple.Safari/%llu\n",
                        pid, static_cast<unsigned long long>(kind >> 36));
                    break;
                case 3:
                    n += std::snprintf(
                        line + n, sizeof line - n,
                        "UserEventAgent[%d]: Captive: CNPluginHandler en0: Inactive\n", pid);
                    break;
                default:
                    n += std::snprintf(line + n, sizeof line - n,
                                       "com.apple.xpc.launchd[1] (com.apple.quicklook[%d]): "
                                       "Endpoint has been activated "
                                       "through legacy launch(3) APIs. Please switch to XPC or "
                                       "bootstrap_check_in(): "
                                       "com.apple.quicklook\n",
                                       pid);
            }
        }
        // snprintf returns the length the text needed, not what fitted. The clamp keeps fwrite
        // within the 511 characters the buffer can hold before its terminating null.
        if (n >= static_cast<int>(sizeof line)) n = sizeof line - 1;
        std::fwrite(line, 1, static_cast<size_t>(n), f);
        written += static_cast<unsigned long long>(n);
    }
    // fclose writes out what is still buffered, so a disk that fills up at this point gives status
    // 1.
    return std::fclose(f) == 0 ? 0 : 1;
}

// One line of `bytes` bytes naming the company in its middle, between two
// short lines.
int longLine(const std::string& path, unsigned long long bytes) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return 1;
    std::fputs("before\n", f);
    // The line is built from 1 MiB chunks, so its length is rounded up: 1.5 MiB asked for gives
    // two chunks plus the ten bytes of the name.
    std::string chunk(1 << 20, 'x');
    for (unsigned long long i = 0; i < bytes; i += chunk.size()) {
        // Rounds the middle down to the start of a chunk. For 10 MiB the name goes before the
        // chunk at 5 MiB; for 1 MiB it goes at the very start of the line.
        if (i == (bytes / 2 / chunk.size()) * chunk.size()) std::fputs(" Vandrell ", f);
        std::fwrite(chunk.data(), 1, chunk.size(), f);
    }
    std::fputs("\nafter\n", f);
    return std::fclose(f) == 0 ? 0 : 1;
}

int extract(const std::string& log, const std::string& out, const std::string& keywordsFile) {
    kelvarin::KeywordSet keywords;
    std::ifstream in(keywordsFile);
    for (std::string k; std::getline(in, k);) keywords.insert(k);
    // The clock starts after the keywords are loaded, so only the extraction is timed.
    auto t0 = std::chrono::steady_clock::now();
    bool ok = kelvarin::logextraction::extractLines(log, keywords, 50, out);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The peak covers the whole process so far and never falls, so a second extraction in the same
    // process could not show a lower figure. Linux counts it in KiB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld\n", seconds, usage.ru_maxrss);
    return ok ? 0 : 1;
}

}  // namespace

// Each mode but the first wants its exact number of arguments. Status 2 means wrong usage, 1 that
// the chosen mode failed.
int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "keywords") return printKeywords();
    // generate() takes a remainder by the last argument, so zero, a negative number or text is
    // raised to 1, which puts non-ASCII text in every line that names no product.
    if (mode == "generate" && (argc == 6 || argc == 7))
        return generate(argv[2], std::strtoull(argv[3], nullptr, 10),
                        static_cast<unsigned>(std::atoi(argv[4])),
                        static_cast<unsigned>(std::atoi(argv[5])),
                        argc == 7 ? std::max(1, std::atoi(argv[6])) : 500);
    if (mode == "longline" && argc == 4)
        return longLine(argv[2], std::strtoull(argv[3], nullptr, 10));
    if (mode == "extract" && argc == 5) return extract(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: see the head of log_extraction_bench.cpp\n");
    return 2;
}
