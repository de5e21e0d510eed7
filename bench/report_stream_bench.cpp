// Driver of bench/report_stream.sh: a fake tool that prints log-like lines
// (some not UTF-8) fast, the runner streaming that tool's output into a
// report, and the reference bytes that report must hold.
//
//   report_stream_bench tool BYTES             prints BYTES of lines
//   report_stream_bench dump OUT TOOL ARGS...  Utils::dump of TOOL ARGS into OUT
//   report_stream_bench reference BYTES HEADER the expected report on stdout
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "core/RunContext.h"
#include "core/Utils.h"
#include "platform/Unicode.h"

namespace {

using kelvarin::bench::die;

const char* kProgram = "report_stream_bench";

// One block of whole lines, repeated by the tool. Its faults never cross
// its end, so the reference can repair one block and repeat it; the reads
// of the pipe still cut sequences anywhere.
std::string block() {
    using namespace std::string_view_literals;
    static const std::string_view good[] = {
        "kernel"sv,        "vlagentd"sv,   "com.vandrell.quillon"sv,
        "mDNSResponder"sv, "café"sv,       "Zürich"sv,
        "東京"sv,          "naïve"sv,      "ÉCOLE"sv,
        "loginwindow"sv,   "0x7ff8a1b2"sv, "entry"sv,
        "<private>"sv,     "subsystem"sv};
    static const std::string_view bad[] = {"\xFF\xFE"sv, "trunc\xE2\x82"sv, "bad\xC0\x80"sv,
                                           "nul\0ok"sv};
    kelvarin::bench::Rng rng{20261216};
    std::string b;
    int line = 0;
    while (b.size() < (1u << 20) - 512) {
        b += "2026-12-16 12:00:";
        b += std::to_string(10 + line % 50);
        b += ".123456+0000 0x1a2b Default 0x0 42 0 ";
        for (int w = 0; w < 8; ++w) {
            // About one line in 25 carries a fault.
            if (rng.below(200) == 0)
                b.append(bad[rng.below(std::size(bad))]);
            else
                b.append(good[rng.below(std::size(good))]);
            b += ' ';
        }
        b += "\n";
        ++line;
    }
    return b;
}

bool writeAll(int fd, std::string_view s) {
    while (!s.empty()) {
        ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// `bytes` of the repeated block (the last one cut short) through `emit`.
template <typename Emit>
void repeatBlock(const std::string& b, unsigned long long bytes, Emit emit) {
    while (bytes > 0) {
        size_t n = static_cast<size_t>(std::min<unsigned long long>(bytes, b.size()));
        emit(std::string_view(b).substr(0, n));
        bytes -= n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s tool BYTES | dump OUT TOOL ARGS... | reference BYTES HEADER\n",
                     kProgram);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "tool") {
        const std::string b = block();
        repeatBlock(b, std::stoull(argv[2]), [](std::string_view v) {
            if (!writeAll(1, v)) die(kProgram, "write");
        });
        return 0;
    }
    if (mode == "dump" && argc >= 4) {
        kelvarin::RunContext context;
        kelvarin::Command command(argv + 3, argv + argc);
        kelvarin::Utils::dump(context, command, argv[2]);
        return 0;
    }
    if (mode == "reference" && argc == 4) {
        const std::string b = block();
        const unsigned long long bytes = std::stoull(argv[2]);
        // The whole-text repair, one block at a time (a block holds whole
        // sequences), the cut last block repaired on its own.
        const std::string repaired = kelvarin::platform::repairUtf8(b);
        if (!writeAll(1, std::string(argv[3]) + "\n")) die(kProgram, "write");
        unsigned long long left = bytes;
        while (left >= b.size()) {
            if (!writeAll(1, repaired)) die(kProgram, "write");
            left -= b.size();
        }
        if (left > 0 &&
            !writeAll(1, kelvarin::platform::repairUtf8(std::string_view(b).substr(0, left))))
            die(kProgram, "write");
        return 0;
    }
    std::fprintf(stderr, "%s: unknown mode %s\n", kProgram, mode.c_str());
    return 2;
}
