#include <algorithm>
#include <cctype>

#include "redaction/AddressPatterns.h"
#include "redaction/LeakCheck.h"
#include "redaction/Redactor.h"
#include "redaction/Spellings.h"

// The final check's side of the redactor: the LeakCheck it owns, what it
// finds masked with the right placeholder, and streams checked and masked.
namespace kelvarin::redaction {

using namespace detail;

void Redactor::addFoundValues(LeakCheck& check, bool withIPv4) const {
    // Addresses met by pattern: from now on sought in every spelling.
    for (size_t i : foundOrder_) {
        const Mapping& m = mapping_[i];
        if (m.kind == Kind::IPv4 && !withIPv4) continue;
        const size_t id = kFoundBase + i;
        // A dotted quad is an address or a version by where it stands,
        // which only the rewriter reads: the check seeks it in UTF-16.
        check.add(m.value, id,
                  m.kind == Kind::IPv4 ? LeakCheck::Position::Utf16 : LeakCheck::Position::Word);
        if (m.kind != Kind::MAC) continue;
        std::string bare;
        for (char c : m.value)
            if (c != ':') bare += c;
        std::string dashed = m.value;
        std::replace(dashed.begin(), dashed.end(), ':', '-');
        check.add(dashed, id, LeakCheck::Position::Word);
        check.add(bare, id, LeakCheck::Position::Word);
        check.add(bare.substr(0, 4) + "." + bare.substr(4, 4) + "." + bare.substr(8), id,
                  LeakCheck::Position::Word);
    }
}

void Redactor::addKnownValues(LeakCheck& check) const {
    for (size_t i = 0; i < known_.size(); ++i) {
        const Known& k = known_[i];
        if (!k.restricted) check.add(k.value, i, LeakCheck::Position::Word);
        if (k.account) check.add(k.value, i, LeakCheck::Position::Account);
        if (k.field) check.add(k.value, i, LeakCheck::Position::NameField);
    }
}

bool Redactor::prepareCheck(bool withFound) {
    check_ = std::make_unique<LeakCheck>();
    addKnownValues(*check_);
    if (withFound) addFoundValues(*check_);
    return check_->prepare();
}

const LeakCheck& Redactor::rewritingCheck(size_t& found) {
    // A text checked in memory so then needs no second reading for those
    // addresses. The check is built again only a few times and for a few
    // addresses, so that a run with many stays cheap (its texts are read
    // once more instead). IPv4 addresses are sought in UTF-16 alone, which
    // text without a NUL byte cannot hold.
    if (!checkFinal_ && rewritingFound_ != foundWords_ && foundWords_ <= kRewritingFound &&
        rewritingBuilds_ < kRewritingBuilds) {
        ++rewritingBuilds_;
        auto check = std::make_unique<LeakCheck>();
        addKnownValues(*check);
        addFoundValues(*check, false);
        if (check->prepare()) {
            rewritingCheck_ = std::move(check);
            rewritingFound_ = foundWords_;
        }
    }
    if (checkFinal_ || !rewritingCheck_) {
        found = 0;
        return *check_;
    }
    found = rewritingFound_;
    return *rewritingCheck_;
}

bool Redactor::learnFoundValues() {
    // The found values also alone, for text the rewriting has checked for
    // the known ones already.
    checkFinal_ = true;
    rewritingCheck_.reset();
    foundCheck_ = std::make_unique<LeakCheck>();
    addFoundValues(*foundCheck_);
    if (foundCheck_->prepare() && prepareCheck(true)) return true;
    foundCheck_.reset();
    prepareCheck(false);
    return false;
}

std::string Redactor::placeholderForHit(size_t id, std::string_view match) {
    if (id >= kFoundBase) {
        const Mapping& m = mapping_[id - kFoundBase];
        counts_[static_cast<int>(m.kind)].occurrences++;
        return m.placeholder;
    }
    counts_[static_cast<int>(known_[id].kind)].occurrences++;
    bool hex = !match.empty() && std::all_of(match.begin(), match.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
    return inFormOf(placeholderForKnown(id), match, hex);
}

size_t Redactor::maskFrom(std::string& text, size_t from, size_t& cut, const LeakCheck& check) {
    auto hits = check.find(text, from);
    // A cut inside an occurrence moves behind it (and behind a wrapped
    // value's second piece).
    for (const auto& h : hits)
        if (h.s < cut) cut = std::max({cut, h.e, h.e2});
    std::string out;
    size_t emitted = 0, masked = 0;
    for (const auto& h : hits) {
        if (h.s >= cut) break;
        out.append(text, emitted, h.s - emitted);
        out += placeholderForHit(h.id, std::string_view(text).substr(h.s, h.e - h.s));
        emitted = h.e;
        if (h.e2 > h.s2) {
            out.append(text, h.e, h.s2 - h.e);
            emitted = h.e2;
        }
        ++masked;
    }
    if (masked == 0) return 0;
    const size_t movedCut = out.size() + (cut - emitted);
    out.append(text, emitted, std::string::npos);
    text = std::move(out);
    cut = movedCut;
    masked_ += masked;
    return masked;
}

std::string Redactor::maskLeaks(std::string_view text) {
    std::string out(text);
    size_t cut = out.size();
    maskFrom(out, 0, cut);
    return out;
}

const LeakCheck& Redactor::Mask::check() {
    size_t found = 0;
    const LeakCheck& check = r_.rewritingCheck(found);
    foundSought_ = std::min(foundSought_, found);
    return check;
}

void Redactor::Mask::write(std::string_view piece, std::string& out) {
    nul_ = nul_ || piece.find('\0') != std::string_view::npos;
    carry_.append(piece);
    if (carry_.size() < 4 * r_.check_->overlap() + (1 << 16)) return;
    const LeakCheck& c = check();
    const size_t overlap = c.overlap();
    if (carry_.size() < 4 * overlap + (1 << 16)) return;
    // The whole carry is searched once; what begins before the cut is
    // masked and written, the rest is searched again with what follows.
    size_t cut = carry_.size() - overlap;
    hits_ += r_.maskFrom(carry_, context_, cut, c);
    out.append(carry_, context_, cut - context_);
    // The end of what was written stays as context: a placeholder or an
    // escape just before the next occurrence.
    context_ = std::min(kContext, cut);
    carry_.erase(0, cut - context_);
}

void Redactor::Mask::finish(std::string& out) {
    size_t cut = carry_.size();
    hits_ += r_.maskFrom(carry_, context_, cut, check());
    out.append(carry_, context_, std::string::npos);
    carry_.clear();
    context_ = 0;
}

bool Redactor::holdsKnownValue(std::string_view text) const { return check_->holds(text); }

Redactor::Check::Check(const Redactor& r, bool foundOnly)
    : c_(foundOnly && r.foundCheck_ ? *r.foundCheck_ : *r.check_) {}

void Redactor::Check::write(std::string_view piece) {
    if (hit_) return;
    carry_.append(piece);
    size_t overlap = c_.overlap();
    if (carry_.size() < 4 * overlap + (1 << 16)) return;
    // All of it is looked at, and its end again with the next piece, so a
    // value cut by the piece boundary is seen whole.
    if (c_.holds(carry_)) hit_ = true;
    carry_.erase(0, carry_.size() - overlap);
}

bool Redactor::Check::finish() {
    if (!hit_ && c_.holds(carry_)) hit_ = true;
    carry_.clear();
    return hit_;
}

}  // namespace kelvarin::redaction
