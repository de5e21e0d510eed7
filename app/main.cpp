// VandrellProfiler: the window, or with --headless one collection for
// terminals and deployment tools. One executable: a QCoreApplication for
// the modes without a window (they need no display), a QApplication for
// the window.
#include <QCoreApplication>
#include <memory>

#include "CommandLine.h"
#include "HeadlessCommand.h"
#include "LocalizedStrings.h"
#include "QtMessages.h"
#include "WindowMain.h"
#include "kelvarin/MainBundle.h"

namespace {

void describeApplication(QCoreApplication& app) {
    QCoreApplication::setApplicationName(QStringLiteral("VandrellProfiler"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vandrell"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vandrell.com"));
    QCoreApplication::setApplicationVersion(QString::fromStdString(
        kelvarin::mainBundleString("CFBundleShortVersionString").value_or(VANDRELL_VERSION)));
    LocalizedStrings::install(app);
    // Qt's own words (dialog buttons, the parser's errors) in the same language.
    LocalizedStrings::installQtTranslations(app);
}

}  // namespace

int main(int argc, char** argv) {
    const bool console = CommandLine::wantsConsoleOnly(argc, argv);
    // Before any thread exists: a headless run takes its stop signals on a
    // thread of its own.
    if (console) blockStopSignals();
    serializeQtMessages();
    std::unique_ptr<QCoreApplication> app = console ? std::make_unique<QCoreApplication>(argc, argv)
                                                    : makeWindowApplication(argc, argv);
    describeApplication(*app);
    CommandLine commandLine;
    CommandLineChoice choice = commandLine.read();
    switch (choice.mode) {
        case CommandLineChoice::Mode::Exit:
            return choice.exitStatus;
        case CommandLineChoice::Mode::Headless:
            return runHeadlessCommand(std::move(choice.headless), choice.upload, choice.settings);
        case CommandLineChoice::Mode::Window:
            break;
    }
    return runWindow(choice.settings);
}
