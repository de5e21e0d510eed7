// VandrellProfiler: the window, or with --headless one collection for
// terminals and deployment tools, without a display.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <memory>

#include "AppDelegate.h"
#include "HeadlessRunner.h"
#include "KelvarinCollector.h"
#include "LocalizedStrings.h"
#include "MainWindow.h"
#include "RebrandData.h"
#include "kelvarin/Kelvarin.h"
#include "kelvarin/MainBundle.h"

namespace {

// Decided before any application object exists: these modes must not need
// a display.
bool wantsConsoleOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* flag : {"--headless", "--help", "-h", "--help-all", "--version", "-v"}) {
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

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists: a headless run takes its stop signals on a
    // thread of its own.
    if (hasFlag(argc, argv, "--headless")) blockStopSignals();
    std::unique_ptr<QCoreApplication> app;
    if (wantsConsoleOnly(argc, argv))
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);

    QCoreApplication::setApplicationName(QStringLiteral("VandrellProfiler"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vandrell"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vandrell.com"));
    QCoreApplication::setApplicationVersion(QString::fromStdString(
        kelvarin::mainBundleString("CFBundleShortVersionString").value_or(VANDRELL_VERSION)));
    LocalizedStrings::install(*app);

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
                       "stops and the archive holds what was collected (exit status 3)."),
        QStringLiteral("SECONDS"));
    parser.addOptions({headless, archiveName, commandTimeout, jobs, timeLimit});
    parser.process(*app);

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

    if (parser.isSet(headless)) {
        HeadlessOptions options;
        if (parser.isSet(archiveName))
            options.archiveName = parser.value(archiveName).toStdString();
        options.liveProgress = ::isatty(STDERR_FILENO) == 1;
        if (options.archiveName && !isValidArchiveName(*options.archiveName)) {
            std::cerr << "Invalid archive name \"" << *options.archiveName
                      << "\": give a plain file name without \"/\".\n";
            return 2;
        }
        // Standard output carries the archive path alone. The tools a run
        // starts inherit our standard output for the stream they do not
        // capture, so theirs goes to standard error instead.
        int pathFd = ::dup(STDOUT_FILENO);
        if (pathFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            std::cerr << "cannot set up standard output\n";
            return 2;
        }
        ::fcntl(pathFd, F_SETFD, FD_CLOEXEC);
        __gnu_cxx::stdio_filebuf<char> pathBuf(pathFd, std::ios::out);
        std::ostream pathOut(&pathBuf);
        KelvarinCollector collector(std::make_shared<RebrandData>(), settings);
        StopSignals signals([&collector] { collector.cancel(); },
                            [&collector, stopped = false](int) mutable {
                                if (!stopped) {
                                    stopped = true;
                                    std::cerr << "\nStopping: the archive will hold what was "
                                                 "collected so far (a second signal quits at "
                                                 "once).\n"
                                              << std::flush;
                                } else {
                                    std::cerr << "\nQuit at once; the collected data stays in "
                                              << collector.workingDirectory() << "\n"
                                              << std::flush;
                                }
                            });
        int status = runHeadless(collector, options, pathOut, std::cerr);
        pathOut.flush();
        return status;
    }
    if (parser.isSet(archiveName)) {
        std::cerr << "--archive-name applies to --headless only\n";
        return 2;
    }

    if (parser.isSet(timeLimit)) {
        std::cerr << "--time-limit applies to --headless only\n";
        return 2;
    }
    AppDelegate::Dependencies deps;
    deps.settings = settings;
    AppDelegate delegate(std::move(deps));
    MainWindow window(delegate);
    delegate.setView(&window);
    delegate.applicationDidFinishLaunching();
    QGuiApplication::setQuitOnLastWindowClosed(
        AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vandrell.VandrellProfiler"));
    window.show();
    return app->exec();
}
