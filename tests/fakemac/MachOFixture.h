#pragma once

// Builds small synthetic Mach-O images for tests and fake Mac fixtures:
// thin images (32/64-bit, either byte order) with an optional code
// signature command and an optional __TEXT,__info_plist section, and
// universal wrappers around thin slices.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"

namespace kelvarin::test {

struct MachOOptions {
    bool is64 = true;
    bool bigEndian = false;
    bool codeSignature = false;
    std::optional<std::string> infoPlist;  // bytes of __TEXT,__info_plist
};

// Byte offsets in a thin image built by buildThinMachO, for tests that
// corrupt one field.
struct MachOLayout {
    static constexpr size_t kNcmds = 16;
    static constexpr size_t kSizeofcmds = 20;
    static size_t headerSize(bool is64) { return is64 ? 32 : 28; }
    // First load command (the __TEXT segment when a plist was asked for).
    static size_t firstCommand(bool is64) { return headerSize(is64); }
    // Offset field of the __info_plist section inside the image.
    static size_t plistSectionOffsetField(bool is64) {
        return headerSize(is64) + (is64 ? 72 + 48 : 56 + 40);
    }
};

inline void putU32(std::string& b, size_t off, uint32_t v, bool bigEndian = false) {
    platform::writeUnsigned(b, off, v,
                            bigEndian ? platform::ByteOrder::Big : platform::ByteOrder::Little);
}

inline void putU64(std::string& b, size_t off, uint64_t v, bool bigEndian = false) {
    platform::writeUnsigned(b, off, v,
                            bigEndian ? platform::ByteOrder::Big : platform::ByteOrder::Little);
}

inline void putName(std::string& b, size_t off, const std::string& name) {
    if (b.size() < off + 16) b.resize(off + 16, '\0');
    for (size_t i = 0; i < 16; ++i) b[off + i] = i < name.size() ? name[i] : '\0';
}

inline std::string buildThinMachO(const MachOOptions& opts) {
    const bool w = opts.is64, be = opts.bigEndian;
    const size_t hdr = MachOLayout::headerSize(w);
    const size_t segSize = (w ? 72 : 56) + (opts.infoPlist ? (w ? 80 : 68) : 0);
    const size_t sigSize = 16;
    uint32_t ncmds = 0;
    size_t sizeofcmds = 0;
    if (opts.infoPlist) ++ncmds, sizeofcmds += segSize;
    if (opts.codeSignature) ++ncmds, sizeofcmds += sigSize;

    std::string b(hdr + sizeofcmds, '\0');
    putU32(b, 0, w ? 0xfeedfacf : 0xfeedface, be);
    putU32(b, 4, w ? 0x01000007 : 7, be);  // x86 family
    putU32(b, 8, 3, be);
    putU32(b, 12, 2, be);  // executable
    putU32(b, MachOLayout::kNcmds, ncmds, be);
    putU32(b, MachOLayout::kSizeofcmds, static_cast<uint32_t>(sizeofcmds), be);

    size_t off = hdr;
    size_t plistAt = b.size();
    size_t plistSectOffsetField = 0;
    if (opts.infoPlist) {
        const size_t seg = off;
        putU32(b, seg, w ? 0x19 : 0x1, be);
        putU32(b, seg + 4, static_cast<uint32_t>(segSize), be);
        putName(b, seg + 8, "__TEXT");
        putU32(b, seg + (w ? 64 : 48), 1, be);  // nsects
        const size_t sect = seg + (w ? 72 : 56);
        putName(b, sect, "__info_plist");
        putName(b, sect + 16, "__TEXT");
        if (w)
            putU64(b, sect + 40, opts.infoPlist->size(), be);
        else
            putU32(b, sect + 36, static_cast<uint32_t>(opts.infoPlist->size()), be);
        plistSectOffsetField = sect + (w ? 48 : 40);
        off += segSize;
    }
    if (opts.codeSignature) {
        putU32(b, off, 0x1d, be);
        putU32(b, off + 4, static_cast<uint32_t>(sigSize), be);
        off += sigSize;
    }
    if (opts.infoPlist) {
        plistAt = b.size();
        putU32(b, plistSectOffsetField, static_cast<uint32_t>(plistAt), be);
        b += *opts.infoPlist;
    }
    if (opts.codeSignature) {
        // A token blob where the signature command points.
        const size_t sigAt = (b.size() + 15) / 16 * 16;
        b.resize(sigAt, '\0');
        const size_t cmdAt = hdr + (opts.infoPlist ? segSize : 0);
        putU32(b, cmdAt + 8, static_cast<uint32_t>(sigAt), be);
        putU32(b, cmdAt + 12, 16, be);
        b += std::string("\xfa\xde\x0c\xc0", 4) + std::string(12, '\0');
    }
    return b;
}

// A universal file of the given thin slices (big-endian headers, slices
// aligned to 4 KiB as the tools lay them out).
inline std::string buildUniversalMachO(const std::vector<std::string>& slices, bool fat64 = false) {
    const size_t entry = fat64 ? 32 : 20;
    const size_t align = 4096;
    std::string b(8 + slices.size() * entry, '\0');
    putU32(b, 0, fat64 ? 0xcafebabf : 0xcafebabe, true);
    putU32(b, 4, static_cast<uint32_t>(slices.size()), true);
    for (size_t i = 0; i < slices.size(); ++i) {
        const size_t at = (b.size() + align - 1) / align * align;
        b.resize(at, '\0');
        const size_t e = 8 + i * entry;
        putU32(b, e, i == 0 ? 0x01000007 : 0x0100000c, true);
        putU32(b, e + 4, 3, true);
        if (fat64) {
            putU64(b, e + 8, at, true);
            putU64(b, e + 16, slices[i].size(), true);
            putU32(b, e + 24, 12, true);
        } else {
            putU32(b, e + 8, static_cast<uint32_t>(at), true);
            putU32(b, e + 12, static_cast<uint32_t>(slices[i].size()), true);
            putU32(b, e + 16, 12, true);
        }
        b += slices[i];
    }
    return b;
}

}  // namespace kelvarin::test
