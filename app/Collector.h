#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kelvarin/Preflight.h"
#include "kelvarin/Progress.h"
#include "kelvarin/Redaction.h"
#include "kelvarin/RunSummary.h"
#include "kelvarin/SupportUpload.h"

// What the application needs of the collector facade; the real one wraps
// kelvarin::Kelvarin, tests hand in their own.
class Collector {
  public:
    virtual ~Collector() = default;
    virtual void collect() = 0;
    virtual std::string makeArchive(const std::optional<std::string>& customArchiveName) = 0;
    virtual bool archiveWritten() const = 0;
    virtual std::string workingDirectory() const = 0;
    virtual bool logs() const = 0;
    virtual void setLogs(bool on) = 0;
    // The observer is called on the threads that run collect()'s steps and
    // makeArchive(), one call at a time.
    virtual void setProgressObserver(kelvarin::ProgressObserver observer) = 0;
    // Stops the run in progress from any thread; the archive still holds
    // what was collected.
    virtual void cancel() {}
    // Whether the last collect() was stopped before its end.
    virtual bool wasCancelled() const { return false; }
    // How the last run went; read after makeArchive(). Nothing to say by default.
    virtual kelvarin::RunSummary runSummary() const { return {}; }
    // Checks before a run; nothing checked by default.
    virtual kelvarin::PreflightReport preflight() { return {}; }
    virtual void setPreflightChoices(bool /*wentOnWithoutAccess*/, bool /*ignoredSpace*/) {}
    // Hiding personal data before the archive is written (off by default).
    virtual void setRedaction(bool /*on*/) {}
    virtual kelvarin::RedactionReport redactionReport() const { return {}; }
    virtual bool writeRedactionMap(const std::string& /*path*/) const { return false; }
    // Sealing the archive for support: the edition's keys (the default), the
    // keys to seal for (none: the plain zip), and the file to send after a run.
    virtual std::vector<std::string> editionKeyFiles() const { return {}; }
    virtual void setEncryptionKeys(const std::vector<std::string>& /*keyFiles*/) {}
    // Why the keys set now cannot be encrypted to; empty when they can.
    virtual std::string encryptionKeyProblem() const { return {}; }
    virtual std::string fileToSend() const { return {}; }

    // Sends a saved archive to support (the window's send), on the calling
    // thread until it is sent, fails or is cancelled. The default sends with
    // the framework's upload; tests may hand in their own.
    virtual kelvarin::UploadResult sendArchive(const std::string& archive,
                                               const kelvarin::UploadSettings& settings,
                                               const kelvarin::UploadProgressObserver& progress);
    // From any thread: the send under way (or about to start) stops soon
    // and returns Cancelled; with `keep` the partial upload stays for the
    // next send.
    virtual void cancelSending(bool keep);

  private:
    std::mutex sendMutex_;
    kelvarin::SupportUpload* sending_ = nullptr;
    bool cancelAsked_ = false;
    bool keepAsked_ = false;
};
