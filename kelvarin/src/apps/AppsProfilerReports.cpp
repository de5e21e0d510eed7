#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/AppsProfiler.h"
#include "core/Logger.h"
#include "core/ReportFile.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/Stages.h"
#include "core/Utils.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Unicode.h"

namespace kelvarin {

namespace {

// "%o" of the permission bits, without a format call per item.
void appendOctal(std::string& out, uint16_t bits) {
    char buf[8];
    char* p = buf + sizeof buf;
    unsigned v = bits & 07777;
    do {
        *--p = static_cast<char>('0' + (v & 7));
        v >>= 3;
    } while (v);
    out.append(p, buf + sizeof buf);
}

using PermissionItems = std::vector<std::pair<std::string, uint16_t>>;  // path, permissions

// Every item below a folder with its permissions, in byte order of the
// paths: the same as the usual text ordering for ASCII names, and stable
// whatever the locale.
std::optional<PermissionItems> permissionItems(const std::string& at) {
    auto enumerator = platform::DirectoryEnumerator::open(at);
    if (!enumerator) return std::nullopt;
    PermissionItems items;
    while (auto path = enumerator->next()) {
        auto attrs = platform::attributesOfItem(*path);
        if (!attrs) continue;
        items.emplace_back(std::move(*path), attrs->permissions);
    }
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return items;
}

// An upper bound of the listing's size: up to 5 digits, 4 spaces, newline.
size_t listingSize(const PermissionItems& items) {
    size_t size = 0;
    for (const auto& item : items) size += item.first.size() + 10;
    return size;
}

// "<octal>    <path>\n" per item.
void appendListing(const PermissionItems& items, std::string& out) {
    for (const auto& [path, perms] : items) {
        appendOctal(out, perms);
        out += "    ";
        out += path;
        out += '\n';
    }
}

}  // namespace

std::optional<std::string> AppsProfiler::getPOSIXPermissions(const std::string& at) {
    auto items = permissionItems(at);
    if (!items) return std::nullopt;
    std::string text;
    text.reserve(listingSize(*items));
    appendListing(*items, text);
    return text;
}

void AppsProfiler::getPOSIXPermissions() {
    StepScope step(*context_, stages::kApps, "getPOSIXPermissions()");
    const std::string* folders[] = {&sysAppSupCompanyFolder_, &companyInstallFolder_};
    std::optional<PermissionItems> listings[2];
    size_t size = 0;
    for (size_t i = 0; i < 2; ++i) {
        listings[i] = permissionItems(*folders[i]);
        if (listings[i]) size += folders[i]->size() + 24 + listingSize(*listings[i]);
    }
    // The text is reserved once and the listings go straight into it: a
    // text of this size grown by doubling, or built apart and then joined,
    // is copied over and over.
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < 2; ++i) {
        if (!listings[i]) continue;
        text += "Permissions for ";
        text += *folders[i];
        text += ":\n";
        appendListing(*listings[i], text);
        text += "\n\n\n";
        listings[i].reset();
    }
    // Paths are names from the file system, not always UTF-8.
    platform::repairUtf8InPlace(text);
    ReportFile::writeWhole(platform::joinPath(workingDirectory_, "permissions.txt"), text);
}

void AppsProfiler::logTraceroute() {
    StepScope step(*context_, stages::kApps, "logTraceroute()");
    const std::string& host = oemData_.orlumeHost;
    ReportFile report(*context_, platform::joinPath(workingDirectory_, "traceroute_orlume.txt"),
                      "logTraceroute()");
    // A host that begins with "-" would be read as an option of the tool.
    if (host.empty() || host.front() != '-') {
        Utils::runInto(*context_, report,
                       {{"/usr/sbin/traceroute", "-I", "-q", "1", "-w", "3", "-m", "15", host}},
                       std::nullopt, true, false, Utils::Slot::NetworkProbe);
    }
    report.close();
}

void AppsProfiler::dumpAppSignatures() {
    StepScope step(*context_, stages::kApps, "dumpAppSignatures()");
    // Each tool's output streams into the report in order.
    ReportFile report(*context_, platform::joinPath(workingDirectory_, "appsigs.txt"),
                      "dumpAppSignatures()");
    dumpAppSignatures(companyInstallFolder_, report);
    report.write("\n");
    dumpAppSignatures(companyApplications_, report);
    report.write("\n");
    report.close();
}

bool AppsProfiler::isKnownBundle(const std::string& at) {
    std::string ext = platform::pathExtension(at);
    return ext == "app" || ext == "appex" || ext == "systemextension" || ext == "kext";
}

void AppsProfiler::dumpAppSignatures(const std::string& at, ReportFile& into) {
    auto enumerator = platform::DirectoryEnumerator::open(at);
    if (!enumerator) return;
    // Nested bundles (embedded apps, extensions, plug-ins) are reported too,
    // so the enumeration goes on below each bundle.
    while (auto path = enumerator->next()) {
        if (!isKnownBundle(*path)) continue;
        Utils::runInto(*context_, into, {{"/usr/bin/codesign", "-v", "-vvv", *path}}, std::nullopt,
                       true, true);
        into.write("\n");
        Utils::runInto(*context_, into, {{"/usr/bin/codesign", "-d", "-vvv", *path}}, std::nullopt,
                       true, true);
        if (platform::pathExtension(*path) == "app") {
            Utils::runInto(*context_, into, {{"/usr/sbin/spctl", "-a", "-vvv", *path}},
                           std::nullopt, true, true);
            into.write("\n");
        }
    }
}

std::string AppsProfiler::dumpAppVersions(const std::string& at) {
    auto enumerator = platform::DirectoryEnumerator::open(at);
    if (!enumerator) return {};
    std::string text;
    while (auto path = enumerator->next()) {
        if (!isKnownBundle(*path)) continue;
        auto version = Utils::getVersionFromItem(*path);
        text += *path + ": " + (version ? *version : std::string("???")) + "\n";
        enumerator->skipDescendants();
    }
    return text;
}

void AppsProfiler::dumpAppVersions() {
    StepScope step(*context_, stages::kApps, "dumpAppVersions()");
    std::string text = dumpAppVersions(companyInstallFolder_) + "\n" +
                       dumpAppVersions(companyApplications_) + "\n";
    platform::repairUtf8InPlace(text);
    ReportFile::writeWhole(platform::joinPath(workingDirectory_, "appvers.txt"), text);
}

}  // namespace kelvarin
