#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace kelvarin::logextraction {

// Default size of one read from the source log.
inline constexpr size_t kReadBlockSize = size_t{1} << 20;

// Writes to `into` every line of the text log at `at` that contains one of
// the keywords (case-insensitively), with up to `context` - 1 lines before
// and `context` lines after it, and "[..<n> lines..]" markers for the
// stretches left out. The log is streamed: memory stays bounded by the
// window of `context` lines and the read block, whatever the log's size.
// Returns false (and writes nothing) when the source cannot be opened or is
// not a regular file, or when the extract cannot be written. `blockSize`
// only exists so that tests can move the read boundaries around.
bool extractLines(const std::string& at, const std::set<std::string>& keywords, size_t context,
                  const std::string& into, size_t blockSize = kReadBlockSize);

}  // namespace kelvarin::logextraction
