#pragma once

#include <string_view>

namespace kelvarin::stages {

// The parts of a run, as progress events and the run record name them.
inline constexpr std::string_view kSystem = "system";
inline constexpr std::string_view kBrowsers = "browsers";
inline constexpr std::string_view kApps = "apps";
inline constexpr std::string_view kArchive = "archive";
inline constexpr std::string_view kDone = "done";

}  // namespace kelvarin::stages
