#pragma once

#include <QString>
#include <QStringList>

#include "kelvarin/RunSummary.h"

// The closing summary both front ends show: steps per outcome, one line per
// step that did not work, what to do when a read was denied, `notes` (what
// hiding personal data did), and the archive's SHA-256 when there is an
// archive. Lines end with "\n".
// What the check before the run found: Full Disk Access advice is given
// only when it found the access missing, naming the program to grant it to
// (the application itself, or for a run as root the one that starts it).
struct SummaryContext {
    bool fullDiskAccessMissing = false;
    bool userRun = true;
};
QString runSummaryText(const kelvarin::RunSummary& summary, const QStringList& notes = {},
                       const SummaryContext& context = {});
