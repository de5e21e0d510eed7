#include "LocalizedStrings.h"

#include <QCoreApplication>
#include <QTranslator>

namespace LocalizedStrings {

namespace {

// qtTrId answers with the key itself when no table has it.
QString lookup(const char* key, const QString& translated, const QString& fallback) {
    if (translated.isEmpty() || translated == QLatin1String(key)) return fallback;
    return translated;
}

QString withName(QString text, const QString& appName) {
    return text.replace(QLatin1String("%1"), appName);
}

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

QString summaryDenied() {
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
    QStringList hidden;
    for (const auto& c : report.counts) {
        if (c.values == 0) continue;
        hidden << QStringLiteral("%1 %2").arg(QString::fromStdString(c.kind)).arg(c.values);
    }
    QStringList lines{redactionHidden(hidden.join(QStringLiteral(", ")))};
    for (const auto& item : report.leftOut)
        lines << redactionLeftOut(QString::fromStdString(item.path),
                                  QString::fromStdString(item.reason));
    return lines;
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
