#pragma once

#include <QString>
#include <QStringList>

#include "kelvarin/RunSummary.h"

// The closing summary both front ends show: steps per outcome, one line per
// step that did not work, what to do when a read was denied, `notes` (what
// hiding personal data did), and the archive's SHA-256 when there is an
// archive. Lines end with "\n".
QString runSummaryText(const kelvarin::RunSummary& summary, const QStringList& notes = {});
