#pragma once

#include <functional>
#include <string>

#include "platform/Error.h"

namespace kelvarin::platform {

// Asked before every item of a copy with the item's source and destination
// paths; false leaves the item (and, for a folder, everything below it) out.
using CopyVeto = std::function<bool(const std::string& source, const std::string& destination)>;

// Recursive copy of a file or folder. Fails when the destination exists.
// Symbolic links are copied as links and never followed; FIFOs and device
// nodes are recreated without being opened; sockets are skipped; modes and
// times are kept; file data moves the fastest way the system offers. A failing item is
// skipped and the copy goes on with the rest. Success when everything that
// was not vetoed or skipped was copied; else the error of the first failure
// (EEXIST when the destination exists, ENOENT when the source is missing).
Status copyItem(const std::string& source, const std::string& destination,
                const CopyVeto& veto = nullptr);

}  // namespace kelvarin::platform
