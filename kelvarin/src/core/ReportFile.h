#pragma once

#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace kelvarin {

struct RunContext;

// A report file written as it is produced: text goes to a temporary file
// beside the destination and close() renames it into place, so a command's
// output never has to be held whole in memory. A write that fails (a full
// disk) keeps what was written before it: close() still puts that in place
// and logs one "error" line naming the file, under `function`. A file that
// cannot be created or renamed leaves no line in the log, as a failed atomic
// write never did, but its error goes to the current step's record.
class ReportFile {
  public:
    ReportFile(const RunContext& context, std::string path, std::string function);
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    void write(std::string_view text);
    // True until a write has failed.
    bool good() const { return !writer_.writeFailed(); }
    // Puts the file in place; true when it is there whole.
    bool close();

    // Writes a whole report at once (atomically); a failure goes to the
    // current step's record with its error's outcome.
    static bool writeWhole(const std::string& path, std::string_view text);

  private:
    bool flush();

    const RunContext& context_;
    platform::AtomicFileWriter writer_;
    std::string function_;
    std::string buffer_;
    bool closed_ = false;
};

}  // namespace kelvarin
