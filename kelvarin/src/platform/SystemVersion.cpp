// Of SystemInfo.h: apart from SystemInfo.cpp, so that what needs only a
// unique name or the process's ids (the user-side helper) does not link the
// property-list library.
#include <cstdio>

#include "platform/Plist.h"
#include "platform/SystemInfo.h"

namespace kelvarin::platform {

OsVersion operatingSystemVersion() {
    OsVersion v{14, 0, 0};
    auto plist = readPlistFile("/System/Library/CoreServices/SystemVersion.plist");
    if (!plist) return v;
    auto text = plist->stringFor("ProductVersion");
    if (!text) return v;
    OsVersion parsed;
    if (std::sscanf(text->c_str(), "%d.%d.%d", &parsed.major, &parsed.minor, &parsed.patch) >= 1 &&
        parsed.major > 0)
        return parsed;
    return v;
}

}  // namespace kelvarin::platform
