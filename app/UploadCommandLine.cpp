/*
 * Turns the command-line options for sending to support into an UploadOptions. The constructor
 * builds the option objects, addTo registers them with a parser, and read asks that parser about
 * the same objects, so addTo and the parsing must come before read. Only the two retry numbers and
 * the need for a sending option are checked here; the other values are copied as typed.
 */
#include "UploadCommandLine.h"

#include <QLocale>

#include "LocalizedStrings.h"

namespace {

using LocalizedStrings::helpText;

}  // namespace

UploadCommandLine::UploadCommandLine()
    : upload_(QStringLiteral("upload"), helpText("help.upload"), QStringLiteral("URL")),
      codeFile_(QStringLiteral("upload-code-file"), helpText("help.codefile"),
                QStringLiteral("FILE")),
      send_(QStringLiteral("send"), helpText("help.send"), QStringLiteral("ARCHIVE")),
      proxy_(QStringLiteral("proxy"), helpText("help.proxy"), QStringLiteral("URL")),
      proxyUserFile_(QStringLiteral("proxy-user-file"), helpText("help.proxyuserfile"),
                     QStringLiteral("FILE")),
      ca_(QStringLiteral("upload-ca"), helpText("help.uploadca"), QStringLiteral("FILE")),
      anyway_(QStringLiteral("upload-anyway"), helpText("help.anyway")),
      retries_(QStringLiteral("upload-retries"),
               helpText("help.retries")
                   .arg(QLocale().toString(kelvarin::UploadSettings::kDefaultRetries)),
               QStringLiteral("N")),
      retryTime_(QStringLiteral("upload-retry-time"),
                 helpText("help.retrytime")
                     .arg(QLocale().toString(static_cast<qlonglong>(
                         kelvarin::UploadSettings::kDefaultRetryTime.count()))),
                 QStringLiteral("SECONDS")) {}

void UploadCommandLine::addTo(QCommandLineParser& parser) const {
    parser.addOptions(
        {upload_, codeFile_, send_, proxy_, proxyUserFile_, ca_, anyway_, retries_, retryTime_});
}

std::optional<QString> UploadCommandLine::read(const QCommandLineParser& parser,
                                               UploadOptions& out) const {
    // Keeps "not given" apart from "given but empty": makeUploadSettings falls back to the
    // edition's endpoint only for nullopt, so an empty --upload value ends in its missing-address
    // message.
    auto text = [&](const QCommandLineOption& o) -> std::optional<std::string> {
        if (!parser.isSet(o)) return std::nullopt;
        return parser.value(o).toStdString();
    };
    out.endpoint = text(upload_);
    out.sendArchive = text(send_);
    out.codeFile = text(codeFile_);
    out.proxy = text(proxy_);
    out.proxyUserFile = text(proxyUserFile_);
    out.caFile = text(ca_);
    out.anyway = parser.isSet(anyway_);
    if (parser.isSet(retries_)) {
        bool ok = false;
        uint n = parser.value(retries_).toUInt(&ok);
        // 0 to 1000 passes, so 0 is a valid count; 1001, "-1" and "ten" are refused. Without the
        // option, out.retries is left untouched.
        if (!ok || n > 1000) return LocalizedStrings::usageText("usage.retries");
        out.retries = n;
    }
    if (parser.isSet(retryTime_)) {
        bool ok = false;
        qlonglong n = parser.value(retryTime_).toLongLong(&ok);
        // Unlike the retry count, zero is refused here, and there is no upper bound.
        if (!ok || n <= 0) return LocalizedStrings::usageText("usage.retrytime");
        out.retryTime = std::chrono::seconds(n);
    }
    // Presence counts, not content. This runs after the number checks, so a malformed number is
    // reported before a missing --upload or --send.
    const bool sending = out.endpoint || out.sendArchive;
    for (const auto* o :
         {&codeFile_, &proxy_, &proxyUserFile_, &ca_, &anyway_, &retries_, &retryTime_}) {
        if (parser.isSet(*o) && !sending)
            return LocalizedStrings::usageText("usage.needsupload")
                .arg(QStringLiteral("--") + o->names().constFirst());
    }
    return std::nullopt;
}
