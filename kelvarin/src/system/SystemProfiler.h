#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/Utils.h"

namespace kelvarin {

class Logger;
class StepScheduler;
struct RunContext;

// Machine-wide facts into the run's "system" folder.
class SystemProfiler {
  public:
    SystemProfiler(std::string workingDirectory, std::shared_ptr<RunContext> context);
    virtual ~SystemProfiler() = default;

    std::shared_ptr<RunContext> context;
    std::string workingDirectory;

    virtual void dumpTop();
    virtual void dump(const Command& command, const std::optional<std::string>& filename);
    virtual void dumpKextPolicy();
    virtual void dumpSystemProfile();
    virtual void dumpFullDiskAccess();
    virtual void dumpLaunchdPlists();
    virtual void dumpLaunchdConf();
    virtual void dumpUsers();
    virtual void dumpMalware();
    virtual void dummpAppearanceStyle();
    virtual void collect();
    // Adds the stage's steps, in log order, to a run's steps.
    void plan(StepScheduler& steps);

  private:
    bool folderReady_ = false;
};

}  // namespace kelvarin
