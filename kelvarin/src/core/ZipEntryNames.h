#pragma once

#include <string>

#include "platform/Error.h"

namespace kelvarin {

// Marks the names of a finished zip archive as UTF-8 (general purpose flag
// bit 11, in each entry's local and central header) where they are UTF-8
// beyond ASCII and not yet marked. Info-ZIP's zip sets the bit only where
// the "en_US.UTF-8" locale is installed, whatever the environment says; the
// Mac's names are UTF-8 always, and a reader that is not told so shows them
// in its own code page. Entries that carry a Unicode path field (the archiver
// took the names for another character set) are left alone. Only the flag
// bytes are written; an archive it cannot read through is left untouched
// (an error naming why).
platform::Status markUtf8EntryNames(const std::string& zipPath);

}  // namespace kelvarin
