#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Plist.h"

namespace kelvarin::platform {

// The information dictionary of a bundle folder: Contents/Info.plist
// (applications and most bundles), Resources/Info.plist (frameworks), or a
// flat Info.plist. nullopt when there is no readable dictionary.
std::optional<PlistValue> bundleInfoDictionary(const std::string& bundlePath);

// The running program's own information dictionary: the Info.plist shipped
// beside it (<exe dir>/../share/<exe name>/Info.plist, else <exe dir>/Info.plist).
std::optional<PlistValue> mainBundleInfoDictionary();
std::string mainBundleIdentifier();  // "" when there is none
// The folder of the running program's resources: the one that holds its
// information dictionary; nullopt when there is none.
std::optional<std::string> mainBundleResourceDirectory();

// The folder that holds the framework library itself (the build tree's or
// the installed lib/).
std::optional<std::string> frameworkLibraryDirectory();
// A file or folder shipped beside the framework, relative to the library's
// folder: where the install layout puts it (`installed`, e.g.
// "../share/kelvarin", one level more below a multiarch lib/), else where the
// build tree keeps it (`buildTree`). The first candidate `usable` accepts.
std::optional<std::string> frameworkSibling(const std::string& installed,
                                            const std::string& buildTree,
                                            const std::function<bool(const std::string&)>& usable);
// The framework's resource folder (<prefix>/share/kelvarin). nullopt when it
// cannot be found.
std::optional<std::string> frameworkResourceDirectory();

}  // namespace kelvarin::platform
