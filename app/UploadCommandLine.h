#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "UploadOptions.h"

// The command-line options of sending to support.
class UploadCommandLine {
  public:
    UploadCommandLine();
    void addTo(QCommandLineParser& parser) const;
    // Reads the options; a message for the user (in their language) when
    // one is malformed.
    std::optional<QString> read(const QCommandLineParser& parser, UploadOptions& out) const;

  private:
    QCommandLineOption upload_, codeFile_, send_, proxy_, proxyUserFile_, ca_, anyway_, retries_,
        retryTime_;
};
