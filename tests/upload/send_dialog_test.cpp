// The window's send dialog, offscreen, against the real tus server. With
// VANDRELL_RENDER_DIR set it also saves pictures of the dialog asking for
// the code and of its receipt (scripts/screenshot --send).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "LocalizedStrings.h"
#include "SendDialog.h"
#include "SendStrings.h"
#include "TestServers.h"

namespace kelvarin::test {
namespace {

// Drives the send dialog as a customer would: fills in the code, clicks its buttons, runs Qt's
// event loop by hand until the dialog says it is finished, then reads its labels. The
// SendDialogTest cases send a real archive to a local server and compare what arrived. The
// SendDialogStagesTest cases swap the upload for a scripted collector, so that each state holds
// still until the test lets the next one through. Language is shared by the whole process through
// the default locale and the installed strings, so tests set both before they build a dialog.
void render(QWidget& w, const char* name) {
    const char* dir = std::getenv("VANDRELL_RENDER_DIR");
    if (!dir) return;
    // Pending layout and paint events run first, so the picture shows the state just reached and
    // not the one before it.
    QApplication::processEvents();
    w.grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name));
}

// The window's send goes through the collector; this one collects nothing
// and sends with the framework's upload (Collector's own send).
class SendingCollector : public Collector {
  public:
    void collect() override {}
    std::string makeArchive(const std::optional<std::string>&) override { return {}; }
    bool archiveWritten() const override { return false; }
    std::string workingDirectory() const override { return {}; }
    bool logs() const override { return false; }
    void setLogs(bool) override {}
    void setProgressObserver(ProgressObserver) override {}
};

// A send that plays a script: each progress report waits for the test's
// go-ahead (step()), then the result comes; a cancel ends it at once.
class ScriptedCollector : public SendingCollector {
  public:
    // Fill `script` and `result` before pressing Send: sendArchive() reads them without the mutex
    // while the test goes on.
    std::vector<UploadProgress> script;
    UploadResult result;

    UploadResult sendArchive(const std::string&, const UploadSettings&,
                             const UploadProgressObserver& progress) override {
        // One round more than there are reports: a script of three takes four step() calls, the
        // last of which releases `result`.
        for (size_t i = 0; i <= script.size(); ++i) {
            std::unique_lock lock(mutex_);
            // Waits on a count, not on the signal alone, so a step() made before this line is
            // reached is not lost.
            wake_.wait(lock, [&] { return allowed_ > 0 || cancelled_; });
            // Looked at before the allowance, so a cancel wins even when steps are still unused.
            if (cancelled_) {
                UploadResult r;
                r.problem = UploadProblem::Cancelled;
                // Hands the customer's keep-or-delete answer back in the result, which is how it
                // reaches the dialog's final text.
                r.resumable = keep_;
                return r;
            }
            --allowed_;
            if (i == script.size()) break;
            // The observer is called without the mutex; otherwise a step() or cancelSending() made
            // during the report would block, and one made from inside it would deadlock.
            lock.unlock();
            progress(script[i]);
        }
        return result;
    }
    // Nothing resets the cancelled state, so after this call each later send on the same collector
    // ends at once; tests make a new collector for each dialog they script.
    void cancelSending(bool keep) override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        keep_ = keep;
        wake_.notify_all();
    }
    // Lets the next report (or, after the last, the result) through.
    void step() {
        std::lock_guard lock(mutex_);
        ++allowed_;
        wake_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    // Steps granted and not yet used. The mutex guards this count and both cancel fields, which
    // the test and the sending side share.
    int allowed_ = 0;
    bool cancelled_ = false;
    bool keep_ = false;
};

// Runs the event loop while it waits, since the dialog can only take in reports and results
// through it; a plain sleep would never see it finish. Running out of time gives false and no test
// failure by itself, so callers wrap it in ASSERT_TRUE before they read the result.
bool waitFor(const SendDialog& d, int ms = 120000) {
    QElapsedTimer t;
    t.start();
    while (!d.finished() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return d.finished();
}

// Gives each test its own directory, certificate, running server and archive on disk, so uploads
// left by one test are not seen by the next.
class SendDialogTest : public ::testing::Test {
  protected:
    SendDialogTest() : cert(dir.path), server(dir / "server", cert) {
        std::filesystem::create_directories(dir / "server");
        archive = dir / "VLProfilerTool_Output.zip";
        // 3 MiB, three times the chunk size in settings(), so the archive does not fit in a single
        // chunk.
        content = std::string(3 << 20, 'z');
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a dialog opens it.
        std::ofstream(archive, std::ios::binary) << content;
        server.start();
    }
    UploadSettings settings() const {
        UploadSettings s;
        s.endpoint = server.endpoint();
        // The test server's certificate verifies only with this CA; the settings take its text,
        // not its path.
        s.extraCaPem = readText(cert.cert);
        s.chunkBytes = 1 << 20;
        return s;
    }
    SendingCollector collector;
    // Keep this order: members are built as declared, and the certificate needs the directory
    // while the server needs both. Destruction runs the other way, so the server goes first.
    TempDir dir{"kelvarin-send-dialog"};
    TestCertificate cert;
    TusServer server;
    std::string archive, content;
};

TEST_F(SendDialogTest, SendsWithTheCodeAndShowsASelectableReceipt) {
    SendDialog d(collector, QString::fromStdString(archive), settings());
    d.show();
    EXPECT_FALSE(d.sendButton()->isEnabled());  // nothing to send without a code
    d.codeField()->setText(QStringLiteral("case-4711-code"));
    EXPECT_EQ(d.codeField()->echoMode(), QLineEdit::Password);
    render(d, "send-dialog.png");
    d.sendButton()->click();
    ASSERT_TRUE(waitFor(d));
    render(d, "send-receipt.png");
    auto ids = server.uploads();
    ASSERT_EQ(ids.size(), 1u);
    QString text = d.resultLabel()->text();
    EXPECT_TRUE(text.contains(QString::fromStdString(ids[0]))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("confirmed by the server"))) << text.toStdString();
    EXPECT_TRUE(d.resultLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Compares the stored bytes themselves, so a receipt for a damaged or shortened archive would
    // not pass.
    EXPECT_EQ(server.upload(ids[0]), content);
}

TEST_F(SendDialogTest, AWrongCodeSaysWhyAndWhereTheArchiveStays) {
    SendDialog d(collector, QString::fromStdString(archive), settings());
    d.show();
    d.codeField()->setText(QStringLiteral("guessed"));
    d.sendButton()->click();
    ASSERT_TRUE(waitFor(d));
    QString text = d.resultLabel()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("did not accept the upload code")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(archive)));
    // The refusal comes before an upload is created, so not even an empty one is left on the
    // server.
    EXPECT_TRUE(server.uploads().empty());
}

// A German customer reads the whole dialog in German, the reason of a
// failure included (the library's words are English).
TEST_F(SendDialogTest, InGermanTheReasonAndTheReceiptAreGerman) {
    // Both calls come before the dialog is built: the first sets the locale that a plain QLocale()
    // uses, the second installs the translated strings on the application.
    QLocale::setDefault(QLocale(QLocale::German));
    ASSERT_TRUE(LocalizedStrings::install(*qApp, QLocale(QLocale::German)));
    {
        SendDialog d(collector, QString::fromStdString(archive), settings());
        d.show();
        d.codeField()->setText(QStringLiteral("guessed"));
        d.sendButton()->click();
        ASSERT_TRUE(waitFor(d));
        render(d, "send-failed-de.png");
        QString text = d.resultLabel()->text();
        // Matching from the start through the line break pins the whole first line, so an English
        // detail added after the German reason would fail here.
        EXPECT_TRUE(text.startsWith(
            QStringLiteral("Nicht gesendet: Der Server hat den Upload-Code nicht angenommen\n")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromStdString(archive)));
        // These words belong to the English sentence for the same failure, so finding them would
        // mean that untranslated text got through.
        EXPECT_FALSE(text.contains(QStringLiteral("did not"))) << text.toStdString();
    }
    SendDialog d(collector, QString::fromStdString(archive), settings());
    d.show();
    d.codeField()->setText(QStringLiteral("case-4711-code"));
    render(d, "send-dialog-de.png");
    d.sendButton()->click();
    ASSERT_TRUE(waitFor(d));
    render(d, "send-receipt-de.png");
    auto ids = server.uploads();
    // Two dialogs have sent by now, but the one with the wrong code created nothing.
    ASSERT_EQ(ids.size(), 1u);
    QString text = d.resultLabel()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("Nennen Sie diese Upload-ID: ") +
                              QString::fromStdString(ids[0])))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("vom Server bestätigt"))) << text.toStdString();
}

// An http:// address in the settings: refused in the customer's words, in
// English and German, and nothing reaches the listener.
TEST_F(SendDialogTest, APlainHttpAddressIsRefusedAndNothingIsSent) {
    HostileOptions o;
    o.length = content.size();
    HostileServer listener(dir / "hostile", cert, o);
    struct Case {
        QLocale::Language language;
        const char* words;
    };
    const Case cases[] = {
        {QLocale::English,
         "the upload address is not a secure https:// address, so nothing was "
         "sent; ask support for the right address"},
        {QLocale::German,
         "Die Upload-Adresse ist keine sichere https://-Adresse, deshalb wurde "
         "nichts gesendet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        QLocale::setDefault(QLocale(c.language));
        LocalizedStrings::install(*qApp, QLocale(c.language));
        auto s = settings();
        // Code, archive and CA stay good, so the scheme is the only thing left to refuse.
        s.endpoint = listener.http();
        SendDialog d(collector, QString::fromStdString(archive), s);
        d.show();
        d.codeField()->setText(QStringLiteral("case-4711-code"));
        d.sendButton()->click();
        ASSERT_TRUE(waitFor(d));
        QString text = d.resultLabel()->text();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.words))) << text.toStdString();
    }
    // The listener outlives the loop, so this one count covers both languages.
    EXPECT_EQ(listener.requests(), 0u) << listener.logText();
}

// Cancel while sending asks whether to keep what was sent (the default) or
// delete it; kept, the next Send goes on from there.
TEST_F(SendDialogTest, CancelAsksWhetherToKeepThePartialUpload) {
    // Delete must come first. It leaves the server empty, so the second round's wait below really
    // sees its own first piece, and the kept upload is still there for the final Send. The other
    // way round, the second round would find the kept upload at once and resume it.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "delete");
        auto s = settings();
        // 64 KiB with the maximum set equal, so chunks cannot grow: 3 MiB takes 48 requests, which
        // leaves time to press Cancel in the middle.
        s.chunkBytes = s.maxChunkBytes = 64 << 10;
        SendDialog d(collector, QString::fromStdString(archive), s);
        d.show();
        d.codeField()->setText(QStringLiteral("case-4711-code"));
        d.sendButton()->click();
        // Once the server holds a first piece, the customer presses Cancel.
        QElapsedTimer t;
        t.start();
        while (server.uploads().empty() && t.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // A send that was already over would leave nothing to cancel, and the checks below would
        // mean nothing.
        ASSERT_FALSE(d.finished());
        d.cancelButton()->click();
        // Read straight after click(), so the question has to open without blocking; one that ran
        // its own event loop there would keep the test from ever answering it.
        ASSERT_NE(d.cancelQuestion(), nullptr);
        QMessageBox* q = d.cancelQuestion();
        EXPECT_EQ(q->defaultButton()->text(), SendStrings::keepForLater());
        QAbstractButton* answer = nullptr;
        // Finds the button by its label, so the test does not depend on the order in which the
        // message box lists them.
        for (auto* b : q->buttons())
            if (b->text() == (keep ? SendStrings::keepForLater() : SendStrings::deleteUpload()))
                answer = b;
        ASSERT_NE(answer, nullptr);
        answer->click();
        ASSERT_TRUE(waitFor(d));
        QString text = d.resultLabel()->text();
        EXPECT_EQ(text.contains(SendStrings::resumeLaterWindow()), keep) << text.toStdString();
        EXPECT_EQ(server.uploads().size(), keep ? 1u : 0u);
    }
    // Resumes with settings()'s 1 MiB chunks what was begun with 64 KiB ones; the chunk size need
    // not match.
    SendDialog again(collector, QString::fromStdString(archive), settings());
    again.show();
    again.codeField()->setText(QStringLiteral("case-4711-code"));
    again.sendButton()->click();
    ASSERT_TRUE(waitFor(again));
    auto ids = server.uploads();
    ASSERT_EQ(ids.size(), 1u);
    // The part sent before Cancel and the part sent now have to join without a gap or an overlap.
    EXPECT_EQ(server.upload(ids[0]), content);
    // One upload made for each Cancel; the last Send made none, it resumed.
    EXPECT_EQ(count(server.logText(), "\"method\":\"POST\""), 2u) << server.logText();
}

// Lets the dialog's queued reports arrive: until `label` reads `text` (or
// contains it), within a generous bound.
bool shows(const QLabel& label, const QString& text, bool whole = true) {
    QElapsedTimer t;
    t.start();
    // Asked once more after the loop, so a text that arrives in the last pass still counts.
    auto ok = [&] { return whole ? label.text() == text : label.text().contains(text); };
    while (!ok() && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return ok();
}

// While sending the customer always reads what happens: connecting, the
// amounts in a Mac's units, a wait before the next attempt; a failure says
// why in words of our own (never the connection library's) and what to do.
// In both languages; with VANDRELL_RENDER_DIR each state is also a picture.
TEST(SendDialogStagesTest, SaysWhatItWaitsForAndWhyItFailed) {
    struct Case {
        QLocale::Language language;
        // Goes into the picture names, so the German pictures do not overwrite the English ones.
        const char* suffix;
        const char* amounts;  // 3,000,000 of 10,000,000 bytes
        const char* cause;
        const char* advice;
        const char* stays;  // said once: where the archive stays
    };
    const Case cases[] = {
        {QLocale::English, "", "3.0 MB of 10.0 MB",
         "the server could not be reached: nothing answered at the server's address",
         "Check your internet connection and press Send Again.", "stays"},
        {QLocale::German, "-de", "3,0 MB von 10,0 MB",
         "Der Server war nicht erreichbar: unter der Adresse des Servers hat nichts geantwortet",
         "Prüfen Sie Ihre Internetverbindung und klicken Sie auf „Erneut senden“.", "bleibt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        QLocale::setDefault(QLocale(c.language));
        LocalizedStrings::install(*qApp, QLocale(c.language));
        auto shot = [&](QWidget& w, const char* name) {
            render(w, (std::string(name) + c.suffix + ".png").c_str());
        };
        // Declared before the dialog and so destroyed after it: the dialog uses the collector by
        // reference.
        ScriptedCollector collector;
        UploadProgress connecting;
        connecting.stage = UploadProgress::Stage::Connecting;
        UploadProgress sending;
        // The stage stays at its default, the one that shows amounts. Units are decimal: 3,000,000
        // bytes read 3.0 MB, where units of 1,048,576 would give 2.9. The 7,000,000 bytes left at
        // 1,500,000 a second take about 4.7 seconds, hence the 5 below.
        sending.sent = 3'000'000;
        sending.total = 10'000'000;
        sending.bytesPerSecond = 1'500'000;
        sending.remaining = std::chrono::seconds(5);
        UploadProgress waiting;
        waiting.stage = UploadProgress::Stage::Waiting;
        waiting.sent = sending.sent;
        waiting.wait = std::chrono::seconds(8);
        waiting.attempt = 3;
        waiting.attempts = 10;
        collector.script = {connecting, sending, waiting};
        collector.result.problem = UploadProblem::NoConnection;
        // This value, not the text in `reason`, has to choose the sentence about the cause.
        collector.result.connection = ConnectionFailure::Refused;
        collector.result.reason =
            "the server could not be reached (Couldn't connect to server); gave up after 11 "
            "attempts";
        // The scripted send ignores path and settings, so neither has to be real.
        SendDialog d(collector, QStringLiteral("/Users/demo/Desktop/VLProfilerTool_Output.zip"),
                     {});
        d.resize(560, 170);
        d.show();
        d.codeField()->setText(QStringLiteral("case-4711-code"));
        d.sendButton()->click();
        // Found by object name; renaming the label in the dialog breaks this lookup.
        auto* status = d.findChild<QLabel*>(QStringLiteral("sendStatus"));
        ASSERT_NE(status, nullptr);
        // No step has been granted yet, so no report can have replaced this text and it can be
        // read without waiting.
        EXPECT_EQ(status->text(), SendStrings::preparing());
        collector.step();
        EXPECT_TRUE(shows(*status, SendStrings::connecting())) << status->text().toStdString();
        shot(d, "send-connecting");
        collector.step();
        EXPECT_TRUE(shows(*status, QString::fromUtf8(c.amounts), false))
            << status->text().toStdString();
        shot(d, "send-sending");
        collector.step();
        EXPECT_TRUE(shows(*status, SendStrings::retrying(8, 3, 10)))
            << status->text().toStdString();
        shot(d, "send-waiting");
        collector.step();
        ASSERT_TRUE(waitFor(d));
        shot(d, "send-failed");
        const QString text = d.resultLabel()->text();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.advice))) << text.toStdString();
        EXPECT_EQ(text.count(QString::fromUtf8(c.stays)), 1) << text.toStdString();
        // This word and the 11 below stand in the scripted reason, so either would show that the
        // library's text was passed on. The code typed above holds an 11 as well, so echoing it
        // would also fail.
        EXPECT_FALSE(text.contains(QStringLiteral("Couldn't"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("11"))) << text.toStdString();
        // "press Send again": the dialog offers it, back at the code.
        ASSERT_TRUE(d.sendAgainButton()->isVisible());
        d.sendAgainButton()->click();
        // finished() has to turn false again, or waiting for a second send would return at once.
        EXPECT_FALSE(d.finished());
        EXPECT_TRUE(d.codeField()->isVisible());
        EXPECT_TRUE(d.codeField()->text().isEmpty());
    }
    // Locale and strings outlast this test, so English is put back for those that run after it in
    // the same process.
    QLocale::setDefault(QLocale(QLocale::English));
    LocalizedStrings::install(*qApp, QLocale(QLocale::English));
}

// Cancel asks through the collector's send; a picture of the question.
TEST(SendDialogStagesTest, CancelStopsTheCollectorsSend) {
    for (const auto& [language, suffix] :
         {std::pair{QLocale::English, ""}, std::pair{QLocale::German, "-de"}}) {
        QLocale::setDefault(QLocale(language));
        LocalizedStrings::install(*qApp, QLocale(language));
        ScriptedCollector collector;
        UploadProgress sending;
        sending.sent = 4'200'000;
        sending.total = 12'600'000;
        // Two reports but only one step below: the send is still held before the second when
        // Cancel is pressed, so nothing but cancelSending() can end it.
        collector.script = {sending, sending};
        SendDialog d(collector, QStringLiteral("/Users/demo/Desktop/VLProfilerTool_Output.zip"),
                     {});
        d.show();
        d.codeField()->setText(QStringLiteral("case-4711-code"));
        d.sendButton()->click();
        collector.step();
        auto* status = d.findChild<QLabel*>(QStringLiteral("sendStatus"));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(shows(*status, QStringLiteral("%"), false)) << status->text().toStdString();
        d.cancelButton()->click();
        ASSERT_NE(d.cancelQuestion(), nullptr);
        QApplication::processEvents();
        render(*d.cancelQuestion(),
               (std::string("send-cancel-question") + suffix + ".png").c_str());
        // The default answer is to keep, so the collector reports a resumable upload and the
        // dialog offers to go on later.
        d.cancelQuestion()->defaultButton()->click();
        ASSERT_TRUE(waitFor(d));
        EXPECT_TRUE(d.resultLabel()->text().contains(SendStrings::resumeLaterWindow()))
            << d.resultLabel()->text().toStdString();
    }
    QLocale::setDefault(QLocale(QLocale::English));
    LocalizedStrings::install(*qApp, QLocale(QLocale::English));
}

// Checks where the address may come from: the edition's built-in one, the environment or the saved
// setting. With none of them there is no configuration at all, and so no sending to offer.
TEST(SendDialogSettingsTest, OfferedOnlyWithAnAddress) {
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings().clear();
    ::unsetenv("VANDRELL_UPLOAD_URL");
    EXPECT_FALSE(SendDialog::configured(""));
    EXPECT_EQ(SendDialog::configured("https://edition.example/files")->endpoint,
              "https://edition.example/files");
    ::setenv("VANDRELL_UPLOAD_URL", "https://env.example/files", 1);
    EXPECT_EQ(SendDialog::configured("")->endpoint, "https://env.example/files");
    QSettings().setValue(QStringLiteral("upload/url"), QStringLiteral("https://set.example/f"));
    // The environment variable is still set here, so this shows that the saved setting wins over
    // it.
    EXPECT_EQ(SendDialog::configured("")->endpoint, "https://set.example/f");
    ::unsetenv("VANDRELL_UPLOAD_URL");
}

TEST(SendStringsTest, GermanTable) {
    QLocale::setDefault(QLocale(QLocale::German));
    ASSERT_TRUE(LocalizedStrings::install(*qApp, QLocale(QLocale::German)));
    SendingCollector collector;
    // Nothing is sent, so the path and the empty settings only serve to build the dialog.
    SendDialog d(collector, QStringLiteral("/x.zip"), {});
    EXPECT_EQ(d.sendButton()->text(), QStringLiteral("Senden"));
}

}  // namespace
}  // namespace kelvarin::test

int main(int argc, char** argv) {
    // Test discovery runs it without the test's environment.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Built after the platform is chosen, because Qt reads that variable here, and before the
    // tests run, because widgets and qApp need a live application.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
