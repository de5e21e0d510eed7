// VandrellProfiler: the window, or with --headless one collection for
// terminals and deployment tools, without a display.
#include <fcntl.h>
#include <sys/ioctl.h>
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

}  // namespace

int main(int argc, char** argv) {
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
    QCommandLineOption quiet(
        QStringLiteral("quiet"),
        QStringLiteral("Print no progress: only the archive path (headless only)."));
    parser.addOptions({headless, archiveName, commandTimeout, redact, redactionMap, quiet});
    parser.process(*app);

    std::optional<std::chrono::seconds> timeout;
    if (parser.isSet(commandTimeout)) {
        bool ok = false;
        qlonglong seconds = parser.value(commandTimeout).toLongLong(&ok);
        if (!ok || seconds <= 0) {
            std::cerr << "--command-timeout needs a positive number of seconds\n";
            return 2;
        }
        timeout = std::chrono::seconds(seconds);
    }

    if (parser.isSet(headless)) {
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
        options.redact = parser.isSet(redact);
        if (parser.isSet(redactionMap)) {
            if (!options.redact) {
                std::cerr << "--redaction-map needs --redact\n";
                return 2;
            }
            options.redactionMap = parser.value(redactionMap).toStdString();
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
        __gnu_cxx::stdio_filebuf<char> pathBuf(pathFd, std::ios::out);
        std::ostream pathOut(&pathBuf);
        __gnu_cxx::stdio_filebuf<char> progressBuf(progressFd, std::ios::out);
        std::ostream progressOut(&progressBuf);
        KelvarinCollector collector(std::make_shared<RebrandData>(), timeout);
        int status = runHeadless(collector, options, pathOut, progressOut);
        pathOut.flush();
        progressOut.flush();
        // What is written at exit reaches the real standard error again.
        ::dup2(progressFd, STDERR_FILENO);
        return status;
    }
    for (const auto* option : {&archiveName, &redact, &redactionMap, &quiet}) {
        if (parser.isSet(*option)) {
            std::cerr << "--" << option->names().constFirst().toStdString()
                      << " applies to --headless only\n";
            return 2;
        }
    }

    AppDelegate::Dependencies deps;
    deps.commandTimeout = timeout;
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
