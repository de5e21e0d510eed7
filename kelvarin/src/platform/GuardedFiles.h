#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/FileSystem.h"

// File work in folders someone else may write to: nothing here follows a
// link planted at a name or takes over an item already there. Apart from
// the helper's client (UserSide), so that the helper, which does this work
// with a user's rights, links none of what the client needs.
namespace kelvarin::platform {

// An archive lies on the Desktop as "<stem>.zip", or sealed for support as
// "<stem>.zip.gpg"; one stem names one archive, whichever form it has.
inline constexpr const char* kZipExtension = ".zip";
inline constexpr const char* kSealedZipExtension = ".zip.gpg";
bool isArchiveExtension(const std::string& extension);

// Saves what `in` holds in `dir` under the first free "<stem><extension>",
// "<stem>_1<extension>", ... name, where a stem is taken when the archive
// exists in either form: each candidate is created exclusively and a link
// planted at it is never followed. `dir` is made (0700) when missing. The
// path written, or nullopt (nothing is left behind then, also for an
// extension that is not an archive's).
std::optional<std::string> saveExclusively(int in, const std::string& dir, const std::string& stem,
                                           const std::string& extension = kZipExtension);
std::optional<std::string> saveExclusively(const std::string& source, const std::string& dir,
                                           const std::string& stem,
                                           const std::string& extension = kZipExtension);
// Writes what `in` holds at `path` as this process's user, atomically: a
// fresh file beside it (random name, created exclusively, never through a
// link, 0600) is filled, synced and renamed over `path`, so a link planted
// at `path` is replaced, never followed. Nothing is left behind on failure.
bool replaceFileFrom(int in, const std::string& path);

// Whether an archive of `stem` lies in `dir` in either form (links not
// followed: a planted link takes the name too).
bool archiveStemTaken(const std::string& dir, const std::string& stem);

// Removes `name` from the folder `dir` (anyone may write there) only when
// it is a regular file owned by this process's user: relative to the opened
// folder, a link is never followed and nothing else is touched. True when
// it was removed.
bool removeOwnFileIn(const std::string& dir, const std::string& name);

// The rule for a root-owned item in a folder anyone can write to: only a
// regular file with exactly one link is root's own (a hard link planted to
// a root-only file has two or more).
bool isSoleRootFile(uid_t owner, FileKind kind, uint64_t links);

// Takes a file from a folder anyone can write to, as root: opened without
// following a link, then judged on what was opened. Copied (modes without
// set-user-ID and set-group-ID, times kept, destination created
// exclusively) only when it is root's sole file.
enum class SharedFileCopy { Copied, NotRootsOwn, Failed };
SharedFileCopy copySoleRootFile(const std::string& source, const std::string& destination);

}  // namespace kelvarin::platform
