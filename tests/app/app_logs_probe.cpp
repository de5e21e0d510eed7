// Runs the delegate's launch and the logs switch against the real framework
// inside the fake Mac, and prints what the menu item and /Users/Shared show
// after each step:
//   launch <title> | <entries of /Users/Shared>
//   toggle <title> | <entries of /Users/Shared>   (twice)
#include <QCoreApplication>
#include <QDir>
#include <iostream>

#include "AppDelegate.h"

namespace {

struct TitleView : AppView {
    QString logsTitle;
    void setTitles(const Titles&) override {}
    void setLogsTitle(const QString& t) override { logsTitle = t; }
    void setDiagnosticsEnabled(bool) override {}
    void setProgressVisible(bool) override {}
    void setProgress(int, const QString&, const QString&) override {}
    void setStatus(const QString&) override {}
    void revealArchive(const QString&) override {}
    void showArchiveNotWritten(const QString&, const QString&) override {}
};

void print(const char* step, const TitleView& view) {
    QStringList shared =
        QDir(QStringLiteral("/Users/Shared"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    std::cout << step << " " << view.logsTitle.toStdString() << " | "
              << shared.join(QLatin1Char(',')).toStdString() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TitleView view;
    AppDelegate delegate;
    delegate.setView(&view);
    delegate.applicationDidFinishLaunching();
    print("launch", view);
    for (int i = 0; i < 2; ++i) {
        delegate.toggleLogs();
        print("toggle", view);
    }
    return 0;
}
