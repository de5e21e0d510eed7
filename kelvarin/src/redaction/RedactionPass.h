#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "redaction/Redactor.h"

namespace kelvarin::redaction {

// An item of the working folder that does not go into the archive.
struct LeftOutItem {
    std::string path;  // relative to the working folder, itself redacted
    // "not rewritable" (a database or other binary, never taken), "still
    // holds a personal value" or "could not be checked" (both failures)
    std::string reason;
    bool failure = false;
};

// Redacts a working folder in place before it is archived: text files are
// rewritten as streams, property lists through their parsed form (keys and
// text values, written back in their format), link targets and the names of
// files and folders. Files that cannot be rewritten safely (databases and
// other binaries) are removed. The final check looks for the known values
// in a text file's rewritten pieces while they are in memory; then every
// item is checked once more (a text file checked so, for the addresses
// found by pattern alone, in every spelling): where a text file or a name
// still holds one, the check masks it with its placeholder; an item it cannot rewrite (binary data)
// or cannot read is removed and counted as a failure. What remains holds no known value.
class RedactionPass {
  public:
    // `logPath`: the run's log, appended to while the pass runs; it is
    // rewritten in place so that the open log keeps writing to it.
    RedactionPass(Redactor& redactor, std::string workingDirectory, std::string logPath);
    virtual ~RedactionPass() = default;
    void run();
    const std::vector<LeftOutItem>& leftOut() const { return leftOut_; }
    // Text files the final check had to mask a place in.
    size_t maskedFiles() const { return maskedFiles_; }
    // The final check could not be prepared or walk the folder.
    bool checkFailed() const { return failedCheck_; }

  protected:
    // How the final check opens a file (a test makes one fail).
    virtual std::optional<platform::FileReader> openForCheck(const std::string& path) {
        return platform::FileReader::open(path);
    }

  private:
    void redactFile(const std::string& path);
    bool redactTextFile(const std::string& path, const std::string& into, mode_t mode);
    bool redactPlistFile(const std::string& path, bool binary, mode_t mode);
    void renameItems(const std::vector<std::string>& items);
    void check();
    enum class Scan { Clean, Holds, Unreadable };
    // `foundOnly`: for the addresses found by pattern alone.
    Scan scanFile(const std::string& path, bool foundOnly = false);
    // `counted`: the file was counted as masked already.
    bool maskFile(const std::string& path, bool counted);
    bool renameItem(const std::string& path, const std::string& name);
    void leaveOut(const std::string& path, const std::string& reason);
    std::string relative(const std::string& path) const;

    Redactor& r_;
    std::string wd_;
    std::string log_;
    std::vector<LeftOutItem> leftOut_;
    size_t maskedFiles_ = 0;
    // Text files the rewriting checked for the known values in memory
    // (their paths as they are now), and whether it masked a place there;
    // whether they were checked so for every e-mail and MAC address found
    // by pattern by the end (`foundSought` of them), and hold no NUL byte
    // (no UTF-16 spelling of a found IPv4 address): then they need no
    // second reading.
    struct CheckedInMemory {
        std::string path;
        bool masked;
        size_t foundSought;
        bool nul;
    };
    std::vector<CheckedInMemory> checkedInMemory_;
    bool failedCheck_ = false;
};

// How a file's first bytes say it is to be handled.
enum class Content { Text, XmlPlist, BinaryPlist, Binary };
Content classifyContent(std::string_view head);

}  // namespace kelvarin::redaction
