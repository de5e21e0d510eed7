/*
 * Builds the triage page by joining strings: `triageHtml` sets the thread's `gPage`, then appends
 * one section after another, all drawn from the same inspection. `fileLink` reads `gPage` to
 * shorten names and to decide whether an entry gets a link, so it must be set before a section is
 * built. Helpers such as `row` take their value as finished HTML, which leaves escaping with `h`
 * to the caller. A sealed, unreadable or refused archive ends the page right after the head.
 */
#include "inspect/TriageHtml.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "inspect/Escaping.h"
#include "inspect/TriageText.h"

namespace kelvarin::inspect {

namespace {

std::string h(std::string_view s) { return forHtml(s); }

// The inspection the page is made of: its run's folder (names below it
// are shown without it) and its link entries.
thread_local const Inspection* gPage = nullptr;

// Whether the entry is a link or lies below one (a link as a folder).
bool atOrBelowLink(const std::string& entry) {
    const auto& links = gPage->links;
    if (links.empty()) return false;
    // Tests the leading folders from the top down: for "run/a/b" these are "run", then "run/a".
    for (size_t slash = entry.find('/'); slash != std::string::npos;
         slash = entry.find('/', slash + 1))
        if (links.count(entry.substr(0, slash))) return true;
    // The last lookup is for the entry itself, with one trailing slash dropped, so "run/a/" is
    // looked up as "run/a".
    std::string name = entry;
    if (!name.empty() && name.back() == '/') name.pop_back();
    return links.count(name) > 0;
}

// A file reference: the name shown, linked relatively when the name is safe
// and, unpacked, cannot lead out through a link.
std::string fileLink(const std::string& entry) {
    // No name gives no markup, so callers can pass the file of a fact without checking that it has
    // one.
    if (entry.empty()) return {};
    const std::string& top = gPage->top;
    // An empty `href` means the name is shown without a link. Entries at or below a link get it
    // without asking `entryHref`, and an empty answer from `entryHref` is treated the same way.
    std::string href = atOrBelowLink(entry) ? std::string() : entryHref(entry);
    // The run folder is cut only when something follows it: with top "run", "run/a.txt" shows as
    // "a.txt", while "run/" and "running/a" stay whole. The link target keeps the full entry name.
    std::string shown =
        h(!top.empty() && entry.rfind(top + "/", 0) == 0 && entry.size() > top.size() + 1
              ? entry.substr(top.size() + 1)
              : entry);
    if (href.empty()) return "<span class=\"file\">" + shown + "</span>";
    return "<a class=\"file\" href=\"" + h(href) + "\">" + shown + "</a>";
}

// Some class names used here are put together at run time: `tag` takes them from a kind or an
// outcome, and `headOf` from `verdictName`. Renaming a rule loses its colours without any error.
const char* kStyle = R"(
:root{--ok:#1f7a3a;--bad:#b42318;--warn:#a15c00;--ink:#1d2430;--mute:#5b6577;--line:#dde2ea;--bg:#f6f8fb}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--ink);font:14px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif}
main{max-width:1080px;margin:0 auto;padding:24px 28px 40px}
h1{font-size:20px;margin:0 0 2px}
h2{font-size:15px;text-transform:uppercase;letter-spacing:.06em;color:var(--mute);margin:26px 0 8px;border-bottom:1px solid var(--line);padding-bottom:4px}
.sub{color:var(--mute);margin:0 0 16px;word-break:break-all}
.verdict{border-radius:8px;padding:12px 16px;font-weight:600;margin:12px 0;border:1px solid}
.verdict.intact{background:#e8f5ec;border-color:#a7d7b5;color:var(--ok)}
.verdict.altered,.verdict.refused,.verdict.unreadable{background:#fdecea;border-color:#f3b5ad;color:var(--bad)}
.verdict.unchecked,.verdict.sealed{background:#fff4e0;border-color:#f0cf94;color:var(--warn)}
table{border-collapse:collapse;width:100%;background:#fff;border:1px solid var(--line);border-radius:6px;overflow:hidden}
th,td{text-align:left;vertical-align:top;padding:5px 10px;border-bottom:1px solid var(--line)}
th{background:#eef1f6;font-weight:600;font-size:12px;color:var(--mute)}
tr:last-child td{border-bottom:none}
td.k{width:150px;color:var(--mute)}
.file{font:11px/1.3 ui-monospace,"SF Mono",Menlo,Consolas,monospace;color:#3a5fa0;text-decoration:none;word-break:break-all}
a.file:hover{text-decoration:underline}
code,.mono{font:12px/1.4 ui-monospace,"SF Mono",Menlo,Consolas,monospace;word-break:break-all}
.tag{display:inline-block;border-radius:4px;padding:0 6px;font-size:12px;font-weight:600}
.tag.missing,.tag.altered,.tag.added,.tag.failed,.tag.denied,.tag.panic{background:#fdecea;color:var(--bad)}
.tag.timeout,.tag.cancelled,.tag.crash,.tag.hang,.tag.spin{background:#fff4e0;color:var(--warn)}
.tag.yes{background:#e8f5ec;color:var(--ok)}
.tag.no,.tag.unknown,.tag.diagnostic{background:#eef1f6;color:var(--mute)}
.product{background:#fff;border:1px solid var(--line);border-radius:6px;padding:10px 14px;margin:8px 0}
.product h3{margin:0 0 4px;font-size:15px}
.product ul{margin:4px 0 0;padding-left:18px}
.muted{color:var(--mute)}
svg{background:#fff;border:1px solid var(--line);border-radius:6px;width:100%;height:auto}
.nowrap{white-space:nowrap}
footer{margin-top:28px;color:var(--mute);font-size:12px}
@media print{body{background:#fff;font-size:11px}main{max-width:none;padding:0}
 a.file{color:inherit}.product,table,svg{break-inside:avoid}h2{break-after:avoid}}
)";

// Days since 1970-01-01 of "YYYY-MM-DD HH:MM:SS", as a fraction.
bool dayNumber(const std::string& date, double& out) {
    int y, mo, d, hh, mm, ss;
    // All six numbers must be read; text after the seconds is ignored, so a trailing zone does not
    // change the result.
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &hh, &mm, &ss) != 6)
        return false;
    // Keeps the month within the range the day-of-year formula below is made for. `out` is written
    // only on success.
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    // Howard Hinnant's days_from_civil.
    y -= mo <= 2;
    // By now the year starts in March, with January and February counted to the year before, so a
    // leap day is the last day of its year. The `y - 399` makes the division round down for
    // negative years, which keeps `yoe` within 0 to 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within that March-based year, from 0: 1 March gives (153 * 0 + 2) / 5 + 1 - 1 = 0, and 1
    // January, as month 10, gives 1532 / 5 = 306.
    const unsigned doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 is the day count of 1970-01-01 on this scale,
    // so "1970-01-02 12:00:00" gives 1.5.
    out = era * 146097.0 + doe - 719468 + (hh * 3600 + mm * 60 + ss) / 86400.0;
    return true;
}

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// The timeline's scale: days since 1970 at its left and right ends, with
// a margin, and at least a day wide.
struct TimeScale {
    // `hi` must be greater than `lo`, since `x` divides by their difference; `scaleOf` sees to
    // that.
    double lo, hi;
    // In units of the SVG's view box, which is 900 wide. The space before `left` holds the lane
    // names, and the space above `top` the legend.
    static constexpr double left = 130, right = 860, top = 34, laneH = 30;
    // Linear from `lo` at 130 to `hi` at 860, so the middle of the range lands at 495.
    double x(double d) const { return left + (d - lo) / (hi - lo) * (right - left); }
};

TimeScale scaleOf(const std::vector<std::pair<double, const ReportFact*>>& dated) {
    double lo = dated.front().first, hi = lo;
    for (const auto& [d, rep] : dated) {
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // A single report, or several at one moment, would give a range of zero and a division by zero
    // in `x`. Short ranges grow by half a day on each side: 10.2 to 10.4 becomes 9.7 to 10.9.
    if (hi - lo < 1) {
        lo -= 0.5;
        hi += 0.5;
    }
    // 4% of the range on each side keeps the outermost marks off the ends of the lanes: 100 to 200
    // becomes 96 to 204.
    const double pad = (hi - lo) * 0.04;
    return {lo - pad, hi + pad};
}

// "YYYY-MM-DD" of a day number (Howard Hinnant's civil_from_days).
std::string civilDate(double d) {
    // Drops the time of day, so 19000.7 is labelled with the date of day 19000.
    long long days = static_cast<long long>(d);
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    // For day 19000, `doe` is 7983, which gives `yoe` 21, `doy` 313 and `mp` 10, that is 8
    // January. As the year here starts in March, January and February add one to it: 2022-01-08.
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long day = doy - (153 * mp + 2) / 5 + 1;
    long long month = mp < 10 ? mp + 3 : mp - 9;
    long long year = yoe + era * 400 + (month <= 2);
    char label[80];
    std::snprintf(label, sizeof label, "%04lld-%02lld-%02lld", year, month, day);
    return label;
}

// One lane per product (and "other"), with its name.
std::string lanesSvg(const std::vector<std::string>& lanes) {
    const double left = TimeScale::left, top = TimeScale::top, laneH = TimeScale::laneH;
    std::string s;
    for (size_t i = 0; i < lanes.size(); ++i) {
        // The middle of lane `i`: lane 0 lies at 34 + 15 = 49. `timelineSvg` places the marks by
        // the same formula, so the two must change together.
        double y = top + laneH * i + laneH / 2;
        s += "<line x1=\"" + num(left) + "\" x2=\"" + num(TimeScale::right) + "\" y1=\"" + num(y) +
             "\" y2=\"" + num(y) + "\" stroke=\"#e3e7ee\"/>";
        // The name ends 10 units before the lane's line, and its baseline is 4 lower so that the
        // text looks centred on it.
        s += "<text x=\"" + num(left - 10) + "\" y=\"" + num(y + 4) +
             "\" text-anchor=\"end\" fill=\"#5b6577\">" + h(lanes[i].empty() ? "other" : lanes[i]) +
             "</text>";
    }
    return s;
}

// Date ticks: five, evenly spaced, below the lanes.
std::string ticksSvg(const TimeScale& scale, double axis) {
    std::string s;
    for (int k = 0; k <= 4; ++k) {
        // Ticks divide the range by length and not by calendar days, so on a short range two
        // neighbours can carry the same date.
        double d = scale.lo + (scale.hi - scale.lo) * k / 4;
        s += "<line x1=\"" + num(scale.x(d)) + "\" x2=\"" + num(scale.x(d)) + "\" y1=\"" +
             num(TimeScale::top - 6) + "\" y2=\"" + num(axis) + "\" stroke=\"#eef1f6\"/>";
        // The outer labels are anchored at their tick and run inward; centred, they would stick
        // out past both ends of the scale.
        const char* anchor = k == 0 ? "start" : k == 4 ? "end" : "middle";
        s += "<text x=\"" + num(scale.x(d)) + "\" y=\"" + num(axis + 16) + "\" text-anchor=\"" +
             anchor + "\" fill=\"#5b6577\">" + civilDate(d) + "</text>";
    }
    return s;
}

// A report's mark in its product's lane: a diamond for a panic, a circle
// for a crash, a square for the rest.
std::string markSvg(const ReportFact& rep, double cx, double cy) {
    // Browsers show a title element inside a shape as its tooltip, which gives the exact date that
    // the position only suggests.
    std::string title = "<title>" + h(rep.kind + " " + rep.date + " " + rep.process) + "</title>";
    // `cx` and `cy` are the centre of each shape. The diamond, the largest, reaches 8 units up and
    // down, so marks in neighbouring lanes, 30 apart, do not touch.
    if (rep.kind == "panic")
        return "<path d=\"M" + num(cx) + " " + num(cy - 8) + " L" + num(cx + 8) + " " + num(cy) +
               " L" + num(cx) + " " + num(cy + 8) + " L" + num(cx - 8) + " " + num(cy) +
               "Z\" fill=\"#b42318\" fill-opacity=\".85\">" + title + "</path>";
    if (rep.kind == "crash")
        return "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) +
               "\" r=\"6\" fill=\"#e07b00\" fill-opacity=\".85\">" + title + "</circle>";
    return "<rect x=\"" + num(cx - 5) + "\" y=\"" + num(cy - 5) +
           "\" width=\"10\" height=\"10\" fill=\"#3a5fa0\" fill-opacity=\".85\">" + title +
           "</rect>";
}

// Repeats the shapes and colours of `markSvg` by hand, so a change there needs one here. The
// positions are fixed and fit the space above `TimeScale::top` in a view 900 wide.
std::string legendSvg() {
    const double ly = 18;
    return "<path d=\"M560 " + num(ly - 10) +
           " l6 6 l-6 6 l-6 -6Z\" fill=\"#b42318\"/><text x=\"572\" y=\"" + num(ly) +
           "\" fill=\"#5b6577\">panic</text>" + "<circle cx=\"630\" cy=\"" + num(ly - 4) +
           "\" r=\"5\" fill=\"#e07b00\"/><text x=\"640\" y=\"" + num(ly) +
           "\" fill=\"#5b6577\">crash</text>" + "<rect x=\"692\" y=\"" + num(ly - 9) +
           "\" width=\"9\" height=\"9\" fill=\"#3a5fa0\"/><text x=\"707\" y=\"" + num(ly) +
           "\" fill=\"#5b6577\">hang, spin, diagnostic</text>";
}

// Draws in layers, because SVG paints later elements over earlier ones: lanes and ticks first,
// then the marks, then the legend. Reports whose date cannot be read get no mark.
std::string timelineSvg(const Inspection& r) {
    std::vector<std::pair<double, const ReportFact*>> dated;
    for (const auto& rep : r.reports) {
        double d;
        // Keeps a pointer to the report and not a copy; it stays valid because `r` is not changed
        // while the page is built.
        if (dayNumber(rep.date, d)) dated.emplace_back(d, &rep);
    }
    // Has to come before `scaleOf`, which reads the first element without a check.
    if (dated.empty()) return "<p class=\"muted\">No dated crash, hang or panic reports.</p>";
    std::vector<std::string> lanes;
    for (const auto& p : r.products) lanes.push_back(p.name);
    // The empty name stands for the "other" lane and must stay last: the mark loop below takes the
    // last lane as its default and leaves it out of the name comparison.
    lanes.push_back("");
    const TimeScale scale = scaleOf(dated);
    const double top = TimeScale::top, laneH = TimeScale::laneH;
    // The 34 units below the lanes hold the ends of the ticks and their dates. With two lanes the
    // height is 34 + 60 + 34 = 128, the ticks end at 102 and the dates stand at 118.
    const double height = top + laneH * lanes.size() + 34;
    std::string s = "<svg viewBox=\"0 0 900 " + num(height) +
                    "\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
                    "aria-label=\"Timeline of panics and crash reports\" "
                    "font-family=\"system-ui,sans-serif\" font-size=\"12\">";
    s += lanesSvg(lanes);
    s += ticksSvg(scale, top + laneH * lanes.size() + 8);
    for (const auto& [d, rep] : dated) {
        // A report with no product, or with one that is not among the products, stays in the last
        // lane.
        size_t lane = lanes.size() - 1;
        for (size_t i = 0; i + 1 < lanes.size(); ++i)
            if (lanes[i] == rep->product) lane = i;
        s += markSvg(*rep, scale.x(d), top + laneH * lane + laneH / 2);
    }
    return s + legendSvg() + "</svg>";
}

// `kind` doubles as a CSS class and so picks the colour; a kind without a rule in `kStyle` keeps
// the plain tag shape.
std::string tag(const std::string& kind, const std::string& text) {
    return "<span class=\"tag " + h(kind) + "\">" + h(text) + "</span>";
}

// `key` is escaped here, but `valueHtml` goes in as it is: a caller has to escape its text first,
// or it would be parsed as markup.
std::string row(const std::string& key, const std::string& valueHtml,
                const std::string& file = {}) {
    return "<tr><td class=\"k\">" + h(key) + "</td><td>" + valueHtml +
           (file.empty() ? "" : " " + fileLink(file)) + "</td></tr>";
}

std::string sourcedRow(const std::string& key, const Sourced& s) {
    // An empty text marks the fact as absent, whatever the file name says. The row is kept so that
    // the reader sees what is lacking.
    if (s.text.empty()) return row(key, "<span class=\"muted\">not in the archive</span>");
    return row(key, h(s.text), s.file);
}

// An empty vector would give an empty list element, so callers check for that first.
std::string list(const std::vector<Sourced>& items) {
    std::string s = "<ul>";
    for (const auto& i : items)
        s += "<li><code>" + h(i.text) + "</code> " + fileLink(i.file) + "</li>";
    return s + "</ul>";
}

}  // namespace

namespace {

// Leaves the body and main elements open; `triageHtml` closes them on both of its ways out.
std::string headOf(const Inspection& r) {
    // The policy comes before the style because browsers apply a policy given in a meta element
    // only to what follows it. Inline styles have to be allowed for `kStyle`; scripts have no
    // entry of their own and fall under the default of none.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<meta name=\"referrer\" content=\"no-referrer\">"
           "<title>Triage: " +
           h(r.archive) + "</title><style>" + std::string(kStyle) + "</style></head><body><main>" +
           "<h1>Diagnostics archive triage</h1><p class=\"sub\">" + h(r.archive) + " &middot; " +
           std::to_string(r.archiveBytes) + " bytes &middot; " + std::to_string(r.entries) +
           " entries" +
           (r.top.empty() ? "" : " &middot; run folder <code>" + h(r.top) + "</code>") + "</p>" +
           "<div class=\"verdict " + std::string(verdictName(r.verdict)) + "\">" +
           h(verdictHeadline(r)) + "</div>";
}

std::string integritySection(const Inspection& r) {
    // Without problems even the heading is left out.
    if (r.problems.empty()) return {};
    std::string o = "<h2>Integrity</h2><table><tr><th>what</th><th>file</th><th>why</th></tr>";
    // A problem may have no entry in the archive to point to; its path is then shown as text
    // without a link.
    for (const auto& p : r.problems)
        o += "<tr><td>" + tag(p.kind, p.kind) + "</td><td>" +
             (p.entry.empty() ? "<span class=\"mono\">" + h(p.path) + "</span>"
                              : fileLink(p.entry)) +
             "</td><td>" + h(p.why) + "</td></tr>";
    return o + "</table>";
}

std::string runAndMacSections(const Inspection& r, const std::string& record) {
    std::string o = "<h2>Run</h2><table>";
    // Only this table depends on the record. The facts about the Mac have sources of their own and
    // follow in either case.
    if (r.recorded) {
        o += row("when", h(runLine(r)), record);
        o += row("edition", h(whoLine(r)));
        o += row("personal data", h(redactionLine(r)));
    } else {
        o += row("record",
                 "<span class=\"muted\">no usable run.json: " + h(r.uncheckedReason) + "</span>");
    }
    o += "</table><h2>Mac</h2><table>";
    o += sourcedRow("model", r.model) + sourcedRow("macOS", r.os) + sourcedRow("uptime", r.uptime) +
         sourcedRow("free disk", r.freeDisk) + sourcedRow("Full Disk Access", r.fullDiskAccess);
    return o + "</table>";
}

std::string stepsSection(const Inspection& r, const std::string& record) {
    // The counts and steps are shown only with a usable record; the section before this one
    // already gives the reason when there is none.
    if (!r.recorded) return {};
    std::string counts;
    // Builds text such as "12 ok, 2 failed". It is escaped once, as a whole, when it goes into the
    // paragraph, so it must stay raw here.
    for (const auto& [name, n] : r.outcomeCounts)
        counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + name;
    std::string o = "<h2>Steps that did not work</h2><p class=\"muted\">" + h(counts) + "</p>";
    if (r.steps.empty()) return o;
    o += "<table><tr><th>outcome</th><th>step</th><th>reason</th></tr>";
    for (const auto& s : r.steps)
        o += "<tr><td>" + tag(s.outcome, s.outcome) + "</td><td><code>" +
             h(s.stage + " " + s.function) + "</code>" +
             (s.product.empty() ? "" : " <span class=\"muted\">" + h(s.product) + "</span>") +
             "</td><td>" + h(s.words) +
             (s.detail.empty() ? "" : "<br><span class=\"mono\">" + h(s.detail) + "</span>") + " " +
             fileLink(record) + "</td></tr>";
    return o + "</table>";
}

std::string productBox(const ProductFact& p) {
    // A value other than "yes" or "no" reads as "unknown", while the raw value still goes into the
    // tag's class.
    std::string o = "<div class=\"product\"><h3>" + h(p.name) + " " +
                    tag(p.installed, p.installed == "yes"  ? "installed"
                                     : p.installed == "no" ? "not installed"
                                                           : "unknown") +
                    "</h3>";
    if (!p.version.text.empty())
        o += "<div>version " + h(p.version.text) + " " + fileLink(p.version.file) + "</div>";
    // No line here means that the collection went "ok" or that nothing is known of it.
    if (!p.collected.empty() && p.collected != "ok")
        o += "<div class=\"muted\">its collection: " + h(p.collected) + "</div>";
    o += "<div class=\"muted\">reports: " + std::to_string(p.crashes) + " crash, " +
         std::to_string(p.hangs) + " hang, " + std::to_string(p.panics) + " panic</div>";
    // Appends to `o` by reference, so the order of the calls is the order on the page. An empty
    // list adds neither title nor list.
    auto part = [&](const char* title, const std::vector<Sourced>& v) {
        if (!v.empty()) o += "<div><b>" + std::string(title) + "</b>" + list(v) + "</div>";
    };
    part("Processes", p.processes);
    part("Launch items", p.launchItems);
    part("Kernel and system extensions loaded", p.extensions);
    part("Privacy grants", p.grants);
    part("Last error lines of its logs", p.logErrors);
    return o + "</div>";
}

// A box for each product the archive tells of; the others in one line.
std::string productsSection(const Inspection& r) {
    std::string o = "<h2>Products</h2>";
    std::string absentProducts;
    for (const auto& p : r.products) {
        // A product not known to be installed still gets a box when it left traces: processes,
        // reports, log errors, extensions or launch items. One marked "no" with a single crash
        // report is shown in full; with none of these it goes into the closing line.
        if (p.installed != "yes" && p.processes.empty() && p.crashes + p.hangs + p.panics == 0 &&
            p.logErrors.empty() && p.extensions.empty() && p.launchItems.empty()) {
            // Names are escaped while they are joined, so the finished text is inserted below
            // without `h`.
            absentProducts += (absentProducts.empty() ? "" : ", ") + h(p.name) +
                              (p.installed == "no" ? "" : " (unknown)");
            continue;
        }
        o += productBox(p);
    }
    if (!absentProducts.empty())
        o += "<p class=\"muted\">Not installed: " + absentProducts + "</p>";
    return o;
}

std::string timelineSection(const Inspection& r) {
    std::string o = "<h2>Timeline of panics and crash reports</h2>" + timelineSvg(r);
    // Looks at all reports, not just the dated ones: when no date can be read, the timeline gives
    // way to a sentence but the table still lists the reports.
    if (r.reports.empty()) return o;
    o += "<table><tr><th>date</th><th>kind</th><th>product</th><th>process</th><th>file</th></tr>";
    for (const auto& rep : r.reports)
        o += "<tr><td class=\"mono nowrap\">" + h(rep.date) + "</td><td>" +
             tag(rep.kind, rep.kind) + "</td><td>" + h(rep.product.empty() ? "-" : rep.product) +
             "</td><td>" + h(rep.process) + "</td><td>" + fileLink(rep.file) + "</td></tr>";
    return o + "</table>";
}

std::string extensionsAndAdwareSections(const Inspection& r) {
    std::string o = "<h2>Browser extensions</h2>";
    if (r.extensions.empty())
        o += "<p class=\"muted\">None listed.</p>";
    else {
        o += "<table><tr><th>browser</th><th>profile</th><th>name</th><th>version</th><th>enabled</"
             "th><th>file</th></tr>";
        // Without a name the identifier takes its place. With a name, the identifier follows on a
        // line of its own, unless the two are the same.
        for (const auto& x : r.extensions)
            o += "<tr><td>" + h(x.browser) + "</td><td>" + h(x.profile) + "</td><td>" +
                 h(x.name.empty() ? x.identifier : x.name) +
                 (x.name.empty() || x.name == x.identifier
                      ? ""
                      : "<br><span class=\"mono muted\">" + h(x.identifier) + "</span>") +
                 "</td><td>" + h(x.version) + "</td><td>" + h(x.enabled.empty() ? "?" : x.enabled) +
                 "</td><td>" + fileLink(x.file) + "</td></tr>";
        o += "</table>";
    }
    o += "<h2>Adware scan</h2>";
    // A missing scan has to be told apart from one without finds, so this test comes first;
    // otherwise such an archive would read "Nothing found."
    if (!r.adwareScanned)
        o += "<p class=\"muted\">Not in the archive.</p>";
    else if (r.adware.empty())
        o += "<p>Nothing found.</p>";
    else
        o += list(r.adware);
    return o;
}

}  // namespace

std::string triageHtml(const Inspection& r) {
    // `fileLink` and `atOrBelowLink` use this pointer without a null check, so it is set before
    // anything else. Being per thread, it lets several threads build pages at once without mixing
    // their archives.
    gPage = &r;
    std::string o = headOf(r);
    if (r.verdict == Verdict::Sealed || r.verdict == Verdict::Unreadable ||
        r.verdict == Verdict::Refused)
        return o + "</main></body></html>\n";
    // Without a run folder this stays empty, and `fileLink` then adds nothing. With top "run" it
    // is "run/run.json".
    const std::string record = r.top.empty() ? "" : r.top + "/run.json";
    o += integritySection(r);
    o += runAndMacSections(r, record);
    o += stepsSection(r, record);
    o += productsSection(r);
    o += timelineSection(r);
    o += extensionsAndAdwareSections(r);
    if (!r.absent.empty()) {
        std::string absent;
        // Joined raw and escaped once in the footer, unlike the product names in
        // `productsSection`.
        for (const auto& a : r.absent) absent += (absent.empty() ? "" : ", ") + a;
        o += "<footer>Not in the archive: " + h(absent) + "</footer>";
    }
    o += "<footer>Links open the files of the archive unpacked beside this page.</footer>";
    return o + "</main></body></html>\n";
}

}  // namespace kelvarin::inspect
