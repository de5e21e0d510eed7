/*
 * Writes plain-text reports about the installed products into the working directory: item
 * permissions, a network trace, code signatures and bundle versions. The methods without a
 * parameter log their name, gather the text and write it in one go; the overloads that take a
 * folder walk it and only return text. A folder that cannot be opened adds no entries, and the
 * report is written all the same.
 */
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "apps/AppsProfiler.h"
#include "core/Logger.h"
#include "core/Utils.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kelvarin {

namespace {

// The mask drops the file-type bits and keeps the mode with setuid, setgid and sticky, so at most
// four digits and the terminator go into the buffer: 0100755 gives "755".
std::string octal(uint16_t bits) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%o", static_cast<unsigned>(bits & 07777));
    return buf;
}

}  // namespace

// Returns nullopt when the folder cannot be opened, which is not the same as the empty text of a
// folder without entries: the caller leaves out the heading only for the former.
std::optional<std::string> AppsProfiler::getPOSIXPermissions(const std::string& at) {
    auto enumerator = platform::DirectoryEnumerator::open(at);
    if (!enumerator) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> items;  // path, permissions
    while (auto path = enumerator->next()) {
        auto attrs = platform::attributesOfItem(*path);
        // An item whose attributes cannot be read is left out; the walk goes on.
        if (!attrs) continue;
        items.emplace_back(std::move(*path), octal(attrs->permissions));
    }
    // Byte order of the paths: the same as the usual text ordering for
    // ASCII names, and stable whatever the locale.
    std::sort(items.begin(), items.end());
    std::string text;
    for (const auto& [path, perms] : items) text += perms + "    " + path + "\n";
    return text;
}

void AppsProfiler::getPOSIXPermissions() {
    log_->log("info", "", "getPOSIXPermissions()");
    std::string text;
    for (const std::string* folder : {&sysAppSupCompanyFolder_, &companyInstallFolder_}) {
        auto listing = getPOSIXPermissions(*folder);
        if (!listing) continue;
        text += "Permissions for " + *folder + ":\n" + *listing + "\n\n\n";
    }
    platform::writeFileAtomically(platform::joinPath(workingDirectory_, "permissions.txt"), text);
}

void AppsProfiler::logTraceroute() {
    log_->log("info", "", "logTraceroute()");
    const std::string& host = oemData_.orlumeHost;
    std::string text;
    // A host that begins with "-" would be read as an option of the tool.
    if (host.empty() || host.front() != '-') {
        // One probe for each hop, three seconds of waiting and fifteen hops keep a silent host to
        // about 45 seconds.
        text = Utils::run({{"/usr/sbin/traceroute", "-I", "-q", "1", "-w", "3", "-m", "15", host}},
                          std::nullopt, true, false);
    }
    // For a refused host the text is still empty, and an empty report is written.
    platform::writeFileAtomically(platform::joinPath(workingDirectory_, "traceroute_orlume.txt"),
                                  text);
}

void AppsProfiler::dumpAppSignatures() {
    log_->log("info", "", "dumpAppSignatures()");
    std::string text = dumpAppSignatures(companyInstallFolder_) + "\n" +
                       dumpAppSignatures(companyApplications_) + "\n";
    platform::writeFileAtomically(platform::joinPath(workingDirectory_, "appsigs.txt"), text);
}

bool AppsProfiler::isKnownBundle(const std::string& at) {
    std::string ext = platform::pathExtension(at);
    // The extension alone decides, compared exactly; whether the item is a folder is not looked
    // at.
    return ext == "app" || ext == "appex" || ext == "systemextension" || ext == "kext";
}

std::string AppsProfiler::dumpAppSignatures(const std::string& at) {
    auto enumerator = platform::DirectoryEnumerator::open(at);
    if (!enumerator) return {};
    std::string text;
    // Nested bundles (embedded apps, extensions, plug-ins) are reported too,
    // so the enumeration goes on below each bundle.
    while (auto path = enumerator->next()) {
        if (!isKnownBundle(*path)) continue;
        // The signature is first verified, then displayed. The Gatekeeper assessment below is
        // asked for "app" bundles only.
        text += Utils::run({{"/usr/bin/codesign", "-v", "-vvv", *path}}, std::nullopt, true, true);
        text += "\n";
        text += Utils::run({{"/usr/bin/codesign", "-d", "-vvv", *path}}, std::nullopt, true, true);
        if (platform::pathExtension(*path) == "app") {
            text +=
                Utils::run({{"/usr/sbin/spctl", "-a", "-vvv", *path}}, std::nullopt, true, true);
            text += "\n";
        }
    }
    return text;
}

std::string AppsProfiler::dumpAppVersions(const std::string& at) {
    auto enumerator = platform::DirectoryEnumerator::open(at);
    if (!enumerator) return {};
    std::string text;
    while (auto path = enumerator->next()) {
        if (!isKnownBundle(*path)) continue;
        auto version = Utils::getVersionFromItem(*path);
        text += *path + ": " + (version ? *version : std::string("???")) + "\n";
        // Unlike the signature report, this one stops at the outermost bundle: an extension inside
        // an app gets no line of its own. Plain folders are still searched.
        enumerator->skipDescendants();
    }
    return text;
}

void AppsProfiler::dumpAppVersions() {
    log_->log("info", "", "dumpAppVersions()");
    std::string text = dumpAppVersions(companyInstallFolder_) + "\n" +
                       dumpAppVersions(companyApplications_) + "\n";
    platform::writeFileAtomically(platform::joinPath(workingDirectory_, "appvers.txt"), text);
}

}  // namespace kelvarin
