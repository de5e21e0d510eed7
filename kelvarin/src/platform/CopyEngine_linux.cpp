#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/CopyEngineDetail.h"
#include "platform/FileDescriptor.h"

namespace kelvarin::platform::detail {

int copyFileData(int in, int out, off_t size) {
    // copy_file_range lets the kernel move the data (reflinks where the file
    // system has them); plain read/write is the fallback.
    off_t left = size;
    for (;;) {
        ssize_t n = retryOnInterrupt(
            [&] { return ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0); });
        if (n == 0) return 0;
        if (n > 0) {
            left -= n;
            continue;
        }
        const int error = errno;
        if (error != EXDEV && error != ENOSYS && error != EINVAL && error != EOPNOTSUPP &&
            error != EPERM)
            return error;
        if (left != size) return error;  // partial copy already went through
        break;
    }
    char buf[1 << 17];
    for (;;) {
        ssize_t n = readSome(in, buf, sizeof buf);
        if (n < 0) return errno != 0 ? errno : EIO;
        if (n == 0) return 0;
        if (!writeAll(out, std::string_view(buf, static_cast<size_t>(n))))
            return errno != 0 ? errno : EIO;
    }
}

}  // namespace kelvarin::platform::detail
