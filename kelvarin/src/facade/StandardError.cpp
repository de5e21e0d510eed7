/*
 * Holds the platform's standard error lock for as long as an object lives.
 */
#include "kelvarin/StandardError.h"

#include "platform/StandardError.h"

namespace kelvarin {

StandardErrorLock::StandardErrorLock() { platform::lockStandardError(); }

StandardErrorLock::~StandardErrorLock() { platform::unlockStandardError(); }

}  // namespace kelvarin
