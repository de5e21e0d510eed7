/*
 * Finds the property lists and resource folders that belong to a bundle, to the running program
 * and to the framework library. Program lookups start from the executable's path, framework
 * lookups from the path the loader reports for this code. Each tries its candidates in a fixed
 * order and returns nullopt when none fits.
 */
#include "platform/Bundle.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "platform/BundleDetail.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kelvarin::platform {

namespace {

std::optional<PlistValue> dictionaryAt(const std::string& path) {
    auto v = readPlistFile(path);
    if (!v || !v->isDict()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<PlistValue> bundleInfoDictionary(const std::string& bundlePath) {
    if (!isDirectory(bundlePath)) return std::nullopt;
    for (const char* rel : {"Contents/Info.plist", "Resources/Info.plist", "Info.plist"}) {
        std::string candidate = joinPath(bundlePath, rel);
        // The first file that exists decides: if it is unreadable or not a dictionary, the result
        // is nullopt and later places are not tried.
        if (fileExists(candidate)) return dictionaryAt(candidate);
    }
    return std::nullopt;
}

std::optional<std::string> mainBundleResourceDirectory() {
    auto exe = detail::mainExecutablePath();
    if (!exe) return std::nullopt;
    std::string dir = parentPath(*exe);
    std::string name = lastPathComponent(*exe);
    // For /opt/bin/tool this tries /opt/bin/../share/tool, then /opt/bin; a folder counts only if
    // it holds an Info.plist.
    for (const std::string& candidate : {joinPath({dir, "..", "share", name}), dir}) {
        if (fileExists(joinPath(candidate, "Info.plist"))) return candidate;
    }
    return std::nullopt;
}

std::optional<PlistValue> mainBundleInfoDictionary() {
    auto dir = mainBundleResourceDirectory();
    if (!dir) return std::nullopt;
    return dictionaryAt(joinPath(*dir, "Info.plist"));
}

std::string mainBundleIdentifier() {
    auto info = mainBundleInfoDictionary();
    if (!info) return {};
    return info->stringFor("CFBundleIdentifier").value_or("");
}

std::optional<std::string> frameworkLibraryDirectory() {
    Dl_info info{};
    // Asks the loader which image contains this very function, so it must be compiled into the
    // framework library for the answer to be that library.
    if (::dladdr(reinterpret_cast<void*>(&frameworkLibraryDirectory), &info) == 0 ||
        !info.dli_fname)
        return std::nullopt;
    std::string lib = info.dli_fname;
    if (lib.empty() || lib[0] != '/') {
        // A relative name is resolved against the current directory. realpath() allocates the
        // result, which is freed once copied.
        char* real = ::realpath(lib.c_str(), nullptr);
        if (!real) return std::nullopt;
        lib = real;
        std::free(real);
    }
    return parentPath(lib);
}

std::optional<std::string> frameworkSibling(const std::string& installed,
                                            const std::string& buildTree,
                                            const std::function<bool(const std::string&)>& usable) {
    auto libDir = frameworkLibraryDirectory();
    if (!libDir) return std::nullopt;
    for (const std::string* rel : {&installed, &buildTree}) {
        std::string candidate = joinPath(*libDir, *rel);
        if (usable(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> frameworkResourceDirectory() {
    return frameworkSibling(KELVARIN_RESOURCES_FROM_LIB, "../share/kelvarin",
                            [](const std::string& dir) { return isDirectory(dir); });
}

}  // namespace kelvarin::platform
