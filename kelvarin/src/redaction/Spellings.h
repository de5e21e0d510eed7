#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The spellings the rewriter gives a known value (how a Mac writes it), and
// the folding that finds a matched spelling's value again.
namespace kelvarin::redaction::detail {

std::string asciiLower(std::string_view s);
// Case folding that agrees with the matcher: full Unicode for UTF-8 text,
// ASCII and Latin-1 letters byte by byte otherwise (Latin-1 forms).
std::string foldKey(std::string_view s);
// A byte folded as the matcher's Latin-1 mode folds letters.
unsigned char foldedByte(char c);
// A pattern that matches the bytes of `form` in any letter case, for the
// matcher's Latin-1 mode.
std::string anyCasePattern(std::string_view form);
// Every byte but letters, digits and "-._~" as %XX (a blank as "+" when
// form-encoded).
std::string percentAll(std::string_view value, bool plusForSpace);
std::string jsonForm(std::string_view value);
// A JSON string as .ips crash reports write it: "/" escaped too.
std::string jsonSlashForm(std::string_view value);
// Non-ASCII bytes as the escapes of security (octal) and of mDNS tools
// (decimal, the space too).
std::string escapedBytes(std::string_view value, bool decimal);
// Code points as NSString's description writes them ("\U00e4").
std::string nsStringForm(std::string_view value);
// The ways one apostrophe is written: typed, typographic, HTML's.
std::vector<std::string> withEachApostrophe(std::string_view value);
std::optional<std::string> latin1Form(std::string_view value);
std::string hexForm(std::string_view value);
bool uuidShaped(std::string_view v);
// A placeholder written the way the text it replaces was: a home's slashes
// escaped as the match escaped them, hex where the match was hex, so that
// no placeholder brings a "/" into a file name or an escaped string.
std::string inFormOf(std::string placeholder, std::string_view match, bool hex);

}  // namespace kelvarin::redaction::detail
