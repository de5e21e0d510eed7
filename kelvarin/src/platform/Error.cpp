/*
 * Copies strerror's text for an Error's code into an owned string.
 */
#include "platform/Error.h"

#include <cstring>

namespace kelvarin::platform {

std::string Error::message() const { return std::strerror(code); }

}  // namespace kelvarin::platform
