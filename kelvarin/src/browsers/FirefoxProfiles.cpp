/*
 * Reads Firefox's INI texts through one line scanner, forEachEntry(), which tracks the current
 * section and hands each key and value to a callback. parseFirefoxProfiles() gathers the entries
 * of a profile section into one record, while firefoxInstallDefaults() passes over those sections
 * and takes "Default" from installation sections. The scanner hands out views into the caller's
 * text, so the callbacks copy whatever they keep.
 */
#include "browsers/FirefoxProfiles.h"

#include <functional>

namespace kelvarin {

namespace {

// Calls `entry(section, key, value)` for every "key=value" line of an INI
// text, in order.
void forEachEntry(
    std::string_view text,
    const std::function<void(std::string_view, std::string_view, std::string_view)>& entry) {
    std::string_view section;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final LF the last line takes all that remains, and the empty view ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without "]" clears the section, so the entries below it are dropped instead
            // of being credited to the section before.
            section =
                close == std::string_view::npos ? std::string_view() : line.substr(1, close - 1);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || section.empty()) continue;
        // Only the first "=" splits the line: "Path=a=b" gives the key "Path" and the value "a=b".
        // Spaces are kept on both sides.
        entry(section, line.substr(0, eq), line.substr(eq + 1));
    }
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::vector<FirefoxProfile> parseFirefoxProfiles(std::string_view profilesIni) {
    struct Section {
        std::string name;
        FirefoxProfile profile;
        bool hasPath = false;
    };
    std::vector<Section> sections;
    forEachEntry(profilesIni,
                 [&](std::string_view section, std::string_view key, std::string_view value) {
                     if (!startsWith(section, "Profile")) return;
                     // Only the latest record is compared, so a section name that returns after
                     // another profile section's entries starts a second record instead of
                     // extending the first.
                     if (sections.empty() || sections.back().name != section)
                         sections.push_back({std::string(section), {}, false});
                     auto& s = sections.back();
                     if (key == "Name") {
                         s.profile.name = value;
                     } else if (key == "Path") {
                         s.profile.path = value;
                         s.hasPath = true;
                     } else if (key == "IsRelative") {
                         // Only the exact value "0" makes the path absolute; any other value
                         // leaves it relative.
                         s.profile.relative = value != "0";
                     }
                 });
    std::vector<FirefoxProfile> profiles;
    // An empty "Path=" line counts as a path too; only sections without the key are left out.
    for (auto& s : sections)
        if (s.hasPath) profiles.push_back(std::move(s.profile));
    return profiles;
}

std::vector<std::string> firefoxInstallDefaults(std::string_view ini) {
    std::vector<std::string> defaults;
    forEachEntry(ini, [&](std::string_view section, std::string_view key, std::string_view value) {
        // profiles.ini's own sections are no installations; its "General" neither.
        if (startsWith(section, "Profile") || section == "General" ||
            section == "BackgroundTasksProfiles")
            return;
        if (key == "Default" && !value.empty()) defaults.emplace_back(value);
    });
    return defaults;
}

}  // namespace kelvarin
