/*
 * Turns the application's arguments into one CommandLineChoice. read() parses them, answers help
 * and version, then fills the upload options and the shared settings, and last either fills the
 * headless options or refuses them for a window. The first problem ends the reading: it goes to
 * standard error and the choice comes back as Exit with kExitUsage. The reading helpers return the
 * problem's text, or nothing when the values are good. read() needs the application object to
 * exist, while wantsConsoleOnly works on the raw argv before that.
 */
#include "CommandLine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <cstring>
#include <iostream>

#include "ExitStatus.h"
#include "LocalizedStrings.h"
#include "kelvarin/Kelvarin.h"

namespace {

using LocalizedStrings::helpText;

// An option whose description is the string table's `helpId`.
QCommandLineOption option(const char* name, const char* helpId, const char* value = nullptr) {
    // The value name is what makes the parser expect a value; without one the option is a plain
    // switch.
    QCommandLineOption o(QString::fromLatin1(name), helpText(helpId));
    if (value) o.setValueName(QString::fromLatin1(value));
    return o;
}

// A positive whole number of an option, or nothing when it is not set;
// false when it is set to anything else.
bool positiveOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                    std::optional<qlonglong>& value) {
    // Reset first, because readSettings reuses one variable for several options: a number left
    // from the last one would be applied to the next.
    value.reset();
    if (!parser.isSet(option)) return true;
    bool ok = false;
    qlonglong n = parser.value(option).toLongLong(&ok);
    // Text that is no number and numbers too large for the type clear `ok`, so "abc", "0" and "-5"
    // are refused alike.
    if (!ok || n <= 0) return false;
    value = n;
    return true;
}

// Expects the first name to be a long one. help_ and version_ list their single letter first, so
// help_ would come out as "--h".
QString flag(const QCommandLineOption& option) {
    return QStringLiteral("--") + option.names().constFirst();
}

}  // namespace

CommandLine::CommandLine()
    : help_({QStringLiteral("h"), QStringLiteral("help")}, helpText("help.help")),
      version_({QStringLiteral("v"), QStringLiteral("version")}, helpText("help.version")),
      headless_(option("headless", "help.headless")),
      archiveName_(option("archive-name", "help.archivename", "NAME")),
      commandTimeout_(
          QStringLiteral("command-timeout"),
          helpText("help.commandtimeout")
              .arg(QLocale().toString(kelvarin::Kelvarin::defaultCommandTimeout().count())),
          QStringLiteral("SECONDS")),
      jobs_(QStringLiteral("jobs"),
            helpText("help.jobs").arg(QLocale().toString(kelvarin::Kelvarin::kDefaultJobs)),
            QStringLiteral("N")),
      timeLimit_(option("time-limit", "help.timelimit", "SECONDS")),
      redact_(option("redact", "help.redact")),
      redactionMap_(option("redaction-map", "help.redactionmap", "FILE")),
      encryptTo_(option("encrypt-to", "help.encryptto", "FILE")),
      noEncrypt_(option("no-encrypt", "help.noencrypt")),
      quiet_(option("quiet", "help.quiet")),
      ignoreSpace_(option("ignore-space", "help.ignorespace")) {
    parser_.setApplicationDescription(helpText("help.description"));
    parser_.addOptions({help_, version_, headless_, archiveName_, commandTimeout_, jobs_,
                        timeLimit_, redact_, redactionMap_, encryptTo_, noEncrypt_, quiet_,
                        ignoreSpace_});
    upload_.addTo(parser_);
}

bool CommandLine::wantsConsoleOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // This scan knows nothing of the parser's names, so both spellings of help and version are
        // listed.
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
    // Records the status in the outer `choice` and returns a copy of it, so a check can end read()
    // with a single return.
    auto usage = [&](const QString& problem) {
        std::cerr << LocalizedStrings::usageError(problem).toStdString() << "\n";
        choice.exitStatus = kExitUsage;
        return choice;
    };
    if (!parser_.parse(QCoreApplication::arguments())) {
        // An unknown option in our words; the parser's other complaints (a
        // value missing) come in Qt's own translation.
        const QStringList unknown = parser_.unknownOptionNames();
        // The parser gives unknown names without their dashes, which are put back by length: "x"
        // is reported as "-x", "foo" as "--foo".
        if (!unknown.isEmpty())
            return usage(LocalizedStrings::usageText("usage.unknown")
                             .arg((unknown.constFirst().size() == 1 ? QStringLiteral("-")
                                                                    : QStringLiteral("--")) +
                                  unknown.constFirst()));
        return usage(parser_.errorText());
    }
    // Answered before the values are checked: "--jobs 0 --help" prints the help, not a usage
    // error.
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
    if (auto problem = upload_.read(parser_, choice.upload)) return usage(*problem);
    if (auto problem = readSettings(choice.settings)) return usage(*problem);
    // --send needs no window either, so it takes the headless path even without --headless.
    if (parser_.isSet(headless_) || choice.upload.sendArchive) {
        if (auto problem = readHeadless(choice.headless)) return usage(*problem);
        choice.mode = CommandLineChoice::Mode::Headless;
        return choice;
    }
    // Refused rather than silently ignored in window mode. The time limit is refused here although
    // readSettings has already stored it; the command timeout and the job count are not listed, so
    // both modes accept them.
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
    // Written only when the option was given; otherwise the default in `settings` stands.
    if (value) settings.commandTimeout = std::chrono::seconds(*value);
    // 64 is accepted and 65 refused. The bound also keeps the later cast to unsigned from losing
    // anything.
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
        // The map depends on redaction, so asking for it alone is an error instead of a file that
        // never appears.
        if (!options.redact)
            return LocalizedStrings::usageNeeds(flag(redactionMap_), flag(redact_));
        options.redactionMap = parser_.value(redactionMap_).toStdString();
    }
    // Checked before either option is applied, since both fill the same list of keys.
    if (parser_.isSet(encryptTo_) && parser_.isSet(noEncrypt_))
        return LocalizedStrings::usageExclusive(flag(encryptTo_), flag(noEncrypt_));
    // An empty list differs from no list: --no-encrypt leaves the keys set but empty, while with
    // neither option they stay unset.
    if (parser_.isSet(noEncrypt_)) options.encryptionKeys.emplace();
    if (parser_.isSet(encryptTo_)) {
        // Relative to where the command was given, as the user meant it.
        options.encryptionKeys.emplace();
        // The option may be repeated: given in /work, "--encrypt-to a --encrypt-to b" yields
        // /work/a and /work/b.
        for (const QString& file : parser_.values(encryptTo_))
            options.encryptionKeys->push_back(QFileInfo(file).absoluteFilePath().toStdString());
    }
    return std::nullopt;
}
