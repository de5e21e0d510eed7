#pragma once

#include <optional>
#include <string>

// The part of the bundle lookups that differs between operating systems:
// one source per system (Bundle_linux.cpp), chosen by the build.
namespace kelvarin::platform::detail {

// The running executable's absolute path; nullopt when the system will not tell.
std::optional<std::string> mainExecutablePath();

}  // namespace kelvarin::platform::detail
