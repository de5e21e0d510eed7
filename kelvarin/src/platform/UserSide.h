#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/CopyEngine.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/TreeStream.h"
#include "platform/Users.h"

namespace kelvarin::platform {

// An archive lies on the Desktop as "<stem>.zip", or sealed for support as
// "<stem>.zip.gpg"; one stem names one archive, whichever form it has.
inline constexpr const char* kZipExtension = ".zip";
inline constexpr const char* kSealedZipExtension = ".zip.gpg";
bool isArchiveExtension(const std::string& extension);

// Reads done with a user's rights by the helper executable shipped with
// the framework (kelvarin-userside), started through the runner. Root never
// opens the paths itself: it gets names, bytes or a tree stream back.
// The helper's exit status for an item it could not read: this plus the
// errno (below 256 - this), so the caller can tell denied from missing.
inline constexpr int kHelperErrnoBase = 64;

class UserSide {
  public:
    // The helper installed beside the framework (<prefix>/libexec/kelvarin),
    // found like the framework's resources; nullopt when it is not there.
    static std::optional<std::string> helperPath();

    // One run of the helper, as the observer is told of it.
    struct Call {
        std::vector<std::string> command;
        bool started = false;
        int exitCode = -1;
        bool timedOut = false;
        std::chrono::milliseconds duration{0};
        uint64_t outputBytes = 0;
    };
    using Observer = std::function<void(const Call&)>;

    UserSide(UserAccount user, std::string helper)
        : user_(std::move(user)), helper_(std::move(helper)) {}

    // Told of every run of the helper, on the thread that made it.
    void setObserver(Observer observer) { observer_ = std::move(observer); }

    // The helper's command line for `args` (for a runner of the caller's).
    std::vector<std::string> command(const std::vector<std::string>& args) const;

    Result<std::vector<std::string>> list(const std::string& dir,
                                          std::chrono::milliseconds bound) const;
    std::optional<std::string> read(const std::string& file, std::chrono::milliseconds bound) const;
    // Whether a folder is there (a link to one is not followed).
    bool isFolder(const std::string& path, std::chrono::milliseconds bound) const;
    // Existence of each path, links followed; nullopt when the helper failed.
    std::optional<std::vector<bool>> exist(const std::vector<std::string>& paths,
                                           std::chrono::milliseconds bound) const;

    struct CopyOutcome {
        bool ok = false;
        std::vector<TreeFailure> failures;
        // The source of a copy a bound cut, and which bound: the limit
        // (EFBIG) or the command's time (ETIMEDOUT).
        std::string cutAt;
        int cutBy = 0;
    };
    // Copies the targets' sources into their destinations (see
    // TreeReceiver), streamed to disk as the helper sends them. `limit` is
    // asked before each piece of file data is kept; when it refuses, the
    // helper is stopped at once and the cut file removed.
    CopyOutcome copy(const std::vector<TreeTarget>& targets, const CopyVeto& veto,
                     std::chrono::milliseconds bound,
                     std::function<bool(uint64_t)> limit = nullptr) const;
    // Saves `source` (a file of the caller's) in the user's folder `dir` as
    // "<stem><extension>", "<stem>_1<extension>", ... (see saveExclusively),
    // created exclusively and owned by the user; `dir` is made when missing.
    // The path written, or nullopt.
    std::optional<std::string> save(const std::string& source, const std::string& dir,
                                    const std::string& stem, std::chrono::milliseconds bound,
                                    const std::string& extension = kZipExtension) const;

    // Writes what `source` (a file of the caller's) holds at `path` in the
    // user's name (see replaceFileFrom): 0600, owned by the user. False
    // when it was not written.
    bool replace(const std::string& source, const std::string& path,
                 std::chrono::milliseconds bound) const;

    const UserAccount& user() const { return user_; }

  private:
    struct Outcome {
        bool ok = false;
        int exitCode = -1;
        std::string output;
    };
    Outcome call(const std::vector<std::string>& args, std::chrono::milliseconds bound,
                 size_t maxOutput = size_t{256} << 20) const;
    // Runs the helper with `options` (its command bound set) and tells the
    // observer.
    ProcessResult run(const std::vector<std::string>& args, ProcessOptions& options) const;

    UserAccount user_;
    std::string helper_;
    Observer observer_;
};

// The errno behind a helper's exit status (EIO when it tells none).
int helperError(int exitCode);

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
