/*
 * Builds the upload's settings from options, environment and small files, then runs the upload and
 * words its progress and outcome. makeUploadSettings gets its one-line secrets through
 * readSecretFile and stops at the first problem, with the settings partly filled. sendWithReport
 * hands the upload a callback that turns each report into text through uploadProgressLine, and
 * closes with the receipt or failure line once send returns.
 */
#include "UploadOptions.h"

#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "LocalizedStrings.h"
#include "SendStrings.h"

namespace {

// Line ends are stripped only at the back, blanks at both ends: " abc \r\n" becomes "abc". Text of
// nothing but blanks becomes empty, which readSecretFile relies on to refuse a blank line.
std::string trimmed(std::string s) {
    while (!s.empty() &&
           (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

// Hours appear only from 3600 seconds on: 3725 gives "1:02:05", 65 gives "1:05" and 4 gives
// "0:04".
std::string duration(std::chrono::seconds s) {
    long long total = s.count();
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

}  // namespace

std::optional<std::string> readSecretFile(const std::string& path, QString& why) {
    auto file = kelvarin::readNamedFile(path, kelvarin::kSecretFileBytes);
    if (!file.text) {
        why = LocalizedStrings::namedFileRefused(file.refusal, QString::fromStdString(file.user),
                                                 kelvarin::kSecretFileBytes);
        return std::nullopt;
    }
    // Without a newline, find returns npos and substr takes the whole text. Only the first line
    // counts: if it is blank, the file is refused as empty even when later lines hold text.
    std::string line = trimmed(file.text->substr(0, file.text->find('\n')));
    if (line.empty()) {
        why = LocalizedStrings::namedFileEmpty();
        return std::nullopt;
    }
    return line;
}

std::optional<QString> makeUploadSettings(const UploadOptions& options,
                                          const std::string& editionEndpoint,
                                          kelvarin::UploadSettings& settings) {
    using LocalizedStrings::usageText;
    // The two-argument arg fills both markers in one pass, so a path that itself contains "%2" is
    // not mistaken for the place of the reason.
    auto named = [](const char* id, const std::string& path, const QString& why) {
        return usageText(id).arg(QString::fromStdString(path), why);
    };
    settings.endpoint = options.endpoint.value_or(editionEndpoint);
    if (settings.endpoint.empty()) return usageText("usage.noaddress");
    // rfind from position 0 tests the prefix only. The match is case-sensitive, and it applies to
    // the edition's endpoint as well as to the option.
    if (settings.endpoint.rfind("https://", 0) != 0) return usageText("usage.https");
    QString why;
    // The environment wins, and the code file is then not even opened. A variable that is set but
    // empty counts as unset.
    if (const char* fromEnv = std::getenv("VANDRELL_UPLOAD_CODE"); fromEnv && *fromEnv) {
        settings.code = trimmed(fromEnv);
    } else if (options.codeFile) {
        auto code = readSecretFile(*options.codeFile, why);
        if (!code) return named("usage.codefile", *options.codeFile, why);
        settings.code = *code;
    } else {
        return usageText("usage.nocode");
    }
    if (options.proxy) settings.proxy = *options.proxy;
    if (options.proxyUserFile) {
        auto line = readSecretFile(*options.proxyUserFile, why);
        if (!line) return named("usage.proxyfile", *options.proxyUserFile, why);
        // Splits at the first colon, so a password may contain more of them: "user:a:b" gives
        // "user" and "a:b". Without a colon the whole line is the user and the password stays as
        // it was.
        auto colon = line->find(':');
        settings.proxyUser = line->substr(0, colon);
        if (colon != std::string::npos) settings.proxyPassword = line->substr(colon + 1);
    }
    if (options.caFile) {
        auto ca = kelvarin::readNamedFile(*options.caFile, kelvarin::kCaFileBytes);
        if (!ca.text)
            return named("usage.cafile", *options.caFile,
                         LocalizedStrings::namedFileRefused(
                             ca.refusal, QString::fromStdString(ca.user), kelvarin::kCaFileBytes));
        settings.extraCaPem = *ca.text;
    }
    // Options that were not given leave the values already in settings, so the caller's defaults
    // survive.
    if (options.retries) settings.maxRetries = *options.retries;
    if (options.retryTime) settings.retryTime = *options.retryTime;
    return std::nullopt;
}

std::string formatBytes(uint64_t bytes) { return LocalizedStrings::dataSize(bytes).toStdString(); }

std::string uploadProgressLine(const kelvarin::UploadProgress& p) {
    using Stage = kelvarin::UploadProgress::Stage;
    if (p.stage == Stage::Preparing) return SendStrings::preparing().toStdString();
    if (p.stage == Stage::Connecting) return SendStrings::connecting().toStdString();
    if (p.stage == Stage::Waiting)
        return SendStrings::retrying(p.wait.count(), p.attempt, p.attempts, p.sent > 0)
            .toStdString();
    // Rounds down, so 259 of 260 shows 99 and 100 appears only once everything is sent. A total of
    // zero counts as complete, which also avoids dividing by zero.
    int percent = p.total ? static_cast<int>(p.sent * 100 / p.total) : 100;
    // An unknown rate or remaining time is passed on as an empty string.
    QString rate, left;
    if (p.bytesPerSecond > 0)
        rate = QString::fromStdString(formatBytes(static_cast<uint64_t>(p.bytesPerSecond)) + "/s");
    if (p.remaining) left = QString::fromStdString(duration(*p.remaining));
    return SendStrings::terminalProgress(percent, QString::fromStdString(formatBytes(p.sent)),
                                         QString::fromStdString(formatBytes(p.total)), rate, left)
        .toStdString();
}

std::string receiptLine(const kelvarin::UploadResult& r) {
    return SendStrings::sentLine(QString::fromStdString(r.uploadId), r.hashConfirmed).toStdString();
}

std::string notSentLine(const kelvarin::UploadResult& r, const std::string& archive) {
    return SendStrings::notSentLine(SendStrings::reason(r), QString::fromStdString(archive))
        .toStdString();
}

int sendWithReport(kelvarin::SupportUpload& upload, const std::string& archive, bool live,
                   bool quiet, int columns, std::ostream& err, const std::string& knownSha256) {
    int lastTenth = -1;
    std::string lastLine;
    bool drawn = false;
    // Captures the locals above by reference, so it may be called only while this function runs.
    auto report = [&](const kelvarin::UploadProgress& p) {
        if (quiet) return;
        std::string line = uploadProgressLine(p);
        // What the sender waits for, once each time it changes.
        if (p.stage != kelvarin::UploadProgress::Stage::Sending) {
            if (line == lastLine) return;
            lastLine = line;
            // Makes the next sending report print even if it falls in the same tenth as before the
            // wait.
            lastTenth = -1;
            if (live) {
                err << "\r\x1b[K" << line << std::flush;
                drawn = true;
            } else {
                err << line << "\n" << std::flush;
            }
            return;
        }
        // Lets the same waiting text appear again after a stretch of sending.
        lastLine.clear();
        if (live) {
            // A line that wrapped could not be redrawn, because "\r" returns only to the start of
            // the last row. With 80 columns at most 79 bytes are kept; a width of 0 or 1 leaves
            // the line uncut.
            if (columns > 1 && line.size() >= static_cast<size_t>(columns))
                line.resize(static_cast<size_t>(columns - 1));
            err << "\r\x1b[K" << line << std::flush;
            drawn = true;
            return;
        }
        // 120 of 260 gives tenth 4, and nothing more is printed until tenth 5. Since lastTenth
        // starts at -1, tenth 0 is printed too.
        int tenth = p.total ? static_cast<int>(p.sent * 10 / p.total) : 10;
        if (tenth != lastTenth) {
            lastTenth = tenth;
            err << line << "\n" << std::flush;
        }
    };
    // Without a digest the archive is read once for it before the first byte
    // goes out: seconds for a large archive on a slow disk, said meanwhile.
    if (!quiet && knownSha256.empty()) {
        const std::string preparing = SendStrings::preparing().toStdString();
        if (live) {
            err << "\r\x1b[K" << preparing << std::flush;
            drawn = true;
        } else {
            err << preparing << "\n" << std::flush;
        }
    }
    auto result = upload.send(archive, report, knownSha256);
    // Clears the progress line so the result starts on an empty one. drawn is set only when live,
    // so output to a log gets no escape codes.
    if (drawn) err << "\r\x1b[K";
    if (result.sent()) {
        // Quiet prints nothing but the archive path and a failure.
        if (!quiet) err << receiptLine(result) << "\n" << std::flush;
        return 0;
    }
    // From here on quiet is not consulted: a failure is reported in any case.
    err << notSentLine(result, archive) << "\n";
    if (result.problem == kelvarin::UploadProblem::Cancelled && result.resumable)
        err << SendStrings::resumeLater().toStdString() << "\n";
    if (QString advice = SendStrings::advice(result.problem, false); !advice.isEmpty())
        err << advice.toStdString() << "\n";
    err << std::flush;
    return kExitNotSent;
}
