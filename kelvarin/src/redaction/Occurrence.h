#pragma once

#include <cstddef>
#include <string_view>

// Where a value stands, as the rewriter reads it (docs/redaction.md, "The
// rule of an occurrence"): word boundaries and escapes, the line around a
// match, and the positions that decide whether a value that is also a word
// or a dotted number is one here. The final check has its own reading.
namespace kelvarin::redaction::detail {

// Letters of any script count as word characters: bytes of multi-byte
// UTF-8 sequences do.
bool isWordByte(char c);
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// At a form's start: when its first character is a word character of a
// spaced script, the character before it is none, or an escape ends there
// ("%2F", "\u00e4", "\U00e4", "\342", "\n").
bool boundaryBefore(std::string_view text, size_t s);
// The same at a form's end.
bool boundaryAfter(std::string_view text, size_t e);

std::string_view lineBefore(std::string_view text, size_t s);

// Four numbers from 0 to 255 (no leading zero) joined by dots, the whole
// of `v`: the shape of an IPv4 address.
bool isDottedQuad(std::string_view v);

// A dotted number directly after a version word or in a version field
// ("version 7.1.2.3", "Version: 7.1 (7.1.2.3)", "CFBundleVersion = 7.1.2.3").
bool inVersionContext(std::string_view before);
// Words that make a line about the network: there a dotted quad is an
// address wherever it stands.
bool inAddressContext(std::string_view line);
// Where a dotted quad may be a version: after a product's name
// ("KorvoGuard 7.1.2.3", a word with a capital inside: a version even on a
// line about the network), or after a "/" ("KorvoGuard/7.1.2.3", a path's
// "/7.1.2.3/"), inside brackets ("(7.1.2.3)", "(6.0 - 6.0.1.234)"), after
// "v", in a JSON or plist field named for a build or a version (each a
// version unless the line is about the network).
enum class VersionPosition { None, Product, UnlessNetwork };
// `before` is the line up to `s` (lineBefore), read once per line by the
// caller: a long line is not searched back once per candidate.
VersionPosition versionPosition(std::string_view text, size_t s, std::string_view before);
// Words that say the line is about a network interface or a device's
// hardware address: only there are colon-separated hex bytes an address.
bool inMacContext(std::string_view line);

// Where a short or ordinary-word account name can only be the account: in
// a path, "name@", "~name", an ls column, after a "User"/"Owner" label.
// A column of ls or users.txt is recognised within the first kRowReach
// bytes of its line.
bool namesAccountHere(std::string_view text, size_t s, size_t e, char prev,
                      std::string_view before);
inline constexpr size_t kRowReach = 512;
// The whole value of a JSON or property-list field whose key names an
// account ("\"userName\" : \"mark\"", "<key>lastUserName</key>
// <string>mark</string>"); text[e] is its closing quote or "<". Looks back
// at most kNameFieldReach bytes.
bool accountKeyBefore(std::string_view text, size_t s, size_t e);
// Whether a field's name is one of an account ("userName", "lastUserName",
// "owner", "shortName"), in any letter case.
bool isAccountLabel(std::string_view label);
// Whether a field's name is one of a build, a version or a bundle
// ("CFBundleVersion", "Build").
bool isVersionLabel(std::string_view label);
// Where a name part that is an ordinary word ("User" of "Demo User") is a
// name: the whole value of a field labelled for a person's name ("Last
// Name: User", "\"lastName\" : \"User\"", "RealName = User;",
// "<key>LastName</key> <string>User</string>"). Looks back at most
// kNameFieldReach bytes.
bool inNameField(std::string_view text, size_t s, size_t e);
inline constexpr size_t kNameFieldReach = 128;
// Whether a field's name is one of a person's name ("LastName", "last_name",
// "Real Name", "surname"), in any letter case.
bool isNameLabel(std::string_view label);

}  // namespace kelvarin::redaction::detail
