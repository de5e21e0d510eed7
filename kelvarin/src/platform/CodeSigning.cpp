#include "platform/CodeSigning.h"

namespace kelvarin::platform {

std::optional<PlistValue> signedInfoDictionary(const std::string&) { return std::nullopt; }

}  // namespace kelvarin::platform
