// Pictures of the window in each state a customer meets, for review (not a
// test): idle, the check before a run, a run, the stop question, a stopped
// run, a healthy run, the Full Disk Access question and advice, the send
// dialog connecting, sending, waiting to retry, failed, the cancel question
// and the receipt, and a run that hid personal data (healthy, and one whose
// final check left a file out, also scrolled to its end). The run and the
// send are scripted collectors driven through the real delegate and
// dialog; each picture is the whole screen (window manager's frames
// included).
//   vandrell-window-gallery DIR PREFIX
// Needs a display; scripts/screenshot --gallery runs it under Xvfb.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>

#include "AppDelegate.h"
#include "LocalizedStrings.h"
#include "MainWindow.h"
#include "SendDialog.h"

namespace {

using namespace std::chrono_literals;

// Holds a worker thread until the script lets it go on.
class Gate {
  public:
    // Works like a counting semaphore with a cancel switch. Each open() lets one wait() through,
    // even when it comes first, so the script can open a gate before the worker reaches it.
    void wait() {
        std::unique_lock lock(mutex_);
        // The condition is checked under the lock, so a spurious wake-up, or an opening another
        // waiter has already used, sends the thread back to sleep.
        wake_.wait(lock, [&] { return open_ > 0 || cancelled_; });
        // A wait released by cancel() alone finds the count at 0 and must not take it below, or
        // the next open() would be swallowed.
        if (open_ > 0) --open_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        ++open_;
        wake_.notify_all();
    }
    // Stays in force: after it, each wait() returns at once until reset() is called.
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        wake_.notify_all();
    }
    bool cancelled() {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    // Clears the cancel and any unused openings, so the next run or send blocks at its first wait.
    // It wakes nobody, so it belongs between runs, when no worker is waiting here.
    void reset() {
        std::lock_guard lock(mutex_);
        cancelled_ = false;
        open_ = 0;
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    int open_ = 0;
    bool cancelled_ = false;
};

// Builds a progress report of stage "system"; the fraction runs from 0 to 1, so 0.46 is 46
// percent.
kelvarin::ProgressEvent event(double fraction, std::string key, int running,
                              std::chrono::seconds elapsed, std::chrono::seconds stepElapsed) {
    kelvarin::ProgressEvent e;
    e.stage = "system";
    e.stepKey = std::move(key);
    e.fraction = fraction;
    e.running = running;
    e.elapsed = elapsed;
    e.stepElapsed = stepElapsed;
    return e;
}

// A run whose check, collection and send wait for the script.
struct GalleryCollector : Collector {
    // This and the other plain members have no lock. The script sets them before the click that
    // starts a run or a send, not while a worker may be reading them.
    enum class Kind { Healthy, Stopped, Denied } kind = Kind::Healthy;
    bool accessMissing = false;
    bool redaction = false;
    // The final check found a value inside a binary property list's data.
    bool redactionFailed = false;
    // One gate per phase, so the script can hold the check, the collection and the send separately
    // and take a picture while each one stands still.
    Gate check, run, send;
    kelvarin::ProgressObserver observer;
    std::vector<kelvarin::UploadProgress> sendScript;
    kelvarin::UploadResult sendResult;

    // Blocks until the script opens the check gate, which keeps the window in its checking state.
    // The access flag is read after the wait and decides whether the Full Disk Access question is
    // due.
    kelvarin::PreflightReport preflight() override {
        check.wait();
        kelvarin::PreflightReport r;
        r.performed = true;
        r.userRun = true;
        r.fullDiskAccess = accessMissing ? kelvarin::PreflightReport::Access::Denied
                                         : kelvarin::PreflightReport::Access::Granted;
        return r;
    }
    void collect() override {
        // Reports before blocking, so the window has progress to show while the run stands still:
        // 46 percent, 3 running, 83 seconds in all and 21 in this step.
        if (observer) observer(event(0.46, "extractOSLog()", 3, 83s, 21s));
        run.wait();
    }
    // Releases collect() for good, as a stop has to. What the run then reports depends on kind and
    // not on the gate, so kind must already be Stopped when the script presses Stop.
    void cancel() override { run.cancel(); }
    bool wasCancelled() const override { return kind == Kind::Stopped; }
    // Hands back a fixed path and writes nothing; archiveWritten() claims success to match.
    std::string makeArchive(const std::optional<std::string>&) override {
        return "/Users/demo/Desktop/VLProfilerTool_Output.zip";
    }
    bool archiveWritten() const override { return true; }
    std::string workingDirectory() const override { return "/tmp/x"; }
    bool logs() const override { return false; }
    void setLogs(bool) override {}
    void setProgressObserver(kelvarin::ProgressObserver o) override { observer = std::move(o); }
    kelvarin::RunSummary runSummary() const override {
        kelvarin::RunSummary s;
        s.archiveSha256 = "3f1c0e7a9b2d4c6e8f0a1b3c5d7e9f1a2b4c6d8e0f1a3b5c7d9e1f2a4b6c8d0e";
        if (kind == Kind::Stopped) {
            s.stopped = true;
            // The 26 cancelled steps match the problems listed below: two commands stopped midway,
            // with their output kept, and 24 steps that had not begun, added by the loop.
            s.counts = {{"ok", 19}, {"empty", 1}, {"cancelled", 26}};
            s.problems.push_back({"cancelled", "system", "extractOSLog()",
                                  "/usr/bin/log was stopped with the run; output so far kept",
                                  "extractOSLog()", "", true});
            s.problems.push_back({"cancelled", "system", "dump(command:filename:)",
                                  "/bin/ps was stopped with the run; output so far kept",
                                  "dump(command:filename:) ps", "", true});
            for (int i = 0; i < 24; ++i)
                s.problems.push_back({"cancelled", "apps", "collect()",
                                      "the run was stopped before this step", "collect() vpn",
                                      "vpn"});
            return s;
        }
        // Shared by the healthy and the denied run; it is the one entry behind the count
        // {"skipped", 1} in both.
        s.skipped = {{"skipped", "system", "dumpKextPolicy()", "root only", "dumpKextPolicy()"}};
        if (kind == Kind::Healthy) {
            s.counts = {{"ok", 44}, {"skipped", 1}};
            return s;
        }
        // The count of 2 denied matches the two problems below. Keep them in step when changing
        // either, as the window may show both.
        s.counts = {{"ok", 41}, {"empty", 1}, {"skipped", 1}, {"denied", 2}};
        s.anyDenied = true;
        s.problems = {{"denied", "apps", "copyDiagnosticReports()",
                       "/Users/demo/Library/Logs/DiagnosticReports: Permission denied",
                       "copyDiagnosticReports()"},
                      {"denied", "browsers", "logSafari()",
                       "/Users/demo/Library/Safari: Operation not permitted", "logSafari()"}};
        return s;
    }
    kelvarin::UploadResult sendArchive(const std::string&, const kelvarin::UploadSettings&,
                                       const kelvarin::UploadProgressObserver& progress) override {
        // Each scripted report waits for its own opening, and the result needs one more after the
        // loop. A script of three reports therefore takes four calls of open(), and a script of
        // one takes two.
        for (const auto& p : sendScript) {
            send.wait();
            // Leaves before the report is passed on. Since a cancel stays in force, the wait after
            // the loop returns at once and the check below it builds the cancelled result.
            if (send.cancelled()) break;
            progress(p);
        }
        send.wait();
        if (send.cancelled()) {
            kelvarin::UploadResult r;
            r.problem = kelvarin::UploadProblem::Cancelled;
            // Marks the upload as one that can be taken up again, which fits the question of
            // whether to keep the partial upload.
            r.resumable = true;
            return r;
        }
        return sendResult;
    }
    // The argument is ignored: whatever the answer to the question was, the send ends the same
    // way.
    void cancelSending(bool) override { send.cancel(); }
    void setRedaction(bool on) override { redaction = on; }
    kelvarin::RedactionReport redactionReport() const override {
        kelvarin::RedactionReport r;
        // Follows the switch in the window. The counts and files below are filled in regardless,
        // so this flag alone says whether hiding took place.
        r.performed = redaction;
        r.counts = {{"account", 1, 212},
                    {"full name", 1, 40},
                    {"home folder", 1, 377},
                    {"host name", 2, 96},
                    {"serial number", 1, 3},
                    {"hardware UUID", 1, 2},
                    {"provisioning ID", 0, 0, false},
                    {"Wi-Fi network", 2, 5},
                    {"IPv4 address", 4, 61},
                    {"IPv6 address", 3, 18},
                    {"MAC address", 3, 12},
                    {"e-mail address", 1, 7}};
        r.leftOut = {{"system/TCC.db", "not rewritable"},
                     {"browsers/safari/History.db", "not rewritable"},
                     {"application_support/user/Agent/quarantine.sqlite", "not rewritable"}};
        // Put second, between the databases, so the picture shows whether the summary moves a
        // failure to the front. The position is valid because three entries were just set.
        if (redactionFailed)
            r.leftOut.insert(r.leftOut.begin() + 1, {"preferences/user/com.vandrell.agent.plist",
                                                     "still holds a personal value", true});
        return r;
    }
};

// The real window without the file manager; the send button is offered.
struct QuietWindow : MainWindow {
    using MainWindow::MainWindow;
    void revealArchive(const QString& archivePath) override { offerSending(archivePath); }
};

// Runs the Qt event loop until `done` holds (or a generous bound passes).
bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    // The condition is tested before events are handled, so one that already holds costs no wait,
    // and again for the result, so it must be free of side effects. The callers here ignore the
    // result: after a timeout the script simply goes on to its next step.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The condition is never true, so this runs events for the full time. Timers that fall due and
// signals from workers are handled meanwhile.
void settle(int ms = 400) {
    waitUntil([] { return false; }, ms);
}

class Gallery {
  public:
    Gallery(QString dir, QString prefix) : dir_(std::move(dir)), prefix_(std::move(prefix)) {}

    // Settles first, so that painting and pending updates are done before the screen is taken.
    // Because events run here, a timer started earlier can fire inside this call. A picture that
    // cannot be saved is reported, and the script continues.
    void shoot(const char* name) {
        settle();
        const QString path = dir_ + QLatin1Char('/') + prefix_ + QLatin1Char('-') +
                             QLatin1String(name) + QStringLiteral(".png");
        QScreen* screen = QGuiApplication::primaryScreen();
        // Window 0 stands for the whole screen, which brings in dialogs and frames that grabbing
        // the main window would miss.
        if (!screen->grabWindow(0).save(path))
            std::cerr << "not saved: " << path.toStdString() << "\n";
        std::cout << path.toStdString() << "\n" << std::flush;
    }

    // The modal box now open, and its button with `text`.
    static QAbstractButton* button(const QString& text) {
        // Looks only at the active modal widget, so it has to be called while the box is open, for
        // instance from a timer. The text must match exactly, which is why callers pass the
        // LocalizedStrings text and not a fixed English word.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return nullptr;
        for (auto* b : box->buttons())
            if (b->text() == text) return b;
        return nullptr;
    }

  private:
    QString dir_, prefix_;
};

int runGallery(const QString& dir, const QString& prefix) {
    QTemporaryDir settingsDir;
    // Sends the settings to a temporary directory, so the pictures neither depend on stored
    // choices nor change them. QSettings objects that already exist keep their old path, so this
    // comes before the delegate and the window. Declared first, the directory also outlives both.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    // The send button shows only with an address.
    ::setenv("VANDRELL_UPLOAD_URL", "https://support.vandrell.example/files", 1);
    // The delegate takes ownership below; this plain pointer stays for the script and is valid as
    // long as the delegate lives, which is to the end of this function.
    auto* collector = new GalleryCollector;
    AppDelegate delegate{AppDelegate::Dependencies{
        .collector = std::unique_ptr<Collector>(collector),
        .bundleString = [](const std::string& key) -> std::optional<std::string> {
            if (key == "CFBundleDisplayName") return "Vandrell Profiler";
            return std::nullopt;
        },
        .bundleIdentifier = "com.vandrell.profiler"}};
    // Built after the delegate it refers to, so it is also destroyed before it.
    QuietWindow window{delegate};
    delegate.setView(&window);
    delegate.applicationDidFinishLaunching();
    window.show();
    Gallery g(dir, prefix);
    auto* runButton = window.findChild<QPushButton*>(QStringLiteral("collectDiagnostics"));
    if (!runButton) {
        // The one big button: the first push button of the window.
        runButton = window.findChildren<QPushButton*>().value(0);
    }
    settle(800);
    g.shoot("01-idle");

    // A run the customer stops.
    collector->kind = GalleryCollector::Kind::Stopped;
    // The click is queued and happens inside settle(). The worker then stands in preflight() at
    // the closed check gate, which is the state the next picture shows.
    QTimer::singleShot(0, runButton, &QPushButton::click);
    settle();
    g.shoot("02-check");
    // Lets the check finish; the collection reports its progress and stops at the run gate, which
    // stays closed for this picture.
    collector->check.open();
    settle();
    g.shoot("03-running");
    // Stop comes to life a moment after the start.
    waitUntil([&] { return runButton->isEnabled(); });
    // Set before the click, since a modal question can keep click() from returning. The timer
    // fires in whichever event loop is then active, the question's own or that of waitUntil()
    // below.
    QTimer::singleShot(300, [&] {
        g.shoot("04-stop-question");
        if (auto* b = Gallery::button(LocalizedStrings::answerStop()))
            b->click();
        else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    runButton->click();
    // The script opens no run gate for this run, so it ends through the collector's cancel(),
    // reached by answering the stop question.
    waitUntil([&] { return !delegate.isRunning(); });
    g.shoot("05-stopped");

    // A healthy run: its "1 skipped" explains itself.
    collector->run.reset();
    collector->kind = GalleryCollector::Kind::Healthy;
    // Both gates are opened ahead of the click. The openings are counted, so the run goes through
    // without a pause.
    collector->check.open();
    collector->run.open();
    runButton->click();
    waitUntil([&] { return !delegate.isRunning(); });
    g.shoot("06-healthy");

    // Full Disk Access missing: the question, then the advice.
    collector->kind = GalleryCollector::Kind::Denied;
    collector->accessMissing = true;
    collector->check.open();
    collector->run.open();
    // The check gate is already open, so the question comes up soon after the click; 600 ms leaves
    // time for the check to finish first. Going on is what lets the run reach its advice.
    QTimer::singleShot(600, [&] {
        g.shoot("07-fda-question");
        if (auto* b = Gallery::button(LocalizedStrings::answerGoOn())) b->click();
    });
    runButton->click();
    waitUntil([&] { return !delegate.isRunning(); });
    g.shoot("08-fda-advice");

    // Sending: connecting, sending, waiting, failed with advice.
    kelvarin::UploadProgress connecting;
    connecting.stage = kelvarin::UploadProgress::Stage::Connecting;
    kelvarin::UploadProgress sending;
    // Numbers that agree with each other: 12.6 million less 5.3 million leaves 7.3 million bytes,
    // and at 1.2 million a second that takes about 6 seconds. The stage is not set, so this report
    // relies on the default stage meaning sending.
    sending.sent = 5'300'000;
    sending.total = 12'600'000;
    sending.bytesPerSecond = 1'200'000;
    sending.remaining = 6s;
    kelvarin::UploadProgress waiting;
    waiting.stage = kelvarin::UploadProgress::Stage::Waiting;
    waiting.sent = sending.sent;
    waiting.total = sending.total;
    waiting.wait = 8s;
    waiting.attempt = 3;
    waiting.attempts = 10;
    auto* sendButton = window.findChild<QPushButton*>(QStringLiteral("sendToSupport"));
    auto dialog = [] { return qobject_cast<SendDialog*>(QApplication::activeModalWidget()); };
    // Starts the timer before the click, because the modal dialog may hold click() until it is
    // closed. The script is copied into the timer's function, as the reference may be gone by the
    // time it fires. If no send dialog is open after 300 ms, the script is skipped.
    auto openDialog = [&](const std::function<void(SendDialog&)>& script) {
        QTimer::singleShot(300, [&, script] {
            if (SendDialog* d = dialog()) script(*d);
        });
        sendButton->click();
    };
    collector->sendScript = {connecting, sending, waiting};
    collector->sendResult.problem = kelvarin::UploadProblem::NoConnection;
    collector->sendResult.connection = kelvarin::ConnectionFailure::Refused;
    openDialog([&](SendDialog& d) {
        d.codeField()->setText(QStringLiteral("case-4711-code"));
        g.shoot("09-send-code");
        d.sendButton()->click();
        // The worker waits before each report, so one opening brings up exactly the state named,
        // and it holds still while the picture is taken.
        for (const char* name : {"10-send-connecting", "11-send-sending", "12-send-waiting"}) {
            collector->send.open();
            g.shoot(name);
        }
        // The fourth opening, for the wait after the last report; sendArchive() then returns the
        // refused connection set above.
        collector->send.open();
        waitUntil([&] { return d.finished(); });
        g.shoot("13-send-failed");
        // Closes the dialog, so that the click in openDialog() can return and the next scene can
        // start.
        d.accept();
    });

    // Cancel asks whether to keep the partial upload.
    collector->send.reset();
    collector->sendScript = {sending};
    openDialog([&](SendDialog& d) {
        d.codeField()->setText(QStringLiteral("case-4711-code"));
        d.sendButton()->click();
        // Lets the one report through; the worker then waits at the final gate, so the cancel
        // arrives in the middle of a send.
        collector->send.open();
        settle();
        // Again set ahead of the click that opens a modal question. It takes the question's
        // default answer.
        QTimer::singleShot(300, [&] {
            g.shoot("14-send-cancel-question");
            if (d.cancelQuestion()) d.cancelQuestion()->defaultButton()->click();
        });
        d.cancelButton()->click();
        waitUntil([&] { return d.finished(); });
        g.shoot("15-send-cancelled");
        d.accept();
    });

    // The receipt.
    collector->send.reset();
    collector->sendScript = {sending};
    // Drops the failure left over from the first send; otherwise the refused connection would come
    // back instead of a receipt.
    collector->sendResult = {};
    collector->sendResult.uploadId = "8c1e4f2a9b7d4e3f";
    // The same text as the archive hash in runSummary(), so the receipt and the summary agree on
    // the file.
    collector->sendResult.sha256 =
        "3f1c0e7a9b2d4c6e8f0a1b3c5d7e9f1a2b4c6d8e0f1a3b5c7d9e1f2a4b6c8d0e";
    collector->sendResult.hashConfirmed = true;
    openDialog([&](SendDialog& d) {
        d.codeField()->setText(QStringLiteral("case-4711-code"));
        d.sendButton()->click();
        // Two openings, one for the single report and one for the result, so the send runs to its
        // end without a stop.
        collector->send.open();
        collector->send.open();
        waitUntil([&] { return d.finished(); });
        g.shoot("16-send-receipt");
        d.accept();
    });

    // Personal data hidden: the switch under the button, then a healthy
    // run, and one whose final check left a binary property list out.
    auto* hide = window.findChild<QCheckBox*>(QStringLiteral("hidePersonalData"));
    // click() emits clicked() as a customer's press does, which setChecked() would not. The test
    // before it matters, since a click on a box already ticked would untick it.
    if (hide && !hide->isChecked()) hide->click();
    // Access is granted again, so no question comes up; no timer is waiting here to answer one.
    collector->accessMissing = false;
    collector->kind = GalleryCollector::Kind::Healthy;
    // The failed run comes last on purpose of order: its summary is still in the window when the
    // code below scrolls to the end.
    for (bool failed : {false, true}) {
        collector->redactionFailed = failed;
        collector->check.open();
        collector->run.open();
        runButton->click();
        waitUntil([&] { return !delegate.isRunning(); });
        g.shoot(failed ? "18-redacted-left-out" : "17-redacted");
    }
    // Its last lines, scrolled to: none cut off or under the bar.
    if (auto* area = window.findChild<QScrollArea*>(QStringLiteral("summaryArea")))
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    g.shoot("19-redacted-left-out-end");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before QApplication is made, so the usage line appears even without a display.
    if (argc != 3) {
        std::cerr << "usage: vandrell-window-gallery DIR PREFIX\n";
        return 2;
    }
    QApplication app(argc, argv);
    // Gives the gallery its own name for settings, and must be set before a default QSettings
    // object is made.
    QCoreApplication::setOrganizationName(QStringLiteral("VandrellWindowGallery"));
    // Installed before the window is built, so that its texts are looked up with the translations
    // in place.
    LocalizedStrings::install(app);
    LocalizedStrings::installQtTranslations(app);
    // Creates missing parent directories too, and an existing directory is no error.
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    return runGallery(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
}
