/*
 * Bounds how many commands run at a time, and gives a run its user and its log lines. Each
 * successful acquire() must be matched by one release(); both guard the count with the same mutex.
 */
#include "core/RunContext.h"

#include "core/Logger.h"

namespace kelvarin {

bool CommandSlots::acquire(const std::atomic<bool>& cancelled, unsigned limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A limit of 0 counts as 1; otherwise no caller could ever get a slot.
    const unsigned most = limit == 0 ? 1 : limit;
    // A bounded wait: a cancel does not notify this queue.
    while (inUse_ >= most) {
        if (cancelled.load()) return false;
        freed_.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (cancelled.load()) return false;
    ++inUse_;
    return true;
}

void CommandSlots::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (inUse_ > 0) --inUse_;
    }
    // Notified outside the lock, so the woken thread need not wait for this one to let go.
    freed_.notify_one();
}

// The one place a run's collected user is decided.
RunContext::RunContext(std::shared_ptr<Logger> logger)
    : RunContext(std::move(logger), CollectedUser::current()) {}

RunContext::RunContext(std::shared_ptr<Logger> logger, CollectedUser collected)
    : log(std::move(logger)), user(std::move(collected)) {}

RunContext::RunContext() : RunContext(nullptr) {}

void RunContext::info(std::string_view message, std::string_view function) const {
    if (log) log->log("info", message, function);
}

void RunContext::error(std::string_view message, std::string_view function) const {
    if (log) log->log("error", message, function);
}

}  // namespace kelvarin
