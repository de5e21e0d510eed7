// The window's own controls, offscreen. With "--render <file.png>" it saves a
// picture of the window after a run, closing summary included, instead of
// testing (scripts/screenshot --summary).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <memory>
#include <string_view>

#include "AppDelegate.h"
#include "LocalizedStrings.h"
#include "MainWindow.h"
#include "RunSummaryText.h"

namespace {

struct FakeCollector : Collector {
    std::atomic<int> redactionAtCollect{-1};
    bool redaction = false;
    void collect() override { redactionAtCollect = redaction ? 1 : 0; }
    std::string makeArchive(const std::optional<std::string>&) override {
        return "/Users/demo/Desktop/VLProfilerTool_Output.zip";
    }
    bool archiveWritten() const override { return true; }
    std::string workingDirectory() const override { return "/tmp/x"; }
    bool logs() const override { return false; }
    void setLogs(bool) override {}
    void setProgressObserver(kelvarin::ProgressObserver) override {}
    void setRedaction(bool on) override { redaction = on; }
};

// The real window without the file manager.
struct QuietWindow : MainWindow {
    using MainWindow::MainWindow;
    void revealArchive(const QString&) override {}
};

// Settings of this test only.
struct IsolatedSettings {
    QTemporaryDir dir;
    IsolatedSettings() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings().clear();
    }
};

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

TEST(WindowRedaction, CheckboxUnderTheButtonIsRememberedAndReachesTheRun) {
    IsolatedSettings settings;
    auto* collector = new FakeCollector;
    {
        AppDelegate delegate(AppDelegate::Dependencies{std::unique_ptr<Collector>(collector)});
        QuietWindow window(delegate);
        delegate.setView(&window);
        delegate.applicationDidFinishLaunching();
        window.show();

        auto* box = window.findChild<QCheckBox*>(QStringLiteral("hidePersonalData"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Hide personal data"));
        EXPECT_FALSE(box->isChecked());
        EXPECT_TRUE(box->isVisible());
        auto* button = window.findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_GT(box->mapTo(&window, QPoint(0, 0)).y(), button->mapTo(&window, QPoint(0, 0)).y());

        box->click();
        EXPECT_TRUE(delegate.redaction());
        EXPECT_TRUE(QSettings().value(QStringLiteral("hidePersonalData")).toBool());

        bool finished = false;
        QObject::connect(&delegate, &AppDelegate::runFinished, [&] { finished = true; });
        button->click();
        EXPECT_FALSE(box->isEnabled()) << "a run keeps the switch it started with";
        QElapsedTimer t;
        t.start();
        while (!finished && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        ASSERT_TRUE(finished);
        EXPECT_EQ(collector->redactionAtCollect, 1);
        EXPECT_TRUE(box->isEnabled());
        // The window's closing summary.
        bool summarised = false;
        for (auto* label : window.findChildren<QLabel*>())
            summarised |=
                label->text().contains(QStringLiteral("Hidden personal data: none found."));
        EXPECT_TRUE(summarised);
    }
    // The next start shows the switch as it was left.
    AppDelegate again(AppDelegate::Dependencies{std::make_unique<FakeCollector>()});
    QuietWindow window(again);
    again.setView(&window);
    again.applicationDidFinishLaunching();
    auto* box = window.findChild<QCheckBox*>(QStringLiteral("hidePersonalData"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(again.redaction());
    box->click();
    EXPECT_FALSE(QSettings().value(QStringLiteral("hidePersonalData")).toBool());
}

// An edition's collector that may ship support keys; records the keys each
// run was to seal for.
struct KeyedCollector : FakeCollector {
    std::vector<std::string> edition;
    std::vector<std::string> keys;
    std::vector<std::vector<std::string>> keysPerRun;
    explicit KeyedCollector(std::vector<std::string> e) : edition(std::move(e)) {}
    std::vector<std::string> editionKeyFiles() const override { return edition; }
    void setEncryptionKeys(const std::vector<std::string>& k) override { keys = k; }
    void collect() override { keysPerRun.push_back(keys); }
};

void runOnce(AppDelegate& delegate, QWidget& window) {
    bool finished = false;
    auto connection =
        QObject::connect(&delegate, &AppDelegate::runFinished, [&] { finished = true; });
    window.findChild<QPushButton*>()->click();
    QElapsedTimer t;
    t.start();
    while (!finished && t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    QObject::disconnect(connection);
    ASSERT_TRUE(finished);
}

TEST(WindowEncryption, CheckboxOnlyWithEditionKeysOnByDefaultRememberedAndReachesTheRun) {
    IsolatedSettings settings;
    const std::vector<std::string> keys = {"/opt/edition/support-2026.asc",
                                           "/opt/edition/support-2027.asc"};
    {
        // No keys in the edition: no switch, and the run writes the plain zip.
        auto* collector = new KeyedCollector({});
        AppDelegate delegate(AppDelegate::Dependencies{std::unique_ptr<Collector>(collector)});
        QuietWindow window(delegate);
        delegate.setView(&window);
        delegate.applicationDidFinishLaunching();
        window.show();
        auto* box = window.findChild<QCheckBox*>(QStringLiteral("encryptForSupport"));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isVisible());
        runOnce(delegate, window);
        ASSERT_EQ(collector->keysPerRun.size(), 1u);
        EXPECT_TRUE(collector->keysPerRun[0].empty());
    }
    {
        auto* collector = new KeyedCollector(keys);
        AppDelegate delegate(AppDelegate::Dependencies{std::unique_ptr<Collector>(collector)});
        QuietWindow window(delegate);
        delegate.setView(&window);
        delegate.applicationDidFinishLaunching();
        window.show();
        auto* box = window.findChild<QCheckBox*>(QStringLiteral("encryptForSupport"));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->text(), QStringLiteral("Encrypt for support"));
        EXPECT_TRUE(box->isChecked()) << "on by default when the edition has keys";
        runOnce(delegate, window);
        box->click();
        EXPECT_FALSE(QSettings().value(QStringLiteral("encryptForSupport")).toBool());
        runOnce(delegate, window);
        ASSERT_EQ(collector->keysPerRun.size(), 2u);
        EXPECT_EQ(collector->keysPerRun[0], keys);
        EXPECT_TRUE(collector->keysPerRun[1].empty());
    }
    // The next start shows the switch as it was left.
    auto* collector = new KeyedCollector(keys);
    AppDelegate again(AppDelegate::Dependencies{std::unique_ptr<Collector>(collector)});
    QuietWindow window(again);
    again.setView(&window);
    again.applicationDidFinishLaunching();
    window.show();
    auto* box = window.findChild<QCheckBox*>(QStringLiteral("encryptForSupport"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(QSettings().value(QStringLiteral("encryptForSupport")).toBool());
    runOnce(again, window);
    ASSERT_EQ(collector->keysPerRun.size(), 1u);
    EXPECT_EQ(collector->keysPerRun[0], keys);
}

TEST(MainWindowSummary, ASealedArchiveShowsItsKeysAndBothChecksums) {
    kelvarin::RunSummary s;
    s.counts = {{"ok", 40}};
    s.archiveSha256 = kSha;
    s.innerZipSha256 = std::string(64, 'a');
    s.sealedFor = {"0123ABCD (Support <support@vandrell.example>)", "4567EF01"};
    const QString text = runSummaryText(s);
    EXPECT_TRUE(text.contains(
        QStringLiteral("Encrypted for support (any of these keys decrypts it): 0123ABCD (Support "
                       "<support@vandrell.example>), 4567EF01\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Encrypted archive SHA-256: ") +
                              QString::fromStdString(kSha)));
    EXPECT_TRUE(
        text.endsWith(QStringLiteral("SHA-256 of the zip inside: ") + QString(64, u'a') + u'\n'))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Archive SHA-256")));
}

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
    const bool render = argc == 3 && std::string_view(argv[1]) == "--render";
    // Listing the tests happens without the test environment, and without a
    // display; a picture is drawn on the display it is given.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        (!render || qEnvironmentVariableIsEmpty("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VandrellWindowTest"));
    if (render) {
        Window w;
        QApplication::processEvents();
        return w.window.grab().save(QString::fromUtf8(argv[2])) ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
