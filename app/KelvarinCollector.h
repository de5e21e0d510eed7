/*
 * Lets code written against Collector, such as runHeadless(), work with the real kelvarin facade.
 * CollectorSettings brings the host's choices into the constructor, which applies them to the
 * facade it owns; the overrides then reach that same object. Settings are read only during
 * construction, so changing them later has no effect on an existing collector.
 */
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "Collector.h"
#include "kelvarin/Kelvarin.h"

// The facade's settings a host may change; none: the facade's default.
struct CollectorSettings {
    // In whole seconds; an empty value is not the same as 0, which would be passed on as a limit.
    std::optional<std::chrono::seconds> commandTimeout;
    std::optional<unsigned> jobs;
    std::optional<std::chrono::seconds> timeLimit;
};

class KelvarinCollector : public Collector {
  public:
    explicit KelvarinCollector(std::shared_ptr<const kelvarin::Rebranding> rebranding,
                               const CollectorSettings& settings = {});

    void collect() override;
    std::string makeArchive(const std::optional<std::string>& customArchiveName) override;
    bool archiveWritten() const override;
    std::string workingDirectory() const override;
    bool logs() const override;
    void setLogs(bool on) override;
    void setProgressObserver(kelvarin::ProgressObserver observer) override;
    void cancel() override;
    bool wasCancelled() const override;
    kelvarin::RunSummary runSummary() const override;
    kelvarin::PreflightReport preflight() override;
    void setPreflightChoices(bool wentOnWithoutAccess, bool ignoredSpace) override;
    void setRedaction(bool on) override;
    kelvarin::RedactionReport redactionReport() const override;
    bool writeRedactionMap(const std::string& path) const override;
    std::vector<std::string> editionKeyFiles() const override;
    void setEncryptionKeys(const std::vector<std::string>& keyFiles) override;
    std::string encryptionKeyProblem() const override;
    std::string fileToSend() const override;

  private:
    // Held by value, so it lives exactly as long as the collector, and the const overrides can
    // call only its const methods.
    kelvarin::Kelvarin kelvarin_;
};
