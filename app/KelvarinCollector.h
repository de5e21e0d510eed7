#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "Collector.h"
#include "kelvarin/Kelvarin.h"

class KelvarinCollector : public Collector {
  public:
    explicit KelvarinCollector(std::shared_ptr<const kelvarin::Rebranding> rebranding,
                               std::optional<std::chrono::seconds> commandTimeout = std::nullopt);

    void collect() override;
    std::string makeArchive(const std::optional<std::string>& customArchiveName) override;
    bool archiveWritten() const override;
    std::string workingDirectory() const override;
    bool logs() const override;
    void setLogs(bool on) override;
    void setProgressObserver(kelvarin::ProgressObserver observer) override;
    kelvarin::RunSummary runSummary() const override;
    void setRedaction(bool on) override;
    kelvarin::RedactionReport redactionReport() const override;
    bool writeRedactionMap(const std::string& path) const override;

  private:
    kelvarin::Kelvarin kelvarin_;
};
