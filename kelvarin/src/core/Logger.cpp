#include "core/Logger.h"

#include <ctime>

#include "platform/Unicode.h"

namespace kelvarin {

namespace {

thread_local Logger::Capture* tCapture = nullptr;

}  // namespace

Logger::Capture::Capture(Logger* log) : log_(log), previous_(tCapture) { tCapture = this; }

Logger::Capture::~Capture() { tCapture = previous_; }

bool Logger::Capture::keep(const std::string& lines) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (released_) return false;
    lines_ += lines;
    return true;
}

void Logger::Capture::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (released_) return;
    // Under the capture's lock: a line its own thread logs meanwhile waits
    // and then follows these.
    if (log_ && log_->fd_ && !lines_.empty()) log_->writeNow(lines_);
    lines_.clear();
    released_ = true;
}

std::string Logger::Capture::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string lines = std::move(lines_);
    lines_.clear();
    return lines;
}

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
    writeLines(line);
}

void Logger::writeLines(const std::string& lines) {
    if (!fd_ || lines.empty()) return;
    for (Capture* c = tCapture; c; c = c->previous_) {
        if (c->log_ != this) continue;
        if (c->keep(lines)) return;
        break;
    }
    writeNow(lines);
}

void Logger::writeNow(const std::string& lines) {
    // One write per line (or per block of kept lines); a short write (full
    // disk) is finished if it can be, and otherwise the rest is dropped.
    std::lock_guard<std::mutex> lock(writeMutex_);
    platform::writeAll(fd_.get(), lines);
}

}  // namespace kelvarin
