#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "ExitStatus.h"
#include "kelvarin/SupportUpload.h"

// What the command line and the environment say about sending the archive
// to support. The upload code never comes from the command line (process
// listings show it): from VANDRELL_UPLOAD_CODE or a file.
struct UploadOptions {
    std::optional<std::string> endpoint;     // --upload URL (or the edition's)
    std::optional<std::string> sendArchive;  // --send ARCHIVE
    std::optional<std::string> codeFile;
    std::optional<std::string> proxy;
    std::optional<std::string> proxyUserFile;
    std::optional<std::string> caFile;
    std::optional<unsigned> retries;
    std::optional<std::chrono::seconds> retryTime;
    bool anyway = false;  // collect and keep the archive when the check fails

    bool wanted() const { return endpoint.has_value() || sendArchive.has_value(); }
};

// The first line of a small file named on the command line (read as
// kelvarin::readNamedFile says), without its line end; nullopt with `why`
// when it was not taken or is empty.
std::optional<std::string> readSecretFile(const std::string& path, QString& why);

// Builds the upload's settings: the endpoint (the option, else the
// edition's), the code (environment, else the code file), the proxy and its
// "user:password" file, the CA bundle, the retry bounds. A message for the
// user (in their language) when something is missing or unreadable.
std::optional<QString> makeUploadSettings(const UploadOptions& options,
                                          const std::string& editionEndpoint,
                                          kelvarin::UploadSettings& settings);

// "12.5 MB" (decimal units, as a Mac shows sizes; "12,5 MB" in German).
std::string formatBytes(uint64_t bytes);
// "Sending 45% (120 MB of 260 MB, 35.2 MB/s, 0:04 left)".
std::string uploadProgressLine(const kelvarin::UploadProgress& progress);

// Sends `archive` with progress on `err` (a redrawn bar on a terminal, a
// plain line every tenth elsewhere, nothing when quiet), then the receipt
// or the reason with where the archive stays. 0 when sent, else 4.
// `knownSha256`: the archive step's digest of the file, when just made.
int sendWithReport(kelvarin::SupportUpload& upload, const std::string& archive, bool live,
                   bool quiet, int columns, std::ostream& err, const std::string& knownSha256 = {});
// The receipt line ("Sent to support: <id>, SHA-256 confirmed by the server").
std::string receiptLine(const kelvarin::UploadResult& result);
// The failure line: the reason and where the archive stays.
std::string notSentLine(const kelvarin::UploadResult& result, const std::string& archive);
