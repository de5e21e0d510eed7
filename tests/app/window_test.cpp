// The window's own controls, offscreen. With "--render <file.png>" it saves a
// picture of the window after a run, closing summary included, instead of
// testing (scripts/screenshot --summary).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>

#include "AppDelegate.h"
#include "LocalizedStrings.h"
#include "MainWindow.h"
#include "RunSummaryText.h"

namespace {

struct FakeCollector : Collector {
    // -1 means collect() has not run; 0 or 1 is the switch as it stood at that moment. Atomic,
    // because collect() runs off the thread that reads it.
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
        // The redirection holds for QSettings objects made afterwards, so a test creates this
        // object before its delegate and window.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings().clear();
    }
};

// Does nothing and reports an archive as written, for windows whose status and summary a test sets
// itself. It is also the base of a collector that adds a summary of its own.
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
    // The timed-out step below is among the problems but has no count here, so the "Steps:" line
    // the tests look for names just these five outcomes.
    s.counts = {{"ok", 39}, {"empty", 3}, {"skipped", 1}, {"missing", 1}, {"denied", 1}};
    // The function names, paths and system messages in these entries are what the summary must
    // turn into plain words. Where a last field follows the step's key, it is the product: "vpn"
    // becomes "the VPN client" and "korvonix" becomes "Antivirus" in the text.
    s.problems = {
        {"missing", "apps", "collect()",
         "/private/var/tmp/vpn_install_info: No such file or directory", "collect() vpn", "vpn"},
        {"denied", "apps", "copyDiagnosticReports()",
         "/Users/demo/Library/Logs/DiagnosticReports: Permission denied",
         "copyDiagnosticReports()"},
        {"timeout", "apps", "tracerouteUpdateServers(in:)",
         "/usr/sbin/traceroute stopped after 45 s", "tracerouteUpdateServers(in:)", "korvonix"}};
    s.skipped = {{"skipped", "system", "dumpKextPolicy()", "root only", "dumpKextPolicy()"}};
    s.anyDenied = true;
    s.archiveSha256 = kSha;
    return s;
}

// The delegate is declared before the window because the window is built on it; members are
// destroyed in reverse order, so the window also goes first.
struct Window {
    AppDelegate delegate{AppDelegate::Dependencies{
        .collector = std::make_unique<IdleCollector>(),
        .bundleString = [](const std::string& key) -> std::optional<std::string> {
            // The display name is the one key answered; any other yields nullopt.
            if (key == "CFBundleDisplayName") return "Vandrell Profiler";
            return std::nullopt;
        },
        .bundleIdentifier = "com.vandrell.profiler"}};
    MainWindow window{delegate};

    Window() {
        delegate.setView(&window);
        delegate.applicationDidFinishLaunching();
        // Shown before the texts are set, as the tests ask isVisible(), which is false for each
        // child of a hidden window.
        window.show();
        // What the delegate shows once a run with this summary has ended.
        window.setStatus(LocalizedStrings::statusSaved(kArchive));
        window.setSummary(runSummaryText(deniedRun(), {}, {.fullDiskAccessMissing = true}));
    }
    // Found by object name, so the result is null if the label is renamed; tests check it before
    // use.
    QLabel* summary() { return window.findChild<QLabel*>(QStringLiteral("summary")); }
};

}  // namespace

TEST(WindowRedaction, CheckboxUnderTheButtonIsRememberedAndReachesTheRun) {
    IsolatedSettings settings;
    // The delegate takes ownership, so this pointer is good only inside the block below, while
    // that delegate lives.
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
        // No name is given, so this is the first push button found in the window, the one that
        // starts a run.
        auto* button = window.findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        // y() alone is relative to each widget's parent. Mapped to the window, the two positions
        // can be compared, and the larger y is the lower one.
        EXPECT_GT(box->mapTo(&window, QPoint(0, 0)).y(), button->mapTo(&window, QPoint(0, 0)).y());

        // One click has to reach two places: the delegate, for the next run, and the stored
        // settings, for the next start.
        box->click();
        EXPECT_TRUE(delegate.redaction());
        EXPECT_TRUE(QSettings().value(QStringLiteral("hidePersonalData")).toBool());

        bool finished = false;
        // Connected before the click, so the end of even a very short run cannot be missed.
        QObject::connect(&delegate, &AppDelegate::runFinished, [&] { finished = true; });
        button->click();
        EXPECT_FALSE(box->isEnabled()) << "a run keeps the switch it started with";
        QElapsedTimer t;
        t.start();
        // The end of the run is seen only while events are processed. The five-second limit turns
        // a run that hangs into a failed assertion.
        while (!finished && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        ASSERT_TRUE(finished);
        // 1 shows that the switch reached the collector before collect() began, not merely at some
        // point in the run.
        EXPECT_EQ(collector->redactionAtCollect, 1);
        EXPECT_TRUE(box->isEnabled());
        // The window's closing summary.
        bool summarised = false;
        // All labels are searched, so the test does not depend on which of them carries the line.
        for (auto* label : window.findChildren<QLabel*>())
            summarised |=
                label->text().contains(QStringLiteral("No personal data was found to hide."));
        EXPECT_TRUE(summarised);
    }
    // The next start shows the switch as it was left.
    AppDelegate again(AppDelegate::Dependencies{std::make_unique<FakeCollector>()});
    // A second delegate and window in the same process stand in for a restart. The first pair is
    // gone, so the stored settings are the only way the switch can have come through.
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
    // One entry for each collect(), copied at that moment, so that two runs of the same delegate
    // can be compared after the switch has changed.
    std::vector<std::vector<std::string>> keysPerRun;
    explicit KeyedCollector(std::vector<std::string> e) : edition(std::move(e)) {}
    std::vector<std::string> editionKeyFiles() const override { return edition; }
    void setEncryptionKeys(const std::vector<std::string>& k) override { keys = k; }
    // Replaces the base's collect(), so redactionAtCollect stays at -1 for this collector.
    void collect() override { keysPerRun.push_back(keys); }
};

// Clicks the window's first push button and pumps events for up to five seconds until the run has
// ended. ASSERT_TRUE leaves only this function, so the caller goes on after a timeout; that is why
// callers check the size of keysPerRun before they index it.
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
    // The lambda refers to the local variable, so the connection must go before this function
    // returns, or the next run's end would write to a variable that no longer exists.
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
        // The checkbox exists without keys as well and is merely hidden, so visibility is what
        // tells the two kinds of edition apart.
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
        // The first run uses the default and the second follows the click that switches it off, so
        // keysPerRun should hold both keys at index 0 and none at index 1.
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
    // The edition has keys, so the default would be on; the stored false has to win over it.
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(QSettings().value(QStringLiteral("encryptForSupport")).toBool());
    // Switching it on again must bring back the edition's full list of keys, although the run
    // before this start was given none.
    runOnce(again, window);
    ASSERT_EQ(collector->keysPerRun.size(), 1u);
    EXPECT_EQ(collector->keysPerRun[0], keys);
}

TEST(MainWindowSummary, ASealedArchiveShowsItsKeysAndBothChecksums) {
    kelvarin::RunSummary s;
    s.counts = {{"ok", 40}};
    s.archiveSha256 = kSha;
    // 64 characters, the length of a SHA-256 in hex. A repeated letter makes this checksum easy to
    // tell from the archive's own.
    s.innerZipSha256 = std::string(64, 'a');
    // One key with an owner's name and one without; both must appear, in this order and joined by
    // a comma.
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
    // The comparison is case-sensitive, so the "Encrypted archive SHA-256" expected above does not
    // match here. What must be absent is the label used for a plain zip.
    EXPECT_FALSE(text.contains(QStringLiteral("Archive SHA-256")));
}

TEST(MainWindowSummary, SpeaksTheCustomersWordsAdviceFirstAndTheChecksumSelectable) {
    // The constructor has already set the saved status and the summary of deniedRun(), with the
    // missing Full Disk Access advice switched on.
    Window w;
    QLabel* label = w.summary();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    const QString text = label->text();
    // What the customer can act on first, then the steps by what they do,
    // the product, the outcome and a short reason; no code names or paths.
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "Some data could not be read: access was denied. Give VandrellProfiler Full Disk Access")))
        << text.toStdString();
    // The counts of deniedRun() in words: "empty" is shown as "nothing found" and "missing" as
    // "not found".
    EXPECT_TRUE(text.contains(
        QStringLiteral("Steps: 39 ok, 3 nothing found, 1 skipped, 1 not found, 1 denied")));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "  Collecting data of the VPN client: not found (something it reads is not there)\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("  Copying crash reports: denied (could not read: permission denied)\n")));
    // The "1 skipped" says which step and why.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "  Reading the kernel extension approvals: skipped (only a run as administrator (root) "
        "may read it; support rarely needs it)\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "  Tracing the route to the update servers (Antivirus): timed out (a tool did not answer "
        "in time and was stopped)\n")));
    // Pieces of the raw function names, paths, stage name and system message in deniedRun();
    // finding one means that internal wording has leaked into the text.
    for (const char* code : {"()", "/Users/", "apps ", "No such file"})
        EXPECT_FALSE(text.contains(QLatin1String(code))) << code << "\n" << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Archive SHA-256: ") + QString::fromStdString(kSha)));
    // Mouse and keyboard are separate flags, so each is checked. Without them the checksum could
    // be read but not copied.
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    // Plain text: a file name with markup in it is shown as it is.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // A new run clears the last one's summary.
    w.window.setSummary(QString());
    // An empty summary has to hide the label, not just leave it blank.
    EXPECT_FALSE(label->isVisible());
}

TEST(MainWindowSummary, ALongSummaryScrollsAndTheWindowKeepsItsSize) {
    Window w;
    // Lets the first layout finish, so that the size taken next is the settled one.
    QApplication::processEvents();
    const QSize before = w.window.size();
    auto* area = w.window.findChild<QScrollArea*>(QStringLiteral("summaryArea"));
    ASSERT_NE(area, nullptr);
    kelvarin::RunSummary many = deniedRun();
    // Sixty more lines make the text far taller than its area, whatever the font.
    for (int i = 0; i < 60; ++i)
        many.problems.push_back(
            {"denied", "apps", "copyDiagnosticReports()", "x", "copyDiagnosticReports()"});
    // Three rounds of setting and clearing, because a window that grew a little with each run
    // could pass a single one.
    for (int run = 0; run < 3; ++run) {
        w.window.setSummary(runSummaryText(many));
        QApplication::processEvents();
        EXPECT_EQ(w.window.size(), before) << "run " << run;
        EXPECT_TRUE(area->isVisible());
        EXPECT_LE(area->height(), area->maximumHeight());
        // The label wants more height than the area has, which proves that this summary really
        // needs to scroll.
        EXPECT_LT(area->height(), w.summary()->sizeHint().height());
        // The end (the checksum) is reachable by scrolling.
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
        // Hiding the summary must not shrink the window either, or it would jump at the start of
        // each run.
        w.window.setSummary(QString());
        QApplication::processEvents();
        EXPECT_EQ(w.window.size(), before);
    }
}

// A summary a little longer than its area, at the window's size and on a
// small screen: every line is inside the label (reached by scrolling, none
// cut off), and the label never runs under the scroll bar.
TEST(MainWindowSummary, TheLastCharactersAreReachableAndNeverUnderTheScrollBar) {
    // The default locale and the installed translation are both process-wide. The end of the test
    // sets English again, since other tests compare English texts.
    QLocale::setDefault(QLocale(QLocale::German));
    ASSERT_TRUE(LocalizedStrings::install(*qApp, QLocale(QLocale::German)));
    Window w;
    // The second size is wider but lower, so the text wraps differently and has less height to
    // itself.
    for (QSize size : {QSize(540, 540), QSize(700, 480)}) {
        SCOPED_TRACE(size.width());
        w.window.resize(size);
        // As after a run: the area was hidden while the run went on.
        w.window.setSummary(QString());
        QApplication::processEvents();
        w.window.setStatus(LocalizedStrings::statusSaved(kArchive));
        w.window.setSummary(runSummaryText(deniedRun(), {}, {.fullDiskAccessMissing = true}));
        // Several passes, because laying out the area that has just appeared can queue further
        // resizes, and measuring too early would catch a state in between.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        auto* area = w.window.findChild<QScrollArea*>(QStringLiteral("summaryArea"));
        ASSERT_NE(area, nullptr);
        QLabel* label = w.summary();
        // For wrapped text, heightForWidth() is the height all lines need at the present width. A
        // label lower than that cuts off its last lines, and no scrolling would bring them back.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
            << label->height() << " " << label->heightForWidth(label->width());
        // The viewport leaves out the space the scroll bar takes, so a label wider than it would
        // run under the bar.
        EXPECT_LE(label->width(), area->viewport()->width());
        // When the text happens to fit at this size no scroll bar is called for, so the checks
        // inside apply only to an overflow.
        if (label->height() > area->viewport()->height()) {
            EXPECT_TRUE(area->verticalScrollBar()->isVisible());
            // The range must cover what does not fit: a label 300 pixels high in a viewport of 200
            // needs a maximum of at least 100.
            EXPECT_GE(area->verticalScrollBar()->maximum(),
                      label->height() - area->viewport()->height());
        }
    }
    QLocale::setDefault(QLocale(QLocale::English));
    LocalizedStrings::install(*qApp, QLocale(QLocale::English));
}

namespace {

// Lets queued calls and resizes arrive.
void settle() {
    // The full 300 ms pass each time, with no early end, since there is no single event that says
    // the layout has come to rest.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs that end at once with the summary they are given.
struct SummaryCollector : IdleCollector {
    // The test replaces this between runs; each run's closing summary is whatever it holds then.
    kelvarin::RunSummary summary;
    std::string makeArchive(const std::optional<std::string>&) override {
        return kArchive.toStdString();
    }
    kelvarin::RunSummary runSummary() const override { return summary; }
};

// Sends are offered, as with an upload address.
struct OfferingWindow : QuietWindow {
    using QuietWindow::QuietWindow;
    // Takes the place of the step that opens the file manager, and brings up the send button,
    // which leaves the summary less room.
    void revealArchive(const QString& archivePath) override { offerSending(archivePath); }
};

}  // namespace

// Through the delegate as a customer meets it: a healthy run's short
// summary, then a run whose summary is a little longer than the room left
// under the bar's kept space and over the send button. Its last lines must
// scroll into view, never be cut off or sit under the bar. (The same summary
// set on a fresh window, as the test above does, never showed the fault.)
TEST(MainWindowSummary, AfterRunsTheLastLinesOfALongerSummaryScrollIntoView) {
    IsolatedSettings settings;
    struct UploadUrl {
        UploadUrl() {
            ::setenv("VANDRELL_UPLOAD_URL", "https://support.vandrell.example/files", 1);
        }
        // Done by the destructor, so the variable is also gone when an assertion leaves the test
        // early. Declared before the delegate and the window, the object outlives both.
        ~UploadUrl() { ::unsetenv("VANDRELL_UPLOAD_URL"); }
    } uploadUrl;
    QLocale::setDefault(QLocale(QLocale::German));
    ASSERT_TRUE(LocalizedStrings::install(*qApp, QLocale(QLocale::German)));
    // Owned by the delegate from the next statement on. The pointer is kept to change the summary
    // between runs.
    auto* collector = new SummaryCollector;
    AppDelegate delegate{AppDelegate::Dependencies{
        .collector = std::unique_ptr<Collector>(collector),
        .bundleString = [](const std::string& key) -> std::optional<std::string> {
            if (key == "CFBundleDisplayName") return "Vandrell Profiler";
            return std::nullopt;
        }}};
    OfferingWindow window{delegate};
    delegate.setView(&window);
    delegate.applicationDidFinishLaunching();
    window.show();
    settle();
    kelvarin::RunSummary healthy;
    healthy.counts = {{"ok", 44}, {"skipped", 1}};
    healthy.skipped = deniedRun().skipped;
    healthy.archiveSha256 = kSha;
    kelvarin::RunSummary denied = deniedRun();
    // One problem more than deniedRun(), which makes this summary slightly longer than the one in
    // the test above.
    denied.problems.push_back({"denied", "browsers", "logSafari()",
                               "/Users/demo/Library/Safari: Operation not permitted",
                               "logSafari()"});
    auto* area = window.findChild<QScrollArea*>(QStringLiteral("summaryArea"));
    ASSERT_NE(area, nullptr);
    auto* label = window.findChild<QLabel*>(QStringLiteral("summary"));
    ASSERT_NE(label, nullptr);
    // The window's own size, and smaller ones (a small screen).
    for (QSize size : {QSize(540, 540), QSize(540, 470)}) {
        SCOPED_TRACE(size.height());
        window.resize(size);
        // The order matters: the short summary is laid out first, so the longer one has to make
        // the area and the label grow from an existing layout.
        for (const auto& run : {healthy, denied}) {
            collector->summary = run;
            delegate.runDiagnostics();
            // Each settle() takes about 300 ms, so a hundred of them allow a run some 30 seconds
            // before the assertion fails.
            for (int i = 0; i < 100 && delegate.isRunning(); ++i) settle();
            ASSERT_FALSE(delegate.isRunning());
            // One more round after the run has ended, so that the new summary is laid out before
            // anything is measured.
            settle();
        }
        // Taken at the label's final width: the text wraps differently at any other, and the
        // height needed changes with it.
        const int needed = label->heightForWidth(label->width());
        EXPECT_GE(label->height(), needed) << label->height() << " " << needed;
        EXPECT_LE(label->width(), area->viewport()->width());
        if (needed > area->viewport()->height()) {
            EXPECT_TRUE(area->verticalScrollBar()->isVisible());
            EXPECT_GE(area->verticalScrollBar()->maximum(), needed - area->viewport()->height());
        }
    }
    QLocale::setDefault(QLocale(QLocale::English));
    LocalizedStrings::install(*qApp, QLocale(QLocale::English));
}

namespace {

// A run that goes on until it is stopped (or five seconds pass), telling
// progress as the framework does.
struct StoppableCollector : Collector {
    // Guards the cancelled flag, which the collecting thread waits on while the test's thread sets
    // it.
    std::mutex mutex;
    std::condition_variable changed;
    // Not reset anywhere, so one collector serves one run; a second collect() would return at
    // once.
    bool cancelled = false;
    std::atomic<int> collects{0};
    kelvarin::ProgressObserver observer;
    // Reports a single progress event, then blocks until cancel() is called or five seconds pass.
    // The wait checks the flag before it sleeps, so a cancel that came earlier ends it
    // immediately.
    void collect() override {
        ++collects;
        if (observer) observer({.stage = "system", .stepKey = "dumpTop()", .fraction = 0.3});
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return cancelled; });
    }
    // The final event depends on how the run ended: "stopped" at 0.3 after a cancel, "done" at 1
    // otherwise. A stopped run therefore never reports full progress from here.
    std::string makeArchive(const std::optional<std::string>&) override {
        if (observer) {
            kelvarin::ProgressEvent end;
            end.stage = wasCancelled() ? "stopped" : "done";
            end.fraction = wasCancelled() ? 0.3 : 1;
            observer(end);
        }
        return kArchive.toStdString();
    }
    bool archiveWritten() const override { return true; }
    std::string workingDirectory() const override { return "/tmp/x"; }
    bool logs() const override { return false; }
    void setLogs(bool) override {}
    void setProgressObserver(kelvarin::ProgressObserver o) override { observer = std::move(o); }
    void cancel() override {
        // Setting the flag under the lock keeps the wake-up from falling between the waiting
        // thread's check and its sleep, where it would be lost.
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        changed.notify_all();
    }
    bool wasCancelled() const override {
        // The method is const but locking changes the mutex, hence the cast. The mutex is not
        // recursive, so this must not be called by code that already holds it.
        std::lock_guard<std::mutex> lock(const_cast<StoppableCollector*>(this)->mutex);
        return cancelled;
    }
};

// The window, recording what its bar and status showed.
struct RecordingWindow : QuietWindow {
    using QuietWindow::QuietWindow;
    std::vector<std::pair<int, QString>> shown;
    void setProgress(int percent, const QString& step, const QString& elapsed) override {
        // Recorded before it is passed on, so the list holds what the delegate asked to be shown,
        // in order, and the real bar is still updated.
        shown.emplace_back(percent, step);
        QuietWindow::setProgress(percent, step, elapsed);
    }
};

// Pumps events until the condition holds or the time is up. The condition is evaluated once more
// at the end, so one that came true in the last round still counts. The default allows five
// seconds.
template <typename Pred>
bool waitFor(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

// Answers the next question box with `answer`, noting its text and default.
struct Answerer {
    QString text;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool asked = false;
    // Must be called before the click that opens the question: that click does not return until
    // the box is answered, so the answer has to be waiting in the event loop already. The timers
    // refer to this object, which must outlive them.
    void answerNext(QMessageBox::StandardButton answer) {
        asked = false;
        QTimer::singleShot(0, [this, answer] { poll(answer); });
    }
    void poll(QMessageBox::StandardButton answer) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box is not up yet, so look again in 10 ms. This repeats without a limit until some
        // message box becomes the active one.
        if (!box) {
            QTimer::singleShot(10, [this, answer] { poll(answer); });
            return;
        }
        asked = true;
        // Text and default are noted before the click below, as that click closes the box.
        text = box->text();
        defaultButton = box->standardButton(box->defaultButton());
        box->button(answer)->click();
    }
};

// Members are built in the order written: the collector, the delegate that takes ownership of it,
// and the window that refers to the delegate. A test can still use the collector pointer for as
// long as the harness lives.
struct StopHarness {
    StoppableCollector* collector = new StoppableCollector;
    AppDelegate delegate{AppDelegate::Dependencies{std::unique_ptr<Collector>(collector)}};
    RecordingWindow window{delegate};
    QPushButton* button = nullptr;
    bool finished = false;
    StopHarness() {
        delegate.setView(&window);
        delegate.applicationDidFinishLaunching();
        window.show();
        button = window.findChild<QPushButton*>();
        QObject::connect(&delegate, &AppDelegate::runFinished, [this] { finished = true; });
    }
    ~StopHarness() {
        // A test may end while its run is still waiting. Cancelling and then pumping events until
        // the delegate is idle keeps the window and delegate from being destroyed during a run.
        collector->cancel();
        waitFor([this] { return !delegate.isRunning(); });
    }
};

}  // namespace

TEST(WindowStop, TheClickThatStartedTheRunCannotStopIt) {
    IsolatedSettings settings;
    StopHarness h;
    ASSERT_NE(h.button, nullptr);
    // A double-click: both clicks land on the same button at once.
    h.button->click();
    // Waits until collect() has really begun, so the second click meets a running collection and
    // not one about to start.
    ASSERT_TRUE(waitFor([&] { return h.collector->collects == 1; }));
    // click() does nothing on a disabled button, and that is what keeps the run going here.
    h.button->click();
    QApplication::processEvents();
    EXPECT_TRUE(h.delegate.isRunning());
    EXPECT_FALSE(h.delegate.isStopping());
    EXPECT_FALSE(h.button->isEnabled()) << "Stop is inert for a moment after the start";
    // One button serves both purposes: it already reads "Stop" while it is still disabled.
    EXPECT_EQ(h.button->text(), QStringLiteral("Stop"));
    // Then Stop comes to life.
    EXPECT_TRUE(waitFor([&] { return h.button->isEnabled(); }, MainWindow::kStopGuardMs + 2000));
    EXPECT_TRUE(h.delegate.isRunning());
}

TEST(WindowStop, StopAsksFirstNoGoesOnYesEndsTheRunAsStopped) {
    IsolatedSettings settings;
    StopHarness h;
    h.button->click();
    // An earlier click would be ignored and no question would open. The two extra seconds leave
    // room for a slow machine.
    ASSERT_TRUE(waitFor([&] { return h.button->isEnabled(); }, MainWindow::kStopGuardMs + 2000));

    Answerer answer;
    answer.answerNext(QMessageBox::No);
    h.button->click();
    // Checked straight after the click, without waiting: the question was opened and answered
    // before click() returned.
    ASSERT_TRUE(answer.asked);
    EXPECT_EQ(answer.text, QStringLiteral("Stop collecting? The archive will hold only what was "
                                          "collected so far."));
    // With No as the default, an accidental Enter lets the run go on.
    EXPECT_EQ(answer.defaultButton, QMessageBox::No);
    EXPECT_TRUE(h.delegate.isRunning());
    EXPECT_FALSE(h.delegate.isStopping());

    answer.answerNext(QMessageBox::Yes);
    h.button->click();
    ASSERT_TRUE(answer.asked);
    ASSERT_TRUE(waitFor([&] { return h.finished; }));
    // Stopped everywhere: never 100% or "Done", and the final words say so.
    for (const auto& [percent, step] : h.window.shown) {
        // Goes through everything the bar was told during the run, not just its last state, so a
        // brief jump to 100% would be caught as well.
        EXPECT_LT(percent, 100) << step.toStdString();
        EXPECT_NE(step, QStringLiteral("Done"));
    }
    ASSERT_FALSE(h.window.shown.empty());
    EXPECT_EQ(h.window.shown.back().second, QStringLiteral("Stopped"));
    EXPECT_TRUE(h.delegate.lastRunStopped());
    bool said = false;
    for (auto* label : h.window.findChildren<QLabel*>()) {
        // The sentence and the path must be the whole text of one label. At the same time no label
        // may start with the words of a normal ending.
        said |=
            label->text() == QStringLiteral(
                                 "Collection stopped: the archive holds what was collected before "
                                 "the stop. Archive: ") +
                                 kArchive;
        EXPECT_FALSE(label->text().startsWith(QStringLiteral("Archive saved")))
            << label->text().toStdString();
    }
    EXPECT_TRUE(said);
}

TEST(WindowNoArchive, TellsWhyWhatToDoAndWhereTheDataIs) {
    IsolatedSettings settings;
    // makeArchive() still returns a path, as in the base; it is archiveWritten() being false that
    // makes the delegate report a failure.
    struct Failing : FakeCollector {
        bool archiveWritten() const override { return false; }
        std::string workingDirectory() const override { return "/tmp/KEPT-42"; }
        kelvarin::RunSummary runSummary() const override {
            kelvarin::RunSummary s;
            s.archiveFailure = kelvarin::RunSummary::ArchiveFailure::Save;
            s.archiveFailureDetail = "No space left on device";
            s.desktop = "/Users/demo/Desktop";
            return s;
        }
    };
    struct Recording : QuietWindow {
        using QuietWindow::QuietWindow;
        QString told;
        // Keeps the message in place of the window's own way of showing it, so the test can read
        // it when the run is over.
        void showArchiveNotWritten(const QString&, const QString& message) override {
            told = message;
        }
    };
    AppDelegate delegate(AppDelegate::Dependencies{std::make_unique<Failing>()});
    Recording window(delegate);
    delegate.setView(&window);
    delegate.applicationDidFinishLaunching();
    bool finished = false;
    QObject::connect(&delegate, &AppDelegate::runFinished, [&] { finished = true; });
    delegate.runDiagnostics();
    ASSERT_TRUE(waitFor([&] { return finished; }));
    // The app's words: the system's own (an errno text) stay in the kept
    // folder's records.
    EXPECT_TRUE(window.told.startsWith(
        QStringLiteral("No archive was written: it could not be saved in /Users/demo/Desktop. "
                       "What to do: make sure your Desktop has free space")))
        << window.told.toStdString();
    // These words are in archiveFailureDetail above, so finding them would mean the system's text
    // had been passed through.
    EXPECT_FALSE(window.told.contains(QStringLiteral("No space left")));
    EXPECT_TRUE(window.told.contains(QStringLiteral("/tmp/KEPT-42")));
}

TEST(WindowNoArchive, AnAdministratorsRunSaysWhoseFolderItIs) {
    kelvarin::RunSummary s;
    s.archiveFailure = kelvarin::RunSummary::ArchiveFailure::Archiver;
    s.archiveFailureDetail = "/usr/bin/zip ended with exit status 12";
    // The same summary and folder go into both calls, so any difference between the two texts
    // comes from the last argument alone.
    const QString user = LocalizedStrings::archiveNotWritten(s, QStringLiteral("/tmp/R"), false);
    const QString admin = LocalizedStrings::archiveNotWritten(s, QStringLiteral("/tmp/R"), true);
    for (const QString& text : {user, admin}) {
        EXPECT_TRUE(text.startsWith(
            QStringLiteral("No archive was written: the archiver failed. What to do:")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("/tmp/R")));
    }
    // The ordinary user's text must not mention an administrator, or the advice would send people
    // to someone they do not need.
    EXPECT_FALSE(user.contains(QStringLiteral("administrator")));
    EXPECT_TRUE(admin.contains(QStringLiteral("belongs to the administrator")));
    EXPECT_TRUE(admin.contains(QStringLiteral("support")));
}

namespace {

// Every text a customer can see in the window after a run, in its menus and
// the questions it asks.
QStringList visibleTexts(MainWindow& window) {
    QStringList texts{window.windowTitle()};
    // isVisibleTo() tells whether a widget would show if the window did, so hidden controls are
    // left out without relying on the window being on a screen.
    for (auto* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window)) texts << label->text();
    for (auto* button : window.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&window)) texts << button->text();
    for (auto* action : window.findChildren<QAction*>()) {
        // The shortcut is taken in its native form, because key names are translated too and a
        // menu shows them beside the action.
        texts << action->text() << action->toolTip()
              << action->shortcut().toString(QKeySequence::NativeText);
    }
    for (auto* menu : window.menuBar()->findChildren<QMenu*>()) texts << menu->title();
    // The questions and messages, with Qt's own buttons.
    QMessageBox box(QMessageBox::Question, QString(), LocalizedStrings::stopQuestion(),
                    QMessageBox::Yes | QMessageBox::No);
    // The box is never opened. Building it is enough to get the texts Qt gives its standard
    // buttons in the current language.
    texts << box.button(QMessageBox::Yes)->text() << box.button(QMessageBox::No)->text();
    kelvarin::PreflightReport check;
    check.fullDiskAccess = kelvarin::PreflightReport::Access::Denied;
    // Far too little room, so the message about space has real figures to show: 1 << 20 is
    // 1,048,576 and 300 << 20 is 314,572,800, still within an int.
    check.temporaryFolder = {"/tmp", 1 << 20, 300 << 20};
    texts << LocalizedStrings::preflightNoAccess(true) << LocalizedStrings::preflightGoOnQuestion()
          << LocalizedStrings::preflightNoSpace(check, false) << LocalizedStrings::answerCancel()
          << LocalizedStrings::answerGoOn() << LocalizedStrings::answerCollectAnyway()
          << LocalizedStrings::statusStopped(kArchive) << LocalizedStrings::statusChecking()
          << LocalizedStrings::statusRunning() << LocalizedStrings::statusIdle()
          << LocalizedStrings::progressElapsed(std::chrono::seconds(75));
    kelvarin::RunSummary failed;
    failed.archiveFailure = kelvarin::RunSummary::ArchiveFailure::Save;
    // Both variants, since the administrator's text has sentences of its own.
    for (bool admin : {false, true})
        texts << LocalizedStrings::archiveNotWritten(failed, QStringLiteral("/tmp/R"), admin);
    kelvarin::ProgressEvent stopped;
    stopped.stage = "stopped";
    texts << LocalizedStrings::progressText(stopped);
    for (const char* outcome :
         {"ok", "empty", "skipped", "missing", "denied", "failed", "timeout", "cancelled"})
        texts << LocalizedStrings::outcomeWord(outcome);
    return texts;
}

// A finished run with every kind of summary line: each outcome, a product's
// steps, steps a stop left out, the engines' name collision, hidden data of
// every kind and items left out.
QString everySummaryLine() {
    kelvarin::RunSummary s = deniedRun();
    // Replaces the counts from deniedRun() so that each of the eight outcome words appears in the
    // "Steps:" line.
    s.counts = {{"ok", 1},     {"empty", 1},  {"skipped", 1}, {"missing", 1},
                {"denied", 1}, {"failed", 1}, {"timeout", 1}, {"cancelled", 2}};
    s.problems.push_back({"failed", "archive", "makeArchive(customArchiveName:)", "x",
                          "makeArchive(customArchiveName:)"});
    s.problems.push_back({"failed", "apps", "copyEngineVersions(in:)",
                          "x: a report of the same name is already there",
                          "copyEngineVersions(in:)", "korvonix"});
    // The same step for different products, here and further down, so that each product's name
    // gets into the text and is checked for its translation.
    s.problems.push_back({"cancelled", "apps", "collect()", "", "collect() mirel", "mirel"});
    s.problems.push_back(
        {"cancelled", "apps", "collect()", "", "collect() passwordmanager", "passwordmanager"});
    s.problems.push_back({"cancelled", "system", "dump(command:filename:)", "",
                          "dump(command:filename:) ps", "", true});
    s.skipped.push_back({"skipped", "apps", "copyAvxFiles(in:)", "something else",
                         "copyAvxFiles(in:)", "korvonix"});
    s.problems.push_back({"missing", "apps", "collect()", "", "collect() agent", "agent"});
    s.problems.push_back({"denied", "apps", "collect()", "", "collect() korvonix", "korvonix"});
    kelvarin::RedactionReport r;
    r.performed = true;
    // One find of each kind is enough: the name of the kind is what has to be translated.
    for (const char* kind : {"account", "full name", "home folder", "host name", "serial number",
                             "hardware UUID", "provisioning ID", "Wi-Fi network", "IPv4 address",
                             "IPv6 address", "MAC address", "e-mail address"})
        r.counts.push_back({kind, 1, 1});
    r.leftOut = {{"system/TCC.db", "not rewritable"},
                 {"b.txt", "still holds a personal value", true},
                 {"c.txt", "could not be checked", true}};
    return runSummaryText(s, LocalizedStrings::redactionSummary(r));
}

QSet<QString> wordsOf(const QStringList& texts) {
    QSet<QString> words;
    // A word is a letter followed by at least two more letters or hyphens, in ASCII only. "of" is
    // skipped, "IPv4" gives "IPv" and "SHA-256" gives "SHA-". An umlaut splits a word: "können"
    // gives "nnen". The list of names in the test below has to match these pieces, not the full
    // spelling.
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z-]{2,}"));
    for (const auto& t : texts) {
        for (auto it = word.globalMatch(t); it.hasNext();) words << it.next().captured(0);
    }
    return words;
}

}  // namespace

TEST(WindowGerman, EveryVisibleTextOfTheWindowAndTheSummaryIsGerman) {
    IsolatedSettings settings;
    // Builds a new window on each call, so all its texts are made under the translators installed
    // at that time. The same steps in both languages give two lists that can be compared.
    auto walk = [] {
        Window w;
        w.window.setSummary(everySummaryLine());
        w.window.setProgressVisible(true);
        kelvarin::ProgressEvent e{.stage = "apps",
                                  .stepKey = "extractOSLog()",
                                  .fraction = 0.4,
                                  .running = 3,
                                  .stepElapsed = std::chrono::seconds(39),
                                  .elapsed = std::chrono::seconds(80)};
        w.window.setProgress(40, LocalizedStrings::progressText(e),
                             LocalizedStrings::progressElapsed(e.elapsed));
        QApplication::processEvents();
        return visibleTexts(w.window);
    };
    // Taken before any translator is installed here, so these are the source texts.
    const QStringList english = walk();
    QTranslator ours, qt;
    // Two translations are needed: the application's own, and Qt's for the dialog buttons and key
    // names.
    ASSERT_TRUE(ours.load(QStringLiteral(":/i18n/vandrell_de.qm")));
    ASSERT_TRUE(qt.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        << "Qt's own German translations are not installed";
    QCoreApplication::installTranslator(&ours);
    QCoreApplication::installTranslator(&qt);
    const QStringList german = walk();
    // Taken out as soon as the texts are collected, so that whatever runs later gets English
    // again.
    QCoreApplication::removeTranslator(&qt);
    QCoreApplication::removeTranslator(&ours);

    // Names stay as they are in any language.
    const QSet<QString> names = {QStringLiteral("Vandrell"),
                                 QStringLiteral("Profiler"),
                                 QStringLiteral("VandrellProfiler"),
                                 QStringLiteral("SHA"),
                                 QStringLiteral("Agent"),
                                 QStringLiteral("UUID"),
                                 QStringLiteral("IPv"),
                                 QStringLiteral("MAC"),
                                 QStringLiteral("VPN"),
                                 QStringLiteral("VLProfilerTool"),
                                 QStringLiteral("Output"),
                                 QStringLiteral("SHA-"),
                                 QStringLiteral("Users"),
                                 QStringLiteral("demo"),
                                 QStringLiteral("Desktop"),
                                 QStringLiteral("tmp"),
                                 QStringLiteral("zip"),
                                 QStringLiteral("root"),
                                 QStringLiteral("macOS"),
                                 QStringLiteral("Mac"),
                                 QStringLiteral("TCC"),
                                 QStringLiteral("txt"),
                                 QStringLiteral("system")};
    // What is left are English words that have no place in a German text. The comparison is
    // case-sensitive: "system" is taken out as part of a path, while "System" would stay.
    QSet<QString> englishWords = wordsOf(english) - names;
    // German shares a few words with English; they are German there too.
    for (const char* shared :
         {"Name", "Client", "Server", "Support", "Terminal", "Manager", "was", "Agenten"})
        englishWords.remove(QString::fromLatin1(shared));
    // Guards the comparison itself: with few or no English words collected, the search below would
    // find nothing and pass.
    ASSERT_GT(englishWords.size(), 100);
    QStringList left;
    // Goes text by text, so a failure names the word together with the whole text it was found in.
    for (const auto& text : german) {
        for (const auto& w : wordsOf({text})) {
            if (englishWords.contains(w)) left << w + QStringLiteral(" in \"") + text + u'"';
        }
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();
    // Qt's own words: the dialog buttons and the key names.
    EXPECT_TRUE(german.contains(QStringLiteral("&Ja")) || german.contains(QStringLiteral("Ja")))
        << german.join(u'|').toStdString();
    // Qt's German name for Ctrl is Strg, so this shows that Qt's own translation was in force and
    // that shortcuts were among the texts.
    EXPECT_TRUE(german.contains(QStringLiteral("Strg+Q"))) << german.join(u'\n').toStdString();
}

int main(int argc, char** argv) {
    // Exactly one file name must follow the option; with any other number of arguments the tests
    // run instead.
    const bool render = argc == 3 && std::string_view(argv[1]) == "--render";
    // Listing the tests happens without the test environment, and without a
    // display; a picture is drawn on the display it is given.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        (!render || qEnvironmentVariableIsEmpty("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt chooses its platform when this object is built, so the variable above has to be set
    // before it.
    QApplication app(argc, argv);
    // Part of where a default-constructed QSettings keeps its values, so it is set before any test
    // creates one.
    QCoreApplication::setOrganizationName(QStringLiteral("VandrellWindowTest"));
    if (render) {
        Window w;
        // Lets the layout settle, so the picture shows the window in its final state.
        QApplication::processEvents();
        // The image format follows from the file name's extension. The exit status is 0 only when
        // the picture was saved.
        return w.window.grab().save(QString::fromUtf8(argv[2])) ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
