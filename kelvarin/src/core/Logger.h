#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/FileDescriptor.h"

namespace kelvarin {

// The run's own log ("tool.log"): one line per entry,
// "[yy/MM/dd HH:mm:ss][level][function]message\n", one write per line.
// Safe to use from several threads; steps that run at once keep their
// lines in a Capture until it is their turn, so the file reads as if the
// steps had run one after another.
class Logger {
  public:
    // While a Capture lives on a thread, that thread's lines for its log
    // are kept in it, in order, instead of being written; release() writes
    // what it holds and lets later lines through at once.
    class Capture {
      public:
        explicit Capture(Logger* log);
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        // From any thread: the lines kept so far go to the file, and so
        // does every later line of this capture.
        void release();
        // The lines kept so far, leaving the capture empty.
        std::string take();

      private:
        friend class Logger;
        bool keep(const std::string& lines);

        Logger* log_;
        Capture* previous_;
        std::mutex mutex_;
        std::string lines_;
        bool released_ = false;
    };

    explicit Logger(const std::string& path);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void log(std::string_view level, std::string_view message, std::string_view function);
    // Lines formatted earlier (a capture's), as they are; they go into the
    // calling thread's capture when it has one.
    void writeLines(const std::string& lines);
    bool isOpen() const { return fd_.valid(); }

    // "[yy/MM/dd HH:mm:ss]" of a time in the local time zone.
    static std::string timeStamp(time_t t);

  private:
    void writeNow(const std::string& lines);

    platform::UniqueFd fd_;
    std::mutex writeMutex_;
};

}  // namespace kelvarin
