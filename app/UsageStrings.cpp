// The command line's usage problems and help, and files named on it.
#include "LocalizedStrings.h"
#include "StringTables.h"

namespace LocalizedStrings {

using tables::arg;
using tables::text;

QString usageError(const QString& problem) { return arg(text("usage.error"), problem); }
QString usageUnexpected(const QString& argument) { return arg(text("usage.unexpected"), argument); }
QString usageHeadlessOnly(const QString& flag) { return arg(text("usage.headlessonly"), flag); }
QString usageSeconds(const QString& flag) { return arg(text("usage.seconds"), flag); }
QString usageJobs(const QString& flag, int most) {
    // "%2" is filled before "%1", so a flag that happens to contain "%2" is inserted as it stands.
    // The number is written in the default locale's format.
    return text("usage.jobs")
        .replace(QLatin1String("%2"), QLocale().toString(most))
        .replace(QLatin1String("%1"), flag);
}
QString usageArchiveName(const QString& name) { return arg(text("usage.archivename"), name); }
// Same order as in usageJobs: needed goes in first, and flag is not searched for markers
// afterwards.
QString usageNeeds(const QString& flag, const QString& needed) {
    return text("usage.needs")
        .replace(QLatin1String("%2"), needed)
        .replace(QLatin1String("%1"), flag);
}
QString usageExclusive(const QString& flag, const QString& other) {
    return text("usage.exclusive")
        .replace(QLatin1String("%2"), other)
        .replace(QLatin1String("%1"), flag);
}
QString exitStatusTable() { return text("usage.exits"); }
// Returns the text with its markers still in place; the caller fills them, as makeUploadSettings
// does with a path and a reason.
QString usageText(const char* id) { return text(id); }
QString helpText(const char* id) { return text(id); }

// user matters only for UserRights and maxBytes only for TooLarge; the other refusals ignore both.
QString namedFileRefused(kelvarin::NamedFile::Refusal refusal, const QString& user,
                         size_t maxBytes) {
    using R = kelvarin::NamedFile::Refusal;
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // out a newly added refusal.
    switch (refusal) {
        case R::Missing:
            return text("file.missing");
        case R::MayNotRead:
            return text("file.maynotread");
        case R::SymbolicLink:
            return text("file.symlink");
        case R::NotRegular:
            return text("file.notregular");
        case R::TooLarge:
            return arg(text("file.toolarge"), dataSize(maxBytes));
        case R::UserRights:
            return arg(text("file.userrights"), user);
        case R::NotRootsAlone:
            return text("file.notroots");
        // These share the general "unreadable" text after the switch, as would a value without a
        // case, so the caller gets a message even for None.
        case R::CannotOpen:
        case R::CannotRead:
        case R::None:
            break;
    }
    return text("file.unreadable");
}
// For a file that was read but has a blank first line, where no Refusal value applies.
QString namedFileEmpty() { return text("file.empty"); }

QString cannotRouteOutput() { return text("message.noroute"); }
QString noArchiveToSend(const QString& path) { return arg(text("send.noarchive"), path); }
QString accessDeclined() { return text("preflight.declined"); }

}  // namespace LocalizedStrings
