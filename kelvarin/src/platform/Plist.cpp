/*
 * Converts between property-list bytes and PlistValue trees, with libplist doing the reading and
 * writing of both formats. Reading goes through size and format checks, then the library's node
 * tree, then a recursive copy into PlistValue, after which the library's tree is freed. Writing
 * goes the other way: a node tree is built from the value, serialised and freed. A file with one
 * node that can't be converted is refused as a whole, so callers never get a partial tree.
 */
#include "platform/Plist.h"

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FileSystem.h"

namespace kelvarin::platform {

namespace {

// Bounds the recursion of convert: the root is at depth 0, so a node at depth 257 fails the parse.
constexpr int kMaxDepth = 256;
// 67,108,864 bytes, which also keeps the length within the uint32_t the library takes.
constexpr uint64_t kMaxPlistBytes = 64ull << 20;

// Owns the root of a library tree and frees it, children included, on every return path. It must
// not be copied, as both copies would free the same tree.
struct PlistHolder {
    plist_t p = nullptr;
    ~PlistHolder() {
        if (p) plist_free(p);
    }
};

// The library asserts, and so aborts the whole process, on a dictionary key
// that holds a NUL, which only a UTF-16 key can (ASCII ones are cut at the
// NUL); no call reads such a key safely. Such binary files are told apart
// here, before the library sees them: every dictionary object's key
// references are followed to their string objects. Work is capped at one
// key per byte of the file; a file over it (only possible by overlapping
// objects) is treated the same way.
bool binaryKeyHoldsNul(std::string_view bytes) {
    constexpr size_t kTrailer = 32;
    if (bytes.size() < 8 + kTrailer || bytes.substr(0, 8) != "bplist00") return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    const size_t t = n - kTrailer;
    // Reads a number of 1 to 8 bytes, so 01 02 gives 258. Testing off > n first keeps n - off from
    // wrapping around.
    auto readBigEndian = [&](uint64_t off, size_t width, uint64_t& out) {
        if (width == 0 || width > 8 || off > n || n - off < width) return false;
        out = 0;
        for (size_t i = 0; i < width; ++i) out = (out << 8) | p[off + i];
        return true;
    };
    // The trailer's last 26 bytes give the width of a table entry, the width of an object
    // reference, the object count and, in the final 8 bytes, where the offset table starts.
    const size_t offsetSize = p[t + 6], refSize = p[t + 7];
    uint64_t count = 0, tableAt = 0;
    if (!readBigEndian(t + 8, 8, count) || !readBigEndian(t + 24, 8, tableAt)) return false;
    if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8) return false;
    // With the whole table known to lie before the trailer, index * offsetSize in objectAt can't
    // overflow for any index below count.
    if (tableAt > t || count > (t - tableAt) / offsetSize) return false;  // refused anyway
    // Turns an object number into its file offset. Offsets at or past the trailer are refused, so
    // callers may read the marker byte p[off] directly.
    auto objectAt = [&](uint64_t index, uint64_t& off) {
        return index < count && readBigEndian(tableAt + index * offsetSize, offsetSize, off) &&
               off < t;
    };
    // An object's length: the marker's low nibble, or the integer after it.
    auto lengthOf = [&](uint64_t off, uint64_t& len, uint64_t& body) {
        len = p[off] & 0x0f;
        body = off + 1;
        // Marker d3 means 3 entries with the body at off + 1. Marker df followed by 11 01 00 means
        // a 2-byte length of 256 with the body at off + 4.
        if (len != 0x0f) return true;
        if (body >= n || (p[body] & 0xf0) != 0x10) return false;
        const size_t width = size_t{1} << (p[body] & 0x07);
        if (!readBigEndian(body + 1, width, len)) return false;
        body += 1 + width;
        return true;
    };
    // Shared by all dictionaries, since many of them may overlap on the same bytes and each would
    // otherwise be walked in full.
    uint64_t budget = n;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t off = 0, entries = 0, refs = 0;
        // Objects that are no dictionary, or are malformed, are passed over: a false result
        // doesn't mean the file is well formed.
        if (!objectAt(i, off) || (p[off] & 0xf0) != 0xd0 || !lengthOf(off, entries, refs)) continue;
        // Dividing the room left, instead of multiplying entries, avoids overflow with a huge
        // claimed count.
        if (refs > n || entries > (n - refs) / refSize) continue;
        for (uint64_t k = 0; k < entries; ++k) {
            if (budget-- == 0) return true;
            uint64_t keyIndex = 0, keyAt = 0, len = 0, body = 0;
            if (!readBigEndian(refs + k * refSize, refSize, keyIndex) || !objectAt(keyIndex, keyAt))
                continue;
            if ((p[keyAt] >> 4) != 0x6 || !lengthOf(keyAt, len, body)) continue;
            // The length of a UTF-16 string counts 2-byte units, so it is held against half the
            // bytes left.
            if (body > n || len > (n - body) / 2) continue;
            for (uint64_t j = 0; j < len; ++j)
                if (p[body + 2 * j] == 0 && p[body + 2 * j + 1] == 0) return true;
        }
    }
    return false;
}

std::optional<PlistValue> convert(plist_t node, int depth);

// A leaf: a value of its own, no children.
std::optional<PlistValue> convertScalar(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return PlistValue(b != 0);
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            // The cast keeps the 64 bits: 18446744073709551615 becomes -1, and build casts back
            // the same way.
            return PlistValue(static_cast<int64_t>(v));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return PlistValue(d);
        }
        case PLIST_STRING: {
            // By pointer and length: the copying getter asserts (and so
            // aborts the process) on a binary-plist UTF-16 string holding a
            // NUL.
            uint64_t len = 0;
            const char* s = plist_get_string_ptr(node, &len);
            return PlistValue(s ? std::string(s, static_cast<size_t>(len)) : std::string());
        }
        case PLIST_KEY: {
            char* s = nullptr;
            plist_get_key_val(node, &s);
            std::string out = s ? s : "";
            std::free(s);
            return PlistValue(std::move(out));
        }
        case PLIST_DATA: {
            char* d = nullptr;
            uint64_t len = 0;
            plist_get_data_val(node, &d, &len);
            // The getter hands over a heap copy, so the bytes are copied again into the string and
            // the buffer is freed here.
            PlistValue::Data data{std::string(d ? d : "", d ? static_cast<size_t>(len) : 0)};
            std::free(d);
            return PlistValue(std::move(data));
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // 10 seconds and 500000 microseconds become 10.5.
            return PlistValue(PlistValue::Date{sec + usec / 1e6});
        }
        case PLIST_UID: {
            uint64_t v = 0;
            plist_get_uid_val(node, &v);
            return PlistValue(PlistValue::Uid{v});
        }
        default:
            // A node type without a PlistValue counterpart fails here, and convertArray and
            // convertDict pass the failure up to the root.
            return std::nullopt;
    }
}

std::optional<PlistValue> convertArray(plist_t node, int depth) {
    PlistValue::Array arr;
    uint32_t n = plist_array_get_size(node);
    arr.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        auto v = convert(plist_array_get_item(node, i), depth + 1);
        if (!v) return std::nullopt;
        arr.push_back(std::move(*v));
    }
    return PlistValue(std::move(arr));
}

std::optional<PlistValue> convertDict(plist_t node, int depth) {
    PlistValue::Dict dict;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    if (!it) return PlistValue(std::move(dict));
    for (;;) {
        char* key = nullptr;
        plist_t val = nullptr;
        plist_dict_next_item(node, it, &key, &val);
        // The iterator signals its end by a null value. The key is a heap copy to be freed on each
        // way out, while the value still belongs to the tree.
        if (!val) {
            std::free(key);
            break;
        }
        auto v = convert(val, depth + 1);
        if (!v) {
            std::free(key);
            std::free(it);
            return std::nullopt;
        }
        // For a repeated key, emplace keeps the entry that came first.
        dict.emplace(key ? key : "", std::move(*v));
        std::free(key);
    }
    std::free(it);
    return PlistValue(std::move(dict));
}

std::optional<PlistValue> convert(plist_t node, int depth) {
    if (!node || depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_ARRAY:
            return convertArray(node, depth);
        case PLIST_DICT:
            return convertDict(node, depth);
        default:
            return convertScalar(node);
    }
}

// Returns a new tree that the caller must free. Arrays and dictionaries take over the nodes added
// to them, so only the root is freed. A null value, at any level, becomes an empty string.
plist_t build(const PlistValue& v) {
    if (auto s = v.string()) return plist_new_string(s->c_str());
    if (auto b = v.boolean()) return plist_new_bool(*b ? 1 : 0);
    if (auto i = v.integer()) return plist_new_uint(static_cast<uint64_t>(*i));
    if (auto r = v.real()) return plist_new_real(*r);
    if (auto d = v.date()) {
        // The cast cuts toward zero, so -1.5 splits into -1 second and -500000 microseconds, which
        // add up to -1.5 again.
        auto sec = static_cast<int32_t>(d->secondsSince2001);
        return plist_new_date(sec, static_cast<int32_t>((d->secondsSince2001 - sec) * 1e6));
    }
    if (auto d = v.data()) return plist_new_data(d->bytes.data(), d->bytes.size());
    if (auto u = v.uid()) return plist_new_uid(u->value);
    if (auto a = v.array()) {
        plist_t arr = plist_new_array();
        for (const auto& e : *a) plist_array_append_item(arr, build(e));
        return arr;
    }
    if (auto d = v.dict()) {
        plist_t dict = plist_new_dict();
        for (const auto& [k, e] : *d) plist_dict_set_item(dict, k.c_str(), build(e));
        return dict;
    }
    return plist_new_string("");
}

// Appends to one shared string, indenting 4 spaces a level. The opening bracket is not padded, as
// it follows "key = " or padding already written by the caller. A null value adds nothing.
void describe(const PlistValue& v, std::string& out, int indent) {
    auto pad = [&](int n) { out.append(static_cast<size_t>(n) * 4, ' '); };
    if (auto s = v.string()) {
        out += *s;
    } else if (auto b = v.boolean()) {
        out += *b ? "1" : "0";
    } else if (auto i = v.integer()) {
        out += std::to_string(*i);
    } else if (auto u = v.uid()) {
        out += std::to_string(u->value);
    } else if (auto r = v.real()) {
        char buf[64];
        // 17 significant digits are enough to tell any two doubles apart, at the price of 0.1
        // printing as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", *r);
        out += buf;
    } else if (auto a = v.array()) {
        out += "(\n";
        for (size_t k = 0; k < a->size(); ++k) {
            pad(indent + 1);
            describe((*a)[k], out, indent + 1);
            // Array elements are separated by commas, with none after the last, while each
            // dictionary entry ends in a semicolon.
            out += k + 1 < a->size() ? ",\n" : "\n";
        }
        pad(indent);
        out += ")";
    } else if (auto d = v.dict()) {
        out += "{\n";
        for (const auto& [k, e] : *d) {
            pad(indent + 1);
            out += k + " = ";
            describe(e, out, indent + 1);
            out += ";\n";
        }
        pad(indent);
        out += "}";
    } else if (v.isDate()) {
        out += "<date>";
    } else if (v.isData()) {
        out += "<data>";
    }
}

}  // namespace

// The typed getters don't convert: an integer 1 is not a boolean, nor a real.
std::optional<int64_t> PlistValue::integer() const {
    if (auto p = std::get_if<int64_t>(&v_)) return *p;
    return std::nullopt;
}
std::optional<bool> PlistValue::boolean() const {
    if (auto p = std::get_if<bool>(&v_)) return *p;
    return std::nullopt;
}
std::optional<double> PlistValue::real() const {
    if (auto p = std::get_if<double>(&v_)) return *p;
    return std::nullopt;
}
// Copies of a PlistValue share one array or dictionary, so the pointer stays good while any of
// them still holds it.
const PlistValue::Array* PlistValue::array() const {
    auto p = std::get_if<std::shared_ptr<Array>>(&v_);
    return p ? p->get() : nullptr;
}
const PlistValue::Dict* PlistValue::dict() const {
    auto p = std::get_if<std::shared_ptr<Dict>>(&v_);
    return p ? p->get() : nullptr;
}
const PlistValue* PlistValue::get(const std::string& key) const {
    const Dict* d = dict();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}
std::optional<std::string> PlistValue::stringFor(const std::string& key) const {
    const PlistValue* v = get(key);
    if (!v || !v->string()) return std::nullopt;
    return *v->string();
}
std::string PlistValue::description() const {
    std::string out;
    describe(*this, out, 0);
    return out;
}

std::optional<PlistValue> parsePlist(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxPlistBytes) return std::nullopt;
    PlistHolder h;
    auto len = static_cast<uint32_t>(bytes.size());
    if (plist_is_binary(bytes.data(), len)) {
        // Must come before plist_from_bin, which could abort the process on such a key.
        if (binaryKeyHoldsNul(bytes)) return std::nullopt;
        plist_from_bin(bytes.data(), len, &h.p);
    } else {
        // The XML reader wants to see a plist document, not arbitrary bytes.
        if (bytes.find("<plist") == std::string_view::npos &&
            bytes.find("<?xml") == std::string_view::npos)
            return std::nullopt;
        plist_from_xml(bytes.data(), len, &h.p);
    }
    if (!h.p) return std::nullopt;
    // The result holds copies of everything, so the library's tree can go when h leaves scope.
    return convert(h.p, 0);
}

// A file that can't be read and one that can't be parsed both give nullopt; callers can't tell
// them apart.
std::optional<PlistValue> readPlistFile(const std::string& path) {
    auto bytes = readFile(path, kMaxPlistBytes);
    if (!bytes) return std::nullopt;
    return parsePlist(*bytes);
}

std::string toXmlPlist(const PlistValue& value) {
    PlistHolder h{build(value)};
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(h.p, &xml, &len);
    // The library allocates the text, so it is copied out and freed. If it produced none, the
    // result is an empty string.
    std::string out(xml ? xml : "", xml ? len : 0);
    std::free(xml);
    return out;
}

std::string toBinaryPlist(const PlistValue& value) {
    PlistHolder h{build(value)};
    char* bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(h.p, &bin, &len);
    std::string out(bin ? bin : "", bin ? len : 0);
    std::free(bin);
    return out;
}

}  // namespace kelvarin::platform
