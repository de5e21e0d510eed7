#pragma once

// Archives built by the tests: a run's folder with its run.json, altered at
// will, and hostile zips no collector would make.
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/Sha256.h"

namespace kelvarin::test {

struct TestEntry {
    std::string name;  // whole entry name
    std::string data;
    enum Type { File, Directory, Link } type = File;
    // Listed in run.json (relative to the run's folder) when true.
    bool listed = true;
};

// Writes `entries` as a zip with libzip, Unix modes in the external
// attributes as Info-ZIP stores them.
inline void writeZip(const std::string& path, const std::vector<TestEntry>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("zip_open " + path);
    for (const auto& e : entries) {
        zip_int64_t index;
        if (e.type == TestEntry::Directory) {
            index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
            index = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        }
        if (index < 0) throw std::runtime_error("zip add " + e.name + ": " + zip_strerror(z));
        // Small entries are stored: a test of 100,000 of them stays quick.
        if (e.data.size() < 64)
            zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        uint32_t mode = e.type == TestEntry::Directory ? (S_IFDIR | 0755)
                        : e.type == TestEntry::Link    ? (S_IFLNK | 0777)
                                                       : (S_IFREG | 0644);
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         mode << 16);
    }
    if (zip_close(z) != 0) throw std::runtime_error("zip_close " + path);
}

// run.json for the listed entries below `top`, as the collector writes it.
inline std::string runRecordFor(const std::string& top, const std::vector<TestEntry>& entries,
                                const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json files = nlohmann::json::array();
    for (const auto& e : entries) {
        if (!e.listed || e.name.rfind(top + "/", 0) != 0) continue;
        std::string rel = e.name.substr(top.size() + 1);
        if (!rel.empty() && rel.back() == '/') rel.pop_back();
        if (rel.empty()) continue;
        nlohmann::json f = {{"path", rel}, {"size", e.data.size()}, {"mode", "0644"}};
        if (e.type == TestEntry::Directory) {
            f["type"] = "directory";
            f["size"] = 64;
        } else if (e.type == TestEntry::Link) {
            f["type"] = "link";
            f["target"] = e.data;
        } else {
            f["type"] = "file";
            f["sha256"] = *platform::sha256Hex(e.data);
        }
        files.push_back(f);
    }
    nlohmann::json j = {{"schema", 1},
                        {"program", {{"version", "1.0.0"}}},
                        {"framework", {{"name", "Kelvarin"}, {"version", "1.0.0"}}},
                        {"edition", {{"partnerPrefix", "vl"}, {"companyName", "Vandrell"}}},
                        {"os", {{"version", "14.2.1"}}},
                        {"collectedUser", {{"name", "demo"}, {"home", "/Users/demo"}}},
                        {"effectiveUser", {{"uid", 501}, {"name", "demo"}}},
                        {"commandTimeoutSeconds", 600},
                        {"started", "2026-12-16T18:16:49.730Z"},
                        {"ended", "2026-12-16T18:16:52.903Z"},
                        {"durationMs", 3173},
                        {"steps", nlohmann::json::array()},
                        {"files", files}};
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return platform::dumpJson(j);
}

// Renames every entry called `from` to `to` (of the same length) in the
// zip at `path`, in its local headers and central directory alike: libzip
// writes no two entries of one name, a hostile archive may.
inline void renameEntries(const std::string& path, const std::string& from, const std::string& to) {
    if (from.size() != to.size()) throw std::runtime_error("renameEntries: lengths differ");
    std::string zip;
    {
        std::ifstream in(path, std::ios::binary);
        zip.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (size_t at = zip.find(from); at != std::string::npos; at = zip.find(from, at + 1))
        zip.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << zip;
}

inline void putLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A zip of one deflated entry whose headers declare `declared` bytes
// (zip64 sizes when over 4 GiB) around the raw deflate data `deflated`
// with its true CRC `crc`: what no archiver writes, a bomb or a liar. Its
// compressed size is declared as `declaredCompressed` when given.
inline std::string craftedZip(const std::string& name, const std::string& deflated, uint32_t crc,
                              uint64_t declared, uint64_t declaredCompressed = 0) {
    const bool z64 = declared >= 0xffffffffull;
    const uint64_t compressed = declaredCompressed ? declaredCompressed : deflated.size();
    std::string extra;
    if (z64) {
        putLe(extra, 0x0001, 2);
        putLe(extra, 16, 2);
        putLe(extra, declared, 8);
        putLe(extra, compressed, 8);
    }
    const uint32_t size32 = z64 ? 0xffffffffu : static_cast<uint32_t>(declared);
    const uint32_t comp32 = z64 ? 0xffffffffu : static_cast<uint32_t>(compressed);
    std::string out;
    putLe(out, 0x04034b50, 4);
    putLe(out, z64 ? 45 : 20, 2);
    putLe(out, 0x0800, 2);  // UTF-8 name
    putLe(out, 8, 2);       // deflate
    putLe(out, 0, 4);       // time, date
    putLe(out, crc, 4);
    putLe(out, comp32, 4);
    putLe(out, size32, 4);
    putLe(out, name.size(), 2);
    putLe(out, extra.size(), 2);
    out += name + extra + deflated;
    const uint64_t cdOffset = out.size();
    std::string cd;
    putLe(cd, 0x02014b50, 4);
    putLe(cd, (3 << 8) | 45, 2);  // made on Unix
    putLe(cd, z64 ? 45 : 20, 2);
    putLe(cd, 0x0800, 2);
    putLe(cd, 8, 2);
    putLe(cd, 0, 4);
    putLe(cd, crc, 4);
    putLe(cd, comp32, 4);
    putLe(cd, size32, 4);
    putLe(cd, name.size(), 2);
    putLe(cd, extra.size(), 2);
    putLe(cd, 0, 2);  // comment
    putLe(cd, 0, 2);  // disk
    putLe(cd, 0, 2);  // internal attributes
    putLe(cd, static_cast<uint64_t>(S_IFREG | 0644) << 16, 4);
    putLe(cd, 0, 4);  // local header offset
    cd += name + extra;
    out += cd;
    putLe(out, 0x06054b50, 4);
    putLe(out, 0, 2);
    putLe(out, 0, 2);
    putLe(out, 1, 2);
    putLe(out, 1, 2);
    putLe(out, cd.size(), 4);
    putLe(out, cdOffset, 4);
    putLe(out, 0, 2);
    return out;
}

}  // namespace kelvarin::test
