#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Values a tool wrapped onto a second line: which forms may be, and a table
// of the bytes around each place they may be broken at, so that most line
// ends are passed at a glance.
namespace kelvarin::redaction::detail {

// Values this long are also sought where a tool wrapped them.
inline constexpr size_t kWrappableChars = 8;
// Where a wrapped value begins or ends next to the break.
inline constexpr unsigned kNoByte = 0x100;
inline constexpr unsigned kJointBits = 20;
inline constexpr size_t kJointTable = (size_t{1} << kJointBits) + (size_t{1} << 16);

// Notes the joints of one form (its bytes folded) in the table.
void addJoints(std::vector<bool>& table, std::string_view form);
// Whether a form may be broken between `b` and `c` (folded bytes), with `a`
// before and `d` after (kNoByte where the line before holds one byte only,
// or the line after does).
bool mayJoin(const std::vector<bool>& table, unsigned a, unsigned b, unsigned c, unsigned d);

}  // namespace kelvarin::redaction::detail
