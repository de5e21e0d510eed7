#include "RunSummaryText.h"

#include "LocalizedStrings.h"

QString runSummaryText(const kelvarin::RunSummary& summary, const QStringList& notes,
                       const SummaryContext& context) {
    QString text;
    // What the customer can act on comes first.
    if (summary.anyDenied)
        text +=
            LocalizedStrings::summaryDenied(context.fullDiskAccessMissing, context.userRun) + u'\n';
    if (!summary.counts.empty()) {
        QStringList counts;
        for (const auto& [outcome, n] : summary.counts)
            counts << QStringLiteral("%1 %2").arg(n).arg(LocalizedStrings::outcomeWord(outcome));
        text += LocalizedStrings::summarySteps(counts.join(QStringLiteral(", "))) + u'\n';
    }
    // In the customer's words; tool.log and run.json keep the code's names.
    // Steps a stop left out before they started are one line, not one each;
    // a step it cut while its tool ran has its own.
    int notRun = 0;
    for (const auto& p : summary.problems) {
        if (p.outcome == "cancelled" && !p.started) {
            ++notRun;
            continue;
        }
        text += QStringLiteral("  ") + LocalizedStrings::summaryProblem(p) + u'\n';
    }
    if (notRun > 0) text += LocalizedStrings::summaryNotRun(notRun) + u'\n';
    // What was left out on purpose, and why: a healthy run's "1 skipped"
    // explains itself.
    for (const auto& s : summary.skipped)
        text += QStringLiteral("  ") + LocalizedStrings::summaryProblem(s) + u'\n';

    for (const auto& note : notes) text += note + u'\n';
    if (!summary.sealedFor.empty()) {
        // What support receives, and the zip it finds inside once decrypted.
        QStringList keys;
        for (const auto& key : summary.sealedFor) keys << QString::fromStdString(key);
        text += LocalizedStrings::sealedFor(keys.join(QStringLiteral(", "))) + u'\n';
        text +=
            LocalizedStrings::summarySealedSha256(QString::fromStdString(summary.archiveSha256)) +
            u'\n';
        text += LocalizedStrings::summaryInnerZipSha256(
                    QString::fromStdString(summary.innerZipSha256)) +
                u'\n';
    } else if (!summary.archiveSha256.empty()) {
        text +=
            LocalizedStrings::summarySha256(QString::fromStdString(summary.archiveSha256)) + u'\n';
    }
    return text;
}
