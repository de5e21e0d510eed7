/*
 * Buffers report text and passes it to an atomic file writer, which puts the file in place on
 * close. write() gathers small pieces and calls flush() when the next one would not fit; close()
 * drains the buffer and then commits, and the destructor closes a file nobody closed. Once the
 * writer has an error, write() drops further text, and close() decides how the failure is
 * reported.
 */
#include "core/ReportFile.h"

#include <cerrno>
#include <cstring>

#include "core/RunContext.h"
#include "core/RunRecord.h"

namespace kelvarin {

namespace {

// Small pieces (headers, replacement characters, short reads) are gathered
// into writes of this size; larger ones go straight through.
constexpr size_t kBufferSize = size_t{256} << 10;

}  // namespace

ReportFile::ReportFile(const RunContext& context, std::string path, std::string function)
    : context_(context), writer_(std::move(path)), function_(std::move(function)) {}

ReportFile::~ReportFile() { close(); }

bool ReportFile::flush() {
    if (buffer_.empty()) return writer_.ok();
    bool ok = writer_.write(buffer_);
    buffer_.clear();
    return ok;
}

void ReportFile::write(std::string_view text) {
    if (!writer_.ok() || text.empty()) return;
    if (buffer_.size() + text.size() > kBufferSize) {
        if (!flush()) return;
        // The buffer is already flushed here, so writing past it keeps the text in order.
        if (text.size() >= kBufferSize) {
            writer_.write(text);
            return;
        }
    }
    if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
    buffer_.append(text);
}

bool ReportFile::close() {
    // The destructor's call after an explicit close() ends here, so nothing is committed or
    // reported twice.
    if (closed_) return false;
    closed_ = true;
    flush();
    std::string().swap(buffer_);
    if (!writer_.writeFailed()) {
        if (writer_.commit()) return true;
        StepScope::reportError(platform::Error{writer_.error() != 0 ? writer_.error() : EIO},
                               writer_.path());
        return false;
    }
    const int error = writer_.error();
    writer_.commit(true);
    StepScope::report(StepOutcome::Failed, writer_.path() + " cut short: " + std::strerror(error));
    context_.error("Could not write the whole output (" + std::string(std::strerror(error)) +
                       "), kept what was written: " + writer_.path(),
                   function_);
    return false;
}

bool ReportFile::writeWhole(const std::string& path, std::string_view text) {
    auto written = platform::writeFileAtomically(path, text);
    if (!written) StepScope::reportError(written.error(), path);
    return written.ok();
}

}  // namespace kelvarin
