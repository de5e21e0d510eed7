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
#include "platform/GuardedFiles.h"
#include "platform/Process.h"
#include "platform/TreeStream.h"
#include "platform/Users.h"

namespace kelvarin::platform {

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

}  // namespace kelvarin::platform
