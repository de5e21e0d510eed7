#pragma once

#include <string_view>

#include "kelvarin/Progress.h"

namespace kelvarin {

// Turns the run's log lines into progress: the stage lines of collect()
// open stages, and every step's opening line (an empty "info" message, a
// command dump, a product's start line) counts as one step.
class ProgressTracker {
  public:
    // Steps of a whole run: 18 system, 3 browser, 11 generic application
    // steps, 5 products, 7 antivirus steps, and the archive.
    static constexpr int kTotalSteps = 45;

    void setObserver(ProgressObserver observer) { observer_ = std::move(observer); }
    void beginRun();
    void observe(std::string_view level, std::string_view message, std::string_view function);
    void finish();

  private:
    void emit(std::string_view step);

    ProgressObserver observer_;
    std::string stage_;
    int done_ = 0;
    bool running_ = false;
};

}  // namespace kelvarin
