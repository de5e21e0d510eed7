#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvarin {

// One profile that Firefox's "profiles.ini" names.
struct FirefoxProfile {
    std::string name;
    // "Path" as written: relative to the Firefox folder unless `relative` is
    // false ("IsRelative=0"), when it should be absolute.
    std::string path;
    bool relative = true;
};

// The "[ProfileN]" sections of a "profiles.ini" text that have a "Path", in
// file order. Lines end at LF or CR LF; ";" and "#" lines are comments.
std::vector<FirefoxProfile> parseFirefoxProfiles(std::string_view profilesIni);

// The "Default" paths of the installations that an "installs.ini" text
// names (one section per installation), and of the "[Install…]" sections
// that "profiles.ini" repeats them in; written as the profiles' "Path".
std::vector<std::string> firefoxInstallDefaults(std::string_view ini);

}  // namespace kelvarin
