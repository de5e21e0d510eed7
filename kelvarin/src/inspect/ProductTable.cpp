/*
 * Maps free text to a product by searching it for lower-case keywords, some of them built from the
 * edition's prefix.
 */
#include "inspect/ProductTable.h"

namespace kelvarin::inspect {

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

ProductTable::ProductTable(std::string_view partnerPrefix) {
    const std::string p = asciiLower(partnerPrefix);
    auto add = [&](std::string name, std::vector<std::string> words) {
        // names_ and keywords_ run in parallel: one index must mean the same product in both.
        names_.push_back(std::move(name));
        keywords_.push_back(std::move(words));
    };
    add("korvonix", {"korvo", p + "coreissuesdaemon", p + "upddaemon", p + "upgdaemon",
                     p + "ldaemon", "quillon", "sarnet", "korvonix"});
    add("agent", {p + "agentd", p + "credentialsd", "dravik", "_agent"});
    add("vpn", {"vpn"});
    add("mirel", {"parental control", "quorax", "ovatrix", "mirel"});
    add("passwordmanager", {"password manager", "passwordmanager", "passwords"});
}

// Table order decides between several matches: a text with both "korvo" and "vpn" gives
// "korvonix". Keywords match inside longer words, and those under three characters are skipped.
std::string ProductTable::productOf(std::string_view text) const {
    const std::string lower = asciiLower(text);
    for (size_t i = 0; i < names_.size(); ++i)
        for (const auto& word : keywords_[i])
            if (word.size() >= 3 && lower.find(word) != std::string::npos) return names_[i];
    return {};
}

}  // namespace kelvarin::inspect
