#include "LocalizedStrings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <array>

#include "StringTables.h"

namespace LocalizedStrings {

using tables::findStepLabel;
using tables::lookup;
using tables::text;

namespace {

QString withName(QString text, const QString& appName) {
    return text.replace(QLatin1String("%1"), appName);
}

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

// Texts looked up by id, with their built-in defaults.

QString arg(QString text, const QString& a1) { return text.replace(QLatin1String("%1"), a1); }

// Shown once a step has run this long, so that the customer sees it is alive.
constexpr std::chrono::seconds kAliveAfter{3};

}  // namespace

QString aboutTitle(const QString& appName) {
    //: Application menu item that shows the About box; %1 is the application's name.
    //% "About %1"
    return withName(lookup("menu.about", qtTrId("menu.about"), QStringLiteral("About %1")),
                    appName);
}

QString hideTitle(const QString& appName) {
    //: Application menu item that hides the window; %1 is the application's name.
    //% "Hide %1"
    return withName(lookup("menu.hide", qtTrId("menu.hide"), QStringLiteral("Hide %1")), appName);
}

QString quitTitle(const QString& appName) {
    //: Application menu item that ends the application; %1 is the application's name.
    //% "Quit %1"
    return withName(lookup("menu.quit", qtTrId("menu.quit"), QStringLiteral("Quit %1")), appName);
}

QString windowTitle(const QString& appName) {
    //: Title of the main window; %1 is the application's name.
    //% "%1"
    return withName(lookup("window.title", qtTrId("window.title"), QStringLiteral("%1")), appName);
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
    return withName(
        lookup("status.saved", qtTrId("status.saved"), QStringLiteral("Archive saved: %1")),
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

QString archiveNotWritten(const QString& keptFolder) {
    //% "No archive was written. The collected data stays in the folder %1."
    return withName(
        lookup(
            "message.notwritten", qtTrId("message.notwritten"),
            QStringLiteral("No archive was written. The collected data stays in the folder %1.")),
        keptFolder);
}

QString summarySteps(const QString& counts) {
    //: Closing summary: %1 lists the steps per outcome, e.g. "52 ok, 3 empty, 1 denied".
    //% "Steps: %1"
    return withName(lookup("summary.steps", qtTrId("summary.steps"), QStringLiteral("Steps: %1")),
                    counts);
}

QString summaryDenied(bool accessMissing, bool userRun) {
    if (!accessMissing) return text("summary.denied.plain");
    if (!userRun) return text("summary.denied.admin");
    // clang-format off
    //% "Some data could not be read: access was denied. Give VandrellProfiler Full Disk Access in System Settings, Privacy & Security, then run it again."
    // clang-format on
    return lookup("summary.denied", qtTrId("summary.denied"),
                  QStringLiteral("Some data could not be read: access was denied. Give "
                                 "VandrellProfiler Full Disk Access in System Settings, Privacy & "
                                 "Security, then run it again."));
}

QString summarySha256(const QString& hash) {
    //: %1 is the archive's SHA-256 checksum in hex.
    //% "Archive SHA-256: %1"
    return withName(
        lookup("summary.sha256", qtTrId("summary.sha256"), QStringLiteral("Archive SHA-256: %1")),
        hash);
}

QString sealedFor(const QString& keys) {
    //: %1 lists the keys (fingerprint and user ID) the archive was encrypted to.
    //% "Encrypted for support (any of these keys decrypts it): %1"
    return withName(lookup("summary.sealedfor", qtTrId("summary.sealedfor"),
                           QStringLiteral("Encrypted for support (any of these keys decrypts "
                                          "it): %1")),
                    keys);
}

QString summarySealedSha256(const QString& hash) {
    //: %1 is the SHA-256 checksum of the encrypted archive, in hex.
    //% "Encrypted archive SHA-256: %1"
    return withName(lookup("summary.sealedsha256", qtTrId("summary.sealedsha256"),
                           QStringLiteral("Encrypted archive SHA-256: %1")),
                    hash);
}

QString summaryInnerZipSha256(const QString& hash) {
    //: %1 is the SHA-256 checksum of the zip inside the encrypted archive, in hex.
    //% "SHA-256 of the zip inside: %1"
    return withName(lookup("summary.innerzipsha256", qtTrId("summary.innerzipsha256"),
                           QStringLiteral("SHA-256 of the zip inside: %1")),
                    hash);
}

QString encryptCheckbox() {
    //% "Encrypt for support"
    return lookup("check.encrypt", qtTrId("check.encrypt"), QStringLiteral("Encrypt for support"));
}

QString redactCheckbox() {
    //% "Hide personal data"
    return lookup("check.redact", qtTrId("check.redact"), QStringLiteral("Hide personal data"));
}

QString redactionHidden(const QString& kinds) {
    if (kinds.isEmpty()) {
        //% "Hidden personal data: none found."
        return lookup("redaction.none", qtTrId("redaction.none"),
                      QStringLiteral("Hidden personal data: none found."));
    }
    //% "Hidden personal data: %1."
    return withName(lookup("redaction.hidden", qtTrId("redaction.hidden"),
                           QStringLiteral("Hidden personal data: %1.")),
                    kinds);
}

QString redactionLeftOut(const QString& path, const QString& reason) {
    //: %1 is a file of the collection, %2 why it could not go into the archive.
    //% "Left out of the archive: %1 (%2)"
    QString text = lookup("redaction.leftout", qtTrId("redaction.leftout"),
                          QStringLiteral("Left out of the archive: %1 (%2)"));
    return text.replace(QLatin1String("%2"), reason).replace(QLatin1String("%1"), path);
}

QString redactionMapNotWritten(const QString& path) {
    //% "The list of hidden values could not be written to %1."
    return withName(lookup("redaction.mapfailed", qtTrId("redaction.mapfailed"),
                           QStringLiteral("The list of hidden values could not be written to %1.")),
                    path);
}

QStringList redactionSummary(const kelvarin::RedactionReport& report) {
    // Every kind with its count, 0 included: a kind the machine would not
    // tell is said so, since none of its values could be hidden.
    QStringList hidden;
    for (const auto& c : report.counts) {
        QString kind = redactionKind(c.kind);
        if (!c.readable) {
            //: %1 is a kind of personal data, e.g. "serial number".
            //% "%1 could not be read"
            hidden << withName(lookup("redaction.unreadable", qtTrId("redaction.unreadable"),
                                      QStringLiteral("%1 could not be read")),
                               kind);
        } else {
            hidden << QStringLiteral("%1 %2").arg(kind).arg(c.values);
        }
    }
    QStringList lines{redactionHidden(hidden.join(QStringLiteral(", ")))};
    int missed = 0;
    for (const auto& item : report.leftOut) {
        lines << redactionLeftOut(QString::fromStdString(item.path), redactionReason(item.reason));
        if (item.failure) ++missed;
    }
    if (missed > 0) {
        //: %1 is a number of files.
        //% "Hiding personal data failed for %1 item(s): they still held a personal value after
        // redaction and were left out."
        lines << withName(lookup("redaction.failure", qtTrId("redaction.failure"),
                                 QStringLiteral("Hiding personal data failed for %1 item(s): they "
                                                "still held a personal value after redaction and "
                                                "were left out.")),
                          QString::number(missed));
    }
    return lines;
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

QString outcomeWord(std::string_view outcome) {
    static const std::pair<std::string_view, const char*> kWords[] = {
        {"ok", "outcome.ok"},           {"empty", "outcome.empty"},
        {"skipped", "outcome.skipped"}, {"missing", "outcome.missing"},
        {"denied", "outcome.denied"},   {"failed", "outcome.failed"},
        {"timeout", "outcome.timeout"}, {"cancelled", "outcome.cancelled"}};
    for (const auto& [word, id] : kWords) {
        if (word == outcome) return text(id);
    }
    return QString::fromUtf8(outcome.data(), static_cast<qsizetype>(outcome.size()));
}

namespace {

// A short reason in the customer's words; the system's own text (paths,
// error names) stays in tool.log and run.json.
QString problemReason(const kelvarin::RunSummary::Problem& p) {
    if (p.detail.find("a report of the same name is already there") != std::string::npos)
        return text("reason.samename");
    if (p.outcome == "skipped")
        return text(p.detail == "root only" ? "reason.rootonly" : "reason.skipped");
    if (p.outcome == "cancelled" && p.started) return text("reason.cut");
    if (p.stage == "archive" && p.outcome == "failed") return text("reason.archive");
    static const std::pair<std::string_view, const char*> kReasons[] = {
        {"missing", "reason.missing"},
        {"denied", "reason.denied"},
        {"timeout", "reason.timeout"},
        {"cancelled", "reason.cancelled"}};
    for (const auto& [outcome, id] : kReasons) {
        if (outcome == p.outcome) return text(id);
    }
    return text("reason.failed");
}

}  // namespace

namespace {

// The step in the closing summary: a table may word it apart from the
// progress line (German names the task, "Absturzberichte kopieren:
// verweigert", where progress says "Absturzberichte werden kopiert"); else
// the progress line's words.
QString summaryStepLabel(std::string_view key, std::string_view stage) {
    const tables::StepLabel* label = findStepLabel(key);
    std::string id;
    if (label) {
        id = label->id;
    } else {
        id = "step.stage.";
        id += stage == "browsers" || stage == "apps" || stage == "archive" ? stage : "system";
    }
    id += ".summary";
    const QString own = qtTrId(id.c_str());
    if (!own.isEmpty() && own != QLatin1String(id.c_str())) return own;
    return stepLabel(key, stage);
}

}  // namespace

QString summaryProblem(const kelvarin::RunSummary::Problem& p) {
    QString what = summaryStepLabel(
        p.stepKey.empty() ? std::string_view(p.function) : std::string_view(p.stepKey), p.stage);
    // A product's own step names its product already; its inner steps do not.
    if (!p.product.empty() && p.function != "collect()")
        what = text("summary.productstep")
                   .replace(QLatin1String("%2"), productName(p.product))
                   .replace(QLatin1String("%1"), what);
    // A step the stop cut while its tool ran is not one that never ran.
    const QString outcome =
        p.outcome == "cancelled" && p.started ? text("outcome.cut") : outcomeWord(p.outcome);
    return text("summary.problem")
        .replace(QLatin1String("%3"), problemReason(p))
        .replace(QLatin1String("%2"), outcome)
        .replace(QLatin1String("%1"), what);
}

QString summaryNotRun(int steps) {
    if (steps == 1) return text("summary.notrun.one");
    return arg(text("summary.notrun"), QString::number(steps));
}

QString productName(std::string_view product) {
    static const std::pair<std::string_view, const char*> kProducts[] = {
        {"korvonix", "product.korvonix"},
        {"agent", "product.agent"},
        {"vpn", "product.vpn"},
        {"mirel", "product.mirel"},
        {"passwordmanager", "product.passwordmanager"}};
    for (const auto& [name, id] : kProducts) {
        if (name == product) return text(id);
    }
    return QString::fromUtf8(product.data(), static_cast<qsizetype>(product.size()));
}

QString redactionKind(std::string_view kind) {
    static const std::pair<std::string_view, const char*> kKinds[] = {
        {"account", "kind.account"},      {"full name", "kind.fullname"},
        {"home folder", "kind.home"},     {"host name", "kind.host"},
        {"serial number", "kind.serial"}, {"hardware UUID", "kind.hwuuid"},
        {"provisioning ID", "kind.udid"}, {"Wi-Fi network", "kind.wifi"},
        {"IPv4 address", "kind.ipv4"},    {"IPv6 address", "kind.ipv6"},
        {"MAC address", "kind.mac"},      {"e-mail address", "kind.email"}};
    for (const auto& [name, id] : kKinds) {
        if (name == kind) return text(id);
    }
    return QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()));
}

QString redactionReason(std::string_view reason) {
    if (reason == "not rewritable") return text("leftout.notrewritable");
    if (reason == "still holds a personal value") return text("leftout.personal");
    if (reason == "could not be checked") return text("leftout.uncheckable");
    return QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
}

QString archiveNotWritten(const kelvarin::RunSummary& summary, const QString& keptFolder,
                          bool administratorRun) {
    using Failure = kelvarin::RunSummary::ArchiveFailure;
    // The system's own words (an archiver's status, an errno text) stay in
    // the kept folder's tool.log and run.json: the customer reads ours.
    const QString desktop = QString::fromStdString(summary.desktop);
    QString why, todo;
    switch (summary.archiveFailure) {
        case Failure::Archiver:
            why = text("notwritten.archiver");
            todo = text("todo.archiver");
            break;
        case Failure::Save:
            why = desktop.isEmpty() ? text("notwritten.save.desktop")
                                    : arg(text("notwritten.save"), desktop);
            todo = text("todo.save");
            break;
        case Failure::Sealing:
            why = text("notwritten.sealing");
            todo = text("todo.sealing");
            break;
        case Failure::Redaction:
            why = text("notwritten.redaction");
            todo = text("todo.redaction");
            break;
        case Failure::None:
            why = text("notwritten.unknown");
            break;
    }
    QString kept = arg(text(administratorRun ? "kept.admin" : "kept.user"), keptFolder);
    QStringList parts{why};
    if (!todo.isEmpty()) parts << todo;
    parts << kept;
    return parts.join(u' ');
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

QString usageError(const QString& problem) { return arg(text("usage.error"), problem); }
QString usageUnexpected(const QString& argument) { return arg(text("usage.unexpected"), argument); }
QString usageHeadlessOnly(const QString& flag) { return arg(text("usage.headlessonly"), flag); }
QString usageSeconds(const QString& flag) { return arg(text("usage.seconds"), flag); }
QString usageJobs(const QString& flag, int most) {
    return text("usage.jobs")
        .replace(QLatin1String("%2"), QLocale().toString(most))
        .replace(QLatin1String("%1"), flag);
}
QString usageArchiveName(const QString& name) { return arg(text("usage.archivename"), name); }
QString usageNeeds(const QString& flag, const QString& needed) {
    return text("usage.needs")
        .replace(QLatin1String("%2"), needed)
        .replace(QLatin1String("%1"), flag);
}
QString usageExclusive(const QString& flag, const QString& other) {
    return text("usage.exclusive")
        .replace(QLatin1String("%2"), other)
        .replace(QLatin1String("%1"), flag);
}
QString exitStatusTable() { return text("usage.exits"); }
QString usageText(const char* id) { return text(id); }
QString helpText(const char* id) { return text(id); }

QString namedFileRefused(kelvarin::NamedFile::Refusal refusal, const QString& user,
                         size_t maxBytes) {
    using R = kelvarin::NamedFile::Refusal;
    switch (refusal) {
        case R::Missing:
            return text("file.missing");
        case R::MayNotRead:
            return text("file.maynotread");
        case R::SymbolicLink:
            return text("file.symlink");
        case R::NotRegular:
            return text("file.notregular");
        case R::TooLarge:
            return arg(text("file.toolarge"), dataSize(maxBytes));
        case R::UserRights:
            return arg(text("file.userrights"), user);
        case R::NotRootsAlone:
            return text("file.notroots");
        case R::CannotOpen:
        case R::CannotRead:
        case R::None:
            break;
    }
    return text("file.unreadable");
}
QString namedFileEmpty() { return text("file.empty"); }

QString cannotRouteOutput() { return text("message.noroute"); }
QString noArchiveToSend(const QString& path) { return arg(text("send.noarchive"), path); }
QString accessDeclined() { return text("preflight.declined"); }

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
