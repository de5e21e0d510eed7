/*
 * Writes the text straight to its path or, given a user side, stages it in a private temporary
 * folder and has the helper replace the target from there; any failed step returns false.
 */
#include "redaction/MapFile.h"

#include "platform/FileSystem.h"
#include "platform/PrivateFolder.h"

namespace kelvarin::redaction {

bool writeMap(const std::string& path, const std::string& text, const platform::UserSide* asUser,
              std::chrono::milliseconds bound) {
    if (!asUser) return platform::writeFileAtomically(path, text, 0600).ok();
    const platform::TemporaryPlace place = platform::temporaryPlaceForRun();
    if (!place.trusted) return false;
    // Must stay in scope until replace returns, since the helper's source lies inside it.
    auto folder = platform::PrivateFolder::create(place.path, "kelvarin-map.");
    if (!folder) return false;
    const std::string source = folder->pathOf("map.tsv");
    // Removed with its folder, whatever the helper did.
    return platform::writeFileAtomically(source, text, 0600).ok() &&
           asUser->replace(source, path, bound);
}

}  // namespace kelvarin::redaction
