/*
 * Sets the UTF-8 name flag of zip entries in place, in two phases over one open descriptor. The
 * first finds the central directory from the end of the file, reads it into memory and walks its
 * headers, comparing each entry that needs the flag with its local header. It only collects the
 * new flag values and their file offsets, so a malformed entry ends the call before a byte is
 * written. The second phase writes the collected values in order.
 */
#include "core/ZipEntryNames.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/FileDescriptor.h"
#include "platform/Unicode.h"

namespace kelvarin {

namespace {

using platform::readUnsigned;

// Layout of the records of the zip format (PKWARE APPNOTE 4.3).
constexpr std::string_view kEndSignature = "PK\x05\x06";
constexpr std::string_view kZip64LocatorSignature = "PK\x06\x07";
constexpr std::string_view kZip64EndSignature = "PK\x06\x06";
constexpr std::string_view kCentralSignature = "PK\x01\x02";
constexpr std::string_view kLocalSignature = "PK\x03\x04";
constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr uint16_t kUtf8Flag = 1u << 11;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kUnicodePathExtraId = 0x7075;
// The central directory is read whole; ours holds a few thousand entries.
constexpr uint64_t kMaxCentralDirectory = uint64_t{256} << 20;

// Gives nullopt when the read fails; size 0 yields an empty string without a read. The buffer is
// allocated up front, so callers bound `size` first.
std::optional<std::string> readBytes(int fd, uint64_t offset, size_t size) {
    std::string out(size, '\0');
    if (size > 0 && !platform::readAt(fd, offset, out.data(), size)) return std::nullopt;
    return out;
}

struct CentralDirectory {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Where the central directory lies, from the end record (and its zip64
// form when the classic fields overflowed).
std::optional<CentralDirectory> locateCentralDirectory(int fd, uint64_t fileSize) {
    // The comment length is a 16-bit field, so the end record starts at most 22 + 65535 = 65557
    // bytes before the end of the file.
    const uint64_t tailSize = std::min<uint64_t>(fileSize, kEndSize + 0xFFFF);
    auto tail = readBytes(fd, fileSize - tailSize, tailSize);
    // Also keeps the subtraction that starts the loop below from wrapping.
    if (!tail || tail->size() < kEndSize) return std::nullopt;
    // The end record is the last one whose comment reaches the file's end.
    for (size_t at = tail->size() - kEndSize + 1; at-- > 0;) {
        if (std::string_view(*tail).substr(at, 4) != kEndSignature) continue;
        // The signature's bytes may also occur inside a comment, so the record must end exactly
        // where the file does. In a 100-byte tail without a comment, a match at 78 passes: 78 + 22
        // + 0 = 100.
        if (at + kEndSize + readUnsigned<uint16_t>(*tail, at + 20) != tail->size()) continue;
        CentralDirectory cd{readUnsigned<uint32_t>(*tail, at + 16),
                            readUnsigned<uint32_t>(*tail, at + 12)};
        // A field at its maximum means that the real value is in the zip64 end record, which the
        // locator just before this record points to.
        if (cd.offset != 0xFFFFFFFF && cd.size != 0xFFFFFFFF &&
            readUnsigned<uint16_t>(*tail, at + 10) != 0xFFFF)
            return cd;
        const uint64_t endAt = fileSize - tailSize + at;
        if (endAt < kZip64LocatorSize) return std::nullopt;
        auto locator = readBytes(fd, endAt - kZip64LocatorSize, kZip64LocatorSize);
        if (!locator || locator->substr(0, 4) != kZip64LocatorSignature) return std::nullopt;
        const uint64_t zip64EndAt = readUnsigned<uint64_t>(*locator, 8);
        // Compared by subtraction, after the first test has ruled out wrapping: adding the record
        // size to a huge 64-bit offset could overflow.
        if (zip64EndAt > fileSize || fileSize - zip64EndAt < kZip64EndSize) return std::nullopt;
        auto end = readBytes(fd, zip64EndAt, kZip64EndSize);
        if (!end || end->substr(0, 4) != kZip64EndSignature) return std::nullopt;
        // These values come straight from the file; the caller checks them against the file size.
        return CentralDirectory{readUnsigned<uint64_t>(*end, 48), readUnsigned<uint64_t>(*end, 40)};
    }
    return std::nullopt;
}

// The extra-field block `id` of one header, if there is one.
std::optional<std::string_view> extraBlock(std::string_view extra, uint16_t id) {
    while (extra.size() >= 4) {
        const uint16_t blockId = readUnsigned<uint16_t>(extra, 0);
        const uint16_t size = readUnsigned<uint16_t>(extra, 2);
        // A block that claims more than what is left ends the search as if the block were absent.
        // It also keeps remove_prefix below within the view.
        if (size > extra.size() - 4) return std::nullopt;
        if (blockId == id) return extra.substr(4, size);
        extra.remove_prefix(4 + size);
    }
    return std::nullopt;
}

bool beyondAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

}  // namespace

platform::Status markUtf8EntryNames(const std::string& zipPath) {
    auto fd = platform::openForUpdate(zipPath);
    if (!fd) return platform::Error::fromErrno();
    const auto fileSize = platform::sizeOfOpenFile(fd.get());
    if (!fileSize) return platform::Error::fromErrno();
    const auto cd = locateCentralDirectory(fd.get(), *fileSize);
    if (!cd || cd->offset > *fileSize || cd->size > *fileSize - cd->offset)
        return platform::Error{EINVAL};
    // Checked before the read, which allocates the whole directory at once.
    if (cd->size > kMaxCentralDirectory) return platform::Error{EFBIG};
    const auto central = readBytes(fd.get(), cd->offset, static_cast<size_t>(cd->size));
    if (!central) return platform::Error{EIO};
    // The name, extra and comment views below point into `central`, which must outlive them.
    const std::string_view dir = *central;

    // Every flag to write, checked before the first is written.
    struct Patch {
        // Offset from the start of the file, not of the directory.
        uint64_t at;
        uint16_t flags;
    };
    std::vector<Patch> patches;
    for (size_t pos = 0; pos < dir.size();) {
        // Headers must follow each other without gaps up to the directory's end. The size test
        // comes first, so the fixed fields read below are in bounds.
        if (dir.size() - pos < kCentralSize || dir.substr(pos, 4) != kCentralSignature)
            return platform::Error{EINVAL};
        const uint16_t flags = readUnsigned<uint16_t>(dir, pos + 8);
        const size_t nameSize = readUnsigned<uint16_t>(dir, pos + 28);
        const size_t extraSize = readUnsigned<uint16_t>(dir, pos + 30);
        const size_t commentSize = readUnsigned<uint16_t>(dir, pos + 32);
        const size_t next = pos + kCentralSize + nameSize + extraSize + commentSize;
        if (next > dir.size()) return platform::Error{EINVAL};
        const std::string_view name = dir.substr(pos + kCentralSize, nameSize);
        const std::string_view extra = dir.substr(pos + kCentralSize + nameSize, extraSize);
        const std::string_view comment =
            dir.substr(pos + kCentralSize + nameSize + extraSize, commentSize);
        // The flag covers the entry's comment as well as its name, so a comment that is not UTF-8
        // keeps the entry unmarked.
        const bool wanted = !(flags & kUtf8Flag) && beyondAscii(name) &&
                            platform::isValidUtf8(name) && platform::isValidUtf8(comment) &&
                            !extraBlock(extra, kUnicodePathExtraId);
        if (wanted) {
            uint64_t localAt = readUnsigned<uint32_t>(dir, pos + 42);
            if (localAt == 0xFFFFFFFF) {
                // The zip64 block holds, in this order, the sizes that
                // overflowed and then the offset.
                auto zip64 = extraBlock(extra, kZip64ExtraId);
                // If only the uncompressed size overflowed, `field` becomes 8 and the block needs
                // at least 16 bytes; with both sizes it becomes 16 and the block needs 24.
                size_t field = 0;
                if (readUnsigned<uint32_t>(dir, pos + 24) == 0xFFFFFFFF) field += 8;
                if (readUnsigned<uint32_t>(dir, pos + 20) == 0xFFFFFFFF) field += 8;
                if (!zip64 || zip64->size() < field + 8) return platform::Error{EINVAL};
                localAt = readUnsigned<uint64_t>(*zip64, field);
            }
            if (localAt > *fileSize || *fileSize - localAt < kLocalSize + nameSize)
                return platform::Error{EINVAL};
            auto local = readBytes(fd.get(), localAt, kLocalSize + nameSize);
            // Shows that the offset really leads to this entry's local header before a write
            // position is derived from it.
            if (!local || local->substr(0, 4) != kLocalSignature ||
                readUnsigned<uint16_t>(*local, 26) != nameSize || local->substr(kLocalSize) != name)
                return platform::Error{EINVAL};
            // The local header's own flags are extended, not replaced by the central ones, since
            // the two may differ in other bits.
            patches.push_back({localAt + 6, static_cast<uint16_t>(
                                                readUnsigned<uint16_t>(*local, 6) | kUtf8Flag)});
            // With the directory at 1000 and this header at `pos` 46, the flags lie at 1054.
            patches.push_back({cd->offset + pos + 8, static_cast<uint16_t>(flags | kUtf8Flag)});
        }
        pos = next;
    }
    // Each local flag goes before its central one. The walk above judges by the central flag
    // alone, so an entry interrupted between the two is still picked up by another call.
    for (const auto& p : patches) {
        std::string field;
        platform::writeUnsigned(field, 0, p.flags);
        if (!platform::writeAt(fd.get(), p.at, field)) return platform::Error::fromErrno();
    }
    // Closed explicitly, so that an error reported only at close reaches the caller.
    if (!fd.close()) return platform::Error::fromErrno();
    return {};
}

}  // namespace kelvarin
