#pragma once

#include <string>
#include <vector>

#include "platform/FileSystem.h"

// Folder reading shared by the enumerator and the copy engine: entries
// with the kind the file system already tells, so walks need not stat
// every item.
namespace kelvarin::platform::detail {

struct DirEntry {
    std::string name;
    FileKind kind = FileKind::Unknown;  // of the entry itself; links not followed
};

// Kind from a readdir type; DT_UNKNOWN (file systems that do not fill it
// in) falls back to fstatat relative to the open folder. Unknown when the
// entry cannot be described.
FileKind kindOfEntry(int dirFd, const char* name, unsigned char dType);

// Reads every entry of an open folder in file-system order ("." and ".."
// left out). The descriptor stays open and owned by the caller. With
// resolveKinds, entries without a type are looked up one by one. False when
// the folder could not be read to its end (errno tells why).
bool readDirectoryEntries(int dirFd, bool resolveKinds, std::vector<DirEntry>& out);

// Tells the system a file will be read front to back, where it takes such
// advice (one source per system).
void adviseSequentialRead(int fd);

// "path" made ready for appending an entry name exactly as joinPath joins
// them: trailing slashes dropped, one "/" added (none after a bare "/").
std::string entryPrefix(std::string path);

}  // namespace kelvarin::platform::detail
