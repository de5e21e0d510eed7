#include "LocalizedStrings.h"

#include <QCoreApplication>
#include <QTranslator>
#include <array>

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

struct StepLabel {
    std::string_view key;
    const char* id;
    const char* text;  // the default
};

// Every step a run reports, by the framework's step key.
// clang-format off
const StepLabel kStepLabels[] = {
    {"dumpSystemProfile()", "step.systemreport", "Reading the system report"},
    {"dumpSystemProfile() SPApplicationsDataType", "step.systemreport.applications", "Listing installed applications"},
    {"dumpSystemProfile() SPConfigurationProfileDataType", "step.systemreport.profiles", "Reading configuration profiles"},
    {"dumpSystemProfile() SPFirewallDataType", "step.systemreport.firewall", "Reading the firewall settings"},
    {"dumpSystemProfile() SPHardwareDataType", "step.systemreport.hardware", "Reading the hardware overview"},
    {"dumpSystemProfile() SPiBridgeDataType", "step.systemreport.securitychip", "Reading the security chip details"},
    {"dumpSystemProfile() SPInstallHistoryDataType", "step.systemreport.installhistory", "Reading the installation history"},
    {"dumpSystemProfile() SPInternationalDataType", "step.systemreport.language", "Reading language and region settings"},
    {"dumpSystemProfile() SPNetworkDataType", "step.systemreport.network", "Reading the network settings"},
    {"dumpSystemProfile() SPNetworkLocationDataType", "step.systemreport.locations", "Reading the network locations"},
    {"dumpSystemProfile() SPStorageDataType", "step.systemreport.storage", "Reading disk details"},
    {"dumpSystemProfile() SPSoftwareDataType", "step.systemreport.software", "Reading the macOS version"},
    {"dumpFullDiskAccess()", "step.fulldiskaccess", "Checking which apps have Full Disk Access"},
    {"dumpTop()", "step.top", "Measuring processor and memory use"},
    {"dumpLaunchdPlists()", "step.launchitems", "Listing background services"},
    {"dumpUsers()", "step.users", "Listing user accounts"},
    {"dumpLaunchdConf()", "step.launchdconf", "Reading the startup configuration"},
    {"dumpMalware()", "step.adware", "Looking for known adware"},
    {"dummpAppearanceStyle()", "step.appearance", "Reading the appearance setting"},
    {"dump(command:filename:) ls", "step.keychains", "Listing keychains"},
    {"dump(command:filename:) spctl", "step.gatekeeper", "Checking Gatekeeper"},
    {"dump(command:filename:) csrutil", "step.sip", "Checking System Integrity Protection"},
    {"dump(command:filename:) tmutil", "step.timemachine", "Reading the Time Machine settings"},
    {"dump(command:filename:) fdesetup", "step.filevault", "Checking FileVault"},
    {"dump(command:filename:) kextstat", "step.kexts", "Listing kernel extensions"},
    {"dump(command:filename:) systemextensionsctl", "step.systemextensions", "Listing system extensions"},
    {"dump(command:filename:) launchctl", "step.services", "Listing running system services"},
    {"dump(command:filename:) ps", "step.processes", "Listing running processes"},
    {"dumpKextPolicy()", "step.kextpolicy", "Reading the kernel extension approvals"},
    {"logSafari()", "step.safari", "Checking Safari and its extensions"},
    {"logChrome()", "step.chrome", "Checking Chrome and its extensions"},
    {"logFirefox()", "step.firefox", "Checking Firefox and its extensions"},
    {"copyAppLogs()", "step.productlogs", "Copying the logs of the Vandrell products"},
    {"copyDiagnosticReports()", "step.crashreports", "Copying crash reports"},
    {"copyApplicationSupport()", "step.productdata", "Copying the data of the Vandrell products"},
    {"copyPreferences()", "step.productsettings", "Copying the settings of the Vandrell products"},
    {"getPOSIXPermissions()", "step.permissions", "Checking file permissions of the Vandrell products"},
    {"dumpAppSignatures()", "step.signatures", "Checking code signatures of the Vandrell products"},
    {"dumpAppVersions()", "step.versions", "Reading the versions of the Vandrell products"},
    {"extractOSLog()", "step.unifiedlog", "Reading the system log of the last six hours"},
    {"extractSystemLog()", "step.systemlog", "Reading the system log"},
    {"extractInstallLog()", "step.installlog", "Reading the installation log"},
    {"logTraceroute()", "step.tracecloud", "Tracing the route to the Vandrell cloud"},
    {"collect() korvonix", "step.product.antivirus", "Collecting data of the antivirus"},
    {"extractConsoleXarVersion(in:)", "step.antivirus.console", "Reading the version of the antivirus console"},
    {"copyEngineUpdates(in:)", "step.antivirus.updatereports", "Copying the antivirus update reports"},
    {"tracerouteUpdateServers(in:)", "step.antivirus.traceupdates", "Tracing the route to the update servers"},
    {"copyAvxFiles(in:)", "step.antivirus.state", "Copying the antivirus state"},
    {"copyUpdatePlists(in:)", "step.antivirus.updatesettings", "Copying the antivirus update settings"},
    {"copyEngineVersions(in:)", "step.antivirus.engines", "Reading the versions of the scan engines"},
    {"logScanCacheContents(in:)", "step.antivirus.cache", "Listing the scan cache"},
    {"collect() agent", "step.product.agent", "Collecting data of the agent"},
    {"collect() vpn", "step.product.vpn", "Collecting data of the VPN client"},
    {"collect() mirel", "step.product.parental", "Collecting data of the parental control"},
    {"collect() passwordmanager", "step.product.passwords", "Collecting data of the password manager"},
    {"makeArchive(customArchiveName:)", "step.archive", "Writing the archive to your Desktop"},
};
// clang-format on

const StepLabel* findStepLabel(std::string_view key) {
    for (const auto& label : kStepLabels) {
        if (label.key == key) return &label;
    }
    return nullptr;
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
    //% "A collection is running. Stop it and quit?"
    return lookup("question.stopquit", qtTrId("question.stopquit"),
                  QStringLiteral("A collection is running. Stop it and quit?"));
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
        QString kind = QString::fromStdString(c.kind);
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
        lines << redactionLeftOut(QString::fromStdString(item.path),
                                  QString::fromStdString(item.reason));
        if (item.reason == "still holds a personal value") ++missed;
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
    const StepLabel* label = findStepLabel(stepKey);
    return label ? label->id : nullptr;
}

QString stepLabel(std::string_view stepKey, std::string_view stage) {
    const StepLabel* label = findStepLabel(stepKey);
    if (!label) return stageLabel(stage);
    return lookup(label->id, qtTrId(label->id), QString::fromUtf8(label->text));
}

QString progressElapsed(std::chrono::milliseconds elapsed) {
    long long seconds = std::max<long long>(0, elapsed.count() / 1000);
    QString clock =
        seconds >= 3600
            ? QStringLiteral("%1:%2:%3")
                  .arg(seconds / 3600)
                  .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                  .arg(seconds % 60, 2, 10, QLatin1Char('0'))
            : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    //% "Elapsed: %1"
    return lookup("progress.elapsed", qtTrId("progress.elapsed"), QStringLiteral("Elapsed: %1"))
        .arg(clock);
}

QString progressText(const kelvarin::ProgressEvent& event) {
    if (event.stage == "done") {
        //% "Done"
        return lookup("progress.done", qtTrId("progress.done"), QStringLiteral("Done"));
    }
    QString text = stepLabel(event.stepKey, event.stage);
    if (event.stepElapsed >= kAliveAfter) {
        //% "%1 (%2 s)"
        text = lookup("progress.alive", qtTrId("progress.alive"), QStringLiteral("%1 (%2 s)"))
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
