#pragma once

#include <optional>
#include <string>

#include "platform/Plist.h"

namespace kelvarin::platform {

// Stand-in for the signing-information query of the OS: the information
// property list that a signed item carries. nullopt when the item is not
// signed or carries no information list.
//  - A Mach-O file counts as signed when it carries LC_CODE_SIGNATURE; its
//    information list is its __TEXT,__info_plist section.
//  - A bundle folder counts as signed when Contents/_CodeSignature/CodeResources
//    exists or its main executable is signed; its information list is
//    Contents/Info.plist (else the executable's embedded one).
std::optional<PlistValue> signedInfoDictionary(const std::string& path);

}  // namespace kelvarin::platform
