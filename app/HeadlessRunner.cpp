/*
 * Runs one collection from the checks before it to the exit status, with progress, summary and
 * failures going to `err` and the archive path to `out`. runHeadless() first lets checkBeforeRun()
 * refuse the run, then feeds one ProgressRenderer from the collector's progress events and from a
 * ChildOutputRelay thread that reads what tools write. StopSignals takes signals on another
 * thread, and a RendererSlot lets a resize reach the renderer while the run lasts. The renderer's
 * mutex keeps these threads from mixing their output. The relay must be stopped before finish(),
 * and the slot emptied before the renderer is destroyed.
 */
#include "HeadlessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <ostream>

#include "LocalizedStrings.h"
#include "RunSummaryText.h"

// Only the exact names "." and ".." are refused, so "a..b" passes. A NUL is refused because a C
// path call would end the name there.
bool isValidArchiveName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

namespace {

constexpr int kBarWidth = 20;
constexpr const char* kEraseLine = "\x1b[K";

// At most `columns` characters (UTF-8 code points) of `text`.
std::string clip(const std::string& text, int columns) {
    // The cut falls on the first byte of the character after the last one kept, so no UTF-8
    // sequence is split. For "aéb" and 2 columns the loop passes the second byte of "é" uncounted,
    // breaks at "b" with `at` 3, and returns "aé".
    size_t at = 0;
    for (int n = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (n++ == columns) break;
    }
    return text.substr(0, at);
}

int codePoints(const std::string& text) {
    int n = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted, so "é" adds 1 although it
    // takes two bytes.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// A tool's line may hold cursor movements or carriage returns that would
// move into the bar; shown as blanks, the text stays on its own line.
std::string printable(std::string_view line) {
    std::string s(line);
    for (char& c : s) {
        // The cast matters where char is signed: the bytes of UTF-8 text would be negative there,
        // compare below 0x20 and be blanked. An escape byte turns into a blank, and the rest of
        // its sequence shows as plain text.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) c = ' ';
    }
    return s;
}

// Where the mapping of a redacted run went, when one was asked for.
void writeRedactionMap(Collector& collector, const HeadlessOptions& options,
                       const kelvarin::RedactionReport& report, std::ostream& err) {
    // The failure is said even with --quiet, but it does not change the exit status.
    if (options.redactionMap && report.performed &&
        !collector.writeRedactionMap(*options.redactionMap)) {
        err << LocalizedStrings::redactionMapNotWritten(
                   QString::fromStdString(*options.redactionMap))
                   .toStdString()
            << "\n";
    }
}

}  // namespace

void RendererSlot::resized() {
    // The lock is held through the redraw, so Publish's destructor in runHeadless() waits for it
    // and the renderer cannot go away in the middle.
    std::lock_guard<std::mutex> lock(mutex);
    if (renderer) renderer->resized();
}

// Quiet wins over a live bar. The width never falls below 20, which leaves clip() at least 19
// characters to keep.
ProgressRenderer::ProgressRenderer(std::ostream& err, const HeadlessOptions& options)
    : err_(err),
      live_(options.liveProgress && !options.quiet),
      quiet_(options.quiet),
      columns_(std::max(options.columns, 20)),
      terminalFd_(options.terminalFd) {}

// Called with mutex_ held, since it updates columns_. When there is no terminal descriptor, the
// query fails or it reports 0 columns, the last known width stays in use.
int ProgressRenderer::currentColumns() {
    winsize size{};
    if (terminalFd_ >= 0 && ::ioctl(terminalFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        columns_ = std::max<int>(size.ws_col, 20);
    return columns_;
}

void ProgressRenderer::event(const kelvarin::ProgressEvent& event) {
    if (quiet_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const bool end = event.stage == "done" || event.stage == "stopped";
    if (!live_) {
        // A log gets one line when a step starts and one when it ends, and
        // while nothing starts or ends now and then a line that shows the
        // run alive; never a line for the step in view changing (steps at
        // once take turns being the one in view).
        using Change = kelvarin::ProgressEvent::Change;
        last_ = event;
        QString what;
        if (event.change == Change::StepBegan) {
            what = LocalizedStrings::stepLabel(event.changedKey, event.changedStage);
        } else if (event.change == Change::StepEnded) {
            what = LocalizedStrings::progressStepEnded(
                LocalizedStrings::stepLabel(event.changedKey, event.changedStage));
        } else if (end) {
            what = LocalizedStrings::progressStep(event);
        } else if (event.elapsed - lastLineAt_ >= kHeartbeat && !event.stepKey.empty()) {
            kelvarin::ProgressEvent still = event;
            still.running = 1;
            what = LocalizedStrings::progressText(still);
        } else {
            return;
        }
        lastLineAt_ = event.elapsed;
        // Rounded down, so 0.999 shows as 99 and 100 appears only when the fraction reaches 1.
        const int percent = static_cast<int>(std::floor(event.fraction * 100));
        err_ << LocalizedStrings::progressLine(LocalizedStrings::clock(event.elapsed), percent,
                                               what)
                    .toStdString()
             << "\n"
             << std::flush;
        return;
    }
    // Kept so that resized() can draw the bar again without waiting for the next event.
    last_ = event;
    drawLocked(event);
}

// The caller holds mutex_, which is not recursive, so it must not be locked again here.
void ProgressRenderer::drawLocked(const kelvarin::ProgressEvent& event) {
    int percent = static_cast<int>(std::floor(event.fraction * 100));
    // At 37 percent, 37 * 20 / 100 gives 7 marks and 13 dots. The clamp keeps both counts from
    // going negative, which the casts to size_t would turn into huge lengths.
    int filled = std::clamp(percent * kBarWidth / 100, 0, kBarWidth);
    std::string line(1, '[');
    line.append(static_cast<size_t>(filled), '#')
        .append(static_cast<size_t>(kBarWidth - filled), '.')
        .append("] ")
        .append(std::to_string(percent))
        .append("% ")
        .append(LocalizedStrings::progressElapsed(event.elapsed).toStdString())
        .append("  ")
        .append(LocalizedStrings::progressText(event).toStdString());
    // Read before currentColumns() overwrites columns_; otherwise a narrowing could not be
    // noticed.
    const int before = columns_;
    const int columns = currentColumns();
    // A narrower terminal has folded the last bar onto more rows: go back up
    // to its first row and clear from there, so no piece of it stays.
    std::string erase = "\r";
    if (!bar_.empty() && columns < before) {
        // A bar of 79 characters on a terminal narrowed from 80 to 40 columns fills (79 + 39) / 40
        // = 2 rows, so the cursor goes up 1. A count of 0 is not sent, because terminals commonly
        // take it as 1.
        int rows = (codePoints(bar_) + columns - 1) / columns - 1;
        if (rows > 0) erase += "\x1b[" + std::to_string(rows) + "A";
        erase += "\x1b[J";
    }
    // One column short of the width: a full line would wrap on some terminals.
    bar_ = clip(line, columns - 1);
    err_ << erase << bar_ << kEraseLine << std::flush;
}

void ProgressRenderer::resized() {
    if (quiet_ || !live_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (last_) drawLocked(*last_);
}

void ProgressRenderer::say(std::string_view line) {
    if (quiet_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    printAbove(line);
}

// Chunks may end anywhere: "ab" followed by "c\nde" prints "abc" and keeps "de" for the next call
// or for finish().
void ProgressRenderer::childOutput(std::string_view bytes) {
    if (quiet_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    partial_.append(bytes);
    size_t start = 0;
    for (size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1)
        printAbove(std::string_view(partial_).substr(start, nl - start));
    // Erased once after the loop, because the views given to printAbove() point into partial_.
    partial_.erase(0, start);
}

// The caller holds mutex_. In a log the line is written as it came; on a terminal it replaces the
// bar's row and the stored bar is put back on the row below.
void ProgressRenderer::printAbove(std::string_view line) {
    if (!live_) {
        err_ << line << "\n";
    } else {
        err_ << "\r" << kEraseLine << printable(line) << "\n";
        if (!bar_.empty()) err_ << bar_ << kEraseLine;
    }
    err_ << std::flush;
}

void ProgressRenderer::finish() {
    if (quiet_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The leftover goes first, since printing it puts the bar back; the newline below then ends
    // that bar. With bar_ cleared, a later line does not bring it back.
    if (!partial_.empty()) {
        printAbove(partial_);
        partial_.clear();
    }
    if (live_ && !bar_.empty()) err_ << "\n" << std::flush;
    bar_.clear();
}

ChildOutputRelay::ChildOutputRelay(int fd, std::function<void(std::string_view)> sink)
    : fd_(fd), sink_(std::move(sink)) {
    // The pipe exists to wake a poll() that has no timeout. If it cannot be made, the thread
    // watches fd_ alone and stop() waits until that descriptor ends or fails.
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] {
        char buf[4096];
        bool stopping = false;
        while (true) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            // Once stopping, only what is already there is taken.
            int ready = ::poll(fds, wake_[0] >= 0 ? 2 : 1, stopping ? 0 : -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            // The wake byte is never read, so poll() keeps returning at once from here on, and the
            // loop goes round only while fd_ still has something.
            if (fds[1].revents) stopping = true;
            // A hang-up is read as well, because bytes can remain after the writer has closed;
            // read() returning 0 then marks the real end.
            if (fds[0].revents & (POLLIN | POLLHUP)) {
                ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                sink_(std::string_view(buf, static_cast<size_t>(n)));
            } else if (fds[0].revents) {
                // An error or an invalid descriptor would be reported again at once on every
                // round, so the loop ends instead of spinning.
                break;
            } else if (stopping) {
                break;
            }
        }
    });
}

// The thread polls wake_[0], so it is joined before the pipe is closed. fd_ is not closed here and
// stays with the caller.
ChildOutputRelay::~ChildOutputRelay() {
    stop();
    if (wake_[0] >= 0) ::close(wake_[0]);
    if (wake_[1] >= 0) ::close(wake_[1]);
}

// A second call does nothing, which lets runHeadless() stop the relay early and the destructor
// call this again. It must not be called from the sink, as the thread would join itself.
void ChildOutputRelay::stop() {
    if (!thread_.joinable()) return;
    if (wake_[1] >= 0) {
        char c = 0;
        // Retried after an interruption, since without the byte the thread could stay in poll()
        // and the join below would hang.
        while (::write(wake_[1], &c, 1) < 0 && errno == EINTR) {
        }
    }
    thread_.join();
}

namespace {

// The checks before collecting; what they find is said even with --quiet
// when it keeps the run from starting. A support key that cannot be used
// would otherwise fail the archive after a whole collection. Nothing: go on.
std::optional<int> checkBeforeRun(Collector& collector, const HeadlessOptions& options,
                                  std::ostream& err, kelvarin::PreflightReport& check) {
    if (options.encryptionKeys) collector.setEncryptionKeys(*options.encryptionKeys);
    if (const std::string problem = collector.encryptionKeyProblem(); !problem.empty()) {
        err << LocalizedStrings::preflightKeysRefused(QString::fromStdString(problem)).toStdString()
            << "\n"
            << std::flush;
        return kExitNothingCollected;
    }
    check = collector.preflight();
    if (!check.untrustedPlace.empty()) {
        err << LocalizedStrings::preflightNoRootOnlyPlace(
                   QString::fromStdString(check.untrustedPlace))
                   .toStdString()
            << "\n"
            << std::flush;
        return kExitNothingCollected;
    }
    // Only an explicit Denied counts; with another answer the run goes on without a question.
    const bool noAccess = check.fullDiskAccess == kelvarin::PreflightReport::Access::Denied;
    const bool noSpace = check.performed && !check.enoughSpace();
    // The shortage is reported even when it is to be ignored; ignoreSpace only decides whether the
    // run ends here. This comes before the access question, so nobody is asked about a run that
    // cannot start.
    if (noSpace) {
        err << LocalizedStrings::preflightNoSpace(check, !options.ignoreSpace).toStdString()
            << "\n";
        if (!options.ignoreSpace) return kExitNothingCollected;
    }
    if (noAccess) {
        if (!options.quiet)
            err << LocalizedStrings::preflightNoAccess(check.userRun).toStdString() << "\n"
                << std::flush;
        // --quiet drops the warning above but not the question. Without a callback the run simply
        // goes on.
        if (options.askGoOnWithoutAccess && !options.askGoOnWithoutAccess()) {
            err << LocalizedStrings::accessDeclined().toStdString() << "\n" << std::flush;
            return kExitNothingCollected;
        }
    }
    // Reached only when the run goes ahead, so a true value here means it did so in spite of that
    // finding.
    collector.setPreflightChoices(noAccess, noSpace);
    return std::nullopt;
}

}  // namespace

int runHeadless(Collector& collector, const HeadlessOptions& options, std::ostream& out,
                std::ostream& err) {
    kelvarin::PreflightReport check;
    if (auto refused = checkBeforeRun(collector, options, err, check)) return *refused;
    const bool noAccess = check.fullDiskAccess == kelvarin::PreflightReport::Access::Denied;

    // Declared before `publish` and `relay`, so it is destroyed after them: on any way out the
    // relay thread is joined first, then the slot is emptied, then the renderer goes.
    ProgressRenderer renderer(err, options);
    struct Publish {
        RendererSlot* slot;
        Publish(RendererSlot* s, ProgressRenderer* r) : slot(s) {
            if (!slot) return;
            std::lock_guard<std::mutex> lock(slot->mutex);
            slot->renderer = r;
        }
        ~Publish() {
            if (!slot) return;
            std::lock_guard<std::mutex> lock(slot->mutex);
            slot->renderer = nullptr;
        }
    } publish(options.slot, &renderer);
    std::optional<ChildOutputRelay> relay;
    if (options.childOutputFd >= 0)
        relay.emplace(options.childOutputFd, [&](std::string_view s) { renderer.childOutput(s); });
    collector.setProgressObserver([&](const kelvarin::ProgressEvent& e) { renderer.event(e); });
    collector.setRedaction(options.redact);
    collector.collect();
    // Also called after a stopped collection, so that what was gathered still gets its archive.
    std::string archive = collector.makeArchive(options.archiveName);
    // The observer refers to the local renderer while the collector outlives this function, so it
    // is removed before returning.
    collector.setProgressObserver({});
    // Joined before finish(), so the last bytes of the tools are already in the renderer when it
    // prints what is left, and none land in the summary.
    if (relay) relay->stop();
    renderer.finish();
    // What was hidden and what was left out are part of the closing summary;
    // --quiet leaves the whole summary out.
    kelvarin::RedactionReport redaction;
    QStringList hidden;
    if (options.redact) {
        redaction = collector.redactionReport();
        hidden = LocalizedStrings::redactionSummary(redaction);
    }
    const kelvarin::RunSummary summary = collector.runSummary();
    if (!options.quiet)
        err << runSummaryText(summary, hidden, {noAccess, check.userRun}).toStdString()
            << std::flush;
    // Comes before the archive check, so the mapping is written even when the archive was not.
    if (options.redact) writeRedactionMap(collector, options, redaction, err);

    if (!collector.archiveWritten()) {
        err << LocalizedStrings::archiveNotWritten(
                   summary, QString::fromStdString(collector.workingDirectory()), ::geteuid() == 0)
                   .toStdString()
            << "\n";
        return kExitNoArchive;
    }
    const bool stopped = collector.wasCancelled() || summary.stopped;
    if (stopped && !options.quiet)
        err << LocalizedStrings::statusStopped(QString::fromStdString(archive)).toStdString()
            << "\n"
            << std::flush;
    out << archive << "\n" << std::flush;
    // A stopped run has printed its path by now but returns before afterArchive, so it is not
    // passed on.
    if (stopped) return kExitStopped;
    return options.afterArchive ? options.afterArchive(archive, summary.archiveSha256) : 0;
}

namespace {

// Blocking and waiting share this one set, because sigtimedwait() can only be relied on for
// signals that are blocked.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGWINCH);
    return set;
}

}  // namespace

// Blocks for the calling thread only; threads started afterwards inherit the mask.
void blockStopSignals() {
    sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// The callbacks run on an ordinary thread and not inside a signal handler, so they may take locks
// and write to streams.
StopSignals::StopSignals(std::function<void()> stop, std::function<void(int)> say,
                         std::function<void()> resized) {
    thread_ = std::thread(
        [this, stop = std::move(stop), say = std::move(say), resized = std::move(resized)] {
            const sigset_t set = stopSignals();
            bool stopping = false;
            while (!done_.load()) {
                // A bounded wait, so that the destructor can end the thread.
                timespec wait{0, 200'000'000};
                int sig = ::sigtimedwait(&set, nullptr, &wait);
                // A timeout and an interruption both end up here and lead back to the check of
                // done_.
                if (sig < 0) continue;
                if (sig == SIGWINCH) {
                    if (resized) resized();
                    continue;
                }
                // The status follows the shell's convention: 130 for SIGINT (2), 143 for SIGTERM
                // (15). A resize never counts as the first signal.
                if (stopping) {
                    // The second one: out at once; the working folder stays.
                    if (say) say(sig);
                    ::_exit(128 + sig);
                }
                stopping = true;
                if (say) say(sig);
                // Should return soon: a second signal is taken only after this call is over.
                if (stop) stop();
            }
        });
}

// The join can last until the current wait runs out, up to about 200 ms, or until a running
// callback returns.
StopSignals::~StopSignals() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
}
