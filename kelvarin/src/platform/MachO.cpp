#include "platform/MachO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/ByteOrder.h"
#include "platform/FileDescriptor.h"

namespace kelvarin::platform {

namespace {

constexpr uint32_t kMhMagic = 0xfeedface;
constexpr uint32_t kMhMagic64 = 0xfeedfacf;
constexpr uint32_t kMhCigam = 0xcefaedfe;
constexpr uint32_t kMhCigam64 = 0xcffaedfe;
constexpr uint32_t kFatMagic = 0xcafebabe;
constexpr uint32_t kFatMagic64 = 0xcafebabf;

constexpr uint32_t kLcSegment = 0x1;
constexpr uint32_t kLcSegment64 = 0x19;
constexpr uint32_t kLcCodeSignature = 0x1d;

// Real universal files hold a handful of slices; Java class files share the
// fat magic and put their version numbers where the slice count would be.
constexpr uint32_t kMaxFatArchs = 64;
// Load commands of real images are a few hundred KiB at most.
constexpr uint64_t kMaxLoadCommandBytes = 8ull << 20;
// Everything one file may make us read (headers, load commands, plists).
constexpr uint64_t kMaxTotalRead = 32ull << 20;
constexpr uint64_t kMaxInfoPlist = 1ull << 20;

// Where the bytes come from: a buffer in memory or positioned reads of a
// file. Either way, nothing outside [0, size()) is ever asked for.
class Source {
  public:
    virtual ~Source() = default;
    virtual uint64_t size() const = 0;
    // Exactly len bytes at off, or false. Callers check the range first.
    virtual bool read(uint64_t off, uint64_t len, std::string& out) = 0;
};

class BufferSource final : public Source {
  public:
    explicit BufferSource(std::string_view bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    bool read(uint64_t off, uint64_t len, std::string& out) override {
        if (off > bytes_.size() || len > bytes_.size() - off) return false;
        out.assign(bytes_.substr(static_cast<size_t>(off), static_cast<size_t>(len)));
        return true;
    }

  private:
    std::string_view bytes_;
};

class FileSource final : public Source {
  public:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    uint64_t size() const override { return size_; }
    bool read(uint64_t off, uint64_t len, std::string& out) override {
        if (off > size_ || len > size_ - off) return false;
        if (len > kMaxTotalRead - budgetUsed_) return false;
        budgetUsed_ += len;
        out.assign(static_cast<size_t>(len), '\0');
        uint64_t done = 0;
        while (done < len) {
            ssize_t n = retryOnInterrupt([&] {
                return ::pread(fd_, out.data() + done, static_cast<size_t>(len - done),
                               static_cast<off_t>(off + done));
            });
            if (n < 0) return false;
            if (n == 0) return false;  // the file shrank under us
            done += static_cast<uint64_t>(n);
        }
        return true;
    }

  private:
    int fd_;
    uint64_t size_;
    uint64_t budgetUsed_ = 0;
};

// A window [base, base + size) of another source: one slice of a universal
// file, whose own offsets count from the slice's start.
class SliceSource final : public Source {
  public:
    SliceSource(Source& parent, uint64_t base, uint64_t size)
        : parent_(parent), base_(base), size_(size) {}
    uint64_t size() const override { return size_; }
    bool read(uint64_t off, uint64_t len, std::string& out) override {
        if (off > size_ || len > size_ - off) return false;
        return parent_.read(base_ + off, len, out);
    }

  private:
    Source& parent_;
    uint64_t base_;
    uint64_t size_;
};

uint32_t loadU32(std::string_view b, size_t off, bool bigEndian) {
    return readUnsigned<uint32_t>(b, off, bigEndian ? ByteOrder::Big : ByteOrder::Little);
}

uint64_t loadU64(std::string_view b, size_t off, bool bigEndian) {
    return readUnsigned<uint64_t>(b, off, bigEndian ? ByteOrder::Big : ByteOrder::Little);
}

// A fixed 16-byte name field compared with a name (NUL padding allowed,
// no terminator required when all 16 bytes are used).
bool nameIs(std::string_view b, size_t off, std::string_view name) {
    std::string_view field = b.substr(off, 16);
    size_t end = field.find('\0');
    if (end != std::string_view::npos) field = field.substr(0, end);
    return field == name;
}

bool inRange(uint64_t off, uint64_t len, uint64_t total) {
    return off <= total && len <= total - off;
}

struct ThinLayout {
    bool is64 = false;
    bool bigEndian = false;
};

std::optional<ThinLayout> thinLayout(uint32_t leMagic) {
    switch (leMagic) {
        case kMhMagic:
            return ThinLayout{false, false};
        case kMhMagic64:
            return ThinLayout{true, false};
        case kMhCigam:
            return ThinLayout{false, true};
        case kMhCigam64:
            return ThinLayout{true, true};
        default:
            return std::nullopt;
    }
}

// The __info_plist section of one segment command, if it has one. False
// when the command is malformed.
bool scanSegment(std::string_view cmd, const ThinLayout& l, Source& src, MachOFacts& facts) {
    const size_t segHeader = l.is64 ? 72 : 56;
    const size_t sectSize = l.is64 ? 80 : 68;
    if (cmd.size() < segHeader) return false;
    if (!nameIs(cmd, 8, "__TEXT")) return true;
    const uint32_t nsects = loadU32(cmd, l.is64 ? 64 : 48, l.bigEndian);
    if (nsects > (cmd.size() - segHeader) / sectSize) return false;
    for (uint32_t i = 0; i < nsects; ++i) {
        const size_t s = segHeader + size_t{i} * sectSize;
        if (!nameIs(cmd, s, "__info_plist")) continue;
        const uint64_t size =
            l.is64 ? loadU64(cmd, s + 40, l.bigEndian) : loadU32(cmd, s + 36, l.bigEndian);
        const uint64_t offset = loadU32(cmd, s + (l.is64 ? 48 : 40), l.bigEndian);
        if (!inRange(offset, size, src.size())) return false;
        if (facts.infoPlist || size == 0 || size > kMaxInfoPlist) continue;
        std::string bytes;
        if (!src.read(offset, size, bytes)) return false;
        facts.infoPlist = std::move(bytes);
    }
    return true;
}

bool parseThin(Source& src, MachOFacts& facts) {
    std::string header;
    if (!src.read(0, 4, header)) return false;
    auto layout = thinLayout(loadU32(header, 0, false));
    if (!layout) return false;
    const uint64_t headerSize = layout->is64 ? 32 : 28;
    if (!src.read(0, headerSize, header)) return false;
    const uint32_t ncmds = loadU32(header, 16, layout->bigEndian);
    const uint32_t sizeofcmds = loadU32(header, 20, layout->bigEndian);
    if (!inRange(headerSize, sizeofcmds, src.size()) || sizeofcmds > kMaxLoadCommandBytes)
        return false;
    if (ncmds > sizeofcmds / 8) return false;
    std::string cmds;
    if (!src.read(headerSize, sizeofcmds, cmds)) return false;

    size_t off = 0;
    for (uint32_t i = 0; i < ncmds; ++i) {
        if (cmds.size() - off < 8) return false;
        const uint32_t cmd = loadU32(cmds, off, layout->bigEndian);
        const uint32_t cmdsize = loadU32(cmds, off + 4, layout->bigEndian);
        if (cmdsize < 8 || cmdsize % 4 != 0 || cmdsize > cmds.size() - off) return false;
        std::string_view body(cmds.data() + off, cmdsize);
        if (cmd == kLcCodeSignature) {
            facts.hasCodeSignature = true;
        } else if ((cmd == kLcSegment && !layout->is64) || (cmd == kLcSegment64 && layout->is64)) {
            if (!scanSegment(body, *layout, src, facts)) return false;
        }
        off += cmdsize;
    }
    return true;
}

bool parseFat(Source& src, bool is64, MachOFacts& facts) {
    std::string header;
    if (!src.read(0, 8, header)) return false;
    const uint32_t nfat = loadU32(header, 4, true);
    if (nfat == 0 || nfat > kMaxFatArchs) return false;
    const uint64_t entrySize = is64 ? 32 : 20;
    const uint64_t tableEnd = 8 + nfat * entrySize;
    std::string table;
    if (!src.read(8, tableEnd - 8, table)) return false;
    for (uint32_t i = 0; i < nfat; ++i) {
        const size_t e = static_cast<size_t>(i * entrySize);
        const uint64_t offset = is64 ? loadU64(table, e + 8, true) : loadU32(table, e + 8, true);
        const uint64_t size = is64 ? loadU64(table, e + 16, true) : loadU32(table, e + 12, true);
        if (offset < tableEnd || size == 0 || !inRange(offset, size, src.size())) return false;
        SliceSource slice(src, offset, size);
        // Every slice must itself be a thin image; anything else is not
        // a universal file (or it nests one, which no tool produces).
        if (!parseThin(slice, facts)) return false;
    }
    return true;
}

std::optional<MachOFacts> parse(Source& src) {
    std::string magic;
    if (!src.read(0, 4, magic)) return std::nullopt;
    MachOFacts facts;
    const uint32_t be = loadU32(magic, 0, true);
    bool ok = (be == kFatMagic || be == kFatMagic64) ? parseFat(src, be == kFatMagic64, facts)
                                                     : parseThin(src, facts);
    if (!ok) return std::nullopt;
    return facts;
}

}  // namespace

std::optional<MachOFacts> parseMachO(std::string_view bytes) {
    BufferSource src(bytes);
    return parse(src);
}

std::optional<MachOFacts> readMachOFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    UniqueFd fd(retryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return std::nullopt;
    FileSource src(fd.get(), static_cast<uint64_t>(st.st_size));
    return parse(src);
}

}  // namespace kelvarin::platform
