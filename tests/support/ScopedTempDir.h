#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kelvarin::test {

// A fresh folder under /tmp, removed with everything in it at scope end.
// A folder that cannot be made throws: a test must not run on an empty path.
struct ScopedTempDir {
    std::string path;
    explicit ScopedTempDir(const char* prefix = "kelvarin-test") {
        std::string tmpl = std::string("/tmp/") + prefix + ".XXXXXX";
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot create a temporary folder " + tmpl + ": " +
                                     std::strerror(errno));
        path = tmpl;
    }
    ~ScopedTempDir() { platform::removeItem(path); }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    std::string operator/(std::string_view rel) const { return platform::joinPath(path, rel); }
};

}  // namespace kelvarin::test
