#pragma once

#include <QString>

// Shows a file selected in the desktop's file manager: the freedesktop
// FileManager1 service when there is one, else the file's folder opened by
// the desktop's default handler. Returns at once: the bus is asked
// asynchronously, so a slow or hung bus never blocks the GUI thread.
void revealInFileManager(const QString& filePath);
