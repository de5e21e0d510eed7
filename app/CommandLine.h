#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <optional>

#include "HeadlessRunner.h"
#include "KelvarinCollector.h"
#include "UploadCommandLine.h"
#include "UploadOptions.h"

// What the command line asks for, read once: the window, one headless run,
// or a send; or an exit status when it was answered already (--help,
// --version) or is wrong (its message said in the customer's language).
struct CommandLineChoice {
    enum class Mode { Window, Headless, Exit };
    Mode mode = Mode::Window;
    int exitStatus = 0;
    CollectorSettings settings;
    HeadlessOptions headless;
    UploadOptions upload;
};

// The options of the program and their checks.
class CommandLine {
  public:
    CommandLine();
    // Reads the application's arguments; prints help, the version or a
    // usage error itself.
    CommandLineChoice read();

    // Whether these arguments want no window (decided before any
    // application object exists: those modes need no display).
    static bool wantsConsoleOnly(int argc, char** argv);
    // The exit statuses, for --help.
    static QString exitStatusTable();

  private:
    std::optional<QString> readSettings(CollectorSettings& settings) const;
    std::optional<QString> readHeadless(HeadlessOptions& options) const;

    QCommandLineParser parser_;
    QCommandLineOption help_, version_, headless_, archiveName_, commandTimeout_, jobs_, timeLimit_,
        redact_, redactionMap_, encryptTo_, noEncrypt_, quiet_, ignoreSpace_;
    UploadCommandLine upload_;
};
