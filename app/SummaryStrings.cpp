// The closing summary of a run in the customer's words: steps per outcome,
// the steps that did not work and why, what hiding personal data did, the
// checksums, and why no archive was written.
#include "LocalizedStrings.h"
#include "StringTables.h"

namespace LocalizedStrings {

using tables::arg;
using tables::findStepLabel;
using tables::lookup;
using tables::text;

QString archiveNotWritten(const QString& keptFolder) {
    //% "No archive was written. The collected data stays in the folder %1."
    return arg(lookup("message.notwritten", qtTrId("message.notwritten"),
                      QStringLiteral(
                          "No archive was written. The collected data stays in the folder %1.")),
               keptFolder);
}

QString summarySteps(const QString& counts) {
    //: Closing summary: %1 lists the steps per outcome, e.g. "52 ok, 3 empty, 1 denied".
    //% "Steps: %1"
    return arg(lookup("summary.steps", qtTrId("summary.steps"), QStringLiteral("Steps: %1")),
               counts);
}

QString summaryDenied(bool accessMissing, bool userRun) {
    if (!accessMissing) return text("summary.denied.plain");
    if (!userRun) return text("summary.denied.admin");
    // clang-format off
    //% "Some data could not be read: access was denied. Give VandrellProfiler Full Disk Access in System Settings, Privacy & Security, then run it again."
    // clang-format on
    return lookup("summary.denied", qtTrId("summary.denied"),
                  QStringLiteral("Some data could not be read: access was denied. Give "
                                 "VandrellProfiler Full Disk Access in System Settings, Privacy & "
                                 "Security, then run it again."));
}

QString summarySha256(const QString& hash) {
    //: %1 is the archive's SHA-256 checksum in hex.
    //% "Archive SHA-256: %1"
    return arg(
        lookup("summary.sha256", qtTrId("summary.sha256"), QStringLiteral("Archive SHA-256: %1")),
        hash);
}

QString sealedFor(const QString& keys) {
    //: %1 lists the keys (fingerprint and user ID) the archive was encrypted to.
    //% "Encrypted for support (any of these keys decrypts it): %1"
    return arg(lookup("summary.sealedfor", qtTrId("summary.sealedfor"),
                      QStringLiteral("Encrypted for support (any of these keys decrypts "
                                     "it): %1")),
               keys);
}

QString summarySealedSha256(const QString& hash) {
    //: %1 is the SHA-256 checksum of the encrypted archive, in hex.
    //% "Encrypted archive SHA-256: %1"
    return arg(lookup("summary.sealedsha256", qtTrId("summary.sealedsha256"),
                      QStringLiteral("Encrypted archive SHA-256: %1")),
               hash);
}

QString summaryInnerZipSha256(const QString& hash) {
    //: %1 is the SHA-256 checksum of the zip inside the encrypted archive, in hex.
    //% "SHA-256 of the zip inside: %1"
    return arg(lookup("summary.innerzipsha256", qtTrId("summary.innerzipsha256"),
                      QStringLiteral("SHA-256 of the zip inside: %1")),
               hash);
}

QString redactionHidden(const QString& kinds) {
    if (kinds.isEmpty()) return text("redaction.none");
    return arg(text("redaction.hidden"), kinds);
}

QString redactionMapNotWritten(const QString& path) {
    //% "The list of hidden values could not be written to %1."
    return arg(lookup("redaction.mapfailed", qtTrId("redaction.mapfailed"),
                      QStringLiteral("The list of hidden values could not be written to %1.")),
               path);
}

QString redactionCount(std::string_view kind, uint64_t values) {
    // "account|accounts": the one form, then the form of every other count.
    const QString forms = redactionKind(kind);
    const qsizetype bar = forms.indexOf(u'|');
    const QString word = bar < 0 ? forms : values == 1 ? forms.left(bar) : forms.mid(bar + 1);
    return QStringLiteral("%1 %2").arg(QLocale().toString(static_cast<qulonglong>(values)), word);
}

QStringList redactionSummary(const kelvarin::RedactionReport& report) {
    // Every kind with its count, 0 included: a kind the machine would not
    // tell is said so, since none of its values could be hidden.
    QStringList hidden;
    for (const auto& c : report.counts) {
        if (!c.readable) {
            const QString forms = redactionKind(c.kind);
            hidden << arg(text("redaction.unreadable"), forms.left(forms.indexOf(u'|')));
        } else {
            hidden << redactionCount(c.kind, c.values);
        }
    }
    QStringList lines{redactionHidden(hidden.join(QStringLiteral(", ")))};
    // What hiding failed for comes first, counted and named: the archive
    // lacks it and support must know. Then what is never taken (databases,
    // other binaries), counted and named too.
    QStringList failed, omitted;
    for (const auto& item : report.leftOut) {
        const QString path = QString::fromStdString(item.path);
        if (item.failure)
            failed << QStringLiteral("  ") +
                          text("redaction.item")
                              .replace(QLatin1String("%2"), redactionReason(item.reason))
                              .replace(QLatin1String("%1"), path);
        else
            omitted << QStringLiteral("  ") + path;
    }
    auto counted = [](const char* one, const char* many, qsizetype n) {
        return n == 1 ? text(one) : arg(text(many), QLocale().toString(n));
    };
    if (!failed.isEmpty())
        lines << counted("redaction.failed.one", "redaction.failed", failed.size()) << failed;
    if (!omitted.isEmpty())
        lines << counted("redaction.omitted.one", "redaction.omitted", omitted.size()) << omitted;
    return lines;
}

QString outcomeWord(std::string_view outcome) {
    static const std::pair<std::string_view, const char*> kWords[] = {
        {"ok", "outcome.ok"},           {"empty", "outcome.empty"},
        {"skipped", "outcome.skipped"}, {"missing", "outcome.missing"},
        {"denied", "outcome.denied"},   {"failed", "outcome.failed"},
        {"timeout", "outcome.timeout"}, {"cancelled", "outcome.cancelled"}};
    for (const auto& [word, id] : kWords) {
        if (word == outcome) return text(id);
    }
    return QString::fromUtf8(outcome.data(), static_cast<qsizetype>(outcome.size()));
}

namespace {

// A short reason in the customer's words; the system's own text (paths,
// error names) stays in tool.log and run.json.
QString problemReason(const kelvarin::RunSummary::Problem& p) {
    if (p.detail.find("a report of the same name is already there") != std::string::npos)
        return text("reason.samename");
    if (p.outcome == "skipped")
        return text(p.detail == "root only" ? "reason.rootonly" : "reason.skipped");
    if (p.outcome == "cancelled" && p.started) return text("reason.cut");
    if (p.stage == "archive" && p.outcome == "failed") return text("reason.archive");
    static const std::pair<std::string_view, const char*> kReasons[] = {
        {"missing", "reason.missing"},
        {"denied", "reason.denied"},
        {"timeout", "reason.timeout"},
        {"cancelled", "reason.cancelled"}};
    for (const auto& [outcome, id] : kReasons) {
        if (outcome == p.outcome) return text(id);
    }
    return text("reason.failed");
}

// The step in the closing summary: a table may word it apart from the
// progress line (German names the task, "Absturzberichte kopieren:
// verweigert", where progress says "Absturzberichte werden kopiert"); else
// the progress line's words.
QString summaryStepLabel(std::string_view key, std::string_view stage) {
    const tables::StepLabel* label = findStepLabel(key);
    std::string id;
    if (label) {
        id = label->id;
    } else {
        id = "step.stage.";
        id += stage == "browsers" || stage == "apps" || stage == "archive" ? stage : "system";
    }
    id += ".summary";
    const QString own = qtTrId(id.c_str());
    if (!own.isEmpty() && own != QLatin1String(id.c_str())) return own;
    return stepLabel(key, stage);
}

}  // namespace

QString summaryProblem(const kelvarin::RunSummary::Problem& p) {
    QString what = summaryStepLabel(
        p.stepKey.empty() ? std::string_view(p.function) : std::string_view(p.stepKey), p.stage);
    // A product's own step names its product already; its inner steps do not.
    if (!p.product.empty() && p.function != "collect()")
        what = text("summary.productstep")
                   .replace(QLatin1String("%2"), productName(p.product))
                   .replace(QLatin1String("%1"), what);
    // A step the stop cut while its tool ran is not one that never ran.
    const QString outcome =
        p.outcome == "cancelled" && p.started ? text("outcome.cut") : outcomeWord(p.outcome);
    return text("summary.problem")
        .replace(QLatin1String("%3"), problemReason(p))
        .replace(QLatin1String("%2"), outcome)
        .replace(QLatin1String("%1"), what);
}

QString summaryNotRun(int steps) {
    if (steps == 1) return text("summary.notrun.one");
    return arg(text("summary.notrun"), QString::number(steps));
}

QString productName(std::string_view product) {
    static const std::pair<std::string_view, const char*> kProducts[] = {
        {"korvonix", "product.korvonix"},
        {"agent", "product.agent"},
        {"vpn", "product.vpn"},
        {"mirel", "product.mirel"},
        {"passwordmanager", "product.passwordmanager"}};
    for (const auto& [name, id] : kProducts) {
        if (name == product) return text(id);
    }
    return QString::fromUtf8(product.data(), static_cast<qsizetype>(product.size()));
}

QString redactionKind(std::string_view kind) {
    static const std::pair<std::string_view, const char*> kKinds[] = {
        {"account", "kind.account"},      {"full name", "kind.fullname"},
        {"home folder", "kind.home"},     {"host name", "kind.host"},
        {"serial number", "kind.serial"}, {"hardware UUID", "kind.hwuuid"},
        {"provisioning ID", "kind.udid"}, {"Wi-Fi network", "kind.wifi"},
        {"IPv4 address", "kind.ipv4"},    {"IPv6 address", "kind.ipv6"},
        {"MAC address", "kind.mac"},      {"e-mail address", "kind.email"}};
    for (const auto& [name, id] : kKinds) {
        if (name == kind) return text(id);
    }
    return QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()));
}

QString redactionReason(std::string_view reason) {
    if (reason == "still holds a personal value") return text("leftout.personal");
    if (reason == "could not be checked") return text("leftout.uncheckable");
    return QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
}

QString archiveNotWritten(const kelvarin::RunSummary& summary, const QString& keptFolder,
                          bool administratorRun) {
    using Failure = kelvarin::RunSummary::ArchiveFailure;
    // The system's own words (an archiver's status, an errno text) stay in
    // the kept folder's tool.log and run.json: the customer reads ours.
    const QString desktop = QString::fromStdString(summary.desktop);
    QString why, todo;
    switch (summary.archiveFailure) {
        case Failure::Archiver:
            why = text("notwritten.archiver");
            todo = text("todo.archiver");
            break;
        case Failure::Save:
            why = desktop.isEmpty() ? text("notwritten.save.desktop")
                                    : arg(text("notwritten.save"), desktop);
            todo = text("todo.save");
            break;
        case Failure::Sealing:
            why = text("notwritten.sealing");
            todo = text("todo.sealing");
            break;
        case Failure::Redaction:
            why = text("notwritten.redaction");
            todo = text("todo.redaction");
            break;
        case Failure::None:
            why = text("notwritten.unknown");
            break;
    }
    QString kept = arg(text(administratorRun ? "kept.admin" : "kept.user"), keptFolder);
    QStringList parts{why};
    if (!todo.isEmpty()) parts << todo;
    parts << kept;
    return parts.join(u' ');
}

}  // namespace LocalizedStrings
