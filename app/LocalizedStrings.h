#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <chrono>
#include <string_view>

#include "kelvarin/Progress.h"
#include "kelvarin/Redaction.h"

class QCoreApplication;
class QTranslator;

// Texts looked up by key in the application's string tables; when a table
// lacks the key, the built-in default is used. A table text may hold "%1"
// where the application's name goes.
namespace LocalizedStrings {

QString aboutTitle(const QString& appName);
QString hideTitle(const QString& appName);
QString quitTitle(const QString& appName);
QString windowTitle(const QString& appName);
// The logs item: "menu.logs" holds both states as "<when on>|<when off>";
// a text without "|" serves both states.
QString logsTitle(bool logsOn);

// Texts of the window and the headless mode.
QString explanation();
QString diagnosticsButton();
QString statusIdle();
QString statusRunning();
QString statusSaved(const QString& archivePath);
// During a run the button stops it.
QString stopButton();
QString statusStopping();
// Closing the window during a run asks this; yes stops the run and quits.
QString stopAndQuitQuestion();
QString archiveNotWritten(const QString& keptFolder);

// The closing summary of a run.
QString summarySteps(const QString& counts);
QString summaryDenied();
QString summarySha256(const QString& hash);

// Hiding personal data: the window's switch and the closing summary.
// A sealed archive: the keys it is for, its checksum and the zip's inside.
QString sealedFor(const QString& keys);
QString summarySealedSha256(const QString& hash);
QString summaryInnerZipSha256(const QString& hash);
QString encryptCheckbox();
QString redactCheckbox();
// `kinds`: "account 2, host name 1"; empty when nothing was found.
QString redactionHidden(const QString& kinds);
QString redactionLeftOut(const QString& path, const QString& reason);
QString redactionMapNotWritten(const QString& path);
// The closing summary of a redacted run: what was hidden, then one line per
// item left out.
QStringList redactionSummary(const kelvarin::RedactionReport& report);
// Progress in the customer's words. A step key of the framework has its own
// text; a key without one gets its stage's text, so no function name of the
// code ever shows.
QString stepLabel(std::string_view stepKey, std::string_view stage);
// The string-table id of a step key's text; nullptr for a key without one.
const char* stepLabelId(std::string_view stepKey);
// The line under the bar: what runs longest, for how many seconds once it
// takes a while, and how many other steps run beside it.
QString progressText(const kelvarin::ProgressEvent& event);
// "Elapsed: 2:05".
QString progressElapsed(std::chrono::milliseconds elapsed);

// Loads the string table that best fits `locale` into `app`; false when
// none fits (the defaults then apply). The translator is owned by `app`.
bool install(QCoreApplication& app, const QLocale& locale = QLocale());

}  // namespace LocalizedStrings
