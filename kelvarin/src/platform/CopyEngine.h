#pragma once

#include <functional>
#include <string>

namespace kelvarin::platform {

// Asked before every item of a copy with the item's source and destination
// paths; false leaves the item (and, for a folder, everything below it) out.
using CopyVeto = std::function<bool(const std::string& source, const std::string& destination)>;

// Recursive copy of a file or folder. Fails when the destination exists.
// Symbolic links are copied as links and never followed; FIFOs and device
// nodes are recreated without being opened; sockets are skipped; modes and
// times are kept; file data moves with copy_file_range. A failing item is
// skipped and the copy goes on with the rest. True when everything that was
// not vetoed or skipped was copied; otherwise `error`, when given, holds the
// errno of the first failure (ENOENT: the source is not there).
bool copyItem(const std::string& source, const std::string& destination,
              const CopyVeto& veto = nullptr, int* error = nullptr);

}  // namespace kelvarin::platform
