#include "CommandLine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstring>
#include <iostream>

#include "ExitStatus.h"
#include "LocalizedStrings.h"
#include "kelvarin/Kelvarin.h"

namespace {

QCommandLineOption option(const char* name, const char* description, const char* value = nullptr) {
    QCommandLineOption o(QString::fromLatin1(name), QString::fromUtf8(description));
    if (value) o.setValueName(QString::fromLatin1(value));
    return o;
}

// A positive whole number of an option, or nothing when it is not set;
// false when it is set to anything else.
bool positiveOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                    std::optional<qlonglong>& value) {
    value.reset();
    if (!parser.isSet(option)) return true;
    bool ok = false;
    qlonglong n = parser.value(option).toLongLong(&ok);
    if (!ok || n <= 0) return false;
    value = n;
    return true;
}

QString flag(const QCommandLineOption& option) {
    return QStringLiteral("--") + option.names().constFirst();
}

}  // namespace

CommandLine::CommandLine()
    : help_({QStringLiteral("h"), QStringLiteral("help")},
            QStringLiteral("Show this help, the exit statuses included.")),
      version_({QStringLiteral("v"), QStringLiteral("version")},
               QStringLiteral("Show the version.")),
      headless_(option("headless",
                       "Run one collection without a window: progress on standard error, the "
                       "archive path on standard output.")),
      archiveName_(option("archive-name",
                          "Name of the archive on the Desktop, without \".zip\" (headless only).",
                          "NAME")),
      commandTimeout_(
          QStringLiteral("command-timeout"),
          QStringLiteral("Time bound of every tool a collection starts, in seconds (default %1); "
                         "the archive step gets at least the default.")
              .arg(kelvarin::Kelvarin::defaultCommandTimeout().count()),
          QStringLiteral("SECONDS")),
      jobs_(QStringLiteral("jobs"),
            QStringLiteral("How many tools a collection runs at once (default %1); 1 runs every "
                           "step in turn.")
                .arg(kelvarin::Kelvarin::kDefaultJobs),
            QStringLiteral("N")),
      timeLimit_(option("time-limit",
                        "Bound of the whole collection, in seconds: when it expires the run "
                        "stops and the archive holds what was collected (exit status 3; headless "
                        "only).",
                        "SECONDS")),
      redact_(option("redact",
                     "Hide personal data (names, host, serial number, addresses, e-mail "
                     "addresses) behind placeholders before the archive is written (headless "
                     "only).")),
      redactionMap_(option("redaction-map",
                           "With --redact: write which placeholder stands for which value to FILE "
                           "(readable by its owner only); it never goes into the archive.",
                           "FILE")),
      encryptTo_(option("encrypt-to",
                        "Seal the archive for support: encrypt it to the OpenPGP public key in "
                        "FILE (armored or binary; repeat for several keys, any one decrypts). The "
                        "Desktop then gets NAME.zip.gpg, never the plain zip (headless only).",
                        "FILE")),
      noEncrypt_(option("no-encrypt",
                        "Write the plain zip even when this edition seals archives for its "
                        "support team (headless only).")),
      quiet_(option("quiet", "Print no progress: only the archive path (headless only).")),
      ignoreSpace_(option("ignore-space",
                          "Collect even when the check before the run finds too little free "
                          "space in the temporary folder or on the Desktop (headless only).")) {
    parser_.setApplicationDescription(QStringLiteral(
        "Collects diagnostic information about this Mac and the Vandrell products into a zip "
        "archive on the Desktop."));
    parser_.addOptions({help_, version_, headless_, archiveName_, commandTimeout_, jobs_,
                        timeLimit_, redact_, redactionMap_, encryptTo_, noEncrypt_, quiet_,
                        ignoreSpace_});
    upload_.addTo(parser_);
}

bool CommandLine::wantsConsoleOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* flag : {"--headless", "--send", "--help", "-h", "--version", "-v"}) {
            if (std::strcmp(argv[i], flag) == 0) return true;
        }
    }
    return false;
}

QString CommandLine::exitStatusTable() { return LocalizedStrings::exitStatusTable(); }

CommandLineChoice CommandLine::read() {
    CommandLineChoice choice;
    choice.mode = CommandLineChoice::Mode::Exit;
    auto usage = [&](const QString& problem) {
        std::cerr << LocalizedStrings::usageError(problem).toStdString() << "\n";
        choice.exitStatus = kExitUsage;
        return choice;
    };
    if (!parser_.parse(QCoreApplication::arguments())) return usage(parser_.errorText());
    if (parser_.isSet(help_)) {
        std::cout << parser_.helpText().toStdString() << "\n"
                  << exitStatusTable().toStdString() << std::flush;
        return choice;
    }
    if (parser_.isSet(version_)) {
        std::cout << QCoreApplication::applicationName().toStdString() << " "
                  << QCoreApplication::applicationVersion().toStdString() << "\n"
                  << std::flush;
        return choice;
    }
    if (!parser_.positionalArguments().isEmpty())
        return usage(LocalizedStrings::usageUnexpected(parser_.positionalArguments().constFirst()));
    if (auto problem = upload_.read(parser_, choice.upload))
        return usage(QString::fromStdString(*problem));
    if (auto problem = readSettings(choice.settings)) return usage(*problem);
    if (parser_.isSet(headless_) || choice.upload.sendArchive) {
        if (auto problem = readHeadless(choice.headless)) return usage(*problem);
        choice.mode = CommandLineChoice::Mode::Headless;
        return choice;
    }
    for (const auto* o : {&archiveName_, &timeLimit_, &redact_, &redactionMap_, &encryptTo_,
                          &noEncrypt_, &quiet_, &ignoreSpace_}) {
        if (parser_.isSet(*o)) return usage(LocalizedStrings::usageHeadlessOnly(flag(*o)));
    }
    choice.mode = CommandLineChoice::Mode::Window;
    return choice;
}

std::optional<QString> CommandLine::readSettings(CollectorSettings& settings) const {
    std::optional<qlonglong> value;
    if (!positiveOption(parser_, commandTimeout_, value))
        return LocalizedStrings::usageSeconds(flag(commandTimeout_));
    if (value) settings.commandTimeout = std::chrono::seconds(*value);
    if (!positiveOption(parser_, jobs_, value) || (value && *value > 64))
        return LocalizedStrings::usageJobs(flag(jobs_), 64);
    if (value) settings.jobs = static_cast<unsigned>(*value);
    if (!positiveOption(parser_, timeLimit_, value))
        return LocalizedStrings::usageSeconds(flag(timeLimit_));
    if (value) settings.timeLimit = std::chrono::seconds(*value);
    return std::nullopt;
}

std::optional<QString> CommandLine::readHeadless(HeadlessOptions& options) const {
    if (parser_.isSet(archiveName_)) {
        options.archiveName = parser_.value(archiveName_).toStdString();
        if (!isValidArchiveName(*options.archiveName))
            return LocalizedStrings::usageArchiveName(parser_.value(archiveName_));
    }
    options.quiet = parser_.isSet(quiet_);
    options.ignoreSpace = parser_.isSet(ignoreSpace_);
    options.redact = parser_.isSet(redact_);
    if (parser_.isSet(redactionMap_)) {
        if (!options.redact)
            return LocalizedStrings::usageNeeds(flag(redactionMap_), flag(redact_));
        options.redactionMap = parser_.value(redactionMap_).toStdString();
    }
    if (parser_.isSet(encryptTo_) && parser_.isSet(noEncrypt_))
        return LocalizedStrings::usageExclusive(flag(encryptTo_), flag(noEncrypt_));
    if (parser_.isSet(noEncrypt_)) options.encryptionKeys.emplace();
    if (parser_.isSet(encryptTo_)) {
        // Relative to where the command was given, as the user meant it.
        options.encryptionKeys.emplace();
        for (const QString& file : parser_.values(encryptTo_))
            options.encryptionKeys->push_back(QFileInfo(file).absoluteFilePath().toStdString());
    }
    return std::nullopt;
}
