#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarin::platform {

// What the code-signing stand-in needs to know of a Mach-O image. For a
// universal file the facts are merged over its slices: signed when any slice
// carries a signature; the first embedded Info.plist found wins.
struct MachOFacts {
    bool hasCodeSignature = false;         // LC_CODE_SIGNATURE present
    std::optional<std::string> infoPlist;  // bytes of __TEXT,__info_plist
};

// Parses bytes of a thin (32/64-bit, either byte order) or universal
// (fat/fat64) Mach-O file. Every offset and size is checked against the
// buffer; nullopt for anything that is not a well-formed Mach-O.
std::optional<MachOFacts> parseMachO(std::string_view bytes);

// Reads the file with positioned reads (never memory-mapped, never blocking
// on FIFOs), caps what it reads, and parses it.
std::optional<MachOFacts> readMachOFile(const std::string& path);

}  // namespace kelvarin::platform
