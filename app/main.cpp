// VandrellProfiler: the window, or with --headless one collection for
// terminals and deployment tools, without a display.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <memory>
#include <string>

#include "HeadlessRunner.h"
#include "KelvarinCollector.h"
#include "LocalizedStrings.h"
#include "RebrandData.h"
#include "SendStrings.h"
#include "UploadCommandLine.h"
#include "UploadOptions.h"
#include "WindowModule.h"
#include "kelvarin/Kelvarin.h"
#include "kelvarin/MainBundle.h"

namespace {

// Decided before any application object exists: these modes must not need
// a display.
bool wantsConsoleOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* flag :
             {"--headless", "--send", "--help", "-h", "--help-all", "--version", "-v"}) {
            if (std::strcmp(argv[i], flag) == 0) return true;
        }
    }
    return false;
}

bool hasFlag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0) return true;
    return false;
}

// A positive whole number of an option, or nothing when it is not set;
// false when it is set to anything else.
bool positiveOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                    std::optional<qlonglong>& value) {
    if (!parser.isSet(option)) return true;
    bool ok = false;
    qlonglong n = parser.value(option).toLongLong(&ok);
    if (!ok || n <= 0) return false;
    value = n;
    return true;
}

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

// The window's module, loaded from the folder that holds the application's
// logic library (named by path: a bare name would depend on whose library
// path the loader applies); never unloaded, its objects live until exit.
struct WindowModule {
    decltype(&vandrellCreateWindowApplication) createApplication = nullptr;
    decltype(&vandrellRunWindow) run = nullptr;
};

std::string windowModulePath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&isValidArchiveName), &info) == 0 || !info.dli_fname)
        return kWindowModuleFile;
    std::string logic = info.dli_fname;
    size_t slash = logic.rfind('/');
    return slash == std::string::npos ? std::string(kWindowModuleFile)
                                      : logic.substr(0, slash + 1) + kWindowModuleFile;
}

std::optional<WindowModule> loadWindowModule(std::string& why) {
    void* handle = ::dlopen(windowModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        why = error ? error : kWindowModuleFile;
        return std::nullopt;
    }
    WindowModule module;
    module.createApplication = reinterpret_cast<decltype(module.createApplication)>(
        ::dlsym(handle, kCreateWindowApplication));
    module.run = reinterpret_cast<decltype(module.run)>(::dlsym(handle, kRunWindow));
    if (!module.createApplication || !module.run) {
        why = std::string(kWindowModuleFile) + " is not the window module of this version";
        return std::nullopt;
    }
    return module;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists: a headless run takes its stop signals on a
    // thread of its own.
    if (hasFlag(argc, argv, "--headless") || hasFlag(argc, argv, "--send")) blockStopSignals();
    std::unique_ptr<QCoreApplication> app;
    std::optional<WindowModule> window;
    if (wantsConsoleOnly(argc, argv)) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        std::string why;
        window = loadWindowModule(why);
        if (!window) {
            std::cerr << "The window cannot be shown (" << why
                      << "); --headless collects without it.\n";
            return 2;
        }
        app.reset(window->createApplication(argc, argv));
    }

    QCoreApplication::setApplicationName(QStringLiteral("VandrellProfiler"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vandrell"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vandrell.com"));
    QCoreApplication::setApplicationVersion(QString::fromStdString(
        kelvarin::mainBundleString("CFBundleShortVersionString").value_or(VANDRELL_VERSION)));
    LocalizedStrings::install(*app);
    // Qt's own words (dialog buttons, key names) in the same language.
    LocalizedStrings::installQtTranslations(*app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Collects diagnostic information about this Mac and the Vandrell products into a zip "
        "archive on the Desktop."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption headless(
        QStringLiteral("headless"),
        QStringLiteral("Run one collection without a window: progress on standard "
                       "error, the archive path on standard output."));
    QCommandLineOption archiveName(
        QStringLiteral("archive-name"),
        QStringLiteral("Name of the archive on the Desktop, without \".zip\" "
                       "(headless only)."),
        QStringLiteral("NAME"));
    QCommandLineOption commandTimeout(
        QStringLiteral("command-timeout"),
        QStringLiteral("Time bound of every tool a collection starts, in "
                       "seconds (default %1); the archive step gets "
                       "at least the default.")
            .arg(kelvarin::Kelvarin::defaultCommandTimeout().count()),
        QStringLiteral("SECONDS"));
    QCommandLineOption jobs(QStringLiteral("jobs"),
                            QStringLiteral("How many tools a collection runs at once (default "
                                           "%1); 1 runs every step in turn.")
                                .arg(kelvarin::Kelvarin::kDefaultJobs),
                            QStringLiteral("N"));
    QCommandLineOption timeLimit(
        QStringLiteral("time-limit"),
        QStringLiteral("Bound of the whole collection, in seconds: when it expires the run "
                       "stops and the archive holds what was collected (exit status 3; "
                       "headless only)."),
        QStringLiteral("SECONDS"));
    QCommandLineOption redact(
        QStringLiteral("redact"),
        QStringLiteral("Hide personal data (names, host, serial number, addresses, "
                       "e-mail addresses) behind placeholders before the archive is "
                       "written (headless only)."));
    QCommandLineOption redactionMap(
        QStringLiteral("redaction-map"),
        QStringLiteral("With --redact: write which placeholder stands for which value to "
                       "FILE (readable by its owner only); it never goes into the archive."),
        QStringLiteral("FILE"));
    QCommandLineOption encryptTo(
        QStringLiteral("encrypt-to"),
        QStringLiteral("Seal the archive for support: encrypt it to the OpenPGP public key in "
                       "FILE (armored or binary; repeat for several keys, any one decrypts). "
                       "The Desktop then gets NAME.zip.gpg, never the plain zip (headless "
                       "only)."),
        QStringLiteral("FILE"));
    QCommandLineOption noEncrypt(
        QStringLiteral("no-encrypt"),
        QStringLiteral("Write the plain zip even when this edition seals archives for its "
                       "support team (headless only)."));
    QCommandLineOption quiet(
        QStringLiteral("quiet"),
        QStringLiteral("Print no progress: only the archive path (headless only)."));
    QCommandLineOption ignoreSpace(
        QStringLiteral("ignore-space"),
        QStringLiteral("Collect even when the check before the run finds too little free space "
                       "in the temporary folder or on the Desktop (headless only)."));
    parser.addOptions({headless, archiveName, commandTimeout, jobs, timeLimit, redact, redactionMap,
                       encryptTo, noEncrypt, quiet, ignoreSpace});
    UploadCommandLine uploadLine;
    uploadLine.addTo(parser);
    parser.process(*app);
    UploadOptions upload;
    if (auto problem = uploadLine.read(parser, upload)) {
        std::cerr << *problem << "\n";
        return 2;
    }

    CollectorSettings settings;
    std::optional<qlonglong> value;
    if (!positiveOption(parser, commandTimeout, value)) {
        std::cerr << "--command-timeout needs a positive number of seconds\n";
        return 2;
    }
    if (value) settings.commandTimeout = std::chrono::seconds(*value);
    value.reset();
    if (!positiveOption(parser, jobs, value) || (value && *value > 64)) {
        std::cerr << "--jobs needs a whole number from 1 to 64\n";
        return 2;
    }
    if (value) settings.jobs = static_cast<unsigned>(*value);
    value.reset();
    if (!positiveOption(parser, timeLimit, value)) {
        std::cerr << "--time-limit needs a positive number of seconds\n";
        return 2;
    }
    if (value) settings.timeLimit = std::chrono::seconds(*value);

    if (parser.isSet(headless) || upload.sendArchive) {
        HeadlessOptions options;
        if (parser.isSet(archiveName))
            options.archiveName = parser.value(archiveName).toStdString();
        options.quiet = parser.isSet(quiet);
        options.liveProgress = !options.quiet && ::isatty(STDERR_FILENO) == 1;
        if (options.liveProgress) {
            winsize size{};
            if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
                options.columns = size.ws_col;
        }
        options.ignoreSpace = parser.isSet(ignoreSpace);
        options.redact = parser.isSet(redact);
        if (parser.isSet(redactionMap)) {
            if (!options.redact) {
                std::cerr << "--redaction-map needs --redact\n";
                return 2;
            }
            options.redactionMap = parser.value(redactionMap).toStdString();
        }
        if (parser.isSet(encryptTo) && parser.isSet(noEncrypt)) {
            std::cerr << "--encrypt-to and --no-encrypt exclude each other\n";
            return 2;
        }
        if (parser.isSet(noEncrypt)) options.encryptionKeys.emplace();
        if (parser.isSet(encryptTo)) {
            // Relative to where the command was given, as the user meant it.
            options.encryptionKeys.emplace();
            for (const QString& file : parser.values(encryptTo))
                options.encryptionKeys->push_back(QFileInfo(file).absoluteFilePath().toStdString());
        }
        if (options.archiveName && !isValidArchiveName(*options.archiveName)) {
            std::cerr << "Invalid archive name \"" << *options.archiveName
                      << "\": give a plain file name without \"/\".\n";
            return 2;
        }
        // Standard output carries the archive path alone, standard error our
        // progress. The tools a run starts inherit both for the stream they
        // do not capture: on a terminal both become a pipe whose lines are
        // printed above the bar, quiet they are dropped, elsewhere they join
        // standard error.
        int pathFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        int progressFd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        int childFds[2] = {-1, -1};
        bool routed = false;
        if (pathFd >= 0 && progressFd >= 0) {
            if (options.quiet) {
                int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
                routed = devNull >= 0 && ::dup2(devNull, STDOUT_FILENO) >= 0 &&
                         ::dup2(devNull, STDERR_FILENO) >= 0;
                if (devNull >= 0) ::close(devNull);
            } else if (options.liveProgress) {
                routed = ::pipe2(childFds, O_CLOEXEC) == 0 &&
                         ::dup2(childFds[1], STDOUT_FILENO) >= 0 &&
                         ::dup2(childFds[1], STDERR_FILENO) >= 0;
                if (childFds[1] >= 0) ::close(childFds[1]);
                options.childOutputFd = childFds[0];
            } else {
                routed = ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0;
            }
        }
        if (!routed) {
            std::cerr << "cannot set up standard output\n";
            return 2;
        }
        // The bar follows the terminal's width: read on the saved descriptor.
        if (options.liveProgress) options.terminalFd = progressFd;
        // Someone at the terminal may answer whether to go on without Full
        // Disk Access; a run from a script or a tool goes on.
        if (!options.quiet && ::isatty(STDIN_FILENO) == 1 && ::isatty(progressFd) == 1) {
            options.askGoOnWithoutAccess = [progressFd] {
                std::string question = (LocalizedStrings::preflightGoOnQuestion() + u' ' +
                                        LocalizedStrings::preflightGoOnKeys() + u' ')
                                           .toStdString();
                if (::write(progressFd, question.data(), question.size()) < 0) return true;
                std::string answer;
                if (!std::getline(std::cin, answer)) return true;
                return answer.empty() || answer[0] == 'y' || answer[0] == 'Y' || answer[0] == 'j' ||
                       answer[0] == 'J';
            };
        }
        RendererSlot slot;
        options.slot = &slot;
        __gnu_cxx::stdio_filebuf<char> pathBuf(pathFd, std::ios::out);
        std::ostream pathOut(&pathBuf);
        __gnu_cxx::stdio_filebuf<char> progressBuf(progressFd, std::ios::out);
        std::ostream progressOut(&progressBuf);
        auto edition = std::make_shared<RebrandData>();
        std::optional<kelvarin::SupportUpload> uploader;
        if (upload.wanted()) {
            kelvarin::UploadSettings uploadSettings;
            if (auto problem =
                    makeUploadSettings(upload, edition->supportUploadUrl(), uploadSettings)) {
                progressOut << *problem << "\n" << std::flush;
                ::dup2(progressFd, STDERR_FILENO);
                return 2;
            }
            uploader.emplace(std::move(uploadSettings));
        }
        if (upload.sendArchive) {
            const std::string& archive = *upload.sendArchive;
            // A stop keeps what was sent, for the next --send.
            StopSignals signals([&uploader] { uploader->cancel(true); }, [](int) {});
            int status = sendWithReport(*uploader, archive, options.liveProgress, options.quiet,
                                        options.columns, progressOut);
            pathOut << archive << "\n" << std::flush;
            progressOut.flush();
            ::dup2(progressFd, STDERR_FILENO);
            return status;
        }
        if (uploader) {
            // Before collecting: a run whose archive could not be sent is
            // stopped at once, unless the customer wants the archive anyway.
            auto check = uploader->preflight(kelvarin::SupportUpload::likelyArchiveBytes());
            if (!check.sent()) {
                progressOut << SendStrings::cannotSend(
                                   SendStrings::reason(check.problem,
                                                       QString::fromStdString(check.reason)))
                                   .toStdString()
                            << "\n";
                if (!upload.anyway) {
                    progressOut << SendStrings::nothingCollected().toStdString() << "\n"
                                << std::flush;
                    ::dup2(progressFd, STDERR_FILENO);
                    return kExitNotSendable;
                }
                progressOut << SendStrings::collectingAnyway().toStdString() << "\n" << std::flush;
                uploader.reset();
                options.afterArchive = [](const std::string&, const std::string&) {
                    return kExitNotSent;
                };
            } else {
                // The archive step's digest of the file saves a second pass.
                options.afterArchive = [&](const std::string& archive, const std::string& sha256) {
                    return sendWithReport(*uploader, archive, options.liveProgress, options.quiet,
                                          options.columns, progressOut, sha256);
                };
            }
        }
        KelvarinCollector collector(edition, settings);
        // Said on the signal thread straight to the progress stream, on a
        // line of its own; the bar is drawn again below it by the next event.
        // Quiet, only the second one is said: the run then leaves no archive.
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
        int status = runHeadless(collector, options, pathOut, progressOut);
        pathOut.flush();
        progressOut.flush();
        // What is written at exit reaches the real standard error again.
        ::dup2(progressFd, STDERR_FILENO);
        return status;
    }
    for (const auto* option : {&archiveName, &timeLimit, &redact, &redactionMap, &encryptTo,
                               &noEncrypt, &quiet, &ignoreSpace}) {
        if (parser.isSet(*option)) {
            std::cerr << "--" << option->names().constFirst().toStdString()
                      << " applies to --headless only\n";
            return 2;
        }
    }

    return window->run(settings);
}
