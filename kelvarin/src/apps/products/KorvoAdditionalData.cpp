/*
 * Collects the antivirus product's own data into the folder it is given. collectAdditionalData
 * drives the steps one after another: some return text that is joined into versions.txt, the
 * others copy files or run tools whose output lands in the same folder. versions.txt has to be
 * written before copyEngineVersions runs, because that step counts on an existing file of the same
 * name to win. Most steps hold the scope from beginStep in a local, so it lasts until the method
 * returns, early returns included.
 */
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "apps/products/KorvoProfiler.h"
#include "core/ReportFile.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "core/StepScheduler.h"
#include "core/Utils.h"
#include "platform/CopyEngine.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Plist.h"
#include "platform/Unicode.h"

namespace kelvarin {

using platform::joinPath;
using platform::lastPathComponent;

namespace {

// Hosts under one key of the update location list: only a list made wholly
// of strings counts; anything else contributes nothing.
void addHosts(const platform::PlistValue& dict, const std::string& key,
              std::set<std::string>& hosts) {
    const platform::PlistValue* value = dict.get(key);
    if (!value) return;
    const platform::PlistValue::Array* list = value->array();
    if (!list) return;
    // The whole list is checked before the first insert; in a single pass, a number after two
    // names would leave those two in the set.
    for (const auto& item : *list)
        if (!item.isString()) return;
    for (const auto& item : *list) hosts.insert(*item.string());
}

// Takes three bits at a time from the low end and puts each digit in front: 01777 yields 7, 7, 7,
// then 1, so "1777". Zero needs its own case, as the loop would leave the text empty.
std::string toOctal(unsigned value) {
    if (value == 0) return "0";
    std::string digits;
    while (value) {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 7u)));
        value >>= 3;
    }
    return digits;
}

}  // namespace

void KorvoProfiler::collectAdditionalData(const std::string& in) {
    copyAvxFiles(in);
    tracerouteUpdateServers(in);

    std::string report;
    report += logDaemonsAndAppVersions();
    report += logScanEngines();
    report += logSocketsTmpPermissions();
    // Entry names and link targets are bytes of the file system.
    platform::repairUtf8InPlace(report);
    ReportFile::writeWhole(joinPath(in, "versions.txt"), report);

    logScanCacheContents(in);
    copyUpdatePlists(in);
    copyEngineVersions(in);
    copyEngineUpdates(in);
    extractConsoleXarVersion(in);
    // The prefix is joined without a separator, so exclusions.plist arrives as
    // "legacyexclusions.plist". The result of the copy is not looked at.
    platform::copyItem(legacyExclusionsPlist,
                       joinPath(in, "legacy" + lastPathComponent(legacyExclusionsPlist)));
}

void KorvoProfiler::extractConsoleXarVersion(const std::string& in) {
    auto step = beginStep("extractConsoleXarVersion(in:)");
    // The tool drops the sub-document into its working directory, the
    // product folder; what it prints is of no interest.
    Utils::runDiscardingOutput(runContext(),
                               {{"/usr/bin/xar", "--extract-subdoc='av-attrs'", "-f", avXar}}, in);
}

std::string KorvoProfiler::logDaemonsAndAppVersions() {
    // As long as the title line below it, which has 33 characters.
    const std::string rule(33, '-');
    auto version = [](const std::string& path) {
        // A component without a readable version shows as "?", so each line of the block is there
        // in any case.
        return Utils::getVersionFromItem(path).value_or("?");
    };
    std::string s;
    s += rule + "\n";
    s += "Daemons and applications versions\n";
    s += rule + "\n";
    s += "Antivirus.app version: " + version(avApp) + "\n";
    s += "UpgDaemon version: " + version(upgradeDaemon) + "\n";
    s += "UpdDaemon version: " + version(updateDaemon) + "\n";
    s += "\n";
    return s;
}

void KorvoProfiler::copyEngineUpdates(const std::string& in) {
    auto step = beginStep("copyEngineUpdates(in:)");
    // The path leads through the link into the engine folder. Both sources are called update.txt,
    // so the copies need different names to lie side by side; a failure of the first does not hold
    // back the second.
    platform::copyItem(joinPath({antivirusBundle, kEnginesLink, "Plugins", "update.txt"}),
                       joinPath(in, "engines_intel_update.txt"));
    platform::copyItem(joinPath({antivirusBundle, kArmEnginesLink, "Plugins", "update.txt"}),
                       joinPath(in, "engines_arm_update.txt"));
}

// Each early return still hands back the heading with a reason, so the report tells a missing
// bundle from one that is not a folder or cannot be listed.
std::string KorvoProfiler::logScanEngines() {
    std::string s = "-------\nEngines\n-------\n";
    bool isDir = false;
    if (!platform::fileExists(antivirusBundle, isDir)) return s + antivirusBundle + " not found\n";
    if (!isDir) return s + antivirusBundle + " not a directory\n";
    auto entries = platform::listDirectory(antivirusBundle);
    if (!entries) return s + "No files found in antivirus.bundle\n";

    // The stored link text, not resolved: a dangling link still tells where
    // the engines were meant to be.
    auto target = [this](const char* link) {
        return platform::readSymbolicLink(joinPath(antivirusBundle, link)).value_or("nil");
    };
    s += std::string("engines -> ") + target(kEnginesLink) + "\n";
    s += std::string("armEngines -> ") + target(kArmEnginesLink) + "\n";
    s += "\n";
    // Matches the text anywhere in the name and keeps the order in which the folder was listed.
    for (const auto& name : *entries)
        if (name.find("av64bit") != std::string::npos) s += name + "\n";
    s += "\n";
    return s;
}

void KorvoProfiler::tracerouteUpdateServers(const std::string& in) {
    auto step = beginStep("tracerouteUpdateServers(in:)");
    auto plist = platform::readPlistFile(updateLocationPlist);
    if (!plist || !plist->isDict()) return;

    // A set, so a host named under both keys is traced once, and the reports come out sorted by
    // name.
    std::set<std::string> hosts;
    addHosts(*plist, "upd_prod_server", hosts);
    addHosts(*plist, "upd_sig_server", hosts);

    // The names come from a product file: one that looks like an option
    // would be read by traceroute as one.
    std::vector<std::string> targets;
    for (const auto& host : hosts)
        if (host.empty() || host.front() != '-') targets.push_back(host);
    // A host that does not answer costs its whole hop limit: the hosts are
    // traced at once, their reports follow in name order.
    std::vector<std::string> traces(targets.size());
    StepScheduler::forEach(runContext(), targets.size(), [&](size_t i) {
        traces[i] = Utils::run(
            runContext(),
            {{"/usr/sbin/traceroute", "-I", "-q", "1", "-w", "3", "-m", "15", targets[i]}},
            std::nullopt, true, false, Utils::Slot::NetworkProbe);
    });
    // Opened only after the tracing, so the file is written from one place. With no usable host it
    // is still created, but holds no trace; without a readable location list the method has
    // returned before this.
    ReportFile report(runContext(), joinPath(in, "traceroute_upd.txt"),
                      "tracerouteUpdateServers(in:)");
    for (const auto& trace : traces) {
        report.write(trace);
        report.write("\n");
    }
    report.close();
}

void KorvoProfiler::copyAvxFiles(const std::string& in) {
    auto step = beginStep("copyAvxFiles(in:)");
    const std::string db = "/private/var/db";
    auto entries = platform::listDirectory(db);
    if (!entries) {
        StepScope::reportError(entries.error(), db);
        return;
    }
    size_t copied = 0;
    for (const auto& name : *entries) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (name.rfind(".Avx", 0) != 0) continue;
        const std::string source = joinPath(db, name);
        // The underscore keeps the copy from being a hidden file: ".AvxTemp" becomes "_.AvxTemp".
        // A failed copy is reported and the loop goes on with the next name.
        if (auto done = platform::copyItem(source, joinPath(in, "_" + name)))
            ++copied;
        else
            StepScope::reportError(done.error(), source);
    }
    if (copied == 0) StepScope::report(StepOutcome::Empty, "no .Avx files");
}

// The leading 0 marks the number as octal, so a mode of 1777 reads "01777". There is no line break
// at the end, as this is the last part of versions.txt. If the attributes cannot be read, the part
// is empty.
std::string KorvoProfiler::logSocketsTmpPermissions() {
    auto attributes = platform::attributesOfItem("/private/var/tmp");
    if (!attributes) return {};
    return "Permissions for /private/var/tmp: 0" + toOctal(attributes->permissions);
}

void KorvoProfiler::copyUpdatePlists(const std::string& in) {
    auto step = beginStep("copyUpdatePlists(in:)");
    // Both files keep their own names in the product folder, and the second is tried whatever
    // became of the first.
    platform::copyItem(updateIndexPlist, joinPath(in, lastPathComponent(updateIndexPlist)));
    platform::copyItem(updateLogTempPlist, joinPath(in, lastPathComponent(updateLogTempPlist)));
}

void KorvoProfiler::copyEngineVersions(const std::string& in) {
    auto step = beginStep("copyEngineVersions(in:)");
    auto entries = platform::listDirectory(avInstallFolder);
    if (!entries) {
        // Without a listing there is nothing to go through, so the failure is put down to the
        // folder itself; failures in the loop below name the single file.
        StepScope::reportError(entries.error(), avInstallFolder);
        return;
    }
    for (const auto& name : *entries) {
        std::string source = joinPath(avInstallFolder, name);
        if (source.find("versions.") == std::string::npos) continue;
        auto done = platform::copyItem(source, joinPath(in, name));
        if (done) continue;
        // The versions report of this folder already took "versions.txt":
        // the copy of the same name is meant to give way.
        if (done.error().code == EEXIST)
            StepScope::report(StepOutcome::Skipped,
                              joinPath(in, name) + ": a report of the same name is already there");
        else
            StepScope::reportError(done.error(), source);
    }
}

void KorvoProfiler::logScanCacheContents(const std::string& in) {
    // Locked before the step is opened: once the application profiler is gone, there is neither a
    // step nor a listing. The local hides the method of the same name, hence the explicit this.
    auto api = this->api().lock();
    if (!api) return;
    auto step = beginStep("logScanCacheContents(in:)");
    // The cache itself is never copied; its listing stands in for it.
    std::string cache = joinPath(api->sysAppSupCompanyFolder(), "/korvonix/Cache");
    Utils::dump(runContext(), {"/bin/ls", "-l", cache}, joinPath(in, "caches.txt"));
}

}  // namespace kelvarin
