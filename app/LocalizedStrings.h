#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <chrono>
#include <string_view>

#include "kelvarin/Preflight.h"
#include "kelvarin/Progress.h"
#include "kelvarin/Redaction.h"
#include "kelvarin/RunSummary.h"
#include "kelvarin/SupportUpload.h"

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
// Before collecting: the checks run.
QString statusChecking();
QString statusSaved(const QString& archivePath);
// During a run the button stops it.
QString stopButton();
QString statusStopping();
// Closing the window during a run asks this; yes stops the run and quits.
QString stopAndQuitQuestion();
QString archiveNotWritten(const QString& keptFolder);
// Why no archive was written, what to do, and where the data stayed; a run
// as root keeps it in a folder the customer cannot open.
QString archiveNotWritten(const kelvarin::RunSummary& summary, const QString& keptFolder,
                          bool administratorRun);
// The Stop button asks this first (default No).
QString stopQuestion();
// The final words of a stopped run, naming its archive.
QString statusStopped(const QString& archivePath);
// Said when the application quits after a run it stopped.
QString quitArchiveSaved(const QString& archivePath);
// The answers of the questions the window asks.
QString answerStop();
QString answerGoOn();
QString answerCollectAnyway();
QString answerCancel();
// The logs item's explanation.
QString logsExplanation();

// Checks before a run.
// Full Disk Access is missing: how to grant it (a user run) and what a run
// without it lacks.
QString preflightNoAccess(bool userRun);
QString preflightGoOnQuestion();
// "[Y/n]" in the language of the question, for the terminal.
QString preflightGoOnKeys();
// A support key the run would encrypt to cannot be used (`why` names the
// file and the reason): the run is refused before collecting.
QString preflightKeysRefused(const QString& why);
// A root run found no folder of root's alone to work in (`place` is root's
// own, which failed the test): it does not start.
QString preflightNoRootOnlyPlace(const QString& place);
// Too little room: the figures; `ignoreHint` tells of --ignore-space.
QString preflightNoSpace(const kelvarin::PreflightReport& report, bool ignoreHint);
// "12.6 MB": decimal units as a Mac shows them, in the locale's digits.
QString dataSize(uint64_t bytes);
// Headless: what the stop signals say, and one plain progress line
// ("[0:12] 33% Reading the system log of the last six hours").
QString signalStopping();
QString signalQuit(const QString& keptFolder);
QString progressLine(const QString& clockText, int percent, const QString& step);
// The window's bar text: "%p%" (Qt puts the percentage for "%p").
QString progressBarFormat();
// A log's line when a step ended: "Reading the system log: finished".
QString progressStepEnded(const QString& step);

// The closing summary of a run.
QString summarySteps(const QString& counts);
// Some read was refused: Full Disk Access advice when the check before the
// run found the access missing (for the application itself in a user's run,
// for the program that starts a run as root), else plain words.
QString summaryDenied(bool accessMissing, bool userRun);
QString summarySha256(const QString& hash);
// An outcome of the run record ("ok", "denied" ...) in the customer's words.
QString outcomeWord(std::string_view outcome);
// One summary line of a step that did not work or was skipped: its words
// (as progress says them), the product, the outcome (a step the stop cut
// while its tool ran reads "cut short", not "not run") and a short reason.
QString summaryProblem(const kelvarin::RunSummary::Problem& problem);
// Steps the stop left out before they started.
QString summaryNotRun(int steps);
// A product of the run record by its display name.
QString productName(std::string_view product);
// Kinds of hidden data in words, as "one|other" ("account|accounts"), and
// why hiding failed for an item that was left out.
QString redactionKind(std::string_view kind);
QString redactionReason(std::string_view reason);
// "1 account", "3 IPv4 addresses".
QString redactionCount(std::string_view kind, uint64_t values);

// Hiding personal data: the window's switch and the closing summary.
// A sealed archive: the keys it is for, its checksum and the zip's inside.
QString sealedFor(const QString& keys);
QString summarySealedSha256(const QString& hash);
QString summaryInnerZipSha256(const QString& hash);
QString encryptCheckbox();
QString redactCheckbox();
// `kinds`: "2 accounts, 1 host name"; empty when nothing was found.
QString redactionHidden(const QString& kinds);
QString redactionMapNotWritten(const QString& path);
// The closing summary of a redacted run: what was hidden; then the items
// hiding failed for (a failure: counted, each named with why) and the items
// never taken (databases and other binaries: counted and named).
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
// "2:05", the clock alone.
QString clock(std::chrono::milliseconds elapsed);
// The step's own words only (no seconds, no count of steps beside it);
// "Done" or "Stopped" at the end.
QString progressStep(const kelvarin::ProgressEvent& event);

// The command line: one usage error ("%1 (see --help)"), and the problems.
QString usageError(const QString& problem);
QString usageUnexpected(const QString& argument);
QString usageHeadlessOnly(const QString& flag);
QString usageSeconds(const QString& flag);
QString usageJobs(const QString& flag, int most);
QString usageArchiveName(const QString& name);
QString usageNeeds(const QString& flag, const QString& needed);
QString usageExclusive(const QString& flag, const QString& other);
// The exit statuses and what each means, for --help.
QString exitStatusTable();
// A usage problem or a --help text by its string-table id ("usage.https",
// "help.jobs"), in the customer's language.
QString usageText(const char* id);
QString helpText(const char* id);
// Why a file named on the command line was not taken (a code, proxy
// credentials, a CA bundle), and that its first line was empty.
QString namedFileRefused(kelvarin::NamedFile::Refusal refusal, const QString& user,
                         size_t maxBytes);
QString namedFileEmpty();
// The window was asked for where there is no display. Looked up without
// the application object (there is none yet), for the system's language.
QString noDisplay();
// The standard descriptors could not be set up for a headless run.
QString cannotRouteOutput();
// --send names no archive that is there.
QString noArchiveToSend(const QString& path);
// The customer answered no to going on without Full Disk Access.
QString accessDeclined();
// An answer to a yes/no question at the terminal: empty (the default) or
// the first letter of yes in English or in the question's language.
bool isYes(const QString& answer);

// Loads the string table that best fits `locale` into `app`; false when
// none fits (the defaults then apply). The translator is owned by `app`.
bool install(QCoreApplication& app, const QLocale& locale = QLocale());
// Loads Qt's own translations (dialog buttons, key names) for `locale`;
// false when the system has none for it.
bool installQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale());

}  // namespace LocalizedStrings
