/*
 * Returns the information dictionary of signed code, given a bundle folder or a single Mach-O
 * file. A bundle's main executable is located first, because it can supply both the sign of a
 * signature and an embedded dictionary. Signed means here that a signature is present; its
 * validity is not examined.
 */
#include "platform/CodeSigning.h"

#include "platform/FileSystem.h"
#include "platform/MachO.h"
#include "platform/Path.h"

namespace kelvarin::platform {

namespace {

// A name taken from a property list stays inside Contents/MacOS: one plain
// component, never a way out of the bundle.
bool isPlainName(const std::string& name) {
    // A slash or ".." could lead to another folder, and a NUL would end the path early in a C
    // call.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::optional<std::string> mainExecutable(const std::string& bundle,
                                          const std::optional<PlistValue>& info) {
    const std::string macos = joinPath(bundle, "Contents/MacOS");
    if (info) {
        if (auto name = info->stringFor("CFBundleExecutable"); name && isPlainName(*name)) {
            std::string exe = joinPath(macos, *name);
            if (fileExists(exe)) return exe;
        }
    }
    auto names = listDirectory(macos);
    // Without a usable name from the dictionary, a lone regular file is taken as the executable;
    // with several entries there is no way to choose.
    if (!names || names->size() != 1) return std::nullopt;
    std::string only = joinPath(macos, names->front());
    auto attrs = attributesOfItem(only);
    if (!attrs || attrs->kind != FileKind::Regular) return std::nullopt;
    return only;
}

std::optional<PlistValue> embeddedDictionary(const std::optional<MachOFacts>& facts) {
    if (!facts || !facts->infoPlist) return std::nullopt;
    auto value = parsePlist(*facts->infoPlist);
    if (!value || !value->isDict()) return std::nullopt;
    return value;
}

std::optional<PlistValue> bundleSignedInfo(const std::string& bundle) {
    std::optional<PlistValue> info = readPlistFile(joinPath(bundle, "Contents/Info.plist"));
    if (info && !info->isDict()) info.reset();

    std::optional<MachOFacts> exeFacts;
    if (auto exe = mainExecutable(bundle, info)) exeFacts = readMachOFile(*exe);

    // Either mark is enough, so a bundle whose executable was not found or not readable can still
    // count as signed through its CodeResources file.
    const bool isSigned = fileExists(joinPath(bundle, "Contents/_CodeSignature/CodeResources")) ||
                          (exeFacts && exeFacts->hasCodeSignature);
    if (!isSigned) return std::nullopt;
    // The file on disk wins; the copy inside the executable serves only when that file is missing,
    // unreadable or not a dictionary.
    if (info) return info;
    return embeddedDictionary(exeFacts);
}

}  // namespace

std::optional<PlistValue> signedInfoDictionary(const std::string& path) {
    bool isDir = false;
    if (!fileExists(path, isDir)) return std::nullopt;
    if (isDir) return bundleSignedInfo(path);
    auto facts = readMachOFile(path);
    if (!facts || !facts->hasCodeSignature) return std::nullopt;
    return embeddedDictionary(facts);
}

}  // namespace kelvarin::platform
