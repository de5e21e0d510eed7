// The window after a run, offscreen: the closing summary under the status
// line, selectable for copying. With "--render <file.png>" it saves a
// picture of that window instead of testing (scripts/screenshot --summary).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <memory>

#include "AppDelegate.h"
#include "LocalizedStrings.h"
#include "MainWindow.h"
#include "RunSummaryText.h"

namespace {

struct IdleCollector : Collector {
    void collect() override {}
    std::string makeArchive(const std::optional<std::string>&) override { return {}; }
    bool archiveWritten() const override { return true; }
    std::string workingDirectory() const override { return {}; }
    bool logs() const override { return false; }
    void setLogs(bool) override {}
    void setProgressObserver(kelvarin::ProgressObserver) override {}
};

const QString kArchive = QStringLiteral("/Users/demo/Desktop/VLProfilerTool_Output.zip");
const std::string kSha = "3f1c0e7a9b2d4c6e8f0a1b3c5d7e9f1a2b4c6d8e0f1a3b5c7d9e1f2a4b6c8d0e";

// A run where macOS privacy controls kept the user's crash reports closed.
kelvarin::RunSummary deniedRun() {
    kelvarin::RunSummary s;
    s.counts = {{"ok", 39}, {"empty", 3}, {"skipped", 1}, {"missing", 1}, {"denied", 1}};
    s.problems = {{"missing", "apps", "collect()",
                   "/private/var/tmp/vpn_install_info: No such file or directory"},
                  {"denied", "apps", "copyDiagnosticReports()",
                   "/Users/demo/Library/Logs/DiagnosticReports: Permission denied"}};
    s.anyDenied = true;
    s.archiveSha256 = kSha;
    return s;
}

struct Window {
    AppDelegate delegate{AppDelegate::Dependencies{
        .collector = std::make_unique<IdleCollector>(),
        .bundleString = [](const std::string& key) -> std::optional<std::string> {
            if (key == "CFBundleDisplayName") return "Vandrell Profiler";
            return std::nullopt;
        },
        .bundleIdentifier = "com.vandrell.profiler"}};
    MainWindow window{delegate};

    Window() {
        delegate.setView(&window);
        delegate.applicationDidFinishLaunching();
        window.show();
        // What the delegate shows once a run with this summary has ended.
        window.setStatus(LocalizedStrings::statusSaved(kArchive));
        window.setSummary(runSummaryText(deniedRun()));
    }
    QLabel* summary() { return window.findChild<QLabel*>(QStringLiteral("summary")); }
};

}  // namespace

TEST(MainWindowSummary, ShowsOutcomesTheDeniedAdviceAndTheChecksumSelectable) {
    Window w;
    QLabel* label = w.summary();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    const QString text = label->text();
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Steps: 39 ok, 3 empty, 1 skipped, 1 missing, 1 denied")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  denied: apps copyDiagnosticReports(): ")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("Give VandrellProfiler Full Disk Access in System "
                                     "Settings, Privacy & Security, then run it again.")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Archive SHA-256: ") + QString::fromStdString(kSha)));
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    // Plain text: a file name with markup in it is shown as it is.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // A new run clears the last one's summary.
    w.window.setSummary(QString());
    EXPECT_FALSE(label->isVisible());
}

int main(int argc, char** argv) {
    // Test discovery runs this without the tests' environment.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QString::fromUtf8(argv[1]) == QLatin1String("--render")) {
        Window w;
        QApplication::processEvents();
        return w.window.grab().save(QString::fromUtf8(argv[2])) ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
