#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvarin::platform {

// A property-list value (XML or binary on disk), held as plain C++ data so
// nothing above this layer sees the parsing library.
class PlistValue {
  public:
    struct Date {
        double secondsSince2001 = 0;
    };
    struct Data {
        std::string bytes;
    };
    // An object reference of a keyed archive (binary property lists only).
    struct Uid {
        uint64_t value = 0;
    };
    using Array = std::vector<PlistValue>;
    using Dict = std::map<std::string, PlistValue>;

    PlistValue() = default;
    PlistValue(bool b) : v_(b) {}
    PlistValue(int64_t i) : v_(i) {}
    PlistValue(int i) : v_(int64_t{i}) {}
    PlistValue(double r) : v_(r) {}
    PlistValue(std::string s) : v_(std::move(s)) {}
    PlistValue(const char* s) : v_(std::string(s)) {}
    PlistValue(Date d) : v_(d) {}
    PlistValue(Data d) : v_(std::move(d)) {}
    PlistValue(Uid u) : v_(u) {}
    PlistValue(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
    PlistValue(Dict d) : v_(std::make_shared<Dict>(std::move(d))) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(v_); }
    bool isReal() const { return std::holds_alternative<double>(v_); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isDate() const { return std::holds_alternative<Date>(v_); }
    bool isData() const { return std::holds_alternative<Data>(v_); }
    bool isUid() const { return std::holds_alternative<Uid>(v_); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<Array>>(v_); }
    bool isDict() const { return std::holds_alternative<std::shared_ptr<Dict>>(v_); }

    // Typed views; nullptr / nullopt when the value is of another type.
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const Data* data() const { return std::get_if<Data>(&v_); }
    const Date* date() const { return std::get_if<Date>(&v_); }
    const Uid* uid() const { return std::get_if<Uid>(&v_); }
    std::optional<int64_t> integer() const;
    std::optional<bool> boolean() const;
    std::optional<double> real() const;
    const Array* array() const;
    const Dict* dict() const;
    // The entry of a dictionary; nullptr when this is no dictionary or the
    // key is missing.
    const PlistValue* get(const std::string& key) const;
    // The text of entry `key` when this is a dictionary and the entry is text.
    std::optional<std::string> stringFor(const std::string& key) const;

    // Plain textual form of any value, as a description would print it:
    // text as it stands, numbers in decimal, booleans 1/0, arrays and
    // dictionaries in the familiar parenthesised/braced form.
    std::string description() const;

  private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Date, Data, Uid,
                 std::shared_ptr<Array>, std::shared_ptr<Dict>>
        v_;
};

// Parses XML or binary property lists. nullopt when the bytes are neither.
std::optional<PlistValue> parsePlist(std::string_view bytes);
// Reads (size-capped, never blocking on FIFOs) and parses a file.
std::optional<PlistValue> readPlistFile(const std::string& path);

// Serialisation, used by fixtures and tests.
std::string toXmlPlist(const PlistValue& value);
std::string toBinaryPlist(const PlistValue& value);

}  // namespace kelvarin::platform
