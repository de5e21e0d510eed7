/*
 * Supplies the wording for sending an archive to support, for both the dialog and the command
 * line. Each phrase is looked up by its key in the loaded translations and falls back to the
 * English text beside it. Functions with parameters then fill the numbered placeholders, and the
 * longer lines are put together from optional parts. Failures come in two pieces, reason() for
 * what happened and advice() for what to do, which the caller joins. An empty string from either
 * means there is nothing to say. No state is kept, so a phrase follows the translations installed
 * at the time of the call.
 */
#include "SendStrings.h"

#include <QCoreApplication>

namespace SendStrings {

namespace {

// qtTrId answers with the key itself when no table has it.
QString text(const char* key, const char* fallback) {
    // An empty translation counts as missing too. Without a table entry, "send.close" therefore
    // gives "Close". A translation has to keep the numbered placeholders of its fallback, because
    // the callers fill them with arg().
    QString translated = qtTrId(key);
    if (translated.isEmpty() || translated == QLatin1String(key))
        return QString::fromUtf8(fallback);
    return translated;
}

}  // namespace

QString sendButton() { return text("send.button", "Send to support\u2026"); }
QString dialogTitle() { return text("send.title", "Send to Support"); }
QString codePrompt() {
    return text("send.prompt",
                "Enter the upload code that support gave you for your case. The archive stays "
                "on your Desktop whatever happens.");
}
QString codePlaceholder() { return text("send.placeholder", "Upload code"); }
QString send() { return text("send.send", "Send"); }
QString cancel() { return text("send.cancel", "Cancel"); }
QString close() { return text("send.close", "Close"); }
QString sendAgain() { return text("send.again", "Send Again\u2026"); }
QString preparing() { return text("send.preparing", "Preparing the archive\u2026"); }
QString connecting() { return text("send.connecting", "Connecting to support\u2026"); }
// The wait is in seconds. With 5, 2, 4 and anySent true the line reads "Connection lost, trying
// again in 5 s (attempt 2 of 4)…".
QString retrying(long long seconds, unsigned attempt, unsigned attempts, bool anySent) {
    // Nothing went through yet: no connection was there to be lost.
    return (anySent ? text("send.retrying",
                           "Connection lost, trying again in %1 s (attempt %2 of %3)\u2026")
                    : text("send.retrying.none",
                           "Support cannot be reached, trying again in %1 s (attempt %2 of "
                           "%3)\u2026"))
        .arg(seconds)
        .arg(attempt)
        .arg(attempts);
}

// Rate and time left are optional; an empty one is dropped together with its comma. 25, "5 MB",
// "20 MB", "1 MB/s" and "0:15" give "25% sent (5 MB of 20 MB), 1 MB/s, 0:15 left".
QString progress(int percent, const QString& sent, const QString& total, const QString& rate,
                 const QString& left) {
    QString line = text("send.progress", "%1% sent (%2 of %3)").arg(percent).arg(sent, total);
    if (!rate.isEmpty()) line += QStringLiteral(", ") + rate;
    if (!left.isEmpty()) line += QStringLiteral(", ") + text("send.left", "%1 left").arg(left);
    return line;
}

// The same parts as in progress(), but gathered first because they all stand inside the brackets:
// "Sending 25% (5 MB of 20 MB, 1 MB/s, 0:15 left)".
QString terminalProgress(int percent, const QString& sent, const QString& total,
                         const QString& rate, const QString& left) {
    QString detail = text("send.amount", "%1 of %2").arg(sent, total);
    if (!rate.isEmpty()) detail += QStringLiteral(", ") + rate;
    if (!left.isEmpty()) detail += QStringLiteral(", ") + text("send.left", "%1 left").arg(left);
    return text("send.line", "Sending %1% (%2)").arg(percent).arg(detail);
}

QString cannotSend(const QString& reason) {
    return text("send.cannot", "Cannot send to support: %1").arg(reason);
}

QString nothingCollected() {
    return text("send.nothing",
                "Nothing was collected (--upload-anyway collects and keeps the archive).");
}

QString collectingAnyway() {
    return text("send.anyway", "Collecting anyway; the archive will not be sent.");
}

// Two lines: the ID to quote, then the archive's hash. The hash is shown in both cases;
// `confirmed` only changes what is said about the server's part in it.
QString receipt(const QString& uploadId, const QString& sha256, bool confirmed) {
    QString head = text("send.receipt", "Sent to support. Quote this upload ID: %1").arg(uploadId);
    QString hash = confirmed
                       ? text("send.confirmed", "SHA-256 (confirmed by the server): %1")
                       : text("send.unconfirmed", "SHA-256 (the server did not confirm it): %1");
    return head + QLatin1Char('\n') + hash.arg(sha256);
}

QString notSent(const QString& reason, const QString& archivePath) {
    // Both values go into a single arg() call, which replaces the placeholders in one pass. With
    // two chained calls, a "%2" inside the reason would be taken for the path's placeholder.
    return text("send.failed", "Not sent: %1\nThe archive stays at %2").arg(reason, archivePath);
}

// Wording for the command line, where sending again means repeating the command;
// resumeLaterWindow() says the same for the dialog's button.
QString resumeLater() {
    return text("send.resume",
                "What was sent stays on the server: the same --send again goes on from there.");
}

QString resumeLaterWindow() {
    return text("send.resume.window",
                "What was sent stays on the server: Send again goes on from there.");
}

// `window` chooses between naming the dialog's button and telling the user to repeat the command.
// Problems without advice give an empty string, which callers must test before adding a line.
QString advice(kelvarin::UploadProblem problem, bool window) {
    using P = kelvarin::UploadProblem;
    if (problem == P::WrongCode)
        return text("send.advice.code", "Check the code support gave you and try again.");
    if (problem == P::NoConnection)
        // Where the archive stays is said by the line above the advice.
        return window ? text("send.advice.connection",
                             "Check your internet connection and press Send Again.")
                      : text("send.advice.connection.cli",
                             "Check the internet connection and run the same command again.");
    return {};
}

// The three answers below belong to this question: keep the partial upload, delete it, or carry
// on.
QString cancelQuestion() {
    return text("send.cancel.question",
                "Stop sending? What was sent so far can stay on the server, so that the next "
                "Send goes on from there.");
}
QString keepForLater() { return text("send.cancel.keep", "Keep for Later"); }
QString deleteUpload() { return text("send.cancel.delete", "Delete It"); }
QString goOnSending() { return text("send.cancel.goon", "Go On Sending"); }

namespace {

// Why no connection came, in the customer's words; the connection library's
// own words stay in the log.
QString connectionWords(kelvarin::ConnectionFailure failure) {
    using F = kelvarin::ConnectionFailure;
    // There is no default label, so a compiler that checks enum switches can point out a value
    // added later but not handled here.
    switch (failure) {
        case F::NameNotFound:
            return text("send.why.net.name",
                        "the server's name was not found; check the internet connection or the "
                        "upload address");
        case F::Refused:
            return text("send.why.net.refused",
                        "nothing answered at the server's address (the connection was refused)");
        case F::TimedOut:
            return text("send.why.net.timeout", "the server did not answer in time");
        case F::Cut:
            return text("send.why.net.cut", "the connection broke off");
        case F::SecureConnection:
            return text("send.why.net.tls",
                        "a secure connection to the server could not be set up");
        case F::NotTrusted:
            return text("send.why.net.trust",
                        "the server's certificate is not trusted, so nothing was sent");
        case F::ProxyNameNotFound:
            return text("send.why.net.proxyname", "the proxy's name was not found");
        case F::ProxyFailed:
            return text("send.why.net.proxy", "the proxy refused to pass the connection on");
        // No cause is known: the empty string lets reason() fall back to its general wording.
        case F::Unknown:
            break;
    }
    return {};
}

}  // namespace

// Returns a fragment, in lower case and without a full stop, because notSent() and notSentLine()
// set it into the middle of a sentence. Keep new texts in that form.
QString reason(const kelvarin::UploadResult& result) {
    using P = kelvarin::UploadProblem;
    switch (result.problem) {
        case P::WrongCode:
            return text("send.why.code", "the server did not accept the upload code");
        case P::TooLarge:
            return text("send.why.size", "the archive is larger than the server accepts");
        case P::HashMismatch:
            return text("send.why.hash", "the server computed another SHA-256");
        case P::NotTus:
            return text("send.why.nottus", "the address does not take resumable uploads");
        case P::Certificate: {
            // A known cause replaces the general sentence altogether: NotTrusted gives the text
            // about the untrusted certificate, while Unknown leaves the one saying it could not be
            // verified.
            const QString why = connectionWords(result.connection);
            return why.isEmpty() ? text("send.why.certificate",
                                        "the server's certificate could not be verified")
                                 : why;
        }
        case P::ProxyRefused:
            return text("send.why.proxy", "the proxy refused the credentials (407)");
        case P::NoConnection: {
            // Here a known cause is added to the general sentence instead of replacing it:
            // TimedOut gives "the server could not be reached: the server did not answer in time".
            const QString reached = text("send.why.unreachable", "the server could not be reached");
            const QString why = connectionWords(result.connection);
            return why.isEmpty() ? reached
                                 : text("send.why.unreachable.cause", "%1: %2").arg(reached, why);
        }
        case P::Unreadable:
            return text("send.why.unreadable", "the archive could not be read");
        case P::Cancelled:
            return text("send.why.cancelled", "the upload was cancelled");
        case P::Unconfirmed:
            return text("send.why.unconfirmed",
                        "the server says it holds the whole archive; its SHA-256 was not "
                        "confirmed in this run");
        case P::NotHttps:
            // The address came from the settings, not from a server: the
            // customer's own words in every language.
            return text("send.why.https",
                        "the upload address is not a secure https:// address, so nothing was "
                        "sent; ask support for the right address");
        case P::Protocol:
            return text("send.why.protocol",
                        "the server gave an answer this program does not understand");
        // Without a problem there is no reason to give, and the result is empty.
        case P::None:
            break;
    }
    return {};
}

// The one-line counterpart of receipt(): it names the ID and whether the hash was confirmed, but
// leaves out the hash itself.
QString sentLine(const QString& uploadId, bool confirmed) {
    return (confirmed
                ? text("send.cli.sent", "Sent to support: %1, SHA-256 confirmed by the server")
                : text("send.cli.sent.unconfirmed",
                       "Sent to support: %1, the server did not confirm the SHA-256"))
        .arg(uploadId);
}

// Keeps reason and path on one line, where notSent() puts the path on a second. Both are again
// filled in one pass, so a percent sign in either stays as it is.
QString notSentLine(const QString& reason, const QString& archivePath) {
    return text("send.cli.notsent", "Not sent to support: %1; the archive stays at %2")
        .arg(reason, archivePath);
}

}  // namespace SendStrings
