// The window's and the progress's texts, and loading the string tables;
// the closing summary's are in SummaryStrings.cpp, the command line's in
// UsageStrings.cpp.
#include "LocalizedStrings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <array>

#include "StringTables.h"

namespace LocalizedStrings {

using tables::arg;
using tables::findStepLabel;
using tables::lookup;
using tables::text;

namespace {

QString stageLabel(std::string_view stage) {
    if (stage == "browsers") {
        //% "Checking the web browsers"
        return lookup("step.stage.browsers", qtTrId("step.stage.browsers"),
                      QStringLiteral("Checking the web browsers"));
    }
    if (stage == "apps") {
        //% "Collecting information about the Vandrell products"
        return lookup("step.stage.apps", qtTrId("step.stage.apps"),
                      QStringLiteral("Collecting information about the Vandrell products"));
    }
    if (stage == "archive") {
        //% "Writing the archive to your Desktop"
        return lookup("step.stage.archive", qtTrId("step.stage.archive"),
                      QStringLiteral("Writing the archive to your Desktop"));
    }
    //% "Collecting information about this Mac"
    return lookup("step.stage.system", qtTrId("step.stage.system"),
                  QStringLiteral("Collecting information about this Mac"));
}

// Shown once a step has run this long, so that the customer sees it is alive.
constexpr std::chrono::seconds kAliveAfter{3};

}  // namespace

QString aboutTitle(const QString& appName) {
    //: Application menu item that shows the About box; %1 is the application's name.
    //% "About %1"
    return arg(lookup("menu.about", qtTrId("menu.about"), QStringLiteral("About %1")), appName);
}

QString hideTitle(const QString& appName) {
    //: Application menu item that hides the window; %1 is the application's name.
    //% "Hide %1"
    return arg(lookup("menu.hide", qtTrId("menu.hide"), QStringLiteral("Hide %1")), appName);
}

QString quitTitle(const QString& appName) {
    //: Application menu item that ends the application; %1 is the application's name.
    //% "Quit %1"
    return arg(lookup("menu.quit", qtTrId("menu.quit"), QStringLiteral("Quit %1")), appName);
}

QString windowTitle(const QString& appName) {
    //: Title of the main window; %1 is the application's name.
    //% "%1"
    return arg(lookup("window.title", qtTrId("window.title"), QStringLiteral("%1")), appName);
}

QString logsTitle(bool logsOn) {
    //: The logs switch of the application menu. Two texts separated by "|":
    //: first the title while logs are on (it switches them off), then the
    //: title while they are off.
    //% "Disable logs|Enable logs"
    QString text = lookup("menu.logs", qtTrId("menu.logs"),
                          logsOn ? QStringLiteral("Disable logs") : QStringLiteral("Enable logs"));
    qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0) return text;
    return logsOn ? text.left(bar) : text.mid(bar + 1);
}

QString explanation() {
    // clang-format off
    //% "Collects diagnostic information about this Mac and the Vandrell products into an archive on your Desktop. Send the archive to Vandrell support."
    // clang-format on
    return lookup("window.explanation", qtTrId("window.explanation"),
                  QStringLiteral("Collects diagnostic information about this Mac and the Vandrell "
                                 "products into an archive on your Desktop. Send the archive to "
                                 "Vandrell support."));
}

QString diagnosticsButton() {
    //% "Collect Diagnostics"
    return lookup("button.diagnostics", qtTrId("button.diagnostics"),
                  QStringLiteral("Collect Diagnostics"));
}

QString statusIdle() {
    //% "Ready."
    return lookup("status.idle", qtTrId("status.idle"), QStringLiteral("Ready."));
}

QString statusRunning() {
    //% "Collecting. This can take several minutes."
    return lookup("status.running", qtTrId("status.running"),
                  QStringLiteral("Collecting. This can take several minutes."));
}

QString statusSaved(const QString& archivePath) {
    //% "Archive saved: %1"
    return arg(lookup("status.saved", qtTrId("status.saved"), QStringLiteral("Archive saved: %1")),
               archivePath);
}

QString stopButton() {
    //% "Stop"
    return lookup("button.stop", qtTrId("button.stop"), QStringLiteral("Stop"));
}

QString statusStopping() {
    //% "Stopping. The archive will hold what was collected so far."
    return lookup("status.stopping", qtTrId("status.stopping"),
                  QStringLiteral("Stopping. The archive will hold what was collected so far."));
}

QString stopAndQuitQuestion() {
    // clang-format off
    //% "A collection is running. Stop it and quit? The archive will hold only what was collected so far."
    // clang-format on
    return lookup("question.stopquit", qtTrId("question.stopquit"),
                  QStringLiteral("A collection is running. Stop it and quit? The archive will "
                                 "hold only what was collected so far."));
}

QString encryptCheckbox() {
    //% "Encrypt for support"
    return lookup("check.encrypt", qtTrId("check.encrypt"), QStringLiteral("Encrypt for support"));
}

QString redactCheckbox() {
    //% "Hide personal data"
    return lookup("check.redact", qtTrId("check.redact"), QStringLiteral("Hide personal data"));
}

const char* stepLabelId(std::string_view stepKey) {
    const tables::StepLabel* label = findStepLabel(stepKey);
    return label ? label->id : nullptr;
}

QString stepLabel(std::string_view stepKey, std::string_view stage) {
    const tables::StepLabel* label = findStepLabel(stepKey);
    if (!label) return stageLabel(stage);
    return lookup(label->id, qtTrId(label->id), QString::fromUtf8(label->text));
}

QString progressElapsed(std::chrono::milliseconds elapsed) {
    //% "Elapsed: %1"
    return lookup("progress.elapsed", qtTrId("progress.elapsed"), QStringLiteral("Elapsed: %1"))
        .arg(clock(elapsed));
}

QString clock(std::chrono::milliseconds elapsed) {
    long long seconds = std::max<long long>(0, elapsed.count() / 1000);
    QString clock =
        seconds >= 3600
            ? QStringLiteral("%1:%2:%3")
                  .arg(seconds / 3600)
                  .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                  .arg(seconds % 60, 2, 10, QLatin1Char('0'))
            : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return clock;
}

QString progressStep(const kelvarin::ProgressEvent& event) {
    if (event.stage == "done") {
        //% "Done"
        return lookup("progress.done", qtTrId("progress.done"), QStringLiteral("Done"));
    }
    if (event.stage == "stopped") return text("progress.stopped");
    return stepLabel(event.stepKey, event.stage);
}

QString progressText(const kelvarin::ProgressEvent& event) {
    QString text = progressStep(event);
    if (event.stage == "done" || event.stage == "stopped") return text;
    if (event.stepElapsed >= kAliveAfter) {
        // A no-break space: "(39" and "s)" never part at a line's end.
        //% "%1 (%2\u00a0s)"
        text = lookup("progress.alive", qtTrId("progress.alive"), QStringLiteral("%1 (%2\u00a0s)"))
                   .arg(text, QString::number(event.stepElapsed.count() / 1000));
    }
    if (event.running > 1) {
        //% "%1, and %2 more at the same time"
        text = lookup("progress.others", qtTrId("progress.others"),
                      QStringLiteral("%1, and %2 more at the same time"))
                   .arg(text, QString::number(event.running - 1));
    }
    return text;
}

QString statusChecking() { return text("status.checking"); }
QString stopQuestion() { return text("question.stop"); }
QString statusStopped(const QString& archivePath) {
    return arg(text("status.stopped"), archivePath);
}
QString quitArchiveSaved(const QString& archivePath) {
    return arg(text("message.quitsaved"), archivePath);
}
QString answerStop() { return text("answer.stop"); }
QString answerGoOn() { return text("answer.goon"); }
QString answerCollectAnyway() { return text("answer.anyway"); }
QString answerCancel() { return text("answer.cancel"); }
QString logsExplanation() { return text("menu.logs.tip"); }
QString signalStopping() { return text("signal.stopping"); }
QString signalQuit(const QString& keptFolder) { return arg(text("signal.quit"), keptFolder); }
QString progressBarFormat() { return text("progress.bar"); }

QString progressStepEnded(const QString& step) { return arg(text("progress.ended"), step); }

QString progressLine(const QString& clockText, int percent, const QString& step) {
    return text("progress.line")
        .replace(QLatin1String("%3"), step)
        .replace(QLatin1String("%2"), QString::number(percent))
        .replace(QLatin1String("%1"), clockText);
}

QString preflightNoAccess(bool userRun) {
    return text(userRun ? "preflight.noaccess.user" : "preflight.noaccess.admin");
}

QString preflightGoOnQuestion() { return text("preflight.goon"); }

QString preflightGoOnKeys() { return text("preflight.goon.keys"); }

QString preflightKeysRefused(const QString& why) { return arg(text("preflight.keys"), why); }

QString preflightNoRootOnlyPlace(const QString& place) {
    return arg(text("preflight.noplace"), place);
}

QString dataSize(uint64_t bytes) {
    // Decimal units, as a Mac shows sizes ("12.6 MB", in German "12,6 MB").
    const QLocale locale;
    if (bytes < 1000)
        return arg(text("size.bytes"), locale.toString(static_cast<qulonglong>(bytes)));
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    size_t unit = 0;
    // Rounded to what is shown: 999.96 KB reads "1.0 MB", not "1000.0 KB".
    while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
        value /= 1000;
        ++unit;
    }
    return locale.toString(value, 'f', unit == 0 ? 0 : 1) + u' ' + QLatin1String(kUnits[unit]);
}

QString preflightNoSpace(const kelvarin::PreflightReport& report, bool ignoreHint) {
    // The first volume short of room is the one named.
    const auto& v = report.temporaryFolder.enough() ? report.desktop : report.temporaryFolder;
    QString figures = text("preflight.nospace")
                          .replace(QLatin1String("%3"), dataSize(v.freeBytes.value_or(0)))
                          .replace(QLatin1String("%2"), QString::fromStdString(v.path))
                          .replace(QLatin1String("%1"), dataSize(v.neededBytes));
    return figures + u' ' +
           text(ignoreHint ? "preflight.nospace.ignore" : "preflight.nospace.todo");
}

bool isYes(const QString& answer) {
    const QString a = answer.trimmed();
    if (a.isEmpty()) return true;
    const QChar first = a.front().toLower();
    // "[Y/n]", "[J/n]": the first letter in brackets is yes.
    const QString keys = preflightGoOnKeys();
    const QChar own = keys.size() > 1 ? keys.at(1).toLower() : QLatin1Char('y');
    return first == QLatin1Char('y') || first == own;
}

QString noDisplay() {
    const char* id = "message.nodisplay";
    QTranslator table;
    QString translated;
    if (table.load(QLocale(), QStringLiteral("vandrell"), QStringLiteral("_"),
                   QStringLiteral(":/i18n")))
        translated = table.translate(nullptr, id);
    return lookup(id, translated, QString::fromUtf8(tables::defaultText(id)));
}

bool installQtTranslations(QCoreApplication& app, const QLocale& locale) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

bool install(QCoreApplication& app, const QLocale& locale) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("vandrell"), QStringLiteral("_"),
                          QStringLiteral(":/i18n"))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace LocalizedStrings
