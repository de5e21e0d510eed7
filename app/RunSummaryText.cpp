#include "RunSummaryText.h"

#include "LocalizedStrings.h"

QString runSummaryText(const kelvarin::RunSummary& summary, const QStringList& notes) {
    QString text;
    if (!summary.counts.empty()) {
        QStringList counts;
        for (const auto& [outcome, n] : summary.counts)
            counts << QStringLiteral("%1 %2").arg(n).arg(QString::fromStdString(outcome));
        text += LocalizedStrings::summarySteps(counts.join(QStringLiteral(", "))) + u'\n';
    }
    // The outcome words are those of run.json, so a line here finds its step there.
    for (const auto& p : summary.problems) {
        QString line = QStringLiteral("  %1: %2 %3")
                           .arg(QString::fromStdString(p.outcome), QString::fromStdString(p.stage),
                                QString::fromStdString(p.function));
        if (!p.detail.empty()) line += QStringLiteral(": ") + QString::fromStdString(p.detail);
        text += line + u'\n';
    }
    if (summary.anyDenied) text += LocalizedStrings::summaryDenied() + u'\n';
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
