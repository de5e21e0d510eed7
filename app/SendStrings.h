#pragma once

#include <QString>

#include "kelvarin/SupportUpload.h"

// Texts of sending an archive to support from the window, looked up in the
// application's string tables with built-in English defaults.
namespace SendStrings {

QString sendButton();   // "Send to support…"
QString dialogTitle();  // "Send to Support"
QString codePrompt();   // asks for the upload code
QString codePlaceholder();
QString send();
QString cancel();
QString close();
QString sendAgain();
QString preparing();
// "Connecting to support…"
QString connecting();
// "Connection lost, trying again in 8 s (attempt 3 of 10)…"; before any
// byte went through, "Support cannot be reached, trying again …".
QString retrying(long long seconds, unsigned attempt, unsigned attempts, bool anySent = true);
// "45% sent (120.0 MB of 260.0 MB), 35.2 MB/s, 0:04 left"
QString progress(int percent, const QString& sent, const QString& total, const QString& rate,
                 const QString& left);
QString receipt(const QString& uploadId, const QString& sha256, bool confirmed);
// The command line's progress line: "Sending 45% (120 MB of 260 MB,
// 35.2 MB/s, 0:04 left)"; rate and time left only when known.
QString terminalProgress(int percent, const QString& sent, const QString& total,
                         const QString& rate, const QString& left);
// The command line's check before collecting: "Cannot send to support: …",
// then whether the run stops or collects anyway.
QString cannotSend(const QString& reason);
QString nothingCollected();
QString collectingAnyway();
QString notSent(const QString& reason, const QString& archivePath);
// After a stop that kept the partial upload on the server: on the command
// line, and in the window.
QString resumeLater();
QString resumeLaterWindow();
// What to do after a failure, where a plain step helps (no connection, a
// wrong code); empty otherwise. `window`: "press Send", else the command.
QString advice(kelvarin::UploadProblem problem, bool window);
// The question of the send dialog's Cancel, and its answers.
QString cancelQuestion();
QString keepForLater();
QString deleteUpload();
QString goOnSending();
// Why an upload failed (or a check before the run refused it), in the
// customer's language and in words of our own for every problem and known
// cause of a failed connection; the library's words (`result.reason`, with
// the connection library's detail) are for the log only.
QString reason(const kelvarin::UploadResult& result);
// The command line's result lines: "Sent to support: <id>, SHA-256
// confirmed by the server" and "Not sent to support: <reason>; the archive
// stays at <path>".
QString sentLine(const QString& uploadId, bool confirmed);
QString notSentLine(const QString& reason, const QString& archivePath);

}  // namespace SendStrings
