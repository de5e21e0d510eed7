#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/CopyEngine.h"
#include "platform/Error.h"
#include "platform/TreeStream.h"

namespace kelvarin {

struct RunContext;

// Reads below the collected user's home (and other places that user
// controls). In a root run on behalf of another user they are done by the
// helper with that user's rights, so a link the user planted never lets
// root-only data into the archive; in the user's own run they are plain
// reads. A root run whose helper is missing reads nothing there.
class UserFiles {
  public:
    // Whether reads go through the helper (root collecting for someone else).
    static bool separated(const RunContext& context);

    // Failures tell their errno, also where the helper read (it passes the
    // errno back); EIO when the helper could not be run.
    static platform::Result<std::vector<std::string>> list(const RunContext& context,
                                                           const std::string& dir);
    static std::optional<std::string> read(const RunContext& context, const std::string& file);
    // Existence of each path, links followed (false where it cannot be told).
    static std::vector<bool> exist(const RunContext& context,
                                   const std::vector<std::string>& paths);
    // Whether a folder is there (a link to one is not followed).
    static bool isFolder(const RunContext& context, const std::string& path);
    // The copy engine's copy of one item; the veto sees the source paths.
    static platform::Status copy(const RunContext& context, const std::string& source,
                                 const std::string& destination,
                                 const platform::CopyVeto& veto = nullptr);
    // Copies the named entries of a folder into another folder, one call.
    static void copyEntries(const RunContext& context, const std::string& sourceDir,
                            const std::vector<std::string>& names,
                            const std::string& destinationDir);
    // Saves the archive `source` into the user's `dir` under the first free
    // "<stem><extension>", "<stem>_1<extension>", ... name (a stem is free
    // when neither the zip nor the sealed zip has it), created exclusively
    // and owned by the user; `dir` is created as the user when missing.
    // The path written, or why not (the system's reason in a user's own
    // run; the helper tells none).
    static platform::Result<std::string> saveArchive(const RunContext& context,
                                                     const std::string& source,
                                                     const std::string& dir,
                                                     const std::string& stem,
                                                     const std::string& extension = ".zip");
    // The helper's command line for `args` in a separated run (nullopt
    // otherwise, or when the helper is missing).
    static std::optional<std::vector<std::string>> helperCommand(
        const RunContext& context, const std::vector<std::string>& args);
    // /private/var/tmp and the like: root's sole file is read as root,
    // anything else with the collected user's rights (or not at all).
    static platform::Status copyFromSharedFolder(const RunContext& context,
                                                 const std::string& source,
                                                 const std::string& destination);

  private:
    // A copy by the helper, bounded by the run's byte bound and the command
    // bound. A cut copy is reported (step failed, one "error" line) and
    // comes back as EFBIG or ETIMEDOUT. For one target, the item's own
    // errno; for several, each failed item is reported and success returned.
    static platform::Status copyAsUser(const RunContext& context,
                                       const std::vector<platform::TreeTarget>& targets,
                                       const platform::CopyVeto& veto);
};

}  // namespace kelvarin
