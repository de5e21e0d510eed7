#include "platform/MachO.h"

namespace kelvarin::platform {

std::optional<MachOFacts> parseMachO(std::string_view) { return std::nullopt; }
std::optional<MachOFacts> readMachOFile(const std::string&) { return std::nullopt; }

}  // namespace kelvarin::platform
