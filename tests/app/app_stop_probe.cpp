// Drives the real window offscreen against the real framework inside the
// fake Mac: presses the button, waits until the tool that hangs has started
// (it leaves its process id in the file given), then stops the run with
// the button ("stop") or by closing the window and answering yes ("close").
// Prints what it saw:
//   during <button text> <enabled 0|1>
//   ticks <timer ticks while the run waited on the hung tool>
//   finished <archive path> <written 0|1> <ms from the stop to the end>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <iostream>

#include "AppDelegate.h"
#include "MainWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString pidFile = QString::fromLocal8Bit(argv[2]);

    AppDelegate delegate;
    MainWindow window(delegate);
    delegate.setView(&window);
    delegate.applicationDidFinishLaunching();
    window.show();
    auto* button = window.findChild<QPushButton*>();
    if (!button) return 2;

    // The GUI thread answers while the run goes on: a timer keeps ticking.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);

    QElapsedTimer sinceStop;
    QObject::connect(&delegate, &AppDelegate::runFinished, [&](const QString& path, bool written) {
        std::cout << "finished " << path.toStdString() << " " << written << " "
                  << sinceStop.elapsed() << std::endl;
        if (mode == QLatin1String("stop")) QCoreApplication::quit();
    });

    QTimer poll;
    bool stopped = false;
    int seenAt = -1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A question box is open: answer yes; a message: take note of it.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (auto* yes = box->button(QMessageBox::Yes)) {
                std::cout << "asked " << box->text().toStdString() << " default "
                          << (box->defaultButton() == yes ? "yes" : "no") << std::endl;
                yes->click();
            } else {
                std::cout << "told " << box->text().toStdString() << std::endl;
                box->accept();
            }
            return;
        }
        // Stop comes to life a moment after the start.
        if (stopped || !QFile::exists(pidFile) || !button->isEnabled()) return;
        // The run waits on the hung tool: the window must keep answering
        // for a while (a blocked GUI thread never gets here).
        if (seenAt < 0) seenAt = ticks;
        if (ticks < seenAt + 5) return;
        stopped = true;
        std::cout << "during " << button->text().toStdString() << " " << button->isEnabled()
                  << std::endl;
        std::cout << "ticks " << ticks - seenAt << std::endl;
        sinceStop.start();
        // Outside this timer's own call: a timer does not fire again while
        // its call runs, and the question box waits in a nested loop.
        if (mode == QLatin1String("stop"))
            QTimer::singleShot(0, button, &QPushButton::click);
        else
            QTimer::singleShot(0, &window, &QWidget::close);
    });
    poll.start(20);
    QTimer::singleShot(0, button, &QPushButton::click);
    // A run that never stops ends the probe all the same.
    QTimer::singleShot(150000, [] { QCoreApplication::exit(4); });
    int status = app.exec();
    std::cout << "exit " << status << std::endl;
    return status;
}
