#include "platform/Plist.h"
#include "redaction/LeakCheck.h"

// The final check's reading of a property list as one: its strings next to
// their keys. In a binary property list the file's bytes hold each string
// apart from its key (and a short string right after a marker byte that is
// a letter), and an XML property list holds data as base64.
namespace kelvarin::redaction {

namespace {

// Property lists inside data, read as well, at most this deep.
constexpr int kNestedLists = 8;

// What the check reads of a list: each text value after its key as an XML
// property list writes them ("<key>LastName</key><string>User</string>"),
// each key, and the bytes of data (property lists inside data read the same
// way). Pieces are kept apart by a NUL (no word character, no line break),
// so no value reaches from one into the next, and searched a batch at a
// time. Work is bounded by `budget` bytes: references may name one object
// many times.
class PlistReading {
  public:
    PlistReading(const LeakCheck& check, size_t budget) : check_(check), budget_(budget) {}

    // nullopt when the bytes are no list or the reading goes over its bounds.
    std::optional<bool> holds(std::string_view bytes) {
        auto value = platform::parsePlist(bytes);
        if (!value) return std::nullopt;
        if (read(*value, nullptr, 0)) flush();
        if (found_) return true;
        if (overBudget_) return std::nullopt;
        return false;
    }

  private:
    // False to stop: a value was found, or the bounds were reached.
    bool read(const platform::PlistValue& v, const std::string* key, int nesting) {
        if (key && !piece("<key>", *key, "</key>", v.string() == nullptr)) return false;
        if (const auto* s = v.string()) return piece("<string>", *s, "</string>", true);
        if (const auto* d = v.data()) {
            std::optional<platform::PlistValue> nested;
            if (d->bytes.substr(0, 6) == "bplist" && nesting < kNestedLists)
                nested = platform::parsePlist(d->bytes);
            if (nested) return read(*nested, nullptr, nesting + 1);
            return piece("", d->bytes, "", true);
        }
        if (const auto* a = v.array()) {
            for (const auto& e : *a)
                if (!read(e, nullptr, nesting)) return false;
        } else if (const auto* d = v.dict()) {
            for (const auto& [k, e] : *d)
                if (!read(e, &k, nesting)) return false;
        }
        return true;
    }

    bool piece(std::string_view open, std::string_view body, std::string_view close, bool ends) {
        batch_.append(open).append(body).append(close);
        if (!ends) return true;  // a key stays with its text value
        batch_ += '\0';
        return batch_.size() < kBatch || flush();
    }

    bool flush() {
        searched_ += batch_.size();
        if (searched_ > budget_) {
            overBudget_ = true;
            return false;
        }
        found_ = check_.holds(batch_);
        batch_.clear();
        return !found_;
    }

    static constexpr size_t kBatch = 1 << 20;
    const LeakCheck& check_;
    size_t budget_;
    size_t searched_ = 0;
    std::string batch_;
    bool found_ = false;
    bool overBudget_ = false;
};

}  // namespace

std::optional<bool> LeakCheck::plistHolds(std::string_view bytes) const {
    return PlistReading(*this, 64 * bytes.size() + (size_t{16} << 20)).holds(bytes);
}

}  // namespace kelvarin::redaction
