#include "redaction/RedactionPass.h"

#include <algorithm>
#include <map>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Plist.h"
#include "platform/SystemInfo.h"
#include "platform/Unicode.h"

namespace kelvarin::redaction {

namespace {

constexpr size_t kBlock = 1 << 20;
constexpr size_t kHead = 64 << 10;
// The largest property list the final check reads as one (as the reader takes).
constexpr size_t kMaxPlist = 64 << 20;
const char* kNotRewritable = "not rewritable";
const char* kStillPersonal = "still holds a personal value";
const char* kUncheckable = "could not be checked";

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool containsWord(std::string_view s, std::string_view word) {
    std::string lower(s);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.find(word) != std::string::npos;
}

// Text of one value with everything personal replaced; `unsafe` is set when
// a value cannot be rewritten and still holds a known value.
platform::PlistValue redactValue(Redactor& r, const platform::PlistValue& v, bool& unsafe) {
    if (const auto* s = v.string()) return platform::PlistValue(r.redact(*s));
    if (const auto* d = v.data()) {
        // A property list inside a property list: redacted the same way.
        if (startsWith(d->bytes, "bplist")) {
            if (auto nested = platform::parsePlist(d->bytes)) {
                std::string out = platform::toBinaryPlist(redactValue(r, *nested, unsafe));
                if (!out.empty()) return platform::PlistValue(platform::PlistValue::Data{out});
            }
        }
        if (isTextData(d->bytes))
            return platform::PlistValue(platform::PlistValue::Data{r.redact(d->bytes)});
        // An alias, a bookmark: text inside binary data is overwritten in
        // place, so the data keeps its layout.
        std::string masked = r.maskInBinary(d->bytes);
        if (r.holdsKnownValue(masked)) unsafe = true;
        return platform::PlistValue(platform::PlistValue::Data{std::move(masked)});
    }
    if (const auto* a = v.array()) {
        platform::PlistValue::Array out;
        out.reserve(a->size());
        for (const auto& e : *a) out.push_back(redactValue(r, e, unsafe));
        return platform::PlistValue(std::move(out));
    }
    if (const auto* d = v.dict()) {
        platform::PlistValue::Dict out;
        for (const auto& [k, e] : *d) {
            // "CFBundleVersion" and its kin hold versions, never addresses.
            FileRules outer = r.fileRules();
            FileRules inner = outer;
            inner.versions = outer.versions || containsWord(k, "version");
            r.setFileRules(inner);
            // A name field's value ("LastName" = "User") is read with its label.
            const auto* text = e.string();
            auto value =
                text ? platform::PlistValue(r.redactField(k, *text)) : redactValue(r, e, unsafe);
            r.setFileRules(outer);
            out[r.redact(k)] = std::move(value);
        }
        return platform::PlistValue(std::move(out));
    }
    return v;
}

// A byte-order mark of UTF-16, or text whose every other byte is zero.
bool looksLikeUtf16(std::string_view head) {
    if (startsWith(head, "\xFF\xFE") || startsWith(head, "\xFE\xFF")) return true;
    if (head.size() < 16) return false;
    size_t zeroEven = 0, zeroOdd = 0;
    for (size_t i = 0; i + 1 < head.size(); i += 2) {
        bool e = head[i] == 0, o = head[i + 1] == 0;
        if (e && !o) ++zeroEven;
        if (o && !e) ++zeroOdd;
    }
    size_t pairs = head.size() / 2;
    return std::max(zeroEven, zeroOdd) * 10 >= pairs * 9;
}

// What the file's name says about the rules its text is read with.
FileRules rulesFor(const std::string& path) {
    std::string name = platform::lastPathComponent(path);
    FileRules rules;
    rules.versions = containsWord(name, "version");
    for (const char* report : {"safari.txt", "chrome.txt", "firefox.txt"})
        if (name == report) rules.extensionIds = true;
    for (const char* prefs : {"prefs.js", "user.js", "extensions.json", "addons.json"})
        if (name == prefs) rules.extensionPrefs = true;
    return rules;
}

}  // namespace

Content classifyContent(std::string_view head) {
    if (startsWith(head, "bplist")) return Content::BinaryPlist;
    std::string_view t = head;
    if (startsWith(t, "\xEF\xBB\xBF")) t.remove_prefix(3);
    while (!t.empty() &&
           (t.front() == ' ' || t.front() == '\n' || t.front() == '\r' || t.front() == '\t'))
        t.remove_prefix(1);
    if (startsWith(t, "<?xml") || startsWith(t, "<!DOCTYPE plist") || startsWith(t, "<plist")) {
        if (t.find("<plist") != std::string_view::npos) return Content::XmlPlist;
    }
    static const std::string_view magics[] = {std::string_view("SQLite format 3\0", 16),
                                              "\xCF\xFA\xED\xFE",
                                              "\xCE\xFA\xED\xFE",
                                              "\xFE\xED\xFA\xCF",
                                              "\xFE\xED\xFA\xCE",
                                              "\xCA\xFE\xBA\xBE",
                                              "PK\x03\x04",
                                              "\x1F\x8B",
                                              "\x89PNG"};
    for (auto m : magics)
        if (startsWith(head, m)) return Content::Binary;
    // Control bytes other than the usual white space mark binary data; a
    // stray NUL in a log does not.
    size_t control = 0;
    for (char c : head) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' &&
            c != '\x1b')
            ++control;
    }
    return control * 100 > head.size() ? Content::Binary : Content::Text;
}

RedactionPass::RedactionPass(Redactor& redactor, std::string workingDirectory, std::string logPath)
    : r_(redactor), wd_(std::move(workingDirectory)), log_(std::move(logPath)) {}

std::string RedactionPass::relative(const std::string& path) const {
    if (path.size() > wd_.size() && path.compare(0, wd_.size(), wd_) == 0 &&
        path[wd_.size()] == '/')
        return path.substr(wd_.size() + 1);
    return path;
}

void RedactionPass::leaveOut(const std::string& path, const std::string& reason) {
    platform::removeItem(path);
    // A name is written as the archive would have held it.
    std::string name = r_.maskLeaks(r_.redact(relative(path)));
    leftOut_.push_back({std::move(name), reason, reason != kNotRewritable});
}

void RedactionPass::run() {
    std::vector<std::string> items;
    if (auto walk = platform::DirectoryEnumerator::open(wd_)) {
        while (auto p = walk->next()) items.push_back(std::move(*p));
    }
    for (const auto& path : items) {
        auto attrs = platform::attributesOfItem(path);
        if (!attrs) continue;
        if (attrs->kind == platform::FileKind::Regular) {
            redactFile(path);
        } else if (attrs->kind == platform::FileKind::Symlink) {
            if (auto target = platform::readSymbolicLink(path)) {
                std::string redacted = r_.redact(*target);
                if (redacted != *target && !platform::replaceSymbolicLink(path, redacted))
                    leaveOut(path, kNotRewritable);
            }
        }
    }
    renameItems(items);
    // Addresses found by pattern are sought in every spelling from now on.
    if (!r_.learnFoundValues()) failedCheck_ = true;
    check();
}

void RedactionPass::redactFile(const std::string& path) {
    r_.setFileRules(rulesFor(path));
    struct Reset {
        Redactor& r;
        ~Reset() { r.setFileRules({}); }
    } reset{r_};
    auto attrs = platform::attributesOfItem(path);
    mode_t mode = attrs ? attrs->permissions : 0644;
    std::string head;
    {
        auto reader = platform::FileReader::open(path);
        if (!reader) return leaveOut(path, kNotRewritable);
        head.resize(kHead);
        long n = reader->read(head.data(), head.size());
        head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    switch (classifyContent(head)) {
        case Content::Binary:
            // UTF-16 text is read as text and written back as UTF-8.
            if (looksLikeUtf16(head)) {
                auto bytes = platform::readFile(path);
                if (bytes && platform::writeFileAtomically(
                                 path, r_.redact(platform::decodeText(*bytes)), mode)
                                 .ok())
                    return;
            }
            return leaveOut(path, kNotRewritable);
        case Content::BinaryPlist:
            if (!redactPlistFile(path, true, mode)) leaveOut(path, kNotRewritable);
            return;
        case Content::XmlPlist:
            // A broken XML property list is still text.
            if (redactPlistFile(path, false, mode)) return;
            break;
        case Content::Text:
            break;
    }
    if (path == log_) {
        // The log stays the same file: the run goes on appending to it.
        std::string aside(1, '.');
        aside.append(platform::makeUniqueName()).append(".log");
        aside = platform::joinPath(wd_, aside);
        bool ok = redactTextFile(path, aside, 0600) && platform::replaceFileContents(path, aside);
        platform::removeItem(aside);
        if (!ok) leaveOut(path, kNotRewritable);
        return;
    }
    if (!redactTextFile(path, path, mode)) leaveOut(path, kNotRewritable);
}

bool RedactionPass::redactTextFile(const std::string& path, const std::string& into, mode_t mode) {
    auto reader = platform::FileReader::open(path);
    if (!reader) return false;
    platform::AtomicFileWriter writer(into, mode);
    // The final check of the known values reads what was rewritten while it
    // is still in memory, and masks what it finds there.
    Redactor::Stream stream(r_);
    Redactor::Mask mask(r_);
    std::string buf(kBlock, '\0'), out, checked;
    for (bool end = false; !end;) {
        long n = reader->read(buf.data(), buf.size());
        if (n < 0) return false;
        end = n == 0;
        out.clear();
        checked.clear();
        if (end) {
            stream.finish(out);
            mask.write(out, checked);
            mask.finish(checked);
        } else {
            stream.write(std::string_view(buf.data(), static_cast<size_t>(n)), out);
            mask.write(out, checked);
        }
        if (!writer.write(checked)) return false;
    }
    if (!writer.commit()) return false;
    // Masked text is looked at once more by the final check; text in which
    // it found nothing waits only for the addresses found by pattern.
    // The run goes on writing to its log: that is looked at whole later.
    if (path != log_)
        checkedInMemory_.push_back({into, mask.places() > 0, mask.foundSought(), mask.sawNul()});
    return true;
}

bool RedactionPass::redactPlistFile(const std::string& path, bool binary, mode_t mode) {
    auto bytes = platform::readFile(path);
    if (!bytes) return false;
    auto value = platform::parsePlist(*bytes);
    if (!value) return false;
    bool unsafe = false;
    platform::PlistValue redacted = redactValue(r_, *value, unsafe);
    if (unsafe) {
        // A value survived inside binary data: a failure, not a file type
        // that is never taken.
        leaveOut(path, kStillPersonal);
        return true;
    }
    std::string out = binary ? platform::toBinaryPlist(redacted) : platform::toXmlPlist(redacted);
    return !out.empty() && platform::writeFileAtomically(path, out, mode).ok();
}

namespace {

// A new name for an item: a placeholder never brings a "/" into it.
std::string validName(std::string name) {
    for (size_t at = 0; (at = name.find('/', at)) != std::string::npos; at += 3)
        name.replace(at, 1, "%2F");
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name;
}

}  // namespace

void RedactionPass::renameItems(const std::vector<std::string>& items) {
    // Deepest first: an item's path stays valid until the item itself is
    // renamed, because its folder comes later.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!platform::attributesOfItem(*it)) continue;  // left out
        std::string name = platform::lastPathComponent(*it);
        std::string redacted = validName(r_.redact(name));
        if (redacted != name) renameItem(*it, redacted);
    }
}

bool RedactionPass::renameItem(const std::string& path, const std::string& name) {
    std::string folder = platform::parentPath(path);
    std::string to = platform::joinPath(folder, name);
    for (int n = 2; n < 1000; ++n) {
        if (platform::renameItemNoReplace(path, to)) {
            // What was checked keeps its mark under its new name.
            for (auto& checked : checkedInMemory_)
                if (checked.path == path || (checked.path.size() > path.size() &&
                                             checked.path.compare(0, path.size(), path) == 0 &&
                                             checked.path[path.size()] == '/'))
                    checked.path = to + checked.path.substr(path.size());
            return true;
        }
        if (!platform::attributesOfItem(to)) return false;  // not taken: it cannot be renamed
        to = platform::joinPath(folder, name + " (" + std::to_string(n) + ")");
    }
    return false;
}

RedactionPass::Scan RedactionPass::scanFile(const std::string& path, bool foundOnly) {
    auto reader = openForCheck(path);
    if (!reader) return Scan::Unreadable;  // what cannot be read cannot be vouched for
    Redactor::Check check(r_, foundOnly);
    std::string buf(kBlock, '\0');
    // A property list is read as one too: its strings next to their keys.
    Content content = Content::Text;
    std::string plist;
    for (bool first = true;; first = false) {
        long n = reader->read(buf.data(), buf.size());
        if (n < 0) return Scan::Unreadable;
        if (n == 0) break;
        std::string_view piece(buf.data(), static_cast<size_t>(n));
        if (first && !foundOnly) content = classifyContent(piece.substr(0, kHead));
        const bool list = content == Content::BinaryPlist || content == Content::XmlPlist;
        if (list && plist.size() <= kMaxPlist) plist.append(piece);
        check.write(piece);
    }
    if (check.finish()) return Scan::Holds;
    if (content != Content::BinaryPlist && content != Content::XmlPlist) return Scan::Clean;
    // An XML property list the reader does not take (broken, too large) was
    // rewritten as text; a binary one it does not take cannot be vouched for.
    auto held = plist.size() <= kMaxPlist ? r_.plistHoldsKnownValue(plist) : std::nullopt;
    if (!held) return content == Content::BinaryPlist ? Scan::Unreadable : Scan::Clean;
    return *held ? Scan::Holds : Scan::Clean;
}

bool RedactionPass::maskFile(const std::string& path, bool counted) {
    std::string head;
    mode_t mode = 0644;
    if (auto attrs = platform::attributesOfItem(path)) mode = attrs->permissions;
    auto reader = platform::FileReader::open(path);
    if (!reader) return false;
    head.resize(kHead);
    long got = reader->read(head.data(), head.size());
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // Only text can take a placeholder of another length; binary data
    // (a binary property list's offsets) cannot.
    Content content = classifyContent(head);
    if (content != Content::Text && content != Content::XmlPlist) return false;
    // The open log stays the same file: masked aside, then copied back.
    const bool log = path == log_;
    std::string into = path;
    if (log) {
        into = platform::joinPath(wd_, "." + platform::makeUniqueName() + ".log");
        mode = 0600;
    }
    struct Aside {
        std::string path;
        ~Aside() {
            if (!path.empty()) platform::removeItem(path);
        }
    } aside{log ? into : std::string()};
    platform::AtomicFileWriter writer(into, mode);
    Redactor::Mask mask(r_);
    std::string out;
    mask.write(head, out);
    std::string buf(kBlock, '\0');
    for (;;) {
        if (!writer.write(out)) return false;
        out.clear();
        long n = reader->read(buf.data(), buf.size());
        if (n < 0) return false;
        if (n == 0) break;
        mask.write(std::string_view(buf.data(), static_cast<size_t>(n)), out);
    }
    mask.finish(out);
    if (!writer.write(out) || !writer.commit()) return false;
    if (log && !platform::replaceFileContents(path, into)) return false;
    if (!counted) ++maskedFiles_;
    // What the mask wrote is looked at once more: only then is it vouched for.
    return scanFile(path) == Scan::Clean;
}

void RedactionPass::check() {
    std::vector<std::string> items;
    if (auto walk = platform::DirectoryEnumerator::open(wd_)) {
        while (auto p = walk->next()) items.push_back(std::move(*p));
    } else {
        failedCheck_ = true;
        return;
    }
    std::map<std::string, const CheckedInMemory*> inMemory;
    for (const auto& c : checkedInMemory_) inMemory[c.path] = &c;
    for (const auto& path : items) {
        auto attrs = platform::attributesOfItem(path);
        if (!attrs) continue;  // gone with its folder
        if (attrs->kind == platform::FileKind::Regular) {
            auto seen = inMemory.find(path);
            const bool masked = seen != inMemory.end() && seen->second->masked;
            if (masked) ++maskedFiles_;
            // Clean text that was checked for every address found: done.
            if (seen != inMemory.end() && !masked && !seen->second->nul &&
                seen->second->foundSought == r_.foundWordCount())
                continue;
            // Text found clean of the known values waits only for the
            // addresses; masked text is looked at whole once more.
            switch (scanFile(path, seen != inMemory.end() && !masked)) {
                case Scan::Clean:
                    break;
                case Scan::Unreadable:
                    leaveOut(path, kUncheckable);
                    continue;
                case Scan::Holds:
                    if (!maskFile(path, masked)) {
                        leaveOut(path, kStillPersonal);
                        continue;
                    }
            }
        } else if (attrs->kind == platform::FileKind::Symlink) {
            auto target = platform::readSymbolicLink(path);
            if (!target) {
                leaveOut(path, kUncheckable);
                continue;
            }
            if (r_.holdsKnownValue(*target)) {
                std::string masked = r_.maskLeaks(*target);
                if (r_.holdsKnownValue(masked) || !platform::replaceSymbolicLink(path, masked)) {
                    leaveOut(path, kStillPersonal);
                    continue;
                }
            }
        }
    }
    // Names last, deepest first, as in the rewriting.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!platform::attributesOfItem(*it)) continue;
        std::string name = platform::lastPathComponent(*it);
        if (!r_.holdsKnownValue(name)) continue;
        std::string masked = validName(r_.maskLeaks(name));
        if (r_.holdsKnownValue(masked) || !renameItem(*it, masked)) leaveOut(*it, kStillPersonal);
    }
}

}  // namespace kelvarin::redaction
