#include "facade/ProgressTracker.h"

#include <algorithm>

#include "core/Stages.h"

namespace kelvarin {

void ProgressTracker::beginRun() {
    done_ = 0;
    stage_ = stages::kSystem;
    running_ = true;
}

void ProgressTracker::observe(std::string_view level, std::string_view message,
                              std::string_view function) {
    if (!running_ || level != "info") return;
    if (function == "collect()") {
        if (message == stages::kSystemOpening)
            stage_ = stages::kSystem;
        else if (message == stages::kBrowsersOpening)
            stage_ = stages::kBrowsers;
        else if (message == stages::kAppsOpening)
            stage_ = stages::kApps;
        else if (message.rfind("Start collecting data for ", 0) == 0) {
            ++done_;
            emit(message.substr(26));
        }
        return;
    }
    if (function == "makeArchive(customArchiveName:)") {
        stage_ = stages::kArchive;
        emit("makeArchive(customArchiveName:)");
        return;
    }
    if (message.empty() || function == "dump(command:filename:)") {
        ++done_;
        emit(function);
    }
}

void ProgressTracker::finish() {
    if (!running_) return;
    stage_ = stages::kDone;
    done_ = kTotalSteps;
    emit("");
    running_ = false;
}

void ProgressTracker::emit(std::string_view step) {
    if (!observer_) return;
    ProgressEvent e;
    e.stage = stage_;
    e.step = std::string(step);
    e.total = kTotalSteps;
    // Only the end of the run reports every step as done.
    e.done = stage_ == stages::kDone ? kTotalSteps : std::min(done_, kTotalSteps - 1);
    observer_(e);
}

}  // namespace kelvarin
