// The window's own controls, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

#include "AppDelegate.h"
#include "MainWindow.h"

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

int main(int argc, char** argv) {
    // Listing the tests happens without the test environment, and without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VandrellWindowTest"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
