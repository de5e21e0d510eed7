#pragma once

#include <optional>
#include <string>
#include <string_view>

// The patterns of the values found by their shape (IPv4, IPv6, MAC and
// e-mail addresses) and what decides whether a candidate is one.
namespace kelvarin::redaction::detail {

std::string ipv4Pattern();
// Every textual IPv6 form: full, compressed, and with an IPv4 tail.
std::string ipv6Pattern();
// Colon or dash separated, with or without leading zeros; dotted in three
// groups of four; twelve bare hex digits (also as ioreg prints data, "<...>").
extern const char* const kMacPattern;
// "@" also percent- and JSON-encoded; letters of any script (the bytes of
// UTF-8 sequences) in either part.
extern const char* const kEmailPattern;
// The same with at most kEmailLocalReach bytes before the "@", for the
// search through text: the search then never reads further ahead than that
// for an "@" (a long run of digits and dots is not read to its end once per
// number in it). A longer part before the "@" is hidden from its last
// kEmailLocalReach bytes.
std::string emailSearchPattern();
inline constexpr size_t kEmailLocalReach = 256;
// An IPv4 address spelled with dashes inside a host name
// ("ip-192-168-77-23.example.net").
std::string dashedIPv4Pattern();
// The domain of the e-mail placeholders.
extern const char* const kPlaceholderDomain;

// Addresses that name no one (loopback, unspecified, documentation ranges).
bool keptIPv4(const unsigned char* a);
bool keptIPv6(const unsigned char* a);
// The number of 16-bit groups an IPv6 candidate spells out.
int ipv6Groups(std::string_view v);
bool mixedCaseHex(std::string_view v);
// Six bytes of a MAC candidate in any of its spellings, as "xx:xx:..".
std::optional<std::string> macKey(std::string_view v);

}  // namespace kelvarin::redaction::detail
