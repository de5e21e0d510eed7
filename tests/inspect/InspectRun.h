#pragma once

// Runs the built vandrell-inspect as support runs it.
#include <string>
#include <vector>

#include "FakeMac.h"

namespace kelvarin::test {

inline std::string inspectBinary() { return KELVARIN_INSPECT_BIN; }

// In `cwd` (env --chdir), so a test can see that nothing is written there.
inline RunResult runInspect(const std::vector<std::string>& args, const std::string& cwd = "/") {
    std::vector<std::string> cmd = {"/usr/bin/env", "--chdir=" + cwd, "ASAN_OPTIONS=detect_leaks=0",
                                    inspectBinary()};
    cmd.insert(cmd.end(), args.begin(), args.end());
    return runHost(cmd, 600);
}

// Peak resident memory of one run in KiB, through time(1).
inline long peakKiB(const std::vector<std::string>& args, RunResult& result) {
    std::vector<std::string> cmd = {
        "/usr/bin/time", "-f", "peak=%M", "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0",
        inspectBinary()};
    cmd.insert(cmd.end(), args.begin(), args.end());
    result = runHost(cmd, 600);
    auto at = result.err.rfind("peak=");
    return at == std::string::npos ? -1 : std::stol(result.err.substr(at + 5));
}

}  // namespace kelvarin::test
