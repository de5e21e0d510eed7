#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvarin/Export.h"
#include "kelvarin/FinishedArchive.h"
#include "kelvarin/Preflight.h"
#include "kelvarin/Progress.h"
#include "kelvarin/Rebranding.h"
#include "kelvarin/Redaction.h"
#include "kelvarin/RunSummary.h"

namespace kelvarin {

class Logger;
struct OEMData;

// The collector: one working directory per run, the three collection stages,
// the Desktop archive, the logs switch and the include operations.
class KELVARIN_EXPORT Kelvarin {
  public:
    explicit Kelvarin(std::shared_ptr<const Rebranding> rebranding);
    ~Kelvarin();
    Kelvarin(const Kelvarin&) = delete;
    Kelvarin& operator=(const Kelvarin&) = delete;

    void collect();
    // Returns the archive path. When the archive could not be written the
    // working directory is kept; archiveWritten() then returns false.
    std::string makeArchive(const std::optional<std::string>& customArchiveName = std::nullopt);

    void includeFile(const std::string& name, const std::filesystem::path& at);
    void includeFile(const std::string& name, const std::string& contents);

    bool logs() const;
    void setLogs(bool on);

    static std::string logKextInfo();

    // Beyond the collection itself.
    void setProgressObserver(ProgressObserver observer);
    bool archiveWritten() const;
    // How the last run went (filled by makeArchive): steps per outcome, the
    // steps that did not work, the archive's SHA-256. "run.json" in the
    // archive holds the whole record.
    RunSummary runSummary() const;
    std::string workingDirectory() const;
    // Time bound of every command this facade's runs start (600 s unless
    // changed); a setting of this facade, not of the process.
    void setCommandTimeout(std::chrono::seconds timeout);
    std::chrono::seconds commandTimeout() const;
    static std::chrono::seconds defaultCommandTimeout();

    // How many commands (and steps) a run keeps going at once; 1 runs every
    // step in turn. What a run writes does not depend on it.
    static constexpr unsigned kDefaultJobs = 4;
    void setJobs(unsigned jobs);
    unsigned jobs() const;
    // The most bytes of file data a root run takes from the collected
    // user's side (copies made with that user's rights) in one run; a copy
    // past it is cut, removed and reported failed. 2 GiB unless changed.
    static constexpr uint64_t kDefaultUserSideByteBound = uint64_t{2} << 30;
    void setUserSideByteBound(uint64_t bytes);
    uint64_t userSideByteBound() const;
    // A bound on the whole of collect(): when it expires the run stops as
    // with cancel(). None (the default) or zero: no bound.
    void setTimeLimit(std::optional<std::chrono::seconds> limit);
    std::optional<std::chrono::seconds> timeLimit() const;
    // Stops the run in progress from any thread: running tools are killed,
    // no further step starts, and collect() returns soon; makeArchive()
    // still archives what was collected. Called between runs, it stops the
    // next collect() at once (the flag clears when an archive is made).
    void cancel();
    // Whether the last collect() was stopped (cancel() or the time limit).
    bool wasCancelled() const;
    // Checks before a run (a few seconds at most): a read of a file that
    // only Full Disk Access opens, and room in the temporary folder and on
    // the Desktop's volume for an estimate of what the run writes. The
    // result, with the choices the host passes back, goes into the next
    // run's record.
    PreflightReport preflight();
    void setPreflightChoices(bool wentOnWithoutAccess, bool ignoredSpace);
    // Hiding personal data (off by default): when on, makeArchive redacts
    // the working folder and checks it before the archive is written.
    void setRedaction(bool on);
    bool redaction() const;
    const RedactionReport& redactionReport() const;
    // The report's mapping, one "placeholder<TAB>kind<TAB>value" line each,
    // in a new file only its owner can read. False when it was not written.
    bool writeRedactionMap(const std::string& path) const;
    // Sealing the archive for support: with keys set (OpenPGP public-key
    // files, armored or binary; any one key decrypts), makeArchive writes
    // "<name>.zip.gpg" on the Desktop instead of the zip, and nothing when
    // the sealing fails. The edition's support keys are the default; an
    // empty list writes the plain zip.
    std::vector<std::string> editionKeyFiles() const;
    void setEncryptionKeys(std::vector<std::string> keyFiles);
    const std::vector<std::string>& encryptionKeys() const;
    // Whether the keys set now can be encrypted to: "" when they can (or
    // none is set), else why not ("<key file>: the key has expired"). A host
    // asks before collecting, so that a key that cannot be used refuses the
    // run at once; makeArchive checks again.
    std::string encryptionKeyProblem() const;
    // The file on the Desktop that support is to receive from the last
    // makeArchive (the sealed file when sealed); empty without an archive.
    std::string fileToSend() const;
    // The same file with the SHA-256 of its bytes, as a host hands it on
    // (an upload takes both); nullopt without an archive.
    std::optional<FinishedArchive> finishedArchive() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace kelvarin
