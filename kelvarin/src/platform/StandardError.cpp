#include "platform/StandardError.h"

#include <mutex>

namespace kelvarin::platform {

namespace {

std::recursive_mutex& standardErrorMutex() {
    static std::recursive_mutex m;
    return m;
}

}  // namespace

// A failed lock (a broken mutex) ends the process: no writer may go on
// believing it holds the descriptor.
void lockStandardError() noexcept { standardErrorMutex().lock(); }

void unlockStandardError() noexcept { standardErrorMutex().unlock(); }

StandardErrorLock::StandardErrorLock() noexcept { lockStandardError(); }

StandardErrorLock::~StandardErrorLock() { unlockStandardError(); }

}  // namespace kelvarin::platform
