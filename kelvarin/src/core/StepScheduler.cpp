/*
 * Runs queued steps on several threads while their log lines come out in the order the steps were
 * added. add() fills tasks_, then run() starts workers that each pick a ready task, run it
 * unlocked with its log lines captured, and mark it done; writeInOrder() then writes the kept
 * lines from the front. mutex_ guards the task states, and a task's index sets its place in both
 * the log and the run record. Tasks must be added before run(), since workers hold references into
 * tasks_.
 */
#include "core/StepScheduler.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/Logger.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kelvarin {

namespace {

unsigned jobsOf(const RunContext& context) { return std::max(1u, context.jobs); }

}  // namespace

StepScheduler::StepScheduler(const RunContext& context, UsualDuration usualDuration)
    : context_(context), usualDuration_(std::move(usualDuration)), log_(context.log.get()) {}

// `ready` is held by reference and written when the task runs, so it must outlive run(). The empty
// stage keeps a cancelled folder task out of the run record.
size_t StepScheduler::addFolder(const std::string& folder, bool& ready) {
    return add({}, "collect()", [this, folder, &ready] {
        ready = platform::createDirectories(folder);
        if (!ready)
            context_.error("Failed creating directory " + platform::fileUrlString(folder),
                           "collect()");
    });
}

size_t StepScheduler::add(std::string_view stage, std::string_view function,
                          std::function<void()> work, size_t after, Traits traits) {
    Task task;
    task.stage = stage;
    task.function = function;
    task.message = traits.message;
    task.product = traits.product;
    task.work = std::move(work);
    // A task can wait only for one added before it, so waits cannot form a circle. With 3 tasks
    // queued, an `after` of 2 is kept, while 3 (the new task itself) becomes kAnyTime.
    task.after = after < tasks_.size() ? after : kAnyTime;
    task.probe = traits.networkProbe;
    if (usualDuration_) task.usual = usualDuration_(function, traits.message);
    tasks_.push_back(std::move(task));
    return tasks_.size() - 1;
}

bool StepScheduler::takes(Takes kind, const Task& task) const {
    switch (kind) {
        case Takes::Any:
            return true;
        case Takes::Commands:
            return !task.probe;
        case Takes::Probes:
            return task.probe;
    }
    return true;
}

bool StepScheduler::ready(const Task& task) const {
    return task.state == State::Waiting &&
           (task.after == kAnyTime || tasks_[task.after].state == State::Done);
}

void StepScheduler::run() {
    if (tasks_.empty()) return;
    if (context_.record) firstPlace_ = context_.record->reservePlaces(tasks_.size());
    const unsigned jobs = jobsOf(context_);
    if (jobs == 1) {
        work(Takes::Any);
        return;
    }
    const size_t probes = static_cast<size_t>(
        std::count_if(tasks_.begin(), tasks_.end(), [](const Task& t) { return t.probe; }));
    const size_t commandSteps = tasks_.size() - probes;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::min<size_t>(probes, RunContext::kProbeJobs); ++i)
        threads.emplace_back([this] { work(Takes::Probes); });
    // Starts at 1 because the calling thread is a command worker too: 4 jobs and 10 command steps
    // make 3 threads here, 4 jobs and 2 steps make 1.
    for (size_t i = 1; i < std::min<size_t>(jobs, commandSteps); ++i)
        threads.emplace_back([this] { work(Takes::Commands); });
    if (commandSteps > 0) work(Takes::Commands);
    for (auto& t : threads) t.join();
}

void StepScheduler::work(Takes kind) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (context_.isCancelled()) leaveOutWaiting();
        // Done when no step of this worker's kind is left to start.
        auto left = std::find_if(tasks_.begin(), tasks_.end(), [&](const Task& t) {
            return t.state == State::Waiting && takes(kind, t);
        });
        // Tasks may still be running on other workers; run() joins those.
        if (left == tasks_.end()) {
            changed_.notify_all();
            return;
        }
        // Of the steps that may start, the longest first; among equals the
        // earliest, so that with one worker and no durations the steps run
        // exactly in turn.
        auto it = tasks_.end();
        for (auto t = tasks_.begin(); t != tasks_.end(); ++t) {
            if (!takes(kind, *t) || !ready(*t)) continue;
            if (it == tasks_.end() || (kind != Takes::Any && t->usual > it->usual)) it = t;
        }
        if (it == tasks_.end()) {
            // A cancel sets no condition: look again now and then.
            changed_.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        const size_t index = static_cast<size_t>(it - tasks_.begin());
        Task& task = *it;
        task.state = State::Running;
        std::string kept;
        {
            StepOrder order(firstPlace_ + index);
            Logger::Capture capture(log_);
            // Lets another worker's writeInOrder() release this capture once the task is at the
            // front. The pointer is set and cleared under the lock, and cleared before the capture
            // dies.
            task.capture = &capture;
            if (index == head_) capture.release();
            lock.unlock();
            task.work();
            lock.lock();
            task.capture = nullptr;
            kept = capture.take();
        }
        task.lines = std::move(kept);
        task.state = State::Done;
        ++ended_;
        writeInOrder();
        changed_.notify_all();
    }
}

// Must be called with mutex_ held. Running tasks are left to finish; only those not yet started
// become Done.
void StepScheduler::leaveOutWaiting() {
    for (size_t i = 0; i < tasks_.size(); ++i) {
        Task& task = tasks_[i];
        if (task.state != State::Waiting) continue;
        task.state = State::Done;
        ++ended_;
        // An empty stage marks work that is no step of its own.
        if (context_.record && !task.stage.empty()) {
            // The place the step would have had if it had run, so it sorts there in the record.
            StepOrder order(firstPlace_ + i);
            context_.record->addCancelled(task.stage, task.function, task.message, task.product);
        }
    }
    writeInOrder();
}

void StepScheduler::writeInOrder() {
    while (head_ < tasks_.size()) {
        Task& task = tasks_[head_];
        if (task.state == State::Done) {
            if (log_) log_->writeLines(task.lines);
            task.lines.clear();
            ++head_;
            continue;
        }
        // The earliest running step need not wait for anyone: what it kept
        // goes out now, and its later lines go straight through.
        if (task.state == State::Running && task.capture)
            static_cast<Logger::Capture*>(task.capture)->release();
        break;
    }
}

// Runs work(i) for each i below count on up to `jobs` threads, the caller included. With several
// threads, log lines and commands are kept per index and handed over after the join, so their
// order does not depend on which thread was faster.
void StepScheduler::forEach(const RunContext& context, size_t count,
                            const std::function<void(size_t)>& work) {
    const size_t threads = std::min<size_t>(jobsOf(context), count);
    if (threads <= 1) {
        for (size_t i = 0; i < count; ++i) work(i);
        return;
    }
    Logger* log = context.log.get();
    StepScope* step = StepScope::current();
    std::vector<std::string> lines(count);
    // The step's commands go into its record in index order too.
    std::vector<std::vector<CommandRecord>> commands(count);
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // A new thread has no current step; without this, what work() reports there would be
        // dropped.
        StepScope::Adopt adopt(step);
        // Each index goes to one worker, so lines[i] and commands[i] need no lock. With count 3
        // and two workers the counter ends at 5, as each draws one index past the end.
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            Logger::Capture capture(log);
            StepScope::CommandCapture kept;
            work(i);
            lines[i] = capture.take();
            commands[i] = kept.take();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (size_t i = 1; i < threads; ++i) helpers.emplace_back(worker);
    worker();
    for (auto& t : helpers) t.join();
    for (auto& list : commands)
        for (auto& command : list) StepScope::addCommand(std::move(command));
    if (!log) return;
    for (const auto& l : lines) log->writeLines(l);
}

}  // namespace kelvarin
