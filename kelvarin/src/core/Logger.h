#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/FileDescriptor.h"

namespace kelvarin {

// The run's own log ("tool.log"): one line per entry,
// "[yy/MM/dd HH:mm:ss][level][function]message\n", one write per line.
class Logger {
  public:
    // Observes every line (for progress); never changes what is written.
    using Tap = std::function<void(std::string_view level, std::string_view message,
                                   std::string_view function)>;

    explicit Logger(const std::string& path);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void log(std::string_view level, std::string_view message, std::string_view function);
    bool isOpen() const { return fd_.valid(); }
    void setTap(Tap tap) { tap_ = std::move(tap); }

    // "[yy/MM/dd HH:mm:ss]" of a time in the local time zone.
    static std::string timeStamp(time_t t);

  private:
    platform::UniqueFd fd_;
    Tap tap_;
};

}  // namespace kelvarin
