/*
 * Turns an Inspection into terminal lines, all built up in one string. triageText() drives it: it
 * writes the archive and integrity lines, stops there for a sealed, unreadable or refused archive,
 * and otherwise runs one helper per section, each appending to the same string. The functions for
 * the headline, run, who and redaction words return them raw, so a caller has to escape them for
 * its own output; here t() does that as each line is put together. The Inspection is only read.
 */
#include "inspect/TriageText.h"

#include <map>

#include "inspect/Escaping.h"

namespace kelvarin::inspect {

namespace {

std::string t(std::string_view s) { return forTerminal(s); }

// Counts bytes and never cuts: a longer string stays whole and pushes the rest of its line to the
// right. Text that needs escaping goes through t() first, so that the width covers what is
// printed.
std::string pad(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string ofProduct(const std::string& product) { return product.empty() ? "-" : product; }

// Works by position without parsing: characters 0 to 9 are the date, 11 to 18 the time, and the
// rest is dropped. "UTC" is appended without a look at the zone, so the input has to be in UTC
// already. Text that is shorter or lacks the T comes back unchanged.
std::string dateOf(const std::string& iso) {
    // "2026-12-16T18:16:49.730Z" -> "2026-12-16 18:16:49 UTC"
    if (iso.size() >= 19 && iso[10] == 'T')
        return iso.substr(0, 10) + " " + iso.substr(11, 8) + " UTC";
    return iso;
}

std::string duration(int64_t ms) {
    char buf[64];
    // Under a minute the result has tenths: 1500 gives "1.5 s". From 60000 on it has whole minutes
    // and seconds with the remainder cut off: 125900 gives "2 min 5 s".
    if (ms < 60000)
        std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(ms) / 1000);
    else
        std::snprintf(buf, sizeof buf, "%lld min %lld s", static_cast<long long>(ms / 60000),
                      static_cast<long long>((ms % 60000) / 1000));
    return buf;
}

}  // namespace

std::string verdictHeadline(const Inspection& r) {
    switch (r.verdict) {
        case Verdict::Intact:
            return "INTACT: all " + std::to_string(r.verified) +
                   " items of run.json checked (SHA-256 and size), nothing added";
        case Verdict::Altered: {
            // Indexing the map creates an absent kind with a count of zero, so a single missing
            // item reads "1 missing, 0 altered, 0 added".
            std::map<std::string, int> n;
            for (const auto& p : r.problems) ++n[p.kind];
            return "ALTERED: " + std::to_string(n["missing"]) + " missing, " +
                   std::to_string(n["altered"]) + " altered, " + std::to_string(n["added"]) +
                   " added (" + std::to_string(r.listed) + " items in run.json)";
        }
        case Verdict::Unchecked:
            return "UNCHECKED: " + r.uncheckedReason + "; what is there is shown, nothing verified";
        case Verdict::Sealed:
            return "SEALED: " + r.message;
        case Verdict::Unreadable:
            return "UNREADABLE: " + r.message;
        case Verdict::Refused:
            return "REFUSED: " + r.message;
    }
    // Reached only for a value outside the enumerators. Without a default case a compiler can warn
    // when a new verdict is not handled above.
    return {};
}

std::string runLine(const Inspection& r) {
    const auto& run = r.run;
    std::string s = dateOf(run.started) + ", " + duration(run.durationMs) + ", " + r.runState;
    if (!run.archiveFailure.empty()) s += " (" + run.archiveFailure + ")";
    return s;
}

std::string whoLine(const Inspection& r) {
    const auto& run = r.run;
    auto known = [](const std::string& v) { return v.empty() ? std::string("?") : v; };
    std::string s = known(run.companyName) + " edition (prefix \"" + run.partnerPrefix +
                    "\"), program " + known(run.programVersion) + ", Kelvarin " +
                    known(run.frameworkVersion) + "; ";
    // Under root the running account and the collected user can differ, hence "for"; otherwise the
    // line says "as" and gives the uid.
    if (run.effectiveUid == 0)
        s += "root run for " + run.collectedUser;
    else
        s += "user run as " + run.collectedUser + " (uid " + std::to_string(run.effectiveUid) + ")";
    return s;
}

std::string redactionLine(const Inspection& r) {
    const auto& run = r.run;
    if (!run.redacted) return "personal data not hidden";
    // Tested before the counts are used, so a run whose hiding failed cannot read as one with its
    // data hidden.
    if (run.redactionFailed) return "hiding personal data FAILED";
    return "personal data hidden (" + std::to_string(run.valuesHidden) + " values, " +
           std::to_string(run.leftOut.size()) + " items left out)";
}

namespace {

void line(std::string& o, const std::string& s) { o += s + "\n"; }

// The problems found, at most a screen of them.
void problemLines(std::string& o, const Inspection& r) {
    size_t shown = 0;
    for (const auto& p : r.problems) {
        // The counter rises before the test, so twenty problems print and the twenty-first becomes
        // the summary: of 23, the last line says "... and 3 more".
        if (++shown > 20) {
            line(o, "  ... and " + std::to_string(r.problems.size() - 20) +
                        " more (--json lists all)");
            break;
        }
        line(o, "  " + pad(p.kind, 8) + " " + t(p.path) + "  (" + t(p.why) + ")");
    }
}

void runAndMacLines(std::string& o, const Inspection& r) {
    if (r.recorded) {
        line(o, "Run        " + t(runLine(r)));
        line(o, "           " + t(whoLine(r)));
        line(o, "           macOS " + t(r.run.osVersion) + " as the collector read it; " +
                    t(redactionLine(r)));
    } else {
        line(o, "Run        not recorded (no usable run.json)");
    }
    // The Mac line prints even when the run is not recorded, and a fact without text shows as "?",
    // so its five parts keep their places.
    auto orUnknown = [](const Sourced& s) { return s.text.empty() ? std::string("?") : s.text; };
    line(o, "Mac        " + t(orUnknown(r.model)) + "; " + t(orUnknown(r.os)) + "; up " +
                t(orUnknown(r.uptime)) + "; free " + t(orUnknown(r.freeDisk)) +
                "; Full Disk Access " + t(orUnknown(r.fullDiskAccess)));
}

void stepLines(std::string& o, const Inspection& r) {
    // Without a recorded run the whole section is left out, instead of an empty count that would
    // look like a run with no steps.
    if (!r.recorded) return;
    std::string counts;
    for (const auto& [name, n] : r.outcomeCounts)
        counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + name;
    line(o, "Steps      " + counts);
    for (const auto& s : r.steps)
        line(o, "  " + pad(s.outcome, 9) + " " + t(s.stage) + " " + t(s.function) +
                    (s.product.empty() ? "" : " [" + t(s.product) + "]") + ": " +
                    t(s.detail.empty() ? s.words : s.detail));
}

void productLines(std::string& o, const Inspection& r) {
    line(o, "Products");
    for (const auto& p : r.products) {
        std::string head = "  " + pad(t(p.name), 16);
        // Three states: any value other than "yes" or "no", the empty string included, reads as
        // unknown.
        if (p.installed == "yes")
            head += "installed " + t(p.version.text);
        else if (p.installed == "no")
            head += "not installed";
        else
            head += "installed: unknown";
        if (!p.collected.empty() && p.collected != "ok") head += "; collection " + t(p.collected);
        line(o, head);
        // A product not known to be installed gets its details only when processes, reports or log
        // errors point to it; launch items, extensions or grants alone do not bring them out. An
        // installed product gets the counts even when they are all zero.
        if (p.installed != "yes" && p.processes.empty() && p.crashes + p.hangs + p.panics == 0 &&
            p.logErrors.empty())
            continue;
        line(o, "    processes " + std::to_string(p.processes.size()) + ", launch items " +
                    std::to_string(p.launchItems.size()) + ", extensions loaded " +
                    std::to_string(p.extensions.size()) + ", privacy grants " +
                    std::to_string(p.grants.size()) + "; reports: " + std::to_string(p.crashes) +
                    " crash, " + std::to_string(p.hangs) + " hang, " + std::to_string(p.panics) +
                    " panic");
        for (const auto& x : p.extensions) line(o, "    extension: " + t(x.text));
        for (const auto& g : p.grants) line(o, "    grant: " + t(g.text));
        for (const auto& e : p.logErrors) line(o, "    log: " + t(e.text));
    }
}

// The newest reports first, a dozen at most.
void timelineLines(std::string& o, const Inspection& r) {
    line(o, "Timeline   " + std::to_string(r.reports.size()) + " crash, hang and panic reports");
    size_t shown = 0;
    // Walking backwards gives the newest first only as long as the reports are held oldest first.
    // Of 15 reports, twelve print and the last line says "... 3 older".
    for (auto it = r.reports.rbegin(); it != r.reports.rend(); ++it) {
        if (++shown > 12) {
            line(o, "  ... " + std::to_string(r.reports.size() - 12) + " older");
            break;
        }
        line(o, "  " + pad(it->date.empty() ? "(no date)" : t(it->date), 19) + "  " +
                    pad(it->kind, 6) + " " + pad(t(ofProduct(it->product)), 15) + " " +
                    t(it->process));
    }
}

void extensionAndAdwareLines(std::string& o, const Inspection& r) {
    if (!r.extensions.empty()) {
        line(o, "Browser extensions");
        // An empty enabled state adds nothing, "yes" adds "(enabled)", and any other value reads
        // as "(disabled)".
        for (const auto& x : r.extensions)
            line(o, "  " + pad(x.browser, 8) + pad(t(x.profile.empty() ? "-" : x.profile), 12) +
                        t(x.name.empty() ? x.identifier : x.name) +
                        (x.version.empty() ? "" : " " + t(x.version)) +
                        (x.enabled.empty()    ? ""
                         : x.enabled == "yes" ? " (enabled)"
                                              : " (disabled)"));
    }
    // When the scan did not run there is no adware line at all, since "nothing found" would claim
    // a result that nobody has.
    if (r.adwareScanned) {
        if (r.adware.empty())
            line(o, "Adware     nothing found");
        else {
            line(o, "Adware     " + std::to_string(r.adware.size()) + " known paths found:");
            for (const auto& a : r.adware) line(o, "  " + t(a.text));
        }
    }
}

}  // namespace

std::string triageText(const Inspection& r) {
    std::string o;
    line(o, "Archive    " + t(r.archive) + " (" + std::to_string(r.archiveBytes) + " bytes, " +
                std::to_string(r.entries) + " entries)");
    line(o, "Integrity  " + t(verdictHeadline(r)));
    // The headline already carries the message of these three verdicts. Unchecked is not among
    // them: its contents are still shown below, unverified.
    if (r.verdict == Verdict::Sealed || r.verdict == Verdict::Unreadable ||
        r.verdict == Verdict::Refused)
        return o;
    problemLines(o, r);
    runAndMacLines(o, r);
    stepLines(o, r);
    productLines(o, r);
    timelineLines(o, r);
    extensionAndAdwareLines(o, r);
    if (!r.absent.empty()) {
        std::string absent;
        for (const auto& a : r.absent) absent += (absent.empty() ? "" : ", ") + a;
        line(o, "Not in the archive: " + t(absent));
    }
    return o;
}

}  // namespace kelvarin::inspect
