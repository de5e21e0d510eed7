#pragma once

#include <string>
#include <vector>

#include "redaction/Redactor.h"

namespace kelvarin::redaction {

// An item of the working folder that does not go into the archive.
struct LeftOutItem {
    std::string path;    // relative to the working folder, itself redacted
    std::string reason;  // "not rewritable" or "still holds a personal value"
};

// Redacts a working folder in place before it is archived: text files are
// rewritten as streams, property lists through their parsed form (keys and
// text values, written back in their format), link targets and the names of
// files and folders. Files that cannot be rewritten safely (databases and
// other binaries) are removed. Then every item is checked for the known
// values once more; an item that still holds one is removed too. What
// remains holds no known value.
class RedactionPass {
  public:
    // `logPath`: the run's log, appended to while the pass runs; it is
    // rewritten in place so that the open log keeps writing to it.
    RedactionPass(Redactor& redactor, std::string workingDirectory, std::string logPath);
    void run();
    const std::vector<LeftOutItem>& leftOut() const { return leftOut_; }

  private:
    void redactFile(const std::string& path);
    bool redactTextFile(const std::string& path, const std::string& into, mode_t mode);
    bool redactPlistFile(const std::string& path, bool binary, mode_t mode);
    void renameItems(const std::vector<std::string>& items);
    void check();
    bool fileHoldsKnownValue(const std::string& path);
    void leaveOut(const std::string& path, const std::string& reason);
    std::string relative(const std::string& path) const;

    Redactor& r_;
    std::string wd_;
    std::string log_;
    std::vector<LeftOutItem> leftOut_;
};

// How a file's first bytes say it is to be handled.
enum class Content { Text, XmlPlist, BinaryPlist, Binary };
Content classifyContent(std::string_view head);

}  // namespace kelvarin::redaction
