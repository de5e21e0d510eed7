#include "FakeMac.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Process.h"

namespace kelvarin::test {

namespace {

// Throws, so that a fixture that could not be set up ends the test instead of letting it judge a
// wrong tree.
void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("fixture: " + what);
}

// A file that cannot be opened reads as an empty string, so read() cannot tell a missing file from
// an empty one; exists() can.
std::string readHost(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::string FakeMac::buildDir() { return KELVARIN_TEST_BINARY_DIR; }
std::string FakeMac::sourceDir() { return KELVARIN_TEST_SOURCE_DIR; }
std::string FakeMac::inside(const std::string& rel) { return platform::joinPath("/kelvarin", rel); }

// Output goes to temporary files rather than pipes: the parent only polls for the exit, and a
// child with much to say would block on a full pipe. The command's first word must be a path,
// since execv does not search PATH.
RunResult runHost(const std::vector<std::string>& command, int timeoutSeconds) {
    RunResult r;
    char outTmpl[] = "/tmp/fakemac-out.XXXXXX";
    char errTmpl[] = "/tmp/fakemac-err.XXXXXX";
    int outFd = ::mkstemp(outTmpl);
    int errFd = ::mkstemp(errTmpl);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // With /dev/null as input, a command that waits for an answer gets end of file instead of
        // hanging until the timeout.
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::setpgid(0, 0);
        std::vector<char*> argv;
        for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    bool done = false;
    // One poll each 10 ms: 240 seconds make 24000 polls, and a little more in real time.
    for (int waited = 0; waited < timeoutSeconds * 100; ++waited) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            done = true;
            break;
        }
        ::usleep(10000);
    }
    // The child leads its own process group, so the negative pid also reaches what it started. The
    // plain pid covers a child that has not got as far as setpgid, and the last wait reaps it.
    if (!done) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        r.err = "timed out\n";
    }
    // Death by a signal is told as a shell does: a run killed at the timeout normally gives 128 +
    // 9 = 137. An exit code of 127 can mean that the command could not be executed.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readHost(outTmpl);
    // Appended, so that the timeout note stays ahead of what the command itself wrote.
    r.err += readHost(errTmpl);
    ::close(outFd);
    ::close(errFd);
    ::unlink(outTmpl);
    ::unlink(errTmpl);
    return r;
}

FakeMac::FakeMac() {
    char tmpl[] = "/tmp/kelvarin-fakemac.XXXXXX";
    check(::mkdtemp(tmpl) != nullptr, "mkdtemp");
    // mkdtemp makes the folder 0700; it is opened to 0755 so that runs as another user can pass
    // through it.
    root_ = tmpl;
    ::chmod(root_.c_str(), 0755);
    for (const char* d :
         {"/Library/Application Support", "/Library/Preferences", "/Library/Logs/DiagnosticReports",
          "/Library/LaunchAgents", "/Library/LaunchDaemons", "/Library/Keychains", "/Applications",
          "/System/Library/CoreServices", "/private/var/log", "/private/var/db",
          "/private/var/root/Library/Preferences", "/private/etc", "/usr/bin", "/usr/sbin", "/etc"})
        mkdir(d);
    mkdir("/Users", 0755);
    // The sticky bit lets everyone create entries here but keeps users from removing one
    // another's.
    mkdir("/Users/Shared", 01777);
    mkdir("/private/tmp", 01777);
    mkdir("/private/var/tmp", 01777);
    addUser("demo", 501);

    // Stand-ins for the macOS tools that Linux lacks; each says who it is.
    for (const char* t :
         {"/usr/sbin/system_profiler", "/usr/bin/top", "/usr/sbin/spctl", "/usr/bin/csrutil",
          "/usr/bin/tmutil", "/usr/bin/fdesetup", "/usr/sbin/kextstat",
          "/usr/bin/systemextensionsctl", "/bin/launchctl", "/usr/bin/pluginkit", "/usr/bin/log",
          "/usr/bin/codesign", "/usr/sbin/traceroute", "/usr/bin/xar", "/usr/sbin/networksetup",
          "/usr/sbin/scutil"}) {
        // The shell expands $* when the tool runs, so "csrutil status" prints "fake csrutil
        // status".
        tool(t, std::string("echo \"fake ") + platform::lastPathComponent(t) + " $*\"");
    }
}

FakeMac::~FakeMac() {
    // Any value keeps the tree for inspection, even an empty one.
    if (std::getenv("KELVARIN_KEEP_FIXTURES")) return;
    platform::removeItem(root_);
}

// Imitates the system's folder links by rewriting text: /bin/ls becomes /usr/bin/ls and /tmp/x
// becomes /private/tmp/x, both under the root. No link on disk is resolved.
std::string FakeMac::path(const std::string& macPath) const {
    std::string p = macPath;
    if (p.rfind("/bin/", 0) == 0 || p.rfind("/sbin/", 0) == 0) p = "/usr" + p;
    if (p == "/var" || p == "/tmp" || p.rfind("/var/", 0) == 0 || p.rfind("/tmp/", 0) == 0)
        p = "/private" + p;
    return platform::joinPath(root_, p);
}

// The mode is set by chmod after creation, so the umask has no say and a folder that already
// exists gets the mode too.
void FakeMac::mkdir(const std::string& macPath, mode_t mode) {
    std::string p = path(macPath);
    check(platform::createDirectories(p), "mkdir " + macPath);
    ::chmod(p.c_str(), mode);
}

// The old name is unlinked first: writing over a planted link replaces the link and leaves its
// target, or a hard link's other names, untouched. The final chmod restores bits that the umask or
// the writing itself may take away, such as set-user-ID.
void FakeMac::write(const std::string& macPath, const std::string& contents, mode_t mode) {
    std::string p = path(macPath);
    platform::createDirectories(platform::parentPath(p));
    ::unlink(p.c_str());
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    check(fd >= 0, "write " + macPath);
    size_t off = 0;
    // write() may take only part of the data, so the loop goes on from where it stopped.
    while (off < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + off, contents.size() - off);
        check(n > 0, "write " + macPath);
        off += static_cast<size_t>(n);
    }
    ::close(fd);
    ::chmod(p.c_str(), mode);
}

// The target is stored as given, not mapped by path(); followed from the host, an absolute one
// leads out of the fixture.
void FakeMac::symlink(const std::string& macPath, const std::string& target) {
    std::string p = path(macPath);
    platform::createDirectories(platform::parentPath(p));
    ::unlink(p.c_str());
    check(::symlink(target.c_str(), p.c_str()) == 0, "symlink " + macPath);
}

void FakeMac::chmod(const std::string& macPath, mode_t mode) {
    check(::chmod(path(macPath).c_str(), mode) == 0, "chmod " + macPath);
}

// Changes a link itself, not its target, unlike chmod() above. A change of owner can clear set-ID
// bits, so set the mode afterwards.
void FakeMac::chown(const std::string& macPath, uid_t uid, gid_t gid) {
    check(::lchown(path(macPath).c_str(), uid, gid) == 0, "chown " + macPath);
}

void FakeMac::plist(const std::string& macPath, const platform::PlistValue& value, bool binary) {
    write(macPath, binary ? platform::toBinaryPlist(value) : platform::toXmlPlist(value));
}

void FakeMac::tool(const std::string& macPath, const std::string& shellBody) {
    write(macPath, "#!/bin/sh\n" + shellBody + "\n", 0755);
}

void FakeMac::removeTool(const std::string& macPath) { ::unlink(path(macPath).c_str()); }

// An empty home becomes /Users/ plus the name, and an empty full name becomes the name. The uid
// serves as the group id too.
void FakeMac::addUser(const std::string& name, uid_t uid, const std::string& home,
                      const std::string& fullName) {
    User u{name, uid, home.empty() ? "/Users/" + name : home, fullName.empty() ? name : fullName};
    users_.push_back(u);
    // The empty entry is the home itself. Library and Library/Logs only arise as parents of these
    // folders, so they are given to the user after the loop.
    for (const char* sub : {"", "/Desktop", "/Library/Preferences", "/Library/LaunchAgents",
                            "/Library/Logs/DiagnosticReports", "/Library/Application Support"}) {
        mkdir(u.home + sub, 0755);
        ::lchown(path(u.home + sub).c_str(), uid, uid);
    }
    ::lchown(path(u.home + "/Library").c_str(), uid, uid);
    ::lchown(path(u.home + "/Library/Logs").c_str(), uid, uid);
    writeUserDatabase();
}

// Rebuilds both files from the host's and users_ on each call, so adding another user repeats no
// earlier entry.
void FakeMac::writeUserDatabase() {
    // The host's system accounts (so tools keep working), root at home in
    // /var/root and nobody at -2 as on macOS, then the fixture's own. The
    // host's people (and its nobody at 65534) stay out: what a run finds
    // must not depend on the machine the tests run on.
    std::istringstream hostPasswd(readHost("/etc/passwd"));
    std::string passwd, line;
    // The colon is part of the match, so "demo" does not catch "demo2".
    auto fixtureUser = [&](const std::string& entry) {
        for (const auto& u : users_)
            if (entry.rfind(u.name + ":", 0) == 0) return true;
        return false;
    };
    while (std::getline(hostPasswd, line)) {
        if (line.rfind("root:", 0) == 0) {
            passwd += "root:x:0:0:root:/var/root:/bin/sh\n";
            continue;
        }
        if (fixtureUser(line)) continue;
        if (line.rfind("nobody:", 0) == 0) {
            // 4294967294 is -2 as an unsigned 32-bit id.
            passwd +=
                "nobody:*:4294967294:4294967294:Unprivileged User:/var/empty:/usr/bin/false\n";
            continue;
        }
        // The uid follows the second colon: in "daemon:x:1:1:" it is 1. A line without a second
        // colon counts as 0 and is kept.
        const size_t uidStart = line.find(':', line.find(':') + 1);
        const unsigned long uid = uidStart == std::string::npos
                                      ? 0
                                      : std::strtoul(line.c_str() + uidStart + 1, nullptr, 10);
        if (uid < 500) passwd += line + "\n";
    }
    std::string group = readHost("/etc/group");
    for (const auto& u : users_) {
        passwd += u.name + ":x:" + std::to_string(u.uid) + ":" + std::to_string(u.uid) + ":" +
                  u.fullName + ":" + u.home + ":/bin/sh\n";
        group += u.name + ":x:" + std::to_string(u.uid) + ":\n";
    }
    write("/etc/passwd", passwd);
    write("/etc/group", group);
}

// lstat does not follow links, so a dangling link counts as existing.
bool FakeMac::exists(const std::string& macPath) const {
    struct stat st {};
    return ::lstat(path(macPath).c_str(), &st) == 0;
}

std::string FakeMac::read(const std::string& macPath) const { return readHost(path(macPath)); }

// A folder that cannot be listed gives an empty list, like an empty one. Sorting makes two
// listings comparable.
std::vector<std::string> FakeMac::list(const std::string& macPath) const {
    auto names = platform::listDirectory(path(macPath));
    std::vector<std::string> out = names ? *names : std::vector<std::string>{};
    std::sort(out.begin(), out.end());
    return out;
}

RunResult FakeMac::run(const std::vector<std::string>& command, const RunOptions& options) {
    std::vector<std::string> cmd = {platform::joinPath(sourceDir(), "tests/fakemac/fakemac-run"),
                                    "--user", options.user, "--project", buildDir()};
    // Root as under sudo on a Mac, where it holds supplementary groups.
    if (const char* groups = std::getenv("KELVARIN_FAKEMAC_ROOT_GROUPS"); groups && *groups) {
        cmd.push_back("--root-groups");
        cmd.push_back(groups);
    }
    if (!options.tmpfsTmp.empty()) {
        cmd.push_back("--tmpfs-tmp");
        cmd.push_back(options.tmpfsTmp);
    }
    for (const auto& e : options.env) {
        cmd.push_back("--env");
        cmd.push_back(e);
    }
    cmd.push_back(root_);
    cmd.push_back("--");
    cmd.insert(cmd.end(), command.begin(), command.end());
    return runHost(cmd, options.timeoutSeconds);
}

RunResult FakeMac::collect(const RunOptions& options, const std::vector<std::string>& args) {
    std::vector<std::string> cmd = {harness()};
    cmd.insert(cmd.end(), args.begin(), args.end());
    return run(cmd, options);
}

std::vector<std::string> FakeMac::zipEntries(const std::string& macPath) const {
    // Names marked as UTF-8 are printed in the locale's character set:
    // one that holds every name, whatever this machine's own is.
    auto r = runHost({"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/unzip", "-Z1", path(macPath)});
    std::vector<std::string> out;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    // ArchiveView::has() searches by halves and relies on this order.
    std::sort(out.begin(), out.end());
    return out;
}

// unzip takes the entry as a pattern, so * and [ in a name are special. The exit code is dropped:
// an absent entry reads as empty.
std::string FakeMac::zipRead(const std::string& macPath, const std::string& entry) const {
    return runHost({"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/unzip", "-p", path(macPath), entry})
        .out;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The view holds a bare pointer to this object, which must outlive any read() through it.
ArchiveView FakeMac::archive(const std::string& macPath) const {
    ArchiveView a;
    a.mac = this;
    a.path = macPath;
    a.entries = zipEntries(macPath);
    // "Out/system/a.txt" gives "Out". With no entries the top stays empty, which tests use to spot
    // an unreadable archive.
    if (!a.entries.empty()) a.top = a.entries.front().substr(0, a.entries.front().find('/'));
    return a;
}

// Matches whole names only, so a folder is asked for with its trailing slash.
bool ArchiveView::has(const std::string& rel) const {
    return std::binary_search(entries.begin(), entries.end(), top + "/" + rel);
}

std::string ArchiveView::read(const std::string& rel) const {
    return mac ? mac->zipRead(path, top + "/" + rel) : std::string();
}

}  // namespace kelvarin::test
