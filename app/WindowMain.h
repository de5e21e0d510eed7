#pragma once

#include <QCoreApplication>
#include <memory>

#include "KelvarinCollector.h"

// The window's side of the program. The application object a window needs;
// without a display to show on it says so ("use --headless") and ends the
// process with kExitUsage instead of aborting.
std::unique_ptr<QCoreApplication> makeWindowApplication(int& argc, char** argv);

// Shows the window and runs the event loop until the application quits;
// returns the exit status.
int runWindow(const CollectorSettings& settings);
