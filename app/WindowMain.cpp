#include "WindowMain.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "AppDelegate.h"
#include "ExitStatus.h"
#include "LocalizedStrings.h"
#include "MainWindow.h"

namespace {

// While the application object connects to the display: Qt's own words
// about a missing display are for developers, and its fatal end would abort
// (a crash report, exit status 134). The customer reads one line instead.
void duringConnect(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtFatalMsg) return;
    const std::string line = LocalizedStrings::noDisplay().toStdString() + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(kExitUsage);
}

}  // namespace

std::unique_ptr<QCoreApplication> makeWindowApplication(int& argc, char** argv) {
    QtMessageHandler previous = qInstallMessageHandler(duringConnect);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    return app;
}

int runWindow(const CollectorSettings& settings) {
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
    return QCoreApplication::exec();
}
