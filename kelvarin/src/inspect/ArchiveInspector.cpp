#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "inspect/Escaping.h"
#include "inspect/Inspection.h"
#include "inspect/ProductTable.h"
#include "inspect/ZipReader.h"
#include "platform/Sha256.h"

namespace kelvarin::inspect {

const char* verdictName(Verdict v) {
    switch (v) {
        case Verdict::Intact:
            return "intact";
        case Verdict::Altered:
            return "altered";
        case Verdict::Unchecked:
            return "unchecked";
        case Verdict::Sealed:
            return "sealed";
        case Verdict::Unreadable:
            return "unreadable";
        case Verdict::Refused:
            return "refused";
    }
    return "unreadable";
}

int exitStatus(Verdict v) {
    switch (v) {
        case Verdict::Intact:
            return 0;
        case Verdict::Altered:
            return 1;
        case Verdict::Unchecked:
            return 3;
        case Verdict::Sealed:
            return 4;
        case Verdict::Unreadable:
            return 5;
        case Verdict::Refused:
            return 6;
    }
    return 5;
}

namespace {

constexpr size_t kMaxLine = 400;      // bytes of one line kept from a log
constexpr size_t kMaxPerKind = 8;     // lines of one kind kept per product
constexpr size_t kLogErrorLines = 5;  // last error lines kept per product

// Reports read whole (up to the bound) for facts, by their place in the
// run's folder.
const std::set<std::string>& wholeReports() {
    static const std::set<std::string> names = {"system/SPHardwareDataType.txt",
                                                "system/SPSoftwareDataType.txt",
                                                "system/SPStorageDataType.txt",
                                                "system/fulldiskaccess.txt",
                                                "system/ps.txt",
                                                "system/launchctl.txt",
                                                "system/launchplists.txt",
                                                "system/kextstat.txt",
                                                "system/systemextensionsctl.txt",
                                                "system/malware.txt",
                                                "apps/appvers.txt",
                                                "browsers/chrome.txt",
                                                "browsers/firefox.txt",
                                                "browsers/safari.txt"};
    return names;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string baseName(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Splits a stream into lines, each cut at kMaxLine bytes; memory stays one
// line whatever the stream.
class LineSplitter {
  public:
    template <typename F>
    void feed(std::string_view data, F&& onLine) {
        for (char c : data) {
            if (c == '\n') {
                onLine(std::string_view(line_));
                line_.clear();
            } else if (line_.size() < kMaxLine) {
                line_ += c;
            }
        }
    }
    template <typename F>
    void finish(F&& onLine) {
        if (!line_.empty()) onLine(std::string_view(line_));
        line_.clear();
    }

  private:
    std::string line_;
};

bool isErrorLine(std::string_view line) {
    std::string lower = asciiLower(line);
    for (const char* w : {"error", "fatal", "fault", "fail", "exception", "crash"})
        if (lower.find(w) != std::string::npos) return true;
    return false;
}

// "Name_2024-03-01-101500_host.crash", "Name-2024-03-01-101500.ips": the
// process before the date and the date itself.
void parseReportName(const std::string& name, ReportFact& r) {
    for (size_t i = 0; i + 17 <= name.size(); ++i) {
        auto digits = [&](size_t from, size_t n) {
            for (size_t k = from; k < from + n; ++k)
                if (name[k] < '0' || name[k] > '9') return false;
            return true;
        };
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
    auto dot = name.rfind('.');
    r.process = dot == std::string::npos ? name : name.substr(0, dot);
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

std::string outcomeWords(const std::string& outcome) {
    if (outcome == "missing") return "its source does not exist on the Mac";
    if (outcome == "denied") return "the Mac refused the read (often Full Disk Access)";
    if (outcome == "failed") return "it failed";
    if (outcome == "timeout") return "a command was stopped at the time bound";
    if (outcome == "cancelled") return "the run was stopped before it";
    return "outcome " + outcome;
}

bool isProblemOutcome(const std::string& outcome) {
    return outcome != "ok" && outcome != "empty" && outcome != "skipped";
}

std::string humanBytes(uint64_t n) {
    const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double v = static_cast<double>(n);
    int u = 0;
    while (v >= 1000 && u < 4) {
        v /= 1000;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", v, units[u]);
    return buf;
}

// What is known of the file before it is opened as a zip.
enum class Kind { Zip, Sealed, Other };
Kind sniff(const std::string& path, uint64_t& size, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return Kind::Other;
    }
    char head[32] = {};
    in.read(head, sizeof head);
    std::streamsize n = in.gcount();
    in.clear();
    in.seekg(0, std::ios::end);
    size = static_cast<uint64_t>(std::max<std::streamoff>(0, in.tellg()));
    std::string_view h(head, static_cast<size_t>(n));
    if (startsWith(h, "PK\x03\x04") || startsWith(h, "PK\x05\x06")) return Kind::Zip;
    // OpenPGP: an armored message, or a binary packet (tag byte with its
    // top bit set) in a file named as a sealed archive is.
    if (startsWith(h, "-----BEGIN PGP")) return Kind::Sealed;
    bool gpgName = endsWith(path, ".gpg") || endsWith(path, ".pgp") || endsWith(path, ".asc");
    if (n > 0 && (static_cast<unsigned char>(head[0]) & 0x80) && gpgName) return Kind::Sealed;
    if (gpgName) return Kind::Sealed;
    error = n == 0 ? "the file is empty" : "not a zip archive";
    return Kind::Other;
}

class Inspector {
  public:
    Inspector(Inspection& out, const Limits& limits) : r_(out), limits_(limits) {}
    void run();

  private:
    bool refuse(std::string message) {
        r_.verdict = Verdict::Refused;
        r_.message = std::move(message);
        return false;
    }
    bool readEntries();
    void findTop();
    void readRecord();
    bool pass();
    void compare();
    void facts();
    void scanText(const std::string& rel, const ZipEntry& e, std::string_view data);
    void finishText(const std::string& rel, const ZipEntry& e);
    ProductFact& product(const std::string& name);
    void addLine(std::vector<Sourced>& into, std::string text, const std::string& file);

    Inspection& r_;
    const Limits& limits_;
    std::unique_ptr<ZipReader> zip_;
    std::vector<ZipEntry> entries_;
    std::unique_ptr<ProductTable> table_;
    std::map<std::string, std::string> whole_;            // rel -> text (bounded)
    std::map<std::string, std::string> wholeEntry_;       // rel -> entry name
    std::map<std::string, LineSplitter> splitters_;       // open log/panic streams
    std::map<std::string, std::vector<Sourced>> errors_;  // product -> recent error lines
};

bool Inspector::readEntries() {
    const uint64_t n = zip_->entryCount();
    r_.entries = n;
    if (n > limits_.maxEntries)
        return refuse("the archive holds " + std::to_string(n) + " entries, more than the " +
                      std::to_string(limits_.maxEntries) + " an archive of ours ever holds");
    entries_.reserve(n);
    uint64_t total = 0;
    for (uint64_t i = 0; i < n; ++i) {
        ZipEntry e;
        if (!zip_->entry(i, e)) {
            r_.verdict = Verdict::Unreadable;
            r_.message =
                "entry " + std::to_string(i) + " cannot be read from the central directory";
            return false;
        }
        if (e.size > limits_.maxEntryBytes)
            return refuse("entry \"" + e.name + "\" declares " + humanBytes(e.size) +
                          ", more than the " + humanBytes(limits_.maxEntryBytes) +
                          " one file may hold; this looks like a zip bomb");
        if (e.size > limits_.bombFloorBytes && e.size / limits_.bombRatio > e.compressedSize)
            return refuse("entry \"" + e.name + "\" declares " + humanBytes(e.size) + " from " +
                          humanBytes(e.compressedSize) +
                          " compressed, more than any real report inflates; this looks like a "
                          "zip bomb");
        total += e.size;
        if (total > limits_.maxTotalBytes)
            return refuse("the entries declare more than " + humanBytes(limits_.maxTotalBytes) +
                          " in all; this looks like a zip bomb");
        entries_.push_back(std::move(e));
    }
    return true;
}

void Inspector::findTop() {
    std::map<std::string, int> tops;
    for (const auto& e : entries_) {
        auto slash = e.name.find('/');
        if (slash == std::string::npos || slash == 0 || climbsOut(e.name)) continue;
        std::string top = e.name.substr(0, slash);
        if (zip_->locate(top + "/run.json") >= 0) {
            r_.top = top;
            return;
        }
        ++tops[top];
    }
    int best = 0;
    for (const auto& [top, count] : tops)
        if (count > best) {
            best = count;
            r_.top = top;
        }
}

void Inspector::readRecord() {
    if (r_.top.empty()) {
        r_.uncheckedReason = "the archive holds no run folder";
        return;
    }
    int64_t index = zip_->locate(r_.top + "/run.json");
    if (index < 0) {
        r_.uncheckedReason = "the archive holds no run.json (made by an older version?)";
        return;
    }
    std::string text;
    std::string error;
    auto read = zip_->stream(
        static_cast<uint64_t>(index), limits_.maxRecordBytes,
        [&](std::string_view d) {
            text.append(d);
            return true;
        },
        error);
    if (read == ZipReader::Read::TooLong) {
        r_.uncheckedReason = "run.json is larger than " + humanBytes(limits_.maxRecordBytes);
        return;
    }
    if (read != ZipReader::Read::Done) {
        r_.uncheckedReason = "run.json cannot be read: " + error;
        return;
    }
    auto run = readRunRecord(text, error);
    if (!run) {
        r_.uncheckedReason = error;
        return;
    }
    r_.run = std::move(*run);
    r_.recorded = true;
    r_.checked = true;
}

ProductFact& Inspector::product(const std::string& name) {
    for (auto& p : r_.products)
        if (p.name == name) return p;
    r_.products.push_back(ProductFact{});
    r_.products.back().name = name;
    return r_.products.back();
}

void Inspector::addLine(std::vector<Sourced>& into, std::string text, const std::string& file) {
    if (into.size() < kMaxPerKind) into.push_back({std::move(text), file});
}

// Streams that feed facts while they are hashed: a product's logs (their
// last error lines) and panic reports (the product they name).
void Inspector::scanText(const std::string& rel, const ZipEntry& e, std::string_view data) {
    auto& splitter = splitters_[rel];
    const bool panic = reportKind(baseName(rel)) == "panic";
    splitter.feed(data, [&](std::string_view line) {
        if (panic) {
            // The report was noted just before its data is read.
            if (!r_.reports.empty() && r_.reports.back().file == e.name &&
                r_.reports.back().product.empty())
                r_.reports.back().product = table_->productOf(line);
            return;
        }
        if (!isErrorLine(line)) return;
        std::string who = table_->productOf(line);
        if (who.empty() && startsWith(rel, "apps/applogs/")) {
            // The company's log folders hold the products' own logs: the
            // file's name tells whose.
            who = table_->productOf(rel);
            const std::string lower = asciiLower(baseName(rel));
            for (const auto& n : table_->names())
                if (who.empty() && lower.find(n) != std::string::npos) who = n;
        }
        if (who.empty()) return;
        auto& recent = errors_[who];
        recent.push_back({trim(line), e.name});
        if (recent.size() > kLogErrorLines) recent.erase(recent.begin());
    });
}

void Inspector::finishText(const std::string& rel, const ZipEntry& e) {
    auto it = splitters_.find(rel);
    if (it == splitters_.end()) return;
    // The last line, when it has no line feed.
    std::string tail;
    it->second.finish([&](std::string_view l) { tail = std::string(l); });
    splitters_.erase(it);
    if (tail.empty()) return;
    tail += '\n';
    scanText(rel, e, tail);
    splitters_.erase(rel);
}

bool Inspector::pass() {
    std::unordered_map<std::string, const RecordedFile*> listed;
    if (r_.checked)
        for (const auto& f : r_.run.files) listed.emplace(f.path, &f);
    std::set<std::string> seen;
    const std::string prefix = r_.top.empty() ? std::string() : r_.top + "/";
    for (const auto& e : entries_) {
        const bool inside = !prefix.empty() && startsWith(e.name, prefix) && !climbsOut(e.name);
        std::string rel = inside ? e.name.substr(prefix.size()) : std::string();
        if (!rel.empty() && rel.back() == '/') rel.pop_back();
        if (inside && (rel.empty() || rel == "run.json")) continue;
        const RecordedFile* record = nullptr;
        if (inside) {
            auto it = listed.find(rel);
            if (it != listed.end()) record = it->second;
        }
        if (r_.checked && (!record || seen.count(rel))) {
            std::string why = climbsOut(e.name) ? "its name climbs out of the folder"
                              : !inside         ? "outside the run's folder"
                              : seen.count(rel) ? "a second entry of the same name"
                                                : "not in run.json";
            r_.problems.push_back({"added", inside ? rel : e.name, why, e.name});
            continue;
        }
        if (!inside) continue;
        if (record) seen.insert(rel);

        // Reports of crashes, hangs and panics: their names tell most.
        const bool underDiagnostics = startsWith(rel, "apps/diagnostics/");
        if (underDiagnostics && !e.directory && !e.link) {
            std::string kind = reportKind(baseName(rel));
            if (!kind.empty()) {
                ReportFact rep;
                rep.kind = kind;
                rep.file = e.name;
                parseReportName(baseName(rel), rep);
                if (kind != "panic") rep.product = table_->productOf(rep.process);
                r_.reports.push_back(std::move(rep));
            }
        }

        const bool wantWhole = wholeReports().count(rel) > 0;
        const bool wantScan = (reportKind(baseName(rel)) == "panic" && underDiagnostics) ||
                              startsWith(rel, "apps/applogs/") || rel == "apps/system.log" ||
                              rel == "apps/oslog.log";
        const bool regular = !e.directory && !e.link;
        const bool hash = record && record->type == "file" && regular;
        if (record) {
            // The kinds must agree before contents are compared.
            std::string kind = e.directory ? "directory" : e.link ? "link" : "file";
            if (record->type != kind &&
                (record->type == "file" || record->type == "directory" || record->type == "link")) {
                r_.problems.push_back(
                    {"altered", rel,
                     "a " + kind + " in the archive, a " + record->type + " in run.json", e.name});
                continue;
            }
            if (record->type == "directory") {
                ++r_.verified;
                continue;
            }
        }
        if (!regular && !(e.link && record)) continue;
        if (!hash && !wantWhole && !wantScan && !e.link) continue;

        platform::Sha256 sha;
        uint64_t bytes = 0;
        std::string linkTarget;
        std::string* keep = nullptr;
        if (wantWhole) {
            keep = &whole_[rel];
            wholeEntry_[rel] = e.name;
        }
        std::string error;
        auto read = zip_->stream(
            e.index, e.link ? 4096 : e.size,
            [&](std::string_view d) {
                bytes += d.size();
                if (e.link) {
                    linkTarget.append(d);
                    return true;
                }
                if (hash) sha.update(d);
                if (keep && keep->size() < limits_.maxReportBytes)
                    keep->append(d.substr(0, limits_.maxReportBytes - keep->size()));
                if (wantScan) scanText(rel, e, d);
                return true;
            },
            error);
        if (wantScan) finishText(rel, e);
        if (read == ZipReader::Read::TooLong)
            return refuse("entry \"" + e.name +
                          "\" inflates beyond the size it declares; this looks like a zip bomb");
        if (!record) continue;
        if (read != ZipReader::Read::Done) {
            r_.problems.push_back({"altered", rel, "cannot be read: " + error, e.name});
            continue;
        }
        if (record->type == "link") {
            if (linkTarget != record->target)
                r_.problems.push_back(
                    {"altered", rel,
                     "link to \"" + linkTarget + "\", recorded \"" + record->target + "\"",
                     e.name});
            else
                ++r_.verified;
            continue;
        }
        if (!hash) continue;
        auto digest = sha.finish();
        if (bytes != record->size) {
            r_.problems.push_back(
                {"altered", rel,
                 std::to_string(bytes) + " bytes, recorded " + std::to_string(record->size),
                 e.name});
        } else if (!digest || *digest != record->sha256) {
            r_.problems.push_back({"altered", rel, "SHA-256 differs from run.json", e.name});
        } else {
            ++r_.verified;
        }
    }
    if (r_.checked) {
        r_.listed = r_.run.files.size();
        for (const auto& f : r_.run.files) {
            if (seen.count(f.path)) continue;
            // zip keeps no FIFOs, sockets or devices: not missing.
            if (f.type != "file" && f.type != "directory" && f.type != "link") continue;
            r_.problems.push_back(
                {"missing", f.path, "listed in run.json, not in the archive", ""});
        }
    }
    for (auto& [who, recent] : errors_) {
        auto& p = product(who);
        p.logErrors = recent;
    }
    return true;
}

void Inspector::facts() {
    auto get = [&](const std::string& rel) -> std::string_view {
        auto it = whole_.find(rel);
        if (it == whole_.end()) {
            r_.absent.push_back(rel);
            return {};
        }
        return it->second;
    };
    auto entryOf = [&](const std::string& rel) {
        auto it = wholeEntry_.find(rel);
        return it == wholeEntry_.end() ? std::string() : it->second;
    };
    auto field = [](std::string_view text, std::string_view label) -> std::string {
        for (auto l : lines(text)) {
            std::string t = trim(l);
            if (startsWith(t, label)) return trim(std::string_view(t).substr(label.size()));
        }
        return {};
    };

    // The Mac.
    {
        const std::string hw = "system/SPHardwareDataType.txt";
        auto text = get(hw);
        std::string name = field(text, "Model Name:"), id = field(text, "Model Identifier:");
        if (!name.empty() || !id.empty())
            r_.model = {name + (id.empty() ? "" : (name.empty() ? "" : " ") + ("(" + id + ")")),
                        entryOf(hw)};
        const std::string sw = "system/SPSoftwareDataType.txt";
        text = get(sw);
        if (auto v = field(text, "System Version:"); !v.empty()) r_.os = {v, entryOf(sw)};
        if (auto v = field(text, "Time since boot:"); !v.empty()) r_.uptime = {v, entryOf(sw)};
        const std::string st = "system/SPStorageDataType.txt";
        text = get(st);
        // The free space of the start-up volume (mounted at "/"), else the first.
        std::string firstFree, rootFree, free;
        for (auto l : lines(text)) {
            std::string t = trim(l);
            if (startsWith(t, "Free:")) free = trim(std::string_view(t).substr(5));
            if (startsWith(t, "Free:") && firstFree.empty()) firstFree = free;
            if (t == "Mount Point: /" && rootFree.empty()) rootFree = free.empty() ? "?" : free;
        }
        std::string chosen = rootFree.empty() || rootFree == "?" ? firstFree : rootFree;
        if (!chosen.empty()) r_.freeDisk = {chosen, entryOf(st)};
        if (!r_.run.fullDiskAccess.empty())
            r_.fullDiskAccess = {r_.run.fullDiskAccess, r_.top + "/run.json"};
    }

    for (const auto& n : table_->names()) product(n);
    // Installed products and their versions: "path: version" lines.
    {
        const std::string rel = "apps/appvers.txt";
        for (auto l : lines(get(rel))) {
            auto colon = l.rfind(": ");
            if (colon == std::string_view::npos) continue;
            std::string path(l.substr(0, colon));
            std::string who = table_->productOf(path);
            if (who.empty()) continue;
            auto& p = product(who);
            if (p.installed != "yes") {
                p.installed = "yes";
                p.version = {trim(l.substr(colon + 2)) + " (" + path + ")", entryOf(rel)};
            }
        }
    }
    auto perProduct = [&](const std::string& rel, std::vector<Sourced> ProductFact::*into,
                          bool skipHeader) {
        bool first = true;
        for (auto l : lines(get(rel))) {
            if (skipHeader && first) {
                first = false;
                continue;
            }
            std::string who = table_->productOf(l);
            if (!who.empty()) addLine(product(who).*into, trim(l), entryOf(rel));
        }
    };
    // Each captured report begins with a header line naming its command.
    perProduct("system/ps.txt", &ProductFact::processes, true);
    perProduct("system/launchctl.txt", &ProductFact::launchItems, true);
    perProduct("system/launchplists.txt", &ProductFact::launchItems, true);
    perProduct("system/kextstat.txt", &ProductFact::extensions, true);
    perProduct("system/systemextensionsctl.txt", &ProductFact::extensions, true);
    perProduct("system/fulldiskaccess.txt", &ProductFact::grants, true);

    for (auto& p : r_.products) {
        for (const auto& s : r_.run.steps)
            if (s.product == p.name && s.function == "collect()" && s.stage == "apps")
                p.collected = s.outcome;
        if (p.installed.empty())
            p.installed = (r_.recorded || whole_.count("apps/appvers.txt")) &&
                                  whole_.count("apps/appvers.txt")
                              ? "no"
                              : "unknown";
    }

    // Reports on one timeline, oldest first; undated ones last.
    std::stable_sort(r_.reports.begin(), r_.reports.end(), [](const auto& a, const auto& b) {
        if (a.date.empty() != b.date.empty()) return b.date.empty();
        return a.date < b.date;
    });
    for (const auto& rep : r_.reports) {
        if (rep.product.empty()) continue;
        auto& p = product(rep.product);
        if (rep.kind == "panic")
            ++p.panics;
        else if (rep.kind == "hang" || rep.kind == "spin")
            ++p.hangs;
        else
            ++p.crashes;
    }

    // The steps that did not work, and how the run ended.
    std::map<std::string, int> counts;
    bool stopped = false, cut = false;
    for (const auto& s : r_.run.steps) {
        ++counts[s.outcome];
        if (s.outcome == "cancelled") stopped = true;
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

    // The adware scan: the paths it found, under its two headings.
    {
        const std::string rel = "system/malware.txt";
        auto it = whole_.find(rel);
        r_.adwareScanned = it != whole_.end();
        if (!r_.adwareScanned)
            r_.absent.push_back(rel);
        else
            for (auto l : lines(it->second)) {
                std::string t = trim(l);
                if (t.empty() || t == "Files:" || t == "Directories:") continue;
                if (r_.adware.size() < 50) r_.adware.push_back({t, entryOf(rel)});
            }
    }

    // Browser extensions.
    auto addExt = [&](Extension x) {
        if (r_.extensions.size() < 200) r_.extensions.push_back(std::move(x));
    };
    {
        // "id: name - version" below "Chrome extensions:" (the default
        // profile) and "Chrome extensions of profile "P" named "N":".
        const std::string rel = "browsers/chrome.txt";
        std::string profile;
        bool in = false;
        for (auto l : lines(get(rel))) {
            std::string t = trim(l);
            if (t == "Chrome extensions:") {
                in = true;
                profile = "Default";
                continue;
            }
            if (startsWith(t, "Chrome extensions of profile \"")) {
                in = true;
                auto q = t.find('"', 30);
                profile = q == std::string::npos ? t.substr(30) : t.substr(30, q - 30);
                continue;
            }
            if (t.empty() || t.back() == ':') {
                in = false;
                continue;
            }
            if (!in) continue;
            Extension x{"Chrome", profile, t, "", "", "", entryOf(rel)};
            if (auto c = t.find(": "); c != std::string::npos) {
                x.identifier = t.substr(0, c);
                std::string rest = t.substr(c + 2);
                auto dash = rest.rfind(" - ");
                x.name = dash == std::string::npos ? rest : rest.substr(0, dash);
                x.version = dash == std::string::npos ? "" : rest.substr(dash + 3);
            }
            addExt(std::move(x));
        }
    }
    {
        // "Extensions in file:///…/Profiles/abc.default/:" then "[a, b]".
        const std::string rel = "browsers/firefox.txt";
        std::string profile;
        for (auto l : lines(get(rel))) {
            std::string t = trim(l);
            if (startsWith(t, "Extensions in ") && t.back() == ':') {
                profile = t.substr(14, t.size() - 15);
                if (!profile.empty() && profile.back() == '/') profile.pop_back();
                profile = baseName(profile);
                continue;
            }
            if (profile.empty() || t.size() < 2 || t.front() != '[') continue;
            std::string list = t.substr(1, t.size() - 2);
            size_t start = 0;
            while (start < list.size()) {
                size_t end = list.find(", ", start);
                if (end == std::string::npos) end = list.size();
                std::string item = trim(std::string_view(list).substr(start, end - start));
                if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
                    item = item.substr(1, item.size() - 2);
                if (!item.empty()) addExt({"Firefox", profile, item, item, "", "", entryOf(rel)});
                start = end + 2;
            }
            profile.clear();
        }
    }
    {
        // pluginkit -mAvvv: "+    com.example.ext(1.2)" ("+" enabled, "-" not).
        const std::string rel = "browsers/safari.txt";
        for (auto l : lines(get(rel))) {
            std::string t = trim(l);
            if (t.size() < 3 || (t[0] != '+' && t[0] != '-' && t[0] != '!')) continue;
            std::string rest = trim(std::string_view(t).substr(1));
            auto open = rest.find('(');
            if (open == std::string::npos || rest.back() != ')') continue;
            std::string id = trim(std::string_view(rest).substr(0, open));
            if (id.find(' ') != std::string::npos || id.empty()) continue;
            addExt({"Safari", "", id, id, rest.substr(open + 1, rest.size() - open - 2),
                    t[0] == '+'   ? "yes"
                    : t[0] == '-' ? "no"
                                  : "",
                    entryOf(rel)});
        }
    }
}

void Inspector::run() {
    std::string error;
    switch (sniff(r_.archive, r_.archiveBytes, error)) {
        case Kind::Sealed:
            r_.verdict = Verdict::Sealed;
            r_.message =
                "this archive is sealed for support: decrypt it first with gpg; see "
                "docs/sealing.md";
            return;
        case Kind::Other:
            r_.verdict = Verdict::Unreadable;
            r_.message = error;
            return;
        case Kind::Zip:
            break;
    }
    zip_ = ZipReader::open(r_.archive, error);
    if (!zip_) {
        r_.verdict = Verdict::Unreadable;
        r_.message = "not a readable zip archive: " + error;
        return;
    }
    if (!readEntries()) return;
    findTop();
    readRecord();
    table_ = std::make_unique<ProductTable>(r_.run.partnerPrefix);
    if (!pass()) return;
    facts();
    std::sort(r_.problems.begin(), r_.problems.end(), [](const auto& a, const auto& b) {
        auto rank = [](const std::string& k) {
            return k == "missing" ? 0 : k == "altered" ? 1 : 2;
        };
        return rank(a.kind) != rank(b.kind) ? rank(a.kind) < rank(b.kind) : a.path < b.path;
    });
    if (!r_.checked)
        r_.verdict = Verdict::Unchecked;
    else
        r_.verdict = r_.problems.empty() ? Verdict::Intact : Verdict::Altered;
}

}  // namespace

Inspection inspectArchive(const std::string& path, const Limits& limits) {
    Inspection result;
    result.archive = path;
    Inspector(result, limits).run();
    return result;
}

}  // namespace kelvarin::inspect
