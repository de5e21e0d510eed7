#pragma once

#include <time.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CopyEngine.h"
#include "platform/FileDescriptor.h"

// A copy split across a trust boundary: one process (with the rights of
// the user who owns the source) reads items and writes them as a stream of
// records; another (root, in its private folder) rebuilds them. The
// receiving side never opens a source path, and it treats the stream as
// untrusted: every name must stay below the destination, nothing is
// overwritten, and set-user-ID and set-group-ID bits are dropped.
namespace kelvarin::platform {

// Writes the item at `source` (a folder with its whole tree) to `fd` under
// the top-level name `name`, with the copy engine's rules: links as links,
// never followed; FIFOs described, sockets and device nodes left out.
// Items that cannot be read are sent as failures. False when the stream
// could not be written.
bool writeTree(int fd, const std::string& source, const std::string& name);
// Ends a stream.
bool writeTreeEnd(int fd);

// One top-level item a stream may hold: its name in the stream, where it
// came from (for the veto), and the path it is rebuilt at.
struct TreeTarget {
    std::string name;
    std::string source;
    std::string destination;
};

// An item of a stream that did not arrive whole: its source path and the
// errno that says why (EEXIST: its destination was already there; EFBIG:
// a bound cut it).
struct TreeFailure {
    std::string source;
    int error = 0;
};

// Rebuilds the items of a stream fed piece by piece as it arrives, so only
// a record's worth is held at once; file data goes to disk as it comes.
// The same rules as receiveTree.
class TreeReceiver {
  public:
    TreeReceiver(std::vector<TreeTarget> targets, CopyVeto veto = nullptr);
    ~TreeReceiver();
    TreeReceiver(const TreeReceiver&) = delete;
    TreeReceiver& operator=(const TreeReceiver&) = delete;

    // Asked with the size of every piece of file data taken; when it says
    // no, the file being written is removed and the receiver stops.
    void setLimit(std::function<bool(uint64_t)> limit) { limit_ = std::move(limit); }
    // False once the receiver takes nothing more (a malformed stream, the
    // limit): the sender should be stopped.
    bool feed(std::string_view piece);
    // After the last piece: true when every item of every target arrived
    // whole and the stream ended properly.
    bool finish();
    // Stops taking anything (the sender failed); a file half written goes
    // and is told as failed with `error`.
    void stop(int error = EIO);

    const std::vector<TreeFailure>& failures() const { return failures_; }
    // The source of the file the limit cut, empty when none was.
    const std::string& cutAt() const { return cutAt_; }
    // Bytes of file data taken.
    uint64_t received() const { return received_; }

  private:
    struct FolderDone {
        std::string path;
        uint32_t mode;
        timespec times[2];
    };
    struct OpenFile {
        bool active = false;
        UniqueFd fd;
        std::string source;
        std::string destination;
        uint32_t mode = 0;
        timespec times[2]{};
        bool fine = true;
    };
    // Where an item of the stream goes, and whether it may go there.
    struct Placement {
        std::string rel;
        bool take = false;
        std::string source;
        std::string destination;
    };
    // Takes one record (or one piece of file data) from the front of
    // `rest`; false when it needs more bytes or took the last one.
    bool step(std::string_view rest, size_t& took);
    // The same for the file being written: a piece of its data, or its end.
    bool stepFileData(std::string_view rest, size_t& took);
    // The file's last record: `whole` when the sender read it all.
    void endFile(bool whole);
    // A malformed stream: nothing more is taken.
    bool malformed();
    Placement placementOf(std::string_view rel);
    // Makes the folder, link, FIFO or file the record describes.
    void makeItem(char type, const Placement& at, uint32_t mode, const timespec (&times)[2],
                  std::string_view linkTarget);
    void fail(const std::string& source, int error);
    void abandonFile();
    std::string sourceOf(const std::string& rel) const;

    std::vector<TreeTarget> targets_;
    CopyVeto veto_;
    std::function<bool(uint64_t)> limit_;
    std::string pending_;
    std::set<std::string> blocked_, folders_, vetoed_;
    std::vector<FolderDone> done_;
    std::vector<TreeFailure> failures_;
    OpenFile file_;
    std::string cutAt_;
    uint64_t received_ = 0;
    bool ok_ = true;
    bool ended_ = false;
    bool stopped_ = false;
};

// Rebuilds the items of a stream held whole. A target whose destination exists is
// left alone (as the copy engine fails then); the veto is asked with the
// original source path and the destination path before every item. True
// when every item of every target arrived whole.
bool receiveTree(std::string_view stream, const std::vector<TreeTarget>& targets,
                 const CopyVeto& veto = nullptr);

}  // namespace kelvarin::platform
