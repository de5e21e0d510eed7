#pragma once

#include "kelvarin/Export.h"

namespace kelvarin {

// While the framework calls a library that writes to the process's standard
// error on its own (the OpenPGP library, when a support key is checked or
// an archive sealed), descriptor 2 points at a log of the framework's for
// the length of that call, under this lock. A host thread that may write to
// standard error at such a moment (a progress callback, a logging handler)
// holds it around the write: the write waits until the descriptor is back
// and reaches the host's standard error, not the log. Held for one write,
// never across a call into the framework.
class KELVARIN_EXPORT StandardErrorLock {
  public:
    StandardErrorLock();
    ~StandardErrorLock();
    StandardErrorLock(const StandardErrorLock&) = delete;
    StandardErrorLock& operator=(const StandardErrorLock&) = delete;
};

}  // namespace kelvarin
