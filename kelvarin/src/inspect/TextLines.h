#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::inspect {

// Small text helpers for the reports of an archive: bytes as stored, no
// conversion; every result is bounded by its input.
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::string baseName(std::string_view path);
// Without blanks, tabs and carriage returns at either end.
std::string trim(std::string_view s);
// The lines of `text`, without their line feeds (views into `text`).
std::vector<std::string_view> lines(std::string_view text);

// Splits a stream into lines, each cut at `maxLine` bytes; memory stays one
// line whatever the stream.
class LineSplitter {
  public:
    explicit LineSplitter(size_t maxLine = 400) : maxLine_(maxLine) {}
    template <typename F>
    void feed(std::string_view data, F&& onLine) {
        for (char c : data) {
            if (c == '\n') {
                onLine(std::string_view(line_));
                line_.clear();
            } else if (line_.size() < maxLine_) {
                line_ += c;
            }
        }
    }
    template <typename F>
    void finish(F&& onLine) {
        if (!line_.empty()) onLine(std::string_view(line_));
        line_.clear();
    }

  private:
    size_t maxLine_;
    std::string line_;
};

}  // namespace kelvarin::inspect
