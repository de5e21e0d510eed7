/*
 * Drives AppDelegate through launch, log switching and diagnostic runs, with fakes in place of the
 * window and the collector. Harness wires the two fakes to a delegate. A run stops inside the fake
 * collector until the test opens its gate, which lets a test look at the state in the middle of a
 * run. The fake view records what it is told, and waitFor keeps the event loop turning so that
 * work queued for the GUI thread arrives. The gate opens once per harness and then stays open for
 * later runs.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTranslator>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "AppDelegate.h"
#include "LocalizedStrings.h"

namespace {

// Processes events until `done` holds or five seconds pass.
template <typename Pred>
bool waitFor(Pred done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) {
        // The test runs on the GUI thread, so calls queued to that thread are delivered only while
        // events are processed here; a plain sleep would wait out the five seconds.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // Asked once more, so a condition met during the last pass still counts when the time is up.
    return done();
}

// Records the delegate's calls for the tests to read. Single values keep the latest call, while
// the vectors keep the whole sequence, so a test can also catch a value that was set and then
// replaced.
struct FakeView : AppView {
    Titles titles;
    QString logsTitle;
    bool enabled = true;
    // Starts visible, the opposite of what launch must leave behind, so the launch test fails if
    // the delegate never hides it.
    bool progressVisible = true;
    std::vector<std::pair<int, QString>> progress;  // percent, step
    QString elapsed;
    std::vector<QString> revealed;
    std::vector<QString> notWritten;  // kept folders
    std::vector<QString> refused;
    bool offGuiThread = false;

    // The flag only ever goes from false to true: one call from a wrong thread stays on record
    // however many correct ones follow.
    void check() { offGuiThread |= QThread::currentThread() != qApp->thread(); }
    void setTitles(const Titles& t) override {
        check();
        titles = t;
    }
    void setLogsTitle(const QString& t) override {
        check();
        logsTitle = t;
    }
    void setDiagnosticsEnabled(bool e) override {
        check();
        enabled = e;
    }
    void setProgressVisible(bool v) override {
        check();
        progressVisible = v;
    }
    void setProgress(int percent, const QString& step, const QString& runTime) override {
        check();
        progress.emplace_back(percent, step);
        elapsed = runTime;
    }
    QString status;
    std::vector<QString> summaries;
    bool goOnWithoutAccess = true;
    void setStatus(const QString& s) override {
        check();
        status = s;
    }
    void setSummary(const QString& text) override {
        check();
        summaries.push_back(text);
    }
    // Answers at once in the customer's place; a test sets goOnWithoutAccess to false to play
    // Cancel.
    bool confirmPreflight(const kelvarin::PreflightReport&) override { return goOnWithoutAccess; }
    void revealArchive(const QString& p) override {
        check();
        revealed.push_back(p);
    }
    void showArchiveNotWritten(const QString&, const QString& kept) override {
        check();
        notWritten.push_back(kept);
    }
    void showRunRefused(const QString& message) override {
        check();
        refused.push_back(message);
    }
};

// A collector whose run waits at a gate the test opens.
struct FakeCollector : Collector {
    // Atomic because the test reads the count while collect() may be running on another thread.
    std::atomic<int> collects{0};
    std::atomic<bool> logsOn{false};
    bool written = true;
    std::string keyProblem;  // what encryptionKeyProblem() says
    std::promise<void> gate;
    // A shared future can be waited on repeatedly, so once the gate is open a second run passes
    // straight through.
    std::shared_future<void> opened = gate.get_future().share();
    kelvarin::ProgressObserver observer;

    void collect() override {
        // Counted before the wait, so a test can learn that the run has reached the collector
        // while it is still held at the gate.
        ++collects;
        if (observer) {
            // These values come back in the run test as text: the fraction 0.25 as 25 percent, 7
            // seconds beside the step's name, and 65 seconds as "1:05".
            observer({.stage = "system",
                      .step = "dumpTop()",
                      .stepKey = "dumpTop()",
                      .fraction = 0.25,
                      .running = 1,
                      .stepElapsed = std::chrono::seconds(7),
                      .elapsed = std::chrono::seconds(65)});
        }
        opened.wait();
        // Sent after the gate opens, with the step's text and times left at their defaults, so the
        // delegate also meets a sparse report.
        if (observer) observer({.stage = "apps", .stepKey = "collect() vpn", .fraction = 0.5});
    }
    std::string makeArchive(const std::optional<std::string>& name) override {
        // The delegate must leave the archive's name to the collector.
        EXPECT_FALSE(name.has_value());
        return "/Users/demo/Desktop/VLProfilerTool_Output.zip";
    }
    bool archiveWritten() const override { return written; }
    std::string workingDirectory() const override { return "/tmp/KEPT-RUN"; }
    bool logs() const override { return logsOn; }
    void setLogs(bool on) override { logsOn = on; }
    void setProgressObserver(kelvarin::ProgressObserver o) override { observer = std::move(o); }
    std::string encryptionKeyProblem() const override { return keyProblem; }
    kelvarin::PreflightReport check;
    kelvarin::PreflightReport preflight() override { return check; }
};

// Owns the delegate and the view it reports to. The collector belongs to the delegate's
// dependencies, and the raw pointer is kept only so that tests can set up and inspect the fake; it
// must not be used after the delegate is reset.
struct Harness {
    FakeCollector* collector;
    std::unique_ptr<AppDelegate> delegate;
    FakeView view;

    explicit Harness(std::map<std::string, std::string> bundle = {}, std::string identifier = "") {
        auto c = std::make_unique<FakeCollector>();
        collector = c.get();
        AppDelegate::Dependencies deps;
        deps.collector = std::move(c);
        // The map is captured by copy because the constructor's argument is gone by the time the
        // delegate may ask. A key that is absent gives nullopt, which is distinct from an empty
        // string.
        deps.bundleString = [bundle](const std::string& key) -> std::optional<std::string> {
            auto it = bundle.find(key);
            if (it == bundle.end()) return std::nullopt;
            return it->second;
        };
        deps.bundleIdentifier = std::move(identifier);
        delegate = std::make_unique<AppDelegate>(std::move(deps));
        delegate->setView(&view);
    }
    // When a test has already reset the delegate, the collector pointer may dangle, so the gate is
    // left alone.
    ~Harness() {
        // Never leave a run parked at the gate.
        if (!delegate) return;
        // A promise can be set only once, and most tests have opened the gate themselves. The
        // second set_value then throws, and an exception leaving a destructor would end the test
        // program.
        try {
            collector->gate.set_value();
        } catch (const std::future_error&) {
        }
    }
};

// Installs a string table for one test.
class ScopedTable {
  public:
    explicit ScopedTable(const QString& path) {
        // True only when the file was read and the translator was installed; tests assert it so
        // that a missing table is not mistaken for a fallback to the defaults.
        loaded_ = translator_.load(path) && QCoreApplication::installTranslator(&translator_);
    }
    // Takes the table out again, so the next case starts without its strings.
    ~ScopedTable() { QCoreApplication::removeTranslator(&translator_); }
    bool loaded() const { return loaded_; }

  private:
    QTranslator translator_;
    bool loaded_ = false;
};

}  // namespace

TEST(AppDelegateLaunch, TitlesComeFromTheTablesOrTheDefaults) {
    struct Case {
        const char* table;  // nullptr: no string table
        std::map<std::string, std::string> bundle;
        // The expected titles; logsOff is the one shown while logging is off, which is the fake
        // collector's starting state.
        const char *about, *hide, *quit, *window, *logsOff;
    };
    // The rows without a bundle name show that the name is simply inserted as empty: "About "
    // keeps its trailing space and " ausblenden" its leading one.
    const Case cases[] = {
        {nullptr, {}, "About ", "Hide ", "Quit ", "", "Enable logs"},
        {nullptr,
         {{"CFBundleDisplayName", "Vandrell Profiler"}},
         "About Vandrell Profiler",
         "Hide Vandrell Profiler",
         "Quit Vandrell Profiler",
         "Vandrell Profiler",
         "Enable logs"},
        {":/i18n/vandrell_en.qm",
         {{"CFBundleDisplayName", "Vandrell Profiler"}},
         "About Vandrell Profiler",
         "Hide Vandrell Profiler",
         "Quit Vandrell Profiler",
         "Vandrell Profiler",
         "Enable logs"},
        {":/i18n/vandrell_de.qm",
         {{"CFBundleDisplayName", "Vandrell Profiler"}},
         "Über Vandrell Profiler",
         "Vandrell Profiler ausblenden",
         "Vandrell Profiler beenden",
         "Vandrell Profiler",
         "Protokolle aktivieren"},
        {":/i18n/vandrell_de.qm",
         {},
         "Über ",
         " ausblenden",
         " beenden",
         "",
         "Protokolle aktivieren"},
        // A table lacking keys: each missing key falls back on its own.
        {VANDRELL_PARTIAL_TABLE,
         {{"CFBundleDisplayName", "VP"}},
         "À propos de VP",
         "Hide VP",
         "Quit VP",
         "VP",
         "Journaux"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table ? c.table : "no table");
        std::unique_ptr<ScopedTable> table;
        if (c.table) {
            // Installed before the harness exists, so the strings are in place when launch looks
            // up the titles.
            table = std::make_unique<ScopedTable>(QString::fromUtf8(c.table));
            ASSERT_TRUE(table->loaded());
        }
        Harness h(c.bundle);
        h.delegate->applicationDidFinishLaunching();
        EXPECT_EQ(h.view.titles.about, QString::fromUtf8(c.about));
        EXPECT_EQ(h.view.titles.hide, QString::fromUtf8(c.hide));
        EXPECT_EQ(h.view.titles.quit, QString::fromUtf8(c.quit));
        EXPECT_EQ(h.view.titles.window, QString::fromUtf8(c.window));
        EXPECT_EQ(h.view.logsTitle, QString::fromUtf8(c.logsOff));
        EXPECT_FALSE(h.view.progressVisible);
    }
}

TEST(AppDelegateLaunch, QueueIsLabelledWithTheBundleIdentifier) {
    // The temporary harness lives until the end of the whole expression, so the delegate is still
    // there when its label is read.
    EXPECT_EQ(Harness(std::map<std::string, std::string>{}, "com.vandrell.VandrellProfiler")
                  .delegate->queueLabel(),
              QStringLiteral("com.vandrell.VandrellProfiler.diagnostics"));
    // With no identifier the suffix stands alone, leading dot included.
    EXPECT_EQ(Harness().delegate->queueLabel(), QStringLiteral(".diagnostics"));
}

TEST(AppDelegateLogs, LaunchTitleReadsTheSwitchAndTogglingTwiceRestoresIt) {
    for (bool onAtStart : {false, true}) {
        SCOPED_TRACE(onAtStart);
        Harness h;
        // Set before launch, because the first title must come from the collector's switch and not
        // from an assumed "off".
        h.collector->logsOn = onAtStart;
        h.delegate->applicationDidFinishLaunching();
        QString first = onAtStart ? QStringLiteral("Disable logs") : QStringLiteral("Enable logs");
        QString second = onAtStart ? QStringLiteral("Enable logs") : QStringLiteral("Disable logs");
        EXPECT_EQ(h.view.logsTitle, first);
        h.delegate->toggleLogs();
        EXPECT_EQ(h.view.logsTitle, second);
        // The switch itself is checked beside the title, so a toggle that changed only the wording
        // would fail.
        EXPECT_EQ(h.collector->logsOn, !onAtStart);
        h.delegate->toggleLogs();
        EXPECT_EQ(h.view.logsTitle, first);
        EXPECT_EQ(h.collector->logsOn, onAtStart);
    }
}

TEST(AppDelegateLogs, BothStatesAreLocalized) {
    ScopedTable de(QStringLiteral(":/i18n/vandrell_de.qm"));
    ASSERT_TRUE(de.loaded());
    // The title names what a press would do, so the state true gives the text for turning logs
    // off.
    EXPECT_EQ(LocalizedStrings::logsTitle(true), QStringLiteral("Protokolle deaktivieren"));
    EXPECT_EQ(LocalizedStrings::logsTitle(false), QStringLiteral("Protokolle aktivieren"));
}

TEST(AppDelegateRun, DisablesTheButtonUntilTheRunEndsThenRevealsTheArchive) {
    Harness h;
    h.delegate->applicationDidFinishLaunching();
    h.delegate->runDiagnostics();
    // Checked without processing events first: the button must be disabled by the time
    // runDiagnostics returns, or a quick second press could get in.
    EXPECT_FALSE(h.view.enabled);
    EXPECT_TRUE(h.view.progressVisible);
    // The running step in the customer's words, with its seconds once it
    // has run a while, and the time the run has taken.
    ASSERT_TRUE(waitFor([&] {
        return !h.view.progress.empty() && h.view.progress.back().first == 25;
    })) << "progress of the running step";
    EXPECT_EQ(h.view.progress.back().second,
              QStringLiteral("Measuring processor and memory use (7\u00a0s)"));
    EXPECT_EQ(h.view.elapsed, QStringLiteral("Elapsed: 1:05"));

    // A second press while running starts nothing.
    h.delegate->runDiagnostics();
    // The button alone does not prove that the second press was ignored; the count of one collect
    // after the run ends does.
    EXPECT_FALSE(h.view.enabled);

    // Up to here the run was held in collect(), which kept the progress checks above from racing
    // with its end.
    h.collector->gate.set_value();
    ASSERT_TRUE(waitFor([&] { return !h.delegate->isRunning(); }));
    EXPECT_TRUE(h.view.enabled);
    EXPECT_FALSE(h.view.progressVisible);
    EXPECT_EQ(h.collector->collects, 1);
    EXPECT_EQ(
        h.view.revealed,
        std::vector<QString>{QStringLiteral("/Users/demo/Desktop/VLProfilerTool_Output.zip")});
    EXPECT_TRUE(h.view.notWritten.empty());
    EXPECT_FALSE(h.view.offGuiThread) << "a control changed off the GUI thread";

    // The same delegate runs again.
    h.delegate->runDiagnostics();
    // Needs no new set_value, since the gate is still open from the first run.
    ASSERT_TRUE(waitFor([&] { return !h.delegate->isRunning(); }));
    EXPECT_EQ(h.collector->collects, 2);
    EXPECT_EQ(h.view.revealed.size(), 2u);
}

TEST(AppDelegateRun, AnArchiveNotWrittenIsReportedWithTheKeptFolderAndNotRevealed) {
    Harness h;
    h.collector->written = false;
    // Opened in advance, so the run goes through without stopping.
    h.collector->gate.set_value();
    h.delegate->applicationDidFinishLaunching();
    h.delegate->runDiagnostics();
    ASSERT_TRUE(waitFor([&] { return !h.delegate->isRunning(); }));
    EXPECT_TRUE(h.view.enabled);
    EXPECT_TRUE(h.view.revealed.empty());
    ASSERT_EQ(h.view.notWritten.size(), 1u);
    EXPECT_TRUE(h.view.notWritten[0].contains(QStringLiteral("/tmp/KEPT-RUN")))
        << h.view.notWritten[0].toStdString();
}

// A support key that cannot be used refuses the run at once: nothing is
// collected, the customer reads why, and the button works again.
TEST(AppDelegateRun, ASupportKeyThatCannotBeUsedRefusesTheRunBeforeCollecting) {
    Harness h;
    h.collector->keyProblem = "/Library/Keys/support.asc: key 1A2B: the key has expired";
    // If the delegate collected in spite of the bad key, the open gate would let that run finish,
    // and the count below would show the mistake instead of a timeout.
    h.collector->gate.set_value();
    h.delegate->applicationDidFinishLaunching();
    h.delegate->runDiagnostics();
    ASSERT_TRUE(waitFor([&] { return !h.delegate->isRunning(); }));
    EXPECT_EQ(h.collector->collects, 0);
    EXPECT_TRUE(h.view.enabled);
    EXPECT_FALSE(h.view.progressVisible);
    EXPECT_TRUE(h.view.revealed.empty());
    EXPECT_TRUE(h.view.notWritten.empty());
    ASSERT_EQ(h.view.refused.size(), 1u);
    // The collector's own words appear unchanged between the parentheses, so the customer can see
    // which key file is meant and why it failed.
    EXPECT_EQ(h.view.refused[0].toStdString(),
              "The archive could not be encrypted for support (/Library/Keys/support.asc: key "
              "1A2B: the key has expired): a check before collecting refused the run; nothing "
              "was collected. What to do: check the support key files you were given, then "
              "collect again.");
    EXPECT_FALSE(h.view.offGuiThread) << "a control changed off the GUI thread";

    // Once the key is fixed, the same delegate collects.
    h.collector->keyProblem.clear();
    // Passes only if the key is checked anew for each run; a remembered refusal would leave the
    // count at 0.
    h.delegate->runDiagnostics();
    ASSERT_TRUE(waitFor([&] { return !h.delegate->isRunning(); }));
    EXPECT_EQ(h.collector->collects, 1);
    // Still the one refusal from the first attempt.
    EXPECT_EQ(h.view.refused.size(), 1u);
}

// A new run's checks cancelled (no Full Disk Access, the customer says
// Cancel): the last run's result, its summary and its archive to send, stay.
TEST(AppDelegateRun, ACancelledCheckKeepsTheLastRunsResult) {
    Harness h;
    h.collector->gate.set_value();
    h.delegate->applicationDidFinishLaunching();
    h.delegate->runDiagnostics();
    ASSERT_TRUE(waitFor([&] { return !h.delegate->isRunning(); }));
    // Kept for comparison: the cancelled second attempt has to end with exactly this text.
    const QString result = h.view.status;
    EXPECT_TRUE(result.startsWith(QStringLiteral("Archive saved: "))) << result.toStdString();
    // Marks where the first run's summaries end, so the loop below judges only those added by the
    // second attempt.
    const size_t summaries = h.view.summaries.size();

    h.collector->check.fullDiskAccess = kelvarin::PreflightReport::Access::Denied;
    // Together with the denied access this makes confirmPreflight answer no, which must stop the
    // run before collect().
    h.view.goOnWithoutAccess = false;
    h.delegate->runDiagnostics();
    ASSERT_TRUE(waitFor([&] { return !h.delegate->isRunning(); }));
    EXPECT_EQ(h.collector->collects, 1);
    EXPECT_EQ(h.view.status, result);
    // Nothing cleared the summary (an empty one hides it and the send button).
    for (size_t i = summaries; i < h.view.summaries.size(); ++i)
        EXPECT_FALSE(h.view.summaries[i].isEmpty());
}

TEST(AppDelegateRun, QuittingDuringARunWaitsForItWithoutTouchingTheView) {
    auto h = std::make_unique<Harness>();
    h->delegate->applicationDidFinishLaunching();
    h->delegate->runDiagnostics();
    // Makes sure the run is held at the gate before the delegate goes away; otherwise the test
    // might destroy one whose run had not yet begun.
    ASSERT_TRUE(waitFor([&] { return h->collector->collects == 1; }));
    // reset() blocks this thread until the run ends, so the gate has to be opened from another
    // one. The 50 ms pause gives reset() time to begin waiting first.
    std::thread opener([&] {
        QThread::msleep(50);
        h->collector->gate.set_value();
    });
    h->delegate.reset();  // waits for the run; the queued restore is dropped
    opener.join();
    // The view belongs to the harness and is still alive here, so it can show that the finished
    // run revealed nothing after the delegate was gone.
    EXPECT_TRUE(h->view.revealed.empty());
}
