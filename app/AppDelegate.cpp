#include "AppDelegate.h"

#include <unistd.h>

#include <QSettings>
#include <memory>

#include "KelvarinCollector.h"
#include "LocalizedStrings.h"
#include "RebrandData.h"
#include "RunSummaryText.h"
#include "kelvarin/MainBundle.h"

namespace {
const char* kRedactionKey = "hidePersonalData";
const char* kEncryptionKey = "encryptForSupport";
}  // namespace

AppDelegate::AppDelegate() : AppDelegate(Dependencies{}) {}

AppDelegate::AppDelegate(Dependencies deps) {
    bundleString_ = deps.bundleString ? std::move(deps.bundleString) : &kelvarin::mainBundleString;
    std::string identifier = deps.bundleIdentifier;
    if (identifier.empty() && !deps.bundleString) identifier = kelvarin::mainBundleIdentifier();

    supportQueue_.setObjectName(QString::fromStdString(identifier + ".diagnostics"));
    worker_ = new QObject;
    worker_->moveToThread(&supportQueue_);
    connect(&supportQueue_, &QThread::finished, worker_, &QObject::deleteLater);
    supportQueue_.start();

    // The facade creates its working directory and log now, at start.
    kelvarin_ = deps.collector ? std::move(deps.collector)
                               : std::make_unique<KelvarinCollector>(
                                     std::make_shared<RebrandData>(), deps.settings);
    redaction_ = QSettings().value(QLatin1String(kRedactionKey), false).toBool();
    editionKeys_ = kelvarin_->editionKeyFiles();
    encryption_ = QSettings().value(QLatin1String(kEncryptionKey), true).toBool();
    // Called on the run's threads and the framework's ticker; the controls
    // change on the GUI thread only.
    kelvarin_->setProgressObserver([this](const kelvarin::ProgressEvent& e) {
        int percent = static_cast<int>(e.fraction * 100);
        QString step = LocalizedStrings::progressText(e);
        QString elapsed = LocalizedStrings::progressElapsed(e.elapsed);
        QMetaObject::invokeMethod(
            this,
            [this, percent, step, elapsed] {
                if (view_ && running_) view_->setProgress(percent, step, elapsed);
            },
            Qt::QueuedConnection);
    });
}

AppDelegate::~AppDelegate() {
    // A run still in progress ends before the facade it uses goes away; the
    // command time bound keeps this wait finite.
    supportQueue_.quit();
    supportQueue_.wait();
}

void AppDelegate::applicationDidFinishLaunching() {
    view_->setProgressVisible(false);
    appName_ = QString::fromStdString(bundleString_("CFBundleDisplayName").value_or(""));
    view_->setTitles({LocalizedStrings::aboutTitle(appName_), LocalizedStrings::hideTitle(appName_),
                      LocalizedStrings::quitTitle(appName_),
                      LocalizedStrings::windowTitle(appName_)});
    view_->setLogsTitle(LocalizedStrings::logsTitle(kelvarin_->logs()));
    view_->setRedactionChecked(redaction_);
    view_->setEncryptionOffered(!editionKeys_.empty(), encryption_);
    view_->setStatus(LocalizedStrings::statusIdle());
}

void AppDelegate::toggleLogs() {
    // The title follows the requested state: the facade reports no outcome.
    bool on = !kelvarin_->logs();
    view_->setLogsTitle(LocalizedStrings::logsTitle(on));
    kelvarin_->setLogs(on);
}

void AppDelegate::setRedaction(bool on) {
    redaction_ = on;
    QSettings().setValue(QLatin1String(kRedactionKey), on);
}

void AppDelegate::setEncryption(bool on) {
    encryption_ = on;
    QSettings().setValue(QLatin1String(kEncryptionKey), on);
}

void AppDelegate::runDiagnostics() {
    if (running_) return;
    running_ = true;
    stopping_ = false;
    view_->setDiagnosticsEnabled(false);
    view_->setStopAvailable(false);
    view_->setProgress(-1, QString(), QString());
    view_->setProgressVisible(true);
    view_->setStatus(LocalizedStrings::statusChecking());
    view_->setSummary(QString());
    // The checks read the disk (a few seconds at most): off the GUI thread.
    // The support keys are checked first: one that cannot be used would
    // fail the archive only after a whole collection.
    QMetaObject::invokeMethod(
        worker_,
        [this, keys = encryption_ ? editionKeys_ : std::vector<std::string>()] {
            kelvarin_->setEncryptionKeys(keys);
            const std::string problem = kelvarin_->encryptionKeyProblem();
            kelvarin::PreflightReport report;
            if (problem.empty()) report = kelvarin_->preflight();
            QMetaObject::invokeMethod(
                this,
                [this, report, problem] {
                    if (problem.empty()) {
                        startCollection(report);
                        return;
                    }
                    backToIdle();
                    view_->setStatus(LocalizedStrings::statusIdle());
                    view_->showRunRefused(
                        LocalizedStrings::preflightKeysRefused(QString::fromStdString(problem)));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void AppDelegate::startCollection(const kelvarin::PreflightReport& report) {
    if (!report.untrustedPlace.empty()) {
        // A root run with no folder of root's alone: the framework would
        // collect nothing.
        backToIdle();
        view_->setStatus(LocalizedStrings::statusIdle());
        view_->showRunRefused(LocalizedStrings::preflightNoRootOnlyPlace(
            QString::fromStdString(report.untrustedPlace)));
        return;
    }
    const bool noAccess = report.fullDiskAccess == kelvarin::PreflightReport::Access::Denied;
    const bool noSpace = !report.enoughSpace();
    if ((noAccess || noSpace) && !view_->confirmPreflight(report)) {
        backToIdle();
        view_->setStatus(LocalizedStrings::statusIdle());
        return;
    }
    kelvarin_->setPreflightChoices(noAccess, noSpace);
    kelvarin_->setRedaction(redaction_);
    view_->setStatus(LocalizedStrings::statusRunning());
    view_->setStopAvailable(true);
    Q_EMIT collectionStarted();

    QMetaObject::invokeMethod(
        worker_,
        [this, redact = redaction_] {
            kelvarin_->collect();
            QString archive = QString::fromStdString(kelvarin_->makeArchive(std::nullopt));
            bool written = kelvarin_->archiveWritten();
            QString kept = QString::fromStdString(kelvarin_->workingDirectory());
            kelvarin::RunSummary run = kelvarin_->runSummary();
            bool stopped = run.stopped || kelvarin_->wasCancelled();
            // What was hidden and what was left out belongs to the summary too.
            QStringList hidden;
            if (redact) hidden = LocalizedStrings::redactionSummary(kelvarin_->redactionReport());
            QString summary = runSummaryText(run, hidden);
            QString message;
            if (!written)
                message = LocalizedStrings::archiveNotWritten(run, kept, ::geteuid() == 0);
            QMetaObject::invokeMethod(
                this,
                [this, archive, written, stopped, message, summary] {
                    finishRun(archive, written, stopped, message, summary);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void AppDelegate::backToIdle() {
    stopping_ = false;
    view_->setStopAvailable(false);
    view_->setDiagnosticsEnabled(true);
    view_->setProgressVisible(false);
    running_ = false;
}

void AppDelegate::stopRun() {
    if (!running_ || stopping_) return;
    stopping_ = true;
    view_->setStopAvailable(false);
    view_->setStatus(LocalizedStrings::statusStopping());
    // From the GUI thread: the facade's flag is atomic and the run looks
    // at it at least every tenth of a second.
    kelvarin_->cancel();
}

void AppDelegate::finishRun(const QString& archivePath, bool written, bool stopped,
                            const QString& message, const QString& summary) {
    backToIdle();
    lastStopped_ = stopped;
    view_->setSummary(summary);
    if (written) {
        // A stopped run says so: its archive is not the whole collection.
        view_->setStatus(stopped ? LocalizedStrings::statusStopped(archivePath)
                                 : LocalizedStrings::statusSaved(archivePath));
        view_->revealArchive(archivePath);
    } else {
        // Nothing to show in the file manager: say why, what to do, and
        // where the data stayed.
        view_->setStatus(message);
        view_->showArchiveNotWritten(archivePath, message);
    }
    Q_EMIT runFinished(archivePath, written);
}
