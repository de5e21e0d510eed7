#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::inspect {

// One entry of a zip's central directory, as the archive declares it: the
// sizes are the archive's claims, never trusted for an allocation.
struct ZipEntry {
    uint64_t index = 0;
    std::string name;             // the bytes as stored, never converted
    uint64_t size = 0;            // declared uncompressed size
    uint64_t compressedSize = 0;  // declared compressed size
    bool directory = false;       // the name ends in "/"
    bool link = false;            // a Unix symbolic link (its data is the target)
    uint32_t mode = 0;            // Unix mode bits when the archive has them, else 0
};

// A zip read with libzip, read-only. Entries are streamed in fixed blocks:
// no entry is ever read whole into memory by this class.
class ZipReader {
  public:
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens the archive; on failure `error` says why in libzip's words.
    static std::unique_ptr<ZipReader> open(const std::string& path, std::string& error);

    uint64_t entryCount() const;
    // The central directory's record of entry `index`; false when libzip
    // cannot describe it.
    bool entry(uint64_t index, ZipEntry& out) const;
    // The index of the entry with this exact name, or -1.
    int64_t locate(const std::string& name) const;

    // Feeds the entry's data to `sink` in blocks; reads at most `limit`
    // bytes and fails (with `error`) when the data goes on beyond it, when
    // the sink returns false, or when libzip reports a fault (a wrong CRC,
    // a truncated or corrupt stream).
    enum class Read { Done, TooLong, Stopped, Failed };
    // Not reentrant: one read at a time per reader.
    Read stream(uint64_t index, uint64_t limit, const std::function<bool(std::string_view)>& sink,
                std::string& error) const;

  private:
    struct Handle;
    explicit ZipReader(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace kelvarin::inspect
