#include "UploadCommandLine.h"

UploadCommandLine::UploadCommandLine()
    : upload_(QStringLiteral("upload"),
              QStringLiteral("After the run, send the archive to support at URL (a resumable "
                             "upload over HTTPS). The upload code comes from the environment "
                             "variable VANDRELL_UPLOAD_CODE or --upload-code-file."),
              QStringLiteral("URL")),
      codeFile_(QStringLiteral("upload-code-file"),
                QStringLiteral("Read the upload code that support gave for the case from FILE "
                               "(its first line)."),
                QStringLiteral("FILE")),
      send_(QStringLiteral("send"),
            QStringLiteral("Send an existing ARCHIVE to support without collecting; an earlier "
                           "unfinished upload of it is resumed."),
            QStringLiteral("ARCHIVE")),
      proxy_(QStringLiteral("proxy"),
             QStringLiteral("Send through the proxy at URL instead of the one the system "
                            "names (HTTPS_PROXY, ALL_PROXY, NO_PROXY)."),
             QStringLiteral("URL")),
      proxyUserFile_(QStringLiteral("proxy-user-file"),
                     QStringLiteral("Proxy credentials as \"user:password\" in the first line "
                                    "of FILE (Basic, Digest or NTLM)."),
                     QStringLiteral("FILE")),
      ca_(QStringLiteral("upload-ca"),
          QStringLiteral("Trust the CA certificates in FILE (PEM) besides the system's for the "
                         "upload address."),
          QStringLiteral("FILE")),
      anyway_(QStringLiteral("upload-anyway"),
              QStringLiteral("When the check of the upload address fails before the run, "
                             "collect anyway and keep the archive.")),
      retries_(QStringLiteral("upload-retries"),
               QStringLiteral("Attempts after a broken connection before the upload gives up "
                              "(default %1).")
                   .arg(kelvarin::UploadSettings::kDefaultRetries),
               QStringLiteral("N")),
      retryTime_(QStringLiteral("upload-retry-time"),
                 QStringLiteral("Seconds the attempts after a broken connection may take "
                                "together (default %1).")
                     .arg(kelvarin::UploadSettings::kDefaultRetryTime.count()),
                 QStringLiteral("SECONDS")) {}

void UploadCommandLine::addTo(QCommandLineParser& parser) const {
    parser.addOptions(
        {upload_, codeFile_, send_, proxy_, proxyUserFile_, ca_, anyway_, retries_, retryTime_});
}

std::optional<std::string> UploadCommandLine::read(const QCommandLineParser& parser,
                                                   UploadOptions& out) const {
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
        if (!ok || n > 1000) return "--upload-retries needs a whole number from 0 to 1000";
        out.retries = n;
    }
    if (parser.isSet(retryTime_)) {
        bool ok = false;
        qlonglong n = parser.value(retryTime_).toLongLong(&ok);
        if (!ok || n <= 0) return "--upload-retry-time needs a positive number of seconds";
        out.retryTime = std::chrono::seconds(n);
    }
    const bool sending = out.endpoint || out.sendArchive;
    for (const auto* o :
         {&codeFile_, &proxy_, &proxyUserFile_, &ca_, &anyway_, &retries_, &retryTime_}) {
        if (parser.isSet(*o) && !sending)
            return "--" + o->names().constFirst().toStdString() + " needs --upload or --send";
    }
    return std::nullopt;
}
