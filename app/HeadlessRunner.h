#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "Collector.h"

// One collection without a window: progress and the closing summary on
// `err`, the archive path alone on `out`. Returns the process exit status: 0 when the archive was
// written, 1 when not (the kept folder is named on `err`). The archive name
// is checked by the caller (isValidArchiveName) before the facade exists.
struct HeadlessOptions {
    std::optional<std::string> archiveName;
    // A live, redrawn bar (a terminal) instead of one line per step.
    bool liveProgress = false;
    // Hide personal data; write the placeholder mapping to this file.
    bool redact = false;
    std::optional<std::string> redactionMap;
};

int runHeadless(Collector& collector, const HeadlessOptions& options, std::ostream& out,
                std::ostream& err);

// An archive name is one plain file name: it must not lead out of the Desktop.
bool isValidArchiveName(const std::string& name);
