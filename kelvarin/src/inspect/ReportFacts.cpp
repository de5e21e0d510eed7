/*
 * Extracts facts from report texts and report names by plain line matching. The text readers trim
 * each line and compare it with fixed headings or markers; the Chrome and Firefox readers also
 * carry the current profile from a heading to the lines below it. Lines that do not fit are passed
 * over without an error, so an unexpected report yields fewer facts or none.
 */
#include "inspect/ReportFacts.h"

#include "inspect/ProductTable.h"
#include "inspect/TextLines.h"

namespace kelvarin::inspect {

// The first matching line settles the result even when nothing follows the label; "" therefore
// means either no such line or an empty value.
std::string fieldOf(std::string_view text, std::string_view label) {
    for (auto l : lines(text)) {
        std::string t = trim(l);
        if (startsWith(t, label)) return trim(std::string_view(t).substr(label.size()));
    }
    return {};
}

std::string modelOf(std::string_view hardware) {
    std::string name = fieldOf(hardware, "Model Name:"),
                id = fieldOf(hardware, "Model Identifier:");
    // Without a name the result is just the identifier in parentheses.
    if (id.empty()) return name;
    return name + (name.empty() ? "" : " ") + "(" + id + ")";
}

// Relies on a volume's "Free:" line coming before its "Mount Point:" line: `free` holds the latest
// value seen when the mount point is reached. With 10 GB for /Volumes/X and then 50 GB for /,
// firstFree is 10 GB and the result is 50 GB.
std::string freeSpaceOf(std::string_view storage) {
    std::string firstFree, rootFree, free;
    for (auto l : lines(storage)) {
        std::string t = trim(l);
        if (startsWith(t, "Free:")) free = trim(std::string_view(t).substr(5));
        if (startsWith(t, "Free:") && firstFree.empty()) firstFree = free;
        // "?" records that the root volume was found before any free space was given, which sends
        // the result back to firstFree.
        if (t == "Mount Point: /" && rootFree.empty()) rootFree = free.empty() ? "?" : free;
    }
    return rootFree.empty() || rootFree == "?" ? firstFree : rootFree;
}

std::vector<std::string> adwareFindings(std::string_view scan, size_t max) {
    std::vector<std::string> found;
    for (auto l : lines(scan)) {
        std::string t = trim(l);
        if (t.empty() || t == "Files:" || t == "Directories:") continue;
        if (found.size() < max) found.push_back(std::move(t));
    }
    return found;
}

void chromeExtensions(std::string_view report, const std::string& file, std::vector<Extension>& out,
                      size_t max) {
    std::string profile;
    bool in = false;
    for (auto l : lines(report)) {
        std::string t = trim(l);
        if (t == "Chrome extensions:") {
            in = true;
            profile = "Default";
            continue;
        }
        if (startsWith(t, "Chrome extensions of profile \"")) {
            in = true;
            // 30 is the length of the heading up to and including its opening quote, so the search
            // finds the closing one.
            auto q = t.find('"', 30);
            profile = q == std::string::npos ? t.substr(30) : t.substr(30, q - 30);
            continue;
        }
        // This test must come after the two headings above, which may end in a colon themselves.
        // Any other heading, or a blank line, closes the section.
        if (t.empty() || t.back() == ':') {
            in = false;
            continue;
        }
        if (!in || out.size() >= max) continue;
        Extension x{"Chrome", profile, t, "", "", "", file};
        // The first ": " ends the identifier and the last " - " starts the version, so "abc: Foo -
        // Bar - 1.2" gives the name "Foo - Bar" and the version "1.2". A line without ": " is kept
        // whole as the identifier.
        if (auto c = t.find(": "); c != std::string::npos) {
            x.identifier = t.substr(0, c);
            std::string rest = t.substr(c + 2);
            auto dash = rest.rfind(" - ");
            x.name = dash == std::string::npos ? rest : rest.substr(0, dash);
            x.version = dash == std::string::npos ? "" : rest.substr(dash + 3);
        }
        out.push_back(std::move(x));
    }
}

void firefoxExtensions(std::string_view report, const std::string& file,
                       std::vector<Extension>& out, size_t max) {
    std::string profile;
    for (auto l : lines(report)) {
        std::string t = trim(l);
        if (startsWith(t, "Extensions in ") && t.back() == ':') {
            // 14 is the length of "Extensions in ", and one more character drops the colon. The
            // trailing slash has to go before baseName so that the profile folder's own name, such
            // as "abc.default", is left.
            profile = t.substr(14, t.size() - 15);
            if (!profile.empty() && profile.back() == '/') profile.pop_back();
            profile = baseName(profile);
            continue;
        }
        // A list counts only after a heading, and clearing the profile below allows one list per
        // heading.
        if (profile.empty() || t.size() < 2 || t.front() != '[') continue;
        std::string list = t.substr(1, t.size() - 2);
        size_t start = 0;
        while (start < list.size()) {
            size_t end = list.find(", ", start);
            if (end == std::string::npos) end = list.size();
            std::string item = trim(std::string_view(list).substr(start, end - start));
            if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
                item = item.substr(1, item.size() - 2);
            if (!item.empty() && out.size() < max)
                out.push_back({"Firefox", profile, item, item, "", "", file});
            start = end + 2;
        }
        profile.clear();
    }
}

void safariExtensions(std::string_view report, const std::string& file, std::vector<Extension>& out,
                      size_t max) {
    for (auto l : lines(report)) {
        std::string t = trim(l);
        if (t.size() < 3 || (t[0] != '+' && t[0] != '-' && t[0] != '!')) continue;
        std::string rest = trim(std::string_view(t).substr(1));
        auto open = rest.find('(');
        if (open == std::string::npos || rest.back() != ')') continue;
        std::string id = trim(std::string_view(rest).substr(0, open));
        // An identifier holds no blank, which keeps out prose that happens to start with a sign
        // and end in a parenthesis.
        if (id.find(' ') != std::string::npos || id.empty()) continue;
        if (out.size() >= max) continue;
        // A "!" line is kept with its state left open, as neither enabled nor disabled.
        const char* enabled = t[0] == '+' ? "yes" : t[0] == '-' ? "no" : "";
        out.push_back(
            {"Safari", "", id, id, rest.substr(open + 1, rest.size() - open - 2), enabled, file});
    }
}

std::string reportKind(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = asciiLower(name.substr(dot + 1));
    if (ext == "panic") return "panic";
    if (ext == "crash" || ext == "ips") return "crash";
    if (ext == "hang") return "hang";
    if (ext == "spin") return "spin";
    if (ext == "diag") return "diagnostic";
    return {};
}

void parseReportName(const std::string& name, ReportFact& r) {
    // Does no bounds check of its own: the loop below guarantees 17 characters from i, the length
    // of "YYYY-MM-DD-HHMMSS".
    auto digits = [&](size_t from, size_t n) {
        for (size_t k = from; k < from + n; ++k)
            if (name[k] < '0' || name[k] > '9') return false;
        return true;
    };
    // The leftmost date wins. "Name_2024-03-01-101500_host.crash" matches at 5, giving "2024-03-01
    // 10:15:00" and, once the separator is dropped, the process "Name".
    for (size_t i = 0; i + 17 <= name.size(); ++i) {
        if (digits(i, 4) && name[i + 4] == '-' && digits(i + 5, 2) && name[i + 7] == '-' &&
            digits(i + 8, 2) && name[i + 10] == '-' && digits(i + 11, 6)) {
            r.date = name.substr(i, 10) + " " + name.substr(i + 11, 2) + ":" +
                     name.substr(i + 13, 2) + ":" + name.substr(i + 15, 2);
            size_t end = i;
            while (end > 0 && (name[end - 1] == '_' || name[end - 1] == '-')) --end;
            r.process = name.substr(0, end);
            return;
        }
    }
    // Without a date r.date is left untouched, and the process is the name less its extension.
    auto dot = name.rfind('.');
    r.process = dot == std::string::npos ? name : name.substr(0, dot);
}

bool isErrorLine(std::string_view line) {
    std::string lower = asciiLower(line);
    for (const char* w : {"error", "fatal", "fault", "fail", "exception", "crash"})
        if (lower.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace kelvarin::inspect
