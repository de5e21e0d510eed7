/*
 * Builds the JSON record of a run, writes it into the working folder and condenses the same steps
 * into a summary. The folder is listed and hashed first, then the per-part helpers turn facts,
 * steps and files into one ordered JSON value, which is written atomically. With a redactor, that
 * value is first rewritten in place and the finished text is checked before it may reach the disk.
 * The order matters there: counts are read after the hiding that raises them, and digests are
 * taken after the log's last lines. The summary needs just the step list and touches no file.
 */
#include "facade/RunRecordWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "facade/StepWeights.h"
#include "platform/FileSystem.h"
#include "platform/Hex.h"
#include "platform/Json.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/Unicode.h"
#include "redaction/Redactor.h"

namespace kelvarin {

namespace {

// Fields in the order the README documents them, for people reading it.
using json = nlohmann::ordered_json;

// The order here is the order of the counts in a summary. The length also sizes the counters that
// summarize() indexes by an outcome's numeric value, so a new outcome must be added here and its
// value must stay below the length.
constexpr std::array kOutcomes = {StepOutcome::Ok,      StepOutcome::Empty,    StepOutcome::Skipped,
                                  StepOutcome::Missing, StepOutcome::Denied,   StepOutcome::Failed,
                                  StepOutcome::Timeout, StepOutcome::Cancelled};

std::string kindName(platform::FileKind kind) {
    switch (kind) {
        case platform::FileKind::Regular:
            return "file";
        case platform::FileKind::Directory:
            return "directory";
        case platform::FileKind::Symlink:
            return "link";
        case platform::FileKind::Fifo:
            return "fifo";
        case platform::FileKind::Socket:
            return "socket";
        case platform::FileKind::CharDevice:
            return "char-device";
        case platform::FileKind::BlockDevice:
            return "block-device";
        // Leaves the switch for the shared return below, which also catches a value outside the
        // enumerators.
        case platform::FileKind::Unknown:
            break;
    }
    return "unknown";
}

// Keeps the nine permission bits plus set-user-ID, set-group-ID and sticky, padded to four octal
// digits: 0644 gives "0644" and 04755 gives "4755". The mask bounds the result at "7777", well
// inside the buffer.
std::string octalMode(uint16_t permissions) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(permissions & 07777));
    return text;
}

// Exit status and signal start as null and are filled in when they apply, so a reader can tell "no
// exit status" from status 0. A command killed by signal 9 has a null exitStatus and signal 9; one
// that exits with 0 has exitStatus 0 and a null signal.
json commandJson(const CommandRecord& c) {
    // Made an array explicitly, so an empty pipeline is written as [] and not as null.
    json arguments = json::array();
    for (const auto& command : c.pipeline) arguments.push_back(command);
    json j = {{"arguments", std::move(arguments)},
              {"started", c.started},
              {"exitStatus", nullptr},
              {"signal", nullptr},
              {"timedOut", c.timedOut},
              {"startMs", c.startOffset.count()},
              {"durationMs", c.duration.count()},
              {"outputBytes", c.outputBytes}};
    if (c.started && c.signal == 0 && c.exitCode >= 0) j["exitStatus"] = c.exitCode;
    if (c.signal != 0) j["signal"] = c.signal;
    return j;
}

// The JSON type keeps insertion order, so the remaining fields are assigned one by one after the
// optional product: when present it stands right behind the function name.
json stepJson(const StepRecord& s) {
    json commands = json::array();
    for (const auto& c : s.commands) commands.push_back(commandJson(c));
    json j = {{"stage", s.stage}, {"function", s.function}};
    // Five products' steps share their function names: this tells them apart.
    if (!s.product.empty()) j["product"] = s.product;
    j["startMs"] = s.startOffset.count();
    j["durationMs"] = s.duration.count();
    j["outcome"] = std::string(outcomeName(s.outcome));
    j["detail"] = s.detail;
    j["commands"] = std::move(commands);
    return j;
}

const char* accessName(PreflightReport::Access access) {
    switch (access) {
        case PreflightReport::Access::Granted:
            return "granted";
        case PreflightReport::Access::Denied:
            return "denied";
        case PreflightReport::Access::Unknown:
            break;
    }
    return "unknown";
}

// A volume whose free space is not known keeps null for freeBytes, which is different from 0, a
// full volume.
json volumeJson(const PreflightReport::Volume& v) {
    json j = {{"path", v.path}, {"freeBytes", nullptr}, {"neededBytes", v.neededBytes}};
    if (v.freeBytes) j["freeBytes"] = *v.freeBytes;
    return j;
}

json preflightJson(const PreflightReport& p) {
    return {{"fullDiskAccess",
             {{"result", accessName(p.fullDiskAccess)},
              {"probe", p.protectedFile},
              {"wentOnWithout", p.wentOnWithoutAccess}}},
            {"space",
             {{"estimateBytes", p.estimateBytes},
              {"temporaryFolder", volumeJson(p.temporaryFolder)},
              {"desktop", volumeJson(p.desktop)},
              {"sameVolume", p.sameVolume},
              {"enough", p.enoughSpace()},
              {"ignored", p.ignoredSpace}}}};
}

// JSON holds text only: a name that is not UTF-8 is shown repaired, and its
// exact bytes travel beside it in hex.
void putName(json& j, const char* key, const std::string& name) {
    // A valid name gets one field. A path made of the bytes 61 FF is not valid UTF-8, so it gets a
    // repaired "path" to read and a "pathHex" from which the exact name can be rebuilt.
    if (platform::isValidUtf8(name)) {
        j[key] = name;
    } else {
        j[key] = platform::repairUtf8(name);
        j[std::string(key) + "Hex"] = platform::hexEncode(name);
    }
}

// The null path reserves the first place in the object; putName() fills it in later without moving
// it. The digest is left out for anything but a regular file and when it is empty, and a link's
// target is recorded in place of content.
json fileJson(const platform::ManifestEntry& e) {
    json j = {{"path", nullptr},
              {"type", kindName(e.kind)},
              {"size", e.size},
              {"mode", octalMode(e.permissions)}};
    if (e.kind == platform::FileKind::Regular && !e.sha256.empty()) j["sha256"] = e.sha256;
    putName(j, "path", e.path);
    if (e.kind == platform::FileKind::Symlink) putName(j, "target", e.linkTarget);
    if (e.error) j["error"] = e.error->message();
    return j;
}

// Without a redactor the report's own counts are used, as in runRecordJson(); writeRunRecord()
// builds this section a second time with the redactor to get the final figures.
json redactionJson(const RedactionReport& r, const redaction::Redactor* hide) {
    json hidden = json::array();
    for (const auto& c : r.counts) {
        // The redactor's own counts include what the record itself hid.
        uint64_t values = c.values, occurrences = c.occurrences;
        // A null redactor ends the loop before its first round. Kinds are matched by name because
        // the report carries text while the redactor's counters are indexed by enum value; a name
        // that matches none keeps the report's figures.
        for (size_t kind = 0; hide && kind < redaction::kKindCount; ++kind) {
            if (c.kind != redaction::kindName(static_cast<redaction::Kind>(kind))) continue;
            values = hide->counts()[kind].values;
            occurrences = hide->counts()[kind].occurrences;
        }
        json entry = {{"kind", c.kind}, {"values", values}, {"occurrences", occurrences}};
        // Written just for the exception: a missing "readable" field means the kind could be read.
        if (!c.readable) entry["readable"] = false;
        hidden.push_back(std::move(entry));
    }
    json leftOut = json::array();
    for (const auto& item : r.leftOut)
        leftOut.push_back(
            {{"path", item.path}, {"reason", item.reason}, {"failure", item.failure}});
    return {{"failed", r.failed},
            {"hidden", std::move(hidden)},
            {"maskedByCheck", {{"places", r.maskedPlaces}, {"files", r.maskedFiles}}},
            {"leftOut", std::move(leftOut)}};
}

// Every text value through the redactor; digests are left as they are, so
// they stay the digests of the archived files.
void hideStrings(json& j, redaction::Redactor& r) {
    // Walks the tree in place. Object keys, numbers, booleans and nulls are not touched here; keys
    // and numbers get their turn in maskValues().
    if (j.is_string()) {
        j = r.redact(j.get_ref<const std::string&>());
    } else if (j.is_array()) {
        for (auto& item : j) hideStrings(item, r);
    } else if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "sha256") continue;
            // A "version" field holds a version, never an address.
            redaction::FileRules outer = r.fileRules();
            redaction::FileRules inner = outer;
            // The "or" hands the rule down, so whatever is nested below a "version" field is
            // treated as a version too.
            inner.versions = outer.versions || it.key() == "version";
            r.setFileRules(inner);
            hideStrings(it.value(), r);
            // The rules belong to the shared redactor, so they are put back before the next field;
            // otherwise one "version" field would change how its later siblings are read.
            r.setFileRules(outer);
        }
    }
}

// What the final check finds in a string, a key or a number replaced by
// its placeholder (a number that holds one becomes a string).
void maskValues(json& j, redaction::Redactor& r) {
    // Unlike hideStrings(), this makes no exception for digests or versions.
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (r.holdsKnownValue(s)) j = r.maskLeaks(s);
    } else if (j.is_number()) {
        // A number is compared in its written form, as it would appear in the file. If 501 were a
        // known value, the field would turn into a string holding the placeholder; otherwise it
        // stays a number.
        std::string n = j.dump();
        if (r.holdsKnownValue(n)) j = r.maskLeaks(n);
    } else if (j.is_array()) {
        for (auto& item : j) maskValues(item, r);
    } else if (j.is_object()) {
        // A key cannot be renamed in place, so the object is rebuilt, in the same order, with each
        // value masked before it is moved across.
        json out = json::object();
        for (auto it = j.begin(); it != j.end(); ++it) {
            maskValues(it.value(), r);
            const std::string& key = it.key();
            out[r.holdsKnownValue(key) ? r.maskLeaks(key) : key] = std::move(it.value());
        }
        j = std::move(out);
    }
}

}  // namespace

nlohmann::ordered_json runRecordJson(const RunFacts& facts, const RunRecord& record,
                                     const std::vector<platform::ManifestEntry>& files,
                                     std::chrono::system_clock::time_point ended) {
    auto os = platform::operatingSystemVersion();
    json steps = json::array();
    for (const auto& s : record.steps()) steps.push_back(stepJson(s));
    json fileList = json::array();
    for (const auto& f : files) fileList.push_back(fileJson(f));
    // Both ends are wall-clock times, so a clock that is set during the run shows up in the
    // duration.
    auto duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(ended - record.startTime());
    // The short facts come first and the two long lists are appended last. The timeout is cut to
    // whole seconds: 1500 ms is recorded as 1.
    json j = {
        {"schema", kRunRecordSchema},
        {"program", {{"version", facts.programVersion}}},
        {"framework", {{"name", "Kelvarin"}, {"version", facts.frameworkVersion}}},
        {"edition", {{"partnerPrefix", facts.partnerPrefix}, {"companyName", facts.companyName}}},
        {"os",
         {{"version", std::to_string(os.major) + "." + std::to_string(os.minor) + "." +
                          std::to_string(os.patch)}}},
        {"collectedUser", {{"name", facts.collectedUser}, {"home", facts.collectedHome}}},
        {"effectiveUser", {{"uid", facts.effectiveUid}, {"name", facts.effectiveUser}}},
        {"commandTimeoutSeconds",
         std::chrono::duration_cast<std::chrono::seconds>(facts.commandTimeout).count()},
        {"started", platform::utcTimestamp(record.startTime())},
        {"ended", platform::utcTimestamp(ended)},
        {"durationMs", duration.count()},
    };
    if (facts.preflight && facts.preflight->performed)
        j["preflight"] = preflightJson(*facts.preflight);
    // These are the report's counts as they stood before the record itself was hidden;
    // writeRunRecord() replaces them when it has a redactor.
    if (facts.redaction) j["redaction"] = redactionJson(*facts.redaction, nullptr);
    if (!facts.archiveFailure.empty()) j["archiveFailure"] = facts.archiveFailure;
    j["steps"] = std::move(steps);
    j["files"] = std::move(fileList);
    return j;
}

RecordWrite writeRunRecord(const std::string& workingDirectory, const RunFacts& facts,
                           const RunRecord& record, redaction::Redactor* hide) {
    // The record is excluded from its own list, since a file cannot hold its own digest; one left
    // from an earlier write is not listed either.
    auto files = platform::manifestOfTree(workingDirectory, {kRunRecordName});
    // Taken after the walk, so the recorded duration includes the time spent hashing.
    auto ended = std::chrono::system_clock::now();
    json j = runRecordJson(facts, record, files, ended);
    if (hide) {
        // Names of the working folder are already redacted and placeholders
        // are never rewritten, so this hides only what came from outside
        // (a command's arguments). The counts are then the redactor's.
        // The user fields are account names whatever words they are.
        j["collectedUser"]["name"] = hide->redactAccountName(facts.collectedUser);
        j["effectiveUser"]["name"] = hide->redactAccountName(facts.effectiveUser);
        hideStrings(j, *hide);
        // Has to follow hideStrings(), whose replacements still raise the counts. This new section
        // and the new file list below do not go through hideStrings(); the check on the finished
        // text covers them.
        if (facts.redaction) j["redaction"] = redactionJson(*facts.redaction, hide);
        if (facts.afterHiding) {
            facts.afterHiding();
            // The log grew: its digest is taken again (the names are the
            // same, already redacted; the last check below still looks).
            json fileList = json::array();
            for (const auto& f : platform::manifestOfTree(workingDirectory, {kRunRecordName}))
                fileList.push_back(fileJson(f));
            j["files"] = std::move(fileList);
        }
    }
    // Empty text means the value could not be serialized, and nothing is written then.
    std::string text = platform::dumpJson(j);
    if (text.empty()) return RecordWrite::Failed;
    text += '\n';
    // The same last check as every other file of a redacted run: what it
    // finds is masked value by value (so the record stays JSON), and the
    // record itself is never left out.
    if (hide && hide->holdsKnownValue(text)) {
        maskValues(j, *hide);
        text = platform::dumpJson(j);
        if (text.empty()) return RecordWrite::Failed;
        text += '\n';
        // Masking is tried once. If a known value is still found, the function returns before the
        // write, so a record already on disk stays as it was.
        if (hide->holdsKnownValue(text)) return RecordWrite::HoldsPersonal;
    }
    return platform::writeFileAtomically(platform::joinPath(workingDirectory, kRunRecordName), text)
               ? RecordWrite::Written
               : RecordWrite::Failed;
}

RunSummary summarize(const RunRecord& record) {
    RunSummary summary;
    // The braces set the counters to zero; without them the sums would start from indeterminate
    // values.
    std::array<int, kOutcomes.size()> counts{};
    for (const auto& s : record.steps()) {
        ++counts[static_cast<size_t>(s.outcome)];
        switch (s.outcome) {
            case StepOutcome::Ok:
            case StepOutcome::Empty:
                break;
            case StepOutcome::Skipped:
                summary.skipped.push_back({std::string(outcomeName(s.outcome)), s.stage, s.function,
                                           s.detail, StepWeights::stepKey(s.function, s.message),
                                           s.product});
                break;
            // Takes Missing, Denied, Failed, Timeout and Cancelled, and would take an outcome
            // added later, so a new one is reported as a problem until it gets its own case. The
            // last field tells whether a command of the step really started; it is false for a
            // step without commands.
            default:
                summary.problems.push_back(
                    {std::string(outcomeName(s.outcome)), s.stage, s.function, s.detail,
                     StepWeights::stepKey(s.function, s.message), s.product,
                     std::any_of(s.commands.begin(), s.commands.end(),
                                 [](const CommandRecord& c) { return c.started; })});
        }
        if (s.outcome == StepOutcome::Denied) summary.anyDenied = true;
        if (s.outcome == StepOutcome::Cancelled) summary.stopped = true;
    }
    // Goes by the table and not by the order of steps, and drops zeros: three Ok steps and one
    // Failed give two entries, Ok first.
    for (auto outcome : kOutcomes) {
        int n = counts[static_cast<size_t>(outcome)];
        if (n > 0) summary.counts.emplace_back(std::string(outcomeName(outcome)), n);
    }
    return summary;
}

}  // namespace kelvarin
