#pragma once

#include <optional>
#include <string>

#include "kelvarin/Export.h"

namespace kelvarin {

// The running program's own information dictionary (the Info.plist shipped
// beside it: <exe dir>/../share/<exe name>/Info.plist, else <exe dir>/Info.plist).

// The text value under `key`; nullopt when there is no dictionary, no such
// key, or the value is not text.
KELVARIN_EXPORT std::optional<std::string> mainBundleString(const std::string& key);
// "CFBundleIdentifier", or "" when there is none.
KELVARIN_EXPORT std::string mainBundleIdentifier();

}  // namespace kelvarin
