#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "platform/Plist.h"

namespace kelvarin::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string user = "root";     // run as this fixture user
    std::vector<std::string> env;  // extra K=V for the command
    int timeoutSeconds = 300;
    // A tmpfs of this size (e.g. "1m") as the temporary folder; empty: none.
    std::string tmpfsTmp;
};

class FakeMac;

// A run's standard output without its trailing line ends: the archive path.
std::string trimmed(std::string s);

// An archive a run left, read back. Every entry begins with the run's
// working folder, `top`.
struct ArchiveView {
    const FakeMac* mac = nullptr;
    std::string path;  // Mac path of the archive
    std::string top;
    std::vector<std::string> entries;  // sorted
    // Whether top + "/" + rel is an entry; its contents.
    bool has(const std::string& rel) const;
    std::string read(const std::string& rel) const;
};

// A fixture folder shaped like a Mac, and the means to run a program inside
// it (tests/fakemac/fakemac-run). Paths given to the methods are Mac paths
// ("/Library/...", "/usr/bin/tool"); /bin and /sbin map into usr/.
class FakeMac {
  public:
    FakeMac();
    ~FakeMac();
    FakeMac(const FakeMac&) = delete;
    FakeMac& operator=(const FakeMac&) = delete;

    const std::string& root() const { return root_; }
    // Host path of a Mac path inside the fixture.
    std::string path(const std::string& macPath) const;

    void mkdir(const std::string& macPath, mode_t mode = 0755);
    void write(const std::string& macPath, const std::string& contents, mode_t mode = 0644);
    void symlink(const std::string& macPath, const std::string& target);
    void chmod(const std::string& macPath, mode_t mode);
    void chown(const std::string& macPath, uid_t uid, gid_t gid);
    void plist(const std::string& macPath, const platform::PlistValue& value, bool binary = false);
    // A shell script tool at a Mac path (e.g. "/usr/sbin/traceroute").
    void tool(const std::string& macPath, const std::string& shellBody);
    void removeTool(const std::string& macPath);
    // An account in the fake user database with its home (Desktop, Library).
    void addUser(const std::string& name, uid_t uid, const std::string& home = "",
                 const std::string& fullName = "");

    bool exists(const std::string& macPath) const;
    std::string read(const std::string& macPath) const;
    std::vector<std::string> list(const std::string& macPath) const;

    // Runs a command inside the fake Mac. Paths of the build tree are
    // reachable under /kelvarin (see inside()).
    RunResult run(const std::vector<std::string>& command, const RunOptions& options = {});
    // The in-Mac path of a file of the build tree (bin/..., lib/...).
    static std::string inside(const std::string& buildRelative);
    // The test program that drives the framework.
    static std::string harness() { return inside("bin/kelvarin-harness"); }

    // Runs the harness (collect, then archive) and returns its result; the
    // archive path is its standard output.
    RunResult collect(const RunOptions& options = {}, const std::vector<std::string>& args = {});

    // Entries and contents of a zip archive at a Mac path.
    std::vector<std::string> zipEntries(const std::string& macPath) const;
    std::string zipRead(const std::string& macPath, const std::string& entry) const;
    ArchiveView archive(const std::string& macPath) const;

    static std::string buildDir();
    static std::string sourceDir();

  private:
    void writeUserDatabase();

    std::string root_;
    struct User {
        std::string name;
        uid_t uid;
        std::string home;
        std::string fullName;
    };
    std::vector<User> users_;
};

// Runs a host command with its outputs captured.
RunResult runHost(const std::vector<std::string>& command, int timeoutSeconds = 300);

}  // namespace kelvarin::test
