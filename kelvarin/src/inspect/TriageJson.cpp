/*
 * Turns an inspection into one JSON document: small builders each make a part, and `triageJson`
 * puts the parts together and serializes them once through `asciiJson`. The ordered JSON type
 * keeps keys as they are added, so the order of the assignments is the order of the output. A
 * sourced fact without text and a run without a record become null. A sealed, unreadable or
 * refused archive gives nothing after the integrity part.
 */
#include "inspect/TriageJson.h"

#include <nlohmann/json.hpp>

namespace kelvarin::inspect {

namespace {

using json = nlohmann::ordered_json;

json sourced(const Sourced& s) {
    if (s.text.empty()) return nullptr;
    // The library reads nested braces as an object when each inner pair starts with a string, and
    // as an array otherwise; the builders below rely on this too.
    return {{"value", s.text}, {"file", s.file}};
}

// Plain ASCII: every character beyond it as a \u escape, so the JSON can
// be printed on a terminal, where a C1 control or a bidirectional override
// from the archive would act; bytes that are not UTF-8 become U+FFFD.
std::string asciiJson(const json& j) {
    try {
        return j.dump(2, ' ', true, json::error_handler_t::replace) + "\n";
    } catch (...) {
        // Whatever is still thrown, such as a failed allocation, ends here, so the caller gets
        // valid JSON, though an empty object.
        return "{}\n";
    }
}

// Not the `lines` of TextLines.h, which splits text. No items give an empty array and not null, so
// a reader can loop over it unchecked.
json lines(const std::vector<Sourced>& v) {
    json a = json::array();
    for (const auto& s : v) a.push_back({{"text", s.text}, {"file", s.file}});
    return a;
}

json integrity(const Inspection& r) {
    json problems = json::array();
    for (const auto& p : r.problems)
        problems.push_back(
            {{"kind", p.kind}, {"path", p.path}, {"why", p.why}, {"entry", p.entry}});
    return {{"checked", r.checked},
            {"uncheckedReason", r.uncheckedReason},
            {"listed", r.listed},
            {"verified", r.verified},
            {"problems", std::move(problems)}};
}

json run(const Inspection& r) {
    // Null, because an object of default values would look like a real run that took 0 ms.
    if (!r.recorded) return nullptr;
    const auto& run = r.run;
    // Starts as an object so that a run without outcomes gives {} and not null.
    json counts = json::object();
    for (const auto& [name, n] : r.outcomeCounts) counts[name] = n;
    // `root` is derived here: uid 0 gives true, and the default of -1 gives false.
    return {{"started", run.started},
            {"ended", run.ended},
            {"durationMs", run.durationMs},
            {"state", r.runState},
            {"programVersion", run.programVersion},
            {"frameworkVersion", run.frameworkVersion},
            {"partnerPrefix", run.partnerPrefix},
            {"companyName", run.companyName},
            {"osVersion", run.osVersion},
            {"collectedUser", run.collectedUser},
            {"effectiveUid", run.effectiveUid},
            {"root", run.effectiveUid == 0},
            {"redacted", run.redacted},
            {"redactionFailed", run.redactionFailed},
            {"valuesHidden", run.valuesHidden},
            {"leftOut", run.leftOut},
            {"archiveFailure", run.archiveFailure},
            {"outcomes", std::move(counts)}};
}

json steps(const Inspection& r) {
    json steps = json::array();
    // The keys are what readers of the JSON depend on, and they can differ from the field names:
    // `words` goes out as "reason".
    for (const auto& s : r.steps)
        steps.push_back({{"outcome", s.outcome},
                         {"stage", s.stage},
                         {"function", s.function},
                         {"product", s.product},
                         {"detail", s.detail},
                         {"reason", s.words}});
    return steps;
}

json products(const Inspection& r) {
    json products = json::array();
    for (const auto& p : r.products)
        products.push_back(
            {{"name", p.name},
             {"installed", p.installed},
             {"version", sourced(p.version)},
             {"collected", p.collected},
             {"processes", lines(p.processes)},
             {"launchItems", lines(p.launchItems)},
             {"extensions", lines(p.extensions)},
             {"privacyGrants", lines(p.grants)},
             {"logErrors", lines(p.logErrors)},
             {"reports", {{"crash", p.crashes}, {"hang", p.hangs}, {"panic", p.panics}}}});
    return products;
}

json timeline(const Inspection& r) {
    json timeline = json::array();
    // Reports without a readable date are included, though the drawn timeline of the HTML page
    // leaves them out.
    for (const auto& rep : r.reports)
        timeline.push_back({{"kind", rep.kind},
                            {"date", rep.date},
                            {"process", rep.process},
                            {"product", rep.product},
                            {"file", rep.file}});
    return timeline;
}

json browserExtensions(const Inspection& r) {
    json extensions = json::array();
    // `enabled` has three states: an empty text gives null, "yes" gives true and other texts give
    // false.
    for (const auto& x : r.extensions)
        extensions.push_back(
            {{"browser", x.browser},
             {"profile", x.profile},
             {"identifier", x.identifier},
             {"name", x.name},
             {"version", x.version},
             {"enabled", x.enabled.empty() ? json(nullptr) : json(x.enabled == "yes")},
             {"file", x.file}});
    return extensions;
}

}  // namespace

std::string triageJson(const Inspection& r) {
    json j = {{"schema", kTriageSchema},
              {"archive", {{"path", r.archive}, {"bytes", r.archiveBytes}, {"entries", r.entries}}},
              {"verdict", verdictName(r.verdict)},
              {"exitStatus", exitStatus(r.verdict)}};
    // The key is left out when there is no message, so readers must not count on it.
    if (!r.message.empty()) j["message"] = r.message;
    j["integrity"] = integrity(r);
    // The same three verdicts cut the HTML page short. The keys from "folder" on are then missing,
    // not null.
    if (r.verdict == Verdict::Sealed || r.verdict == Verdict::Unreadable ||
        r.verdict == Verdict::Refused)
        return asciiJson(j);
    j["folder"] = r.top;
    j["run"] = run(r);
    j["mac"] = {{"model", sourced(r.model)},
                {"os", sourced(r.os)},
                {"uptime", sourced(r.uptime)},
                {"freeDisk", sourced(r.freeDisk)},
                {"fullDiskAccess", sourced(r.fullDiskAccess)}};
    j["steps"] = steps(r);
    j["products"] = products(r);
    j["timeline"] = timeline(r);
    j["browserExtensions"] = browserExtensions(r);
    // Both cases have the same shape, with "found" as an array; only "scanned" tells a scan
    // without finds from no scan.
    j["adware"] = r.adwareScanned ? json{{"scanned", true}, {"found", lines(r.adware)}}
                                  : json{{"scanned", false}, {"found", json::array()}};
    j["absent"] = r.absent;
    return asciiJson(j);
}

}  // namespace kelvarin::inspect
