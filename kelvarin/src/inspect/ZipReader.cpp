/*
 * Wraps a libzip archive for listing entries and streaming their data. open() hands the zip and
 * one read buffer to a Handle that the reader owns; entry() and locate() work on the directory,
 * and stream() passes the data through that shared buffer to a callback. The buffer is why two
 * reads must not overlap.
 */
#include "inspect/ZipReader.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>

namespace kelvarin::inspect {

// One block for every read, so reading many small entries allocates nothing.
constexpr size_t kBlock = 256 * 1024;

struct ZipReader::Handle {
    zip_t* zip = nullptr;
    std::unique_ptr<char[]> block{new char[kBlock]};
    ~Handle() {
        // Discarding closes the archive without writing anything back.
        if (zip) zip_discard(zip);
    }
};

ZipReader::ZipReader(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defined here because Handle is incomplete in the header, and unique_ptr needs the full type to
// delete it.
ZipReader::~ZipReader() = default;

std::unique_ptr<ZipReader> ZipReader::open(const std::string& path, std::string& error) {
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = zip_error_strerror(&e);
        zip_error_fini(&e);
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->zip = zip;
    return std::unique_ptr<ZipReader>(new ZipReader(std::move(handle)));
}

uint64_t ZipReader::entryCount() const {
    zip_int64_t n = zip_get_num_entries(handle_->zip, 0);
    return n < 0 ? 0 : static_cast<uint64_t>(n);
}

bool ZipReader::entry(uint64_t index, ZipEntry& out) const {
    zip_stat_t st;
    zip_stat_init(&st);
    // Raw names come back as stored, which matches the flag in locate(), so a name from here can
    // be looked up there.
    if (zip_stat_index(handle_->zip, index, ZIP_FL_ENC_RAW, &st) != 0) return false;
    if (!(st.valid & ZIP_STAT_NAME) || !st.name) return false;
    out = ZipEntry{};
    out.index = index;
    out.name = st.name;
    out.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    out.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    out.directory = !out.name.empty() && out.name.back() == '/';
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(handle_->zip, index, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
        // Unix archives keep the mode in the upper 16 bits: 0x81A40000 gives 0x81A4, octal 100644,
        // a regular file. For other systems these bits mean something else, so mode stays 0.
        out.mode = attributes >> 16;
        out.link = S_ISLNK(out.mode);
        if (S_ISDIR(out.mode)) out.directory = true;
    }
    return true;
}

int64_t ZipReader::locate(const std::string& name) const {
    return zip_name_locate(handle_->zip, name.c_str(), ZIP_FL_ENC_RAW);
}

ZipReader::Read ZipReader::stream(uint64_t index, uint64_t limit,
                                  const std::function<bool(std::string_view)>& sink,
                                  std::string& error) const {
    zip_file_t* file = zip_fopen_index(handle_->zip, index, 0);
    if (!file) {
        error = zip_strerror(handle_->zip);
        return Read::Failed;
    }
    // One block, reused: memory stays the same whatever the entry's size.
    char* block = handle_->block.get();
    uint64_t total = 0;
    Read result = Read::Done;
    for (;;) {
        // One byte past the limit tells "exactly the limit" from "more".
        uint64_t want = std::min<uint64_t>(kBlock, limit - total + 1);
        zip_int64_t n = zip_fread(file, block, want);
        if (n < 0) {
            error = zip_file_strerror(file);
            result = Read::Failed;
            break;
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        // With a limit of 10, an 11-byte entry ends here before the sink sees the block that
        // crosses the limit. Earlier blocks have already been delivered, so the sink's result
        // counts only after Done. The error text is set for Failed alone.
        if (total > limit) {
            result = Read::TooLong;
            break;
        }
        if (!sink(std::string_view(block, static_cast<size_t>(n)))) {
            result = Read::Stopped;
            break;
        }
    }
    zip_fclose(file);
    return result;
}

}  // namespace kelvarin::inspect
