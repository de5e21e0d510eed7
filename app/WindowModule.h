#pragma once

// The window is a module of its own (libvandrell_window.so), loaded by the
// executable only when a window is wanted: a headless run or a send never
// maps the GUI, display and font libraries, which are most of its memory.

#include <QCoreApplication>

#include "KelvarinCollector.h"

extern "C" {

// The application object a window needs; made before any other Qt call.
QCoreApplication* vandrellCreateWindowApplication(int& argc, char** argv);

// Shows the window and runs the event loop until the application quits;
// returns the exit status.
int vandrellRunWindow(const CollectorSettings& settings);
}

// The names the executable looks up in the module.
inline constexpr const char* kWindowModuleFile = "libvandrell_window.so";
inline constexpr const char* kCreateWindowApplication = "vandrellCreateWindowApplication";
inline constexpr const char* kRunWindow = "vandrellRunWindow";
