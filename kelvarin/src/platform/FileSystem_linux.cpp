/*
 * Hints that a whole file will be read sequentially, ignoring failure.
 */
#include <fcntl.h>

#include "platform/DirectoryEntries.h"

namespace kelvarin::platform::detail {

void adviseSequentialRead(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

}  // namespace kelvarin::platform::detail
