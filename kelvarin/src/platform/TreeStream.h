#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/CopyEngine.h"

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

// Rebuilds the items of a stream. A target whose destination exists is
// left alone (as the copy engine fails then); the veto is asked with the
// original source path and the destination path before every item. True
// when every item of every target arrived whole.
bool receiveTree(std::string_view stream, const std::vector<TreeTarget>& targets,
                 const CopyVeto& veto = nullptr);

}  // namespace kelvarin::platform
