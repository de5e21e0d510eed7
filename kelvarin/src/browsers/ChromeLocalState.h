#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kelvarin {

// The display names that Chrome's "Local State" file gives its profiles, by
// profile folder name ("Profile 1" -> "Work"): the string "name" of each
// entry of "profile"/"info_cache". Anything else in the file is ignored; text
// that is not such JSON yields no names.
std::map<std::string, std::string> chromeProfileNames(std::string_view localState);

}  // namespace kelvarin
