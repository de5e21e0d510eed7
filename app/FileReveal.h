#pragma once

#include <QString>

// Shows a file selected in the desktop's file manager: the freedesktop
// FileManager1 service when there is one, else the file's folder opened by
// the desktop's default handler.
void revealInFileManager(const QString& filePath);
