#pragma once

#include "HeadlessRunner.h"
#include "KelvarinCollector.h"
#include "UploadOptions.h"

// A headless run or a send, as the command line asked for it. Routes the
// descriptors (standard output carries the archive path alone, standard
// error the progress; the tools a run starts write above the bar on a
// terminal, nowhere when quiet, into standard error elsewhere), takes the
// stop signals, and sends the archive when asked. Returns the exit status
// (ExitStatus.h). blockStopSignals() must have run before any thread started.
int runHeadlessCommand(HeadlessOptions options, const UploadOptions& upload,
                       const CollectorSettings& settings);
