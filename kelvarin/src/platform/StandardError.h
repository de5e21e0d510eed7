#pragma once

namespace kelvarin::platform {

// The process's standard error is one descriptor shared by every thread.
// Whoever points it somewhere else for a while (around a library that
// writes there on its own) holds this lock for that time, and so does every
// writer that may run at that moment on another thread: its words wait and
// then reach the real standard error, not the other place. Recursive, so
// the holder may write too (its words go where the descriptor points).
// Held only around a write or such a call, never while waiting for anything
// else.
class StandardErrorLock {
  public:
    StandardErrorLock() noexcept;
    ~StandardErrorLock();
    StandardErrorLock(const StandardErrorLock&) = delete;
    StandardErrorLock& operator=(const StandardErrorLock&) = delete;
};

// The same lock, for a holder that cannot keep an object (the public lock
// of the framework's hosts).
void lockStandardError() noexcept;
void unlockStandardError() noexcept;

}  // namespace kelvarin::platform
