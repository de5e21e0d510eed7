// The window's side of main: what runs only when a window is wanted.
#include <QApplication>
#include <QGuiApplication>

#include "AppDelegate.h"
#include "MainWindow.h"
#include "WindowModule.h"

extern "C" {

__attribute__((visibility("default"))) QCoreApplication* vandrellCreateWindowApplication(
    int& argc, char** argv) {
    return new QApplication(argc, argv);
}

__attribute__((visibility("default"))) int vandrellRunWindow(const CollectorSettings& settings) {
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
}
