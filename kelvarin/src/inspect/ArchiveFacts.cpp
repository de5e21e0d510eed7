/*
 * Turns the report texts kept from an archive into facts about the Mac and its products, written
 * into one shared Inspection. gatherFacts() drives a FactGatherer through a fixed order: products
 * are seeded from the table, versions and per-product lines are read, and only then are the states
 * settled that depend on them. A report is looked up by its place in the run's folder; one that
 * was not kept reads as empty text and is named in r.absent. productNamed() ties the steps
 * together, finding or adding the product a fact belongs to.
 */
#include "inspect/ArchiveFacts.h"

#include <algorithm>

#include "inspect/ReportFacts.h"
#include "inspect/TextLines.h"

namespace kelvarin::inspect {

namespace {

constexpr size_t kMaxPerKind = 8;  // lines of one kind kept per product

// steps() asks only for outcomes that isProblemOutcome() lets through, so "ok", "empty" and
// "skipped" have no words here. An outcome not known here is shown as it stands.
std::string outcomeWords(const std::string& outcome) {
    if (outcome == "missing") return "its source does not exist on the Mac";
    if (outcome == "denied") return "the Mac refused the read (often Full Disk Access)";
    if (outcome == "failed") return "it failed";
    if (outcome == "timeout") return "a command was stopped at the time bound";
    if (outcome == "cancelled") return "the run was stopped before it";
    return "outcome " + outcome;
}

// Names the harmless outcomes rather than the bad ones, so an unknown outcome is listed as a
// problem instead of being passed over.
bool isProblemOutcome(const std::string& outcome) {
    return outcome != "ok" && outcome != "empty" && outcome != "skipped";
}

class FactGatherer {
  public:
    FactGatherer(Inspection& r, const KeptReports& kept, const ProductTable& table)
        : r_(r), kept_(kept), table_(table) {}

    void mac();
    void installedProducts();
    void productLines();
    void productStates();
    void timeline();
    void steps();
    void adware();
    void browserExtensions();

  private:
    // The kept text of a report; a report not kept is noted as absent.
    std::string_view get(const std::string& rel) {
        // The view points into kept_, which must outlive it. Each call for an absent report adds
        // its name again, so callers use get() once per report and entryOf(), which notes nothing,
        // for the rest.
        auto it = kept_.find(rel);
        if (it == kept_.end()) {
            r_.absent.push_back(rel);
            return {};
        }
        return it->second.text;
    }
    std::string entryOf(const std::string& rel) const {
        auto it = kept_.find(rel);
        return it == kept_.end() ? std::string() : it->second.entry;
    }
    void perProduct(const std::string& rel, std::vector<Sourced> ProductFact::*into);

    Inspection& r_;
    const KeptReports& kept_;
    const ProductTable& table_;
};

void FactGatherer::mac() {
    const std::string hw = "system/SPHardwareDataType.txt";
    if (auto model = modelOf(get(hw)); !model.empty()) r_.model = {model, entryOf(hw)};
    const std::string sw = "system/SPSoftwareDataType.txt";
    auto text = get(sw);
    if (auto v = fieldOf(text, "System Version:"); !v.empty()) r_.os = {v, entryOf(sw)};
    if (auto v = fieldOf(text, "Time since boot:"); !v.empty()) r_.uptime = {v, entryOf(sw)};
    const std::string st = "system/SPStorageDataType.txt";
    if (auto free = freeSpaceOf(get(st)); !free.empty()) r_.freeDisk = {free, entryOf(st)};
    // This one comes from run.json and not from a kept report, so its source entry is put together
    // from the run's folder.
    if (!r_.run.fullDiskAccess.empty())
        r_.fullDiskAccess = {r_.run.fullDiskAccess, r_.top + "/run.json"};
}

// Installed products and their versions: "path: version" lines.
void FactGatherer::installedProducts() {
    const std::string rel = "apps/appvers.txt";
    for (auto l : lines(get(rel))) {
        // The last ": " splits the line, so a path may hold one itself: "/Applications/A: B.app:
        // 1.2" gives the path "/Applications/A: B.app" and the version "1.2".
        auto colon = l.rfind(": ");
        if (colon == std::string_view::npos) continue;
        std::string path(l.substr(0, colon));
        std::string who = table_.productOf(path);
        if (who.empty()) continue;
        auto& p = productNamed(r_, who);
        // The first line that names a product gives its version; later copies elsewhere on the
        // disk do not replace it.
        if (p.installed != "yes") {
            p.installed = "yes";
            p.version = {trim(l.substr(colon + 2)) + " (" + path + ")", entryOf(rel)};
        }
    }
}

// The lines of a captured report that name a product; each report begins
// with a header line naming its command.
void FactGatherer::perProduct(const std::string& rel, std::vector<Sourced> ProductFact::*into) {
    bool first = true;
    for (auto l : lines(get(rel))) {
        if (first) {
            first = false;
            continue;
        }
        std::string who = table_.productOf(l);
        if (who.empty()) continue;
        auto& list = productNamed(r_, who).*into;
        if (list.size() < kMaxPerKind) list.push_back({trim(l), entryOf(rel)});
    }
}

// Two reports that fill the same list share its bound of kMaxPerKind: 6 launch items from
// launchctl.txt leave room for 2 from launchplists.txt. The order of the calls thus decides which
// lines are kept.
void FactGatherer::productLines() {
    perProduct("system/ps.txt", &ProductFact::processes);
    perProduct("system/launchctl.txt", &ProductFact::launchItems);
    perProduct("system/launchplists.txt", &ProductFact::launchItems);
    perProduct("system/kextstat.txt", &ProductFact::extensions);
    perProduct("system/systemextensionsctl.txt", &ProductFact::extensions);
    perProduct("system/fulldiskaccess.txt", &ProductFact::grants);
}

// Its collection's outcome, and "no" for a product the list of installed
// versions does not name.
void FactGatherer::productStates() {
    const bool versionsKept = kept_.count("apps/appvers.txt") > 0;
    for (auto& p : r_.products) {
        for (const auto& s : r_.run.steps)
            if (s.product == p.name && s.function == "collect()" && s.stage == "apps")
                p.collected = s.outcome;
        // Must run after installedProducts(), as an empty field here means that no line named the
        // product. Without the version list that proves nothing, hence "unknown" and not "no".
        if (p.installed.empty()) p.installed = versionsKept ? "no" : "unknown";
    }
}

// Reports on one timeline, oldest first, undated ones last; each counted
// for the product it implicates.
void FactGatherer::timeline() {
    std::stable_sort(r_.reports.begin(), r_.reports.end(), [](const auto& a, const auto& b) {
        if (a.date.empty() != b.date.empty()) return b.date.empty();
        return a.date < b.date;
    });
    for (const auto& rep : r_.reports) {
        if (rep.product.empty()) continue;
        auto& p = productNamed(r_, rep.product);
        if (rep.kind == "panic")
            ++p.panics;
        else if (rep.kind == "hang" || rep.kind == "spin")
            ++p.hangs;
        else
            ++p.crashes;
    }
}

// The steps that did not work, the count of each outcome, and how the run
// ended.
void FactGatherer::steps() {
    std::map<std::string, int> counts;
    bool stopped = false, cut = false;
    for (const auto& s : r_.run.steps) {
        ++counts[s.outcome];
        if (s.outcome == "cancelled") stopped = true;
        // A step can have worked and still been cut short, so this is tested before the harmless
        // outcomes are skipped: such a step is not listed, yet it marks the run as cut.
        if (s.outcome == "timeout" || s.detail.find("cut short") != std::string::npos) cut = true;
        if (!isProblemOutcome(s.outcome)) continue;
        r_.steps.push_back(
            {s.outcome, s.stage, s.function, s.product, s.detail, outcomeWords(s.outcome)});
    }
    for (const char* o :
         {"ok", "empty", "skipped", "missing", "denied", "failed", "timeout", "cancelled"}) {
        auto it = counts.find(o);
        if (it != counts.end()) r_.outcomeCounts.emplace_back(o, it->second);
    }
    // The first cause that applies wins: a run with both a timed-out and a cancelled step is
    // "stopped", not "cut by a bound".
    if (!r_.recorded)
        r_.runState = "not recorded";
    else if (!r_.run.archiveFailure.empty())
        r_.runState = "archive failed";
    else if (stopped)
        r_.runState = "stopped";
    else if (cut)
        r_.runState = "cut by a bound";
    else
        r_.runState = "complete";
}

void FactGatherer::adware() {
    const std::string rel = "system/malware.txt";
    // Lets a reader tell a scan that found nothing from one whose report is not there; the list of
    // findings is empty in both cases.
    r_.adwareScanned = kept_.count(rel) > 0;
    for (auto& path : adwareFindings(get(rel))) r_.adware.push_back({path, entryOf(rel)});
}

void FactGatherer::browserExtensions() {
    chromeExtensions(get("browsers/chrome.txt"), entryOf("browsers/chrome.txt"), r_.extensions);
    firefoxExtensions(get("browsers/firefox.txt"), entryOf("browsers/firefox.txt"), r_.extensions);
    safariExtensions(get("browsers/safari.txt"), entryOf("browsers/safari.txt"), r_.extensions);
}

}  // namespace

// Matches the exact name. Use the returned reference before the next call, since adding a product
// may move the others.
ProductFact& productNamed(Inspection& r, const std::string& name) {
    for (auto& p : r.products)
        if (p.name == name) return p;
    r.products.push_back(ProductFact{});
    r.products.back().name = name;
    return r.products.back();
}

void gatherFacts(Inspection& r, const KeptReports& kept, const ProductTable& table) {
    FactGatherer g(r, kept, table);
    g.mac();
    // Gives every product of the table an entry, even one no report mentions, so that
    // productStates() can settle it. Products already in the list keep their place ahead of the
    // new ones.
    for (const auto& n : table.names()) productNamed(r, n);
    g.installedProducts();
    g.productLines();
    g.productStates();
    g.timeline();
    g.steps();
    g.adware();
    g.browserExtensions();
}

}  // namespace kelvarin::inspect
