#pragma once

#include <string_view>

namespace kelvarin::stages {

// The parts of a run, as progress events and the run record name them. The
// three profiler stages are also the names of their folders in the working
// directory.
inline constexpr std::string_view kSystem = "system";
inline constexpr std::string_view kBrowsers = "browsers";
inline constexpr std::string_view kApps = "apps";
inline constexpr std::string_view kArchive = "archive";
inline constexpr std::string_view kDone = "done";
inline constexpr std::string_view kStopped = "stopped";

// The "info" line of collect() that opens each profiler stage.
inline constexpr std::string_view kSystemOpening = "Collect system information";
inline constexpr std::string_view kBrowsersOpening = "Collect browser information";
inline constexpr std::string_view kAppsOpening = "Collect apps information";

}  // namespace kelvarin::stages
