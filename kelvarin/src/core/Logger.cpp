#include "core/Logger.h"

#include <ctime>

#include "platform/Unicode.h"

namespace kelvarin {

Logger::Logger(const std::string& path) : fd_(platform::openTruncatedForAppend(path)) {
    // An existing file is emptied; a missing folder leaves the log closed
    // and every line is then dropped.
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
    if (!fd_) return;
    std::string line;
    line.reserve(32 + level.size() + function.size() + message.size());
    line += '[';
    line += timeStamp(std::time(nullptr));
    line += "][";
    line += level;
    line += "][";
    line += function;
    line += ']';
    // Messages may carry names from the file system; the log stays UTF-8.
    if (platform::isValidUtf8(message))
        line += message;
    else
        line += platform::repairUtf8(message);
    line += '\n';
    // One write per line; a short write (full disk) is finished if it can
    // be, and otherwise the rest of the line is dropped.
    platform::writeAll(fd_.get(), line);
}

}  // namespace kelvarin
