#include "core/Logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace kelvarin {

Logger::Logger(const std::string& path) {
    // An existing file is emptied; a missing folder leaves the log closed
    // and every line is then dropped.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                 0644);
}

Logger::~Logger() {
    if (fd_ >= 0) ::close(fd_);
}

std::string Logger::timeStamp(time_t t) {
    tm local{};
    ::localtime_r(&t, &local);
    char buf[32];
    size_t n = std::strftime(buf, sizeof buf, "%y/%m/%d %H:%M:%S", &local);
    return std::string(buf, n);
}

void Logger::log(std::string_view level, std::string_view message, std::string_view function) {
    if (tap_) tap_(level, message, function);
    if (fd_ < 0) return;
    std::string line;
    line.reserve(32 + level.size() + function.size() + message.size());
    line += '[';
    line += timeStamp(std::time(nullptr));
    line += "][";
    line += level;
    line += "][";
    line += function;
    line += ']';
    line += message;
    line += '\n';
    // One write per line; a short write (full disk) is finished if it can
    // be, and otherwise the rest of the line is dropped.
    std::string_view rest(line);
    while (!rest.empty()) {
        ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace kelvarin
