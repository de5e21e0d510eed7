/*
 * Checks a zip archive of one run against the run.json inside it, and gathers facts from its
 * reports on the way. inspectArchive() owns the Inspection that an Inspector fills: it looks at
 * the first bytes, tests the declared sizes before inflating entries, finds the run's folder,
 * reads run.json, then goes through the entries once, hashing, keeping and scanning in the same
 * stream. A step that returns false has set the verdict and message itself and ends the run. An
 * archive without a usable run.json still yields facts, but its verdict is Unchecked. What the
 * pass keeps goes to gatherFacts() at the end.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "inspect/ArchiveFacts.h"
#include "inspect/Escaping.h"
#include "inspect/Inspection.h"
#include "inspect/LogScanner.h"
#include "inspect/ProductTable.h"
#include "inspect/ReportFacts.h"
#include "inspect/TextLines.h"
#include "inspect/ZipReader.h"
#include "platform/Sha256.h"

namespace kelvarin::inspect {

// There is no default case, so a compiler that checks switches over enums can point out a verdict
// added without a word here. The last return serves a value outside the enumerators.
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

// Only Intact gives 0, so a script can test for success alone. The fallback is the status of
// Unreadable, in step with the fallback word in verdictName().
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

// Reports read whole (up to the bound) for facts, by their place in the
// run's folder.
const std::set<std::string>& wholeReports() {
    // These are the paths FactGatherer looks up. One that it asks for but that is not named here
    // would never be kept, and would show up as absent for every archive.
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

bool underDiagnostics(const std::string& rel) { return startsWith(rel, "apps/diagnostics/"); }

// Counts in steps of 1000, not 1024: 999 gives "999 bytes" and 1234567 gives "1.2 MB". TB is the
// last unit, so larger values just get longer numbers.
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
    // A file shorter than the buffer leaves the stream in a failed state, in which the seek would
    // not work and no size could be told; an empty zip of 22 bytes is such a file.
    in.clear();
    in.seekg(0, std::ios::end);
    size = static_cast<uint64_t>(std::max<std::streamoff>(0, in.tellg()));
    std::string_view h(head, static_cast<size_t>(n));
    // The second signature is the end record, with which a zip without entries begins. Contents
    // are tested before the name, so a zip is opened as one even if it is named .gpg.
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

// Where an entry stands against the run's folder and its record.
struct Placed {
    bool inside = false;  // below the run's folder, and its name does not climb out
    std::string rel;      // relative to the run's folder ("" when not inside)
    const RecordedFile* record = nullptr;  // what run.json lists under that name
};

// What reading one entry gave.
struct EntryRead {
    ZipReader::Read read = ZipReader::Read::Done;
    std::string error;
    uint64_t bytes = 0;
    std::string linkTarget;
    platform::Sha256 sha;
};

// Serves one archive: run() is called once, on a fresh Inspection. Both the Inspection and the
// limits are held by reference and must outlive the Inspector.
class Inspector {
  public:
    Inspector(Inspection& out, const Limits& limits) : r_(out), limits_(limits) {}
    void run();

  private:
    // Returns false so that a check can end in "return refuse(...)" and its callers can hand the
    // result up to run(), which then stops.
    bool refuse(std::string message) {
        r_.verdict = Verdict::Refused;
        r_.message = std::move(message);
        return false;
    }
    bool open();
    bool readEntries();
    bool checkEntry(const ZipEntry& e, uint64_t& total);
    void findTop();
    void readRecord();
    bool pass();
    Placed place(const ZipEntry& e) const;
    void noteAdded(const ZipEntry& e, const Placed& at, const char* why);
    void noteReport(const ZipEntry& e, const std::string& rel);
    bool settledByKind(const ZipEntry& e, const Placed& at);
    bool readEntry(const ZipEntry& e, const Placed& at);
    void compare(const ZipEntry& e, const Placed& at, EntryRead& got);
    void listMissing();
    void attachLogErrors();
    void conclude();

    Inspection& r_;
    const Limits& limits_;
    std::unique_ptr<ZipReader> zip_;
    std::vector<ZipEntry> entries_;
    int64_t recordIndex_ = -1;  // the entry run.json was read from
    // Declared before scanner_, which is built from it, so that it is destroyed after the scanner.
    std::unique_ptr<ProductTable> table_;
    std::unique_ptr<LogScanner> scanner_;  // logs and panics, while they stream
    std::unordered_map<std::string, const RecordedFile*> listed_;  // run.json's items by path
    std::set<std::string> seen_;                                   // listed items found
    KeptReports kept_;                                             // reports read for facts
};

bool Inspector::open() {
    std::string error;
    switch (sniff(r_.archive, r_.archiveBytes, error)) {
        case Kind::Sealed:
            r_.verdict = Verdict::Sealed;
            r_.message =
                "this archive is sealed for support: decrypt it first with gpg; see "
                "docs/sealing.md";
            return false;
        case Kind::Other:
            r_.verdict = Verdict::Unreadable;
            r_.message = error;
            return false;
        case Kind::Zip:
            break;
    }
    zip_ = ZipReader::open(r_.archive, error);
    if (!zip_) {
        r_.verdict = Verdict::Unreadable;
        r_.message = "not a readable zip archive: " + error;
        return false;
    }
    return true;
}

// The central directory's claims, checked against the bounds before any
// data is inflated.
bool Inspector::readEntries() {
    const uint64_t n = zip_->entryCount();
    r_.entries = n;
    // Tested before the reserve below, so that a count the file merely claims cannot make us
    // allocate memory for it.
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
        if (!checkEntry(e, total)) return false;
        if (e.link) r_.links.insert(e.name);
        entries_.push_back(std::move(e));
    }
    // Entries below the bound of one, or sharing one deflated stream, must
    // not add up to what no real reports inflate to either.
    if (total > limits_.bombFloorBytes && total / limits_.bombRatio > r_.archiveBytes)
        return refuse("the entries declare " + humanBytes(total) + " in all from an archive of " +
                      humanBytes(r_.archiveBytes) +
                      ", more than any real reports inflate; this looks like a zip bomb");
    return true;
}

bool Inspector::checkEntry(const ZipEntry& e, uint64_t& total) {
    if (e.size > limits_.maxEntryBytes)
        return refuse("entry \"" + e.name + "\" declares " + humanBytes(e.size) +
                      ", more than the " + humanBytes(limits_.maxEntryBytes) +
                      " one file may hold; this looks like a zip bomb");
    // Dividing the declared size, rather than multiplying the compressed one, can neither overflow
    // nor divide by a compressed size of zero. With a ratio of 100, say, 250 MB declared from 2 MB
    // gives 2.5 MB, which is more than 2 MB and is refused if 250 MB is above the floor. Small
    // entries may inflate by more, as text of a few repeated lines does.
    if (e.size > limits_.bombFloorBytes && e.size / limits_.bombRatio > e.compressedSize)
        return refuse("entry \"" + e.name + "\" declares " + humanBytes(e.size) + " from " +
                      humanBytes(e.compressedSize) +
                      " compressed, more than any real report inflates; this looks like a "
                      "zip bomb");
    // The sum is tested after each addition, and each addend has passed the bound of one entry, so
    // it passes the total bound by one entry at most before the archive is refused.
    total += e.size;
    if (total > limits_.maxTotalBytes)
        return refuse("the entries declare more than " + humanBytes(limits_.maxTotalBytes) +
                      " in all; this looks like a zip bomb");
    return true;
}

// The first folder in the archive's order that holds a run.json wins, however few entries it has.
// Without one, the folder with the most entries is taken, and of equals the first by name, as the
// map is sorted and only a larger count replaces the best. Names without a folder, with a leading
// slash or climbing out do not count; if no others exist, r_.top stays empty.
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

// No failure here ends the inspection: it leaves r_.checked false and says why in uncheckedReason,
// and the pass then reads the entries for facts alone.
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
    recordIndex_ = index;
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
    // The record is moved to its final place before listed_ is filled, because listed_ points at
    // the items in r_.run.files. That list must not change while the Inspector is in use.
    r_.run = std::move(*run);
    r_.recorded = true;
    r_.checked = true;
    for (const auto& f : r_.run.files) listed_.emplace(f.path, &f);
}

// The slash in the prefix keeps a folder with a longer name out: with the top "run1", "run10/a" is
// outside. The slash that ends a folder's entry is dropped, so "run1/system/" becomes "system" and
// can match its record; "run1/" itself gives an empty path.
Placed Inspector::place(const ZipEntry& e) const {
    Placed at;
    const std::string prefix = r_.top.empty() ? std::string() : r_.top + "/";
    at.inside = !prefix.empty() && startsWith(e.name, prefix) && !climbsOut(e.name);
    if (!at.inside) return at;
    at.rel = e.name.substr(prefix.size());
    if (!at.rel.empty() && at.rel.back() == '/') at.rel.pop_back();
    auto it = listed_.find(at.rel);
    if (it != listed_.end()) at.record = it->second;
    return at;
}

void Inspector::noteAdded(const ZipEntry& e, const Placed& at, const char* why) {
    r_.problems.push_back({"added", at.inside ? at.rel : e.name, why, e.name});
}

// Reports of crashes, hangs and panics: their names tell most.
void Inspector::noteReport(const ZipEntry& e, const std::string& rel) {
    if (!underDiagnostics(rel) || e.directory || e.link) return;
    std::string kind = reportKind(baseName(rel));
    if (kind.empty()) return;
    ReportFact rep;
    rep.kind = kind;
    // readEntry() compares this name to tell whether the newest report belongs to the entry it is
    // about to scan.
    rep.file = e.name;
    parseReportName(baseName(rel), rep);
    // A panic gets no product from its name here; its report is handed to the scanner when its
    // data is read.
    if (kind != "panic") rep.product = table_->productOf(rep.process);
    r_.reports.push_back(std::move(rep));
}

// The kinds must agree before contents are compared; a folder is checked by
// its kind alone. True when nothing more is to be done with the entry.
bool Inspector::settledByKind(const ZipEntry& e, const Placed& at) {
    const RecordedFile* record = at.record;
    if (!record) return false;
    std::string kind = e.directory ? "directory" : e.link ? "link" : "file";
    if (record->type != kind &&
        (record->type == "file" || record->type == "directory" || record->type == "link")) {
        r_.problems.push_back({"altered", at.rel,
                               "a " + kind + " in the archive, a " + record->type + " in run.json",
                               e.name});
        return true;
    }
    if (record->type == "directory") {
        ++r_.verified;
        return true;
    }
    return false;
}

// Reads one entry in a single stream: through SHA-256 when run.json lists
// it as a file, kept whole when facts come from it, scanned when it is a
// log or a panic; a link's target is read to compare it, never followed.
// False when the entry is refused.
bool Inspector::readEntry(const ZipEntry& e, const Placed& at) {
    const std::string& rel = at.rel;
    const bool wantWhole = wholeReports().count(rel) > 0;
    const bool wantScan = LogScanner::wants(rel);
    const bool regular = !e.directory && !e.link;
    const bool hash = at.record && at.record->type == "file" && regular;
    // A folder has no data to read, and a link matters only when there is a recorded target to
    // compare it with.
    if (!regular && !(e.link && at.record)) return true;
    if (!hash && !wantWhole && !wantScan && !e.link) return true;

    EntryRead got;
    std::string* keep = nullptr;
    if (wantWhole) {
        // The pointer stays good while the entry streams, as a std::map does not move its
        // elements. The report counts as kept from here on, even if it turns out to be empty.
        keep = &kept_[rel].text;
        kept_[rel].entry = e.name;
    }
    if (wantScan) {
        // A panic report was noted just before its data is read.
        const bool noted = !r_.reports.empty() && r_.reports.back().file == e.name;
        // The pointer leads into r_.reports, where the next report added may move the others. It
        // is meant for this entry alone, and end() is called before noteReport() can add another.
        scanner_->begin(rel, e.name, noted ? &r_.reports.back() : nullptr);
    }
    // The declared size is the bound, so the limits tested on declared sizes also hold for what is
    // really inflated. Data beyond it comes back as TooLong and refuses the archive. A link's
    // target has a small bound of its own.
    got.read = zip_->stream(
        e.index, e.link ? 4096 : e.size,
        [&](std::string_view d) {
            got.bytes += d.size();
            if (e.link) {
                got.linkTarget.append(d);
                return true;
            }
            if (hash) got.sha.update(d);
            // Only the kept text is cut at the bound; the hash, the byte count and the scanner
            // still get all the data. With a bound of 100 and 90 bytes kept, a piece of 30 adds
            // its first 10.
            if (keep && keep->size() < limits_.maxReportBytes)
                keep->append(d.substr(0, limits_.maxReportBytes - keep->size()));
            if (wantScan) scanner_->feed(d);
            return true;
        },
        got.error);
    // Called however the stream ended, so that each begin() has its end() before the next entry.
    if (wantScan) scanner_->end();
    if (got.read == ZipReader::Read::TooLong)
        return refuse("entry \"" + e.name +
                      "\" inflates beyond the size it declares; this looks like a zip bomb");
    // Any other failed read does not stop the pass: for a listed entry, compare() records it as a
    // problem.
    if (at.record) compare(e, at, got);
    return true;
}

// A listed entry against its record: its link target, or its size and
// SHA-256.
void Inspector::compare(const ZipEntry& e, const Placed& at, EntryRead& got) {
    const RecordedFile& record = *at.record;
    if (got.read != ZipReader::Read::Done) {
        r_.problems.push_back({"altered", at.rel, "cannot be read: " + got.error, e.name});
        return;
    }
    // settledByKind() has already turned away an entry whose kind differs from such a record, so
    // this one is a link and its target was collected.
    if (record.type == "link") {
        if (got.linkTarget != record.target)
            r_.problems.push_back(
                {"altered", at.rel,
                 "link to \"" + got.linkTarget + "\", recorded \"" + record.target + "\"", e.name});
        else
            ++r_.verified;
        return;
    }
    if (record.type != "file" || e.directory || e.link) return;
    auto digest = got.sha.finish();
    // An entry gets one problem at most: when the size is wrong, both counts are given and the
    // hash is not mentioned. A digest that could not be computed counts as a difference, so the
    // entry is not verified.
    if (got.bytes != record.size) {
        r_.problems.push_back(
            {"altered", at.rel,
             std::to_string(got.bytes) + " bytes, recorded " + std::to_string(record.size),
             e.name});
    } else if (!digest || *digest != record.sha256) {
        r_.problems.push_back({"altered", at.rel, "SHA-256 differs from run.json", e.name});
    } else {
        ++r_.verified;
    }
}

// Every entry once, in the archive's order: named when run.json does not
// list it, read for what it is listed as and for the facts it holds.
bool Inspector::pass() {
    for (const auto& e : entries_) {
        const Placed at = place(e);
        if (at.inside && at.rel.empty()) continue;
        if (at.inside && at.rel == "run.json") {
            // run.json does not list itself; another entry of its name is
            // one an unpacker may put in its place.
            if (r_.checked && static_cast<int64_t>(e.index) != recordIndex_)
                noteAdded(e, at, "a second entry of the same name");
            continue;
        }
        // An added entry is only named: its data is not read and no facts come from it. Without a
        // usable run.json there is nothing to hold entries against, so none is called added.
        if (r_.checked && (!at.record || seen_.count(at.rel))) {
            noteAdded(e, at,
                      climbsOut(e.name)     ? "its name climbs out of the folder"
                      : !at.inside          ? "outside the run's folder"
                      : seen_.count(at.rel) ? "a second entry of the same name"
                                            : "not in run.json");
            continue;
        }
        // Matters only for an unchecked archive, since in a checked one an entry outside the
        // folder has no record and was named above.
        if (!at.inside) continue;
        // Marked before the contents are compared, so an altered or unreadable entry is not
        // reported as missing too, and a second one of the same name is caught above.
        if (at.record) seen_.insert(at.rel);
        // Must come before readEntry(), which looks for the report of this entry at the end of
        // r_.reports.
        noteReport(e, at.rel);
        if (settledByKind(e, at)) continue;
        if (!readEntry(e, at)) return false;
    }
    // Only after the last entry does an item not in seen_ mean that it is missing.
    listMissing();
    return true;
}

void Inspector::listMissing() {
    if (!r_.checked) return;
    r_.listed = r_.run.files.size();
    for (const auto& f : r_.run.files) {
        if (seen_.count(f.path)) continue;
        // zip keeps no FIFOs, sockets or devices: not missing.
        if (f.type != "file" && f.type != "directory" && f.type != "link") continue;
        r_.problems.push_back({"missing", f.path, "listed in run.json, not in the archive", ""});
    }
}

// Runs before gatherFacts(), so a product with log errors may enter the list here, ahead of those
// added from the table. gatherFacts() then fills the same entry through productNamed().
void Inspector::attachLogErrors() {
    for (auto& [who, recent] : scanner_->errors()) productNamed(r_, who).logErrors = recent;
}

// Problems in a stable order (missing, altered, added; by path) and the
// verdict.
void Inspector::conclude() {
    std::sort(r_.problems.begin(), r_.problems.end(), [](const auto& a, const auto& b) {
        // The kind outweighs the path: a missing "z" comes before an altered "a".
        auto rank = [](const std::string& k) {
            return k == "missing" ? 0 : k == "altered" ? 1 : 2;
        };
        return rank(a.kind) != rank(b.kind) ? rank(a.kind) < rank(b.kind) : a.path < b.path;
    });
    // Without a usable run.json nothing was compared and the list of problems is empty, which must
    // not pass for Intact.
    if (!r_.checked)
        r_.verdict = Verdict::Unchecked;
    else
        r_.verdict = r_.problems.empty() ? Verdict::Intact : Verdict::Altered;
}

void Inspector::run() {
    if (!open() || !readEntries()) return;
    findTop();
    readRecord();
    // Needs the partner prefix from run.json, so it comes after readRecord(); without a record the
    // prefix has its default value. pass() uses both the table and the scanner.
    table_ = std::make_unique<ProductTable>(r_.run.partnerPrefix);
    scanner_ = std::make_unique<LogScanner>(*table_);
    // Stops before conclude(), which would otherwise replace the Refused verdict with one of its
    // own.
    if (!pass()) return;
    attachLogErrors();
    gatherFacts(r_, kept_, *table_);
    conclude();
}

}  // namespace

// Every way out of run() has set a verdict, so the result can be used without a further test. The
// Inspector is gone before the return, and with it its pointers into the result.
Inspection inspectArchive(const std::string& path, const Limits& limits) {
    Inspection result;
    result.archive = path;
    Inspector(result, limits).run();
    return result;
}

}  // namespace kelvarin::inspect
