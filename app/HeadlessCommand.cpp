#include "HeadlessCommand.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <memory>
#include <string>

#include "ExitStatus.h"
#include "LocalizedStrings.h"
#include "RebrandData.h"
#include "SendStrings.h"

namespace {

// One line on `fd` with a single write, so it never splits a line another
// thread writes there; on a terminal it first clears the bar's line.
void sayAbove(int fd, bool live, const std::string& text) {
    std::string line = (live ? "\r\x1b[K" : "") + text + "\n";
    for (size_t at = 0; at < line.size();) {
        ssize_t n = ::write(fd, line.data() + at, line.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

// The run's own streams on saved copies of standard output and error, and
// the standard descriptors routed for the tools the run starts (they
// inherit both for the stream they do not capture). On destruction what
// is written at exit reaches the real standard error again.
class HeadlessStreams {
  public:
    explicit HeadlessStreams(HeadlessOptions& options)
        : pathFd_(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3)),
          progressFd_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)),
          pathBuf_(pathFd_, std::ios::out),
          progressBuf_(progressFd_, std::ios::out),
          path(&pathBuf_),
          progress(&progressBuf_) {
        routed_ = pathFd_ >= 0 && progressFd_ >= 0 && route(options);
    }
    ~HeadlessStreams() {
        path.flush();
        progress.flush();
        if (progressFd_ >= 0) ::dup2(progressFd_, STDERR_FILENO);
    }
    HeadlessStreams(const HeadlessStreams&) = delete;
    HeadlessStreams& operator=(const HeadlessStreams&) = delete;

    bool routed() const { return routed_; }
    int progressFd() const { return progressFd_; }

  private:
    // Quiet, the tools' stray output is dropped; on a terminal it becomes a
    // pipe whose lines are printed above the bar; elsewhere it joins
    // standard error.
    bool route(HeadlessOptions& options) {
        if (options.quiet) {
            int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            bool ok = devNull >= 0 && ::dup2(devNull, STDOUT_FILENO) >= 0 &&
                      ::dup2(devNull, STDERR_FILENO) >= 0;
            if (devNull >= 0) ::close(devNull);
            return ok;
        }
        if (options.liveProgress) {
            int fds[2] = {-1, -1};
            bool ok = ::pipe2(fds, O_CLOEXEC) == 0 && ::dup2(fds[1], STDOUT_FILENO) >= 0 &&
                      ::dup2(fds[1], STDERR_FILENO) >= 0;
            if (fds[1] >= 0) ::close(fds[1]);
            options.childOutputFd = fds[0];
            // The bar follows the terminal's width: read on the saved descriptor.
            options.terminalFd = progressFd_;
            return ok;
        }
        return ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0;
    }

    int pathFd_;
    int progressFd_;
    __gnu_cxx::stdio_filebuf<char> pathBuf_;
    __gnu_cxx::stdio_filebuf<char> progressBuf_;
    bool routed_ = false;

  public:
    std::ostream path;
    std::ostream progress;
};

// What the terminal allows: a live bar on a terminal, and its width.
void describeTerminal(HeadlessOptions& options) {
    options.liveProgress = !options.quiet && ::isatty(STDERR_FILENO) == 1;
    if (!options.liveProgress) return;
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        options.columns = size.ws_col;
}

// Someone at the terminal may answer whether to go on without Full Disk
// Access; a run from a script or a tool goes on.
void offerQuestion(HeadlessOptions& options, int progressFd) {
    if (options.quiet || ::isatty(STDIN_FILENO) != 1 || ::isatty(progressFd) != 1) return;
    options.askGoOnWithoutAccess = [progressFd] {
        std::string question = (LocalizedStrings::preflightGoOnQuestion() + u' ' +
                                LocalizedStrings::preflightGoOnKeys() + u' ')
                                   .toStdString();
        if (::write(progressFd, question.data(), question.size()) < 0) return true;
        std::string answer;
        if (!std::getline(std::cin, answer)) return true;
        return LocalizedStrings::isYes(QString::fromStdString(answer));
    };
}

std::string said(const QString& text) { return text.toStdString() + "\n"; }

// --send ARCHIVE: an archive that is not there is a wrong command line, not
// an archive that stays unsent.
int sendOnly(kelvarin::SupportUpload& uploader, const std::string& archive,
             const HeadlessOptions& options, HeadlessStreams& streams) {
    struct stat st {};
    if (::stat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        streams.progress << said(LocalizedStrings::noArchiveToSend(QString::fromStdString(archive)))
                         << std::flush;
        return kExitUsage;
    }
    // A stop keeps what was sent, for the next --send.
    StopSignals signals([&uploader] { uploader.cancel(true); }, [](int) {});
    int status = sendWithReport(uploader, archive, options.liveProgress, options.quiet,
                                options.columns, streams.progress);
    streams.path << archive << "\n" << std::flush;
    return status;
}

// Before collecting: a run whose archive could not be sent is stopped at
// once, unless the customer wants the archive anyway. Nothing: go on.
std::optional<int> checkSending(std::optional<kelvarin::SupportUpload>& uploader,
                                const UploadOptions& upload, HeadlessOptions& options,
                                std::ostream& progress) {
    auto check = uploader->preflight(kelvarin::SupportUpload::likelyArchiveBytes());
    if (check.sent()) {
        // The archive step's digest of the file saves a second pass.
        options.afterArchive = [&uploader, &options, &progress](const std::string& archive,
                                                                const std::string& sha256) {
            return sendWithReport(*uploader, archive, options.liveProgress, options.quiet,
                                  options.columns, progress, sha256);
        };
        return std::nullopt;
    }
    progress << said(SendStrings::cannotSend(SendStrings::reason(check)));
    if (!upload.anyway) {
        progress << said(SendStrings::nothingCollected()) << std::flush;
        return kExitNothingCollected;
    }
    progress << said(SendStrings::collectingAnyway()) << std::flush;
    uploader.reset();
    options.afterArchive = [](const std::string&, const std::string&) { return kExitNotSent; };
    return std::nullopt;
}

int collect(HeadlessOptions& options, const CollectorSettings& settings,
            std::shared_ptr<RebrandData> edition, std::optional<kelvarin::SupportUpload>& uploader,
            HeadlessStreams& streams) {
    RendererSlot slot;
    options.slot = &slot;
    KelvarinCollector collector(std::move(edition), settings);
    // Said on the signal thread straight to the progress stream, on a line
    // of its own; the bar is drawn again below it by the next event. Quiet,
    // only the second one is said: the run then leaves no archive.
    const int progressFd = streams.progressFd();
    StopSignals signals(
        [&collector, &uploader] {
            collector.cancel();
            if (uploader) uploader->cancel();
        },
        [&collector, &options, progressFd, stopped = false](int) mutable {
            std::string text;
            if (!stopped) {
                stopped = true;
                if (options.quiet) return;
                text = LocalizedStrings::signalStopping().toStdString();
            } else {
                text = LocalizedStrings::signalQuit(
                           QString::fromStdString(collector.workingDirectory()))
                           .toStdString();
            }
            sayAbove(progressFd, options.liveProgress, text);
        },
        [&slot] { slot.resized(); });
    return runHeadless(collector, options, streams.path, streams.progress);
}

}  // namespace

int runHeadlessCommand(HeadlessOptions options, const UploadOptions& upload,
                       const CollectorSettings& settings) {
    describeTerminal(options);
    HeadlessStreams streams(options);
    if (!streams.routed()) {
        std::cerr << said(LocalizedStrings::cannotRouteOutput());
        return kExitNothingCollected;
    }
    offerQuestion(options, streams.progressFd());
    auto edition = std::make_shared<RebrandData>();
    std::optional<kelvarin::SupportUpload> uploader;
    if (upload.wanted()) {
        kelvarin::UploadSettings uploadSettings;
        if (auto problem =
                makeUploadSettings(upload, edition->supportUploadUrl(), uploadSettings)) {
            streams.progress << said(LocalizedStrings::usageError(*problem)) << std::flush;
            return kExitUsage;
        }
        uploader.emplace(std::move(uploadSettings));
    }
    if (upload.sendArchive) return sendOnly(*uploader, *upload.sendArchive, options, streams);
    if (uploader) {
        if (auto refused = checkSending(uploader, upload, options, streams.progress))
            return *refused;
    }
    return collect(options, settings, std::move(edition), uploader, streams);
}
