#include "HeadlessRunner.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <ostream>

#include "LocalizedStrings.h"

bool isValidArchiveName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

namespace {

void drawBar(std::ostream& err, const kelvarin::ProgressEvent& e) {
    constexpr int kWidth = 30;
    int filled = e.total > 0 ? std::clamp(e.done * kWidth / e.total, 0, kWidth) : 0;
    // Carriage return and erase-to-end redraw the one status line in place.
    err << "\r[" << std::string(static_cast<size_t>(filled), '#')
        << std::string(static_cast<size_t>(kWidth - filled), '.') << "] " << e.done << "/"
        << e.total << " " << e.stage << ": " << e.step << "\x1b[K" << std::flush;
}

}  // namespace

int runHeadless(Collector& collector, const HeadlessOptions& options, std::ostream& out,
                std::ostream& err) {
    bool drewBar = false;
    collector.setProgressObserver([&](const kelvarin::ProgressEvent& e) {
        if (options.liveProgress) {
            drawBar(err, e);
            drewBar = true;
        } else {
            err << e.done << "/" << e.total << " " << e.stage << ": " << e.step << "\n"
                << std::flush;
        }
    });
    collector.collect();
    std::string archive = collector.makeArchive(options.archiveName);
    collector.setProgressObserver({});
    if (drewBar) err << "\n";

    if (!collector.archiveWritten()) {
        err << LocalizedStrings::archiveNotWritten(
                   QString::fromStdString(collector.workingDirectory()))
                   .toStdString()
            << "\n";
        return 1;
    }
    out << archive << "\n" << std::flush;
    return collector.wasCancelled() ? kExitStopped : 0;
}

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void blockStopSignals() {
    sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::StopSignals(std::function<void()> stop, std::function<void(int)> say) {
    thread_ = std::thread([this, stop = std::move(stop), say = std::move(say)] {
        const sigset_t set = stopSignals();
        bool stopping = false;
        while (!done_.load()) {
            // A bounded wait, so that the destructor can end the thread.
            timespec wait{0, 200'000'000};
            int sig = ::sigtimedwait(&set, nullptr, &wait);
            if (sig < 0) continue;
            if (stopping) {
                // The second one: out at once; the working folder stays.
                if (say) say(sig);
                ::_exit(128 + sig);
            }
            stopping = true;
            if (say) say(sig);
            if (stop) stop();
        }
    });
}

StopSignals::~StopSignals() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
}
