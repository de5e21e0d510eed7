// The user-side helper and the rules for what root takes from places a
// user controls.
#include "platform/UserSide.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FakeMac.h"
#include "FakeMacTest.h"
#include "ScopedTempDir.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/TreeStream.h"

namespace platform = kelvarin::platform;
using kelvarin::test::FakeMac;
using kelvarin::test::runHost;

namespace {

struct TempDir : kelvarin::test::ScopedTempDir {
    TempDir() : ScopedTempDir("kelvarin-userside") { ::chmod(path.c_str(), 0755); }
};

std::string helper() { return FakeMac::buildDir() + "/libexec/kelvarin/kelvarin-userside"; }

void write(const std::string& path, const std::string& text, mode_t mode) {
    ASSERT_TRUE(platform::writeFileAtomically(path, text, mode)) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

}  // namespace

TEST(UserSideHelper, RefusesToWorkWhenThePrivilegeDropFails) {
    KELVARIN_SKIP_UNLESS_ROOT();
    TempDir t;
    write(t / "open.txt", "anyone may read", 0644);
    struct Case {
        const char* name;
        std::vector<std::string> command;
    } cases[] = {
        // Not root: the groups of another user cannot be taken.
        {"unprivileged caller",
         {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", helper(),
          "nobody", "1234", "1234", "read", t / "open.txt"}},
        // Dropping "to root" is no drop at all.
        {"target is root", {helper(), "root", "0", "0", "read", t / "open.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = runHost(c.command);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find("cannot drop privileges"), std::string::npos) << r.err;
    }
}

// It runs as root until it drops its rights: no network, TLS, OpenPGP or
// directory-service library (nor their constructors) may come with it.
TEST(UserSideHelper, LinksNoNetworkOrCryptoLibrary) {
    auto r = runHost({"/usr/bin/ldd", helper()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
    for (const char* library :
         {"libcurl", "gnutls", "libssl", "libcrypto", "librnp", "botan", "ldap", "lber", "krb5",
          "gssapi", "nghttp", "libssh", "libplist", "utf8proc", "libre2"}) {
        EXPECT_EQ(r.out.find(library), std::string::npos) << library << " in\n" << r.out;
    }
}

TEST(UserSideHelper, ReadsWithTheUsersRightsOnly) {
    KELVARIN_SKIP_UNLESS_ROOT();
    TempDir t;
    write(t / "open.txt", "anyone may read", 0644);
    write(t / "closed.txt", "root only", 0600);
    ASSERT_EQ(::link((t / "closed.txt").c_str(), (t / "hardlink.txt").c_str()), 0);
    auto run = [&](const std::string& file) {
        return runHost({helper(), "nobody", "65534", "65534", "read", t / file});
    };
    auto open = run("open.txt");
    EXPECT_EQ(open.exitCode, 0) << open.err;
    EXPECT_EQ(open.out, "anyone may read");
    for (const char* file : {"closed.txt", "hardlink.txt"}) {
        auto r = run(file);
        // Refused by the user's own rights, and said so.
        EXPECT_EQ(r.exitCode, platform::kHelperErrnoBase + EACCES) << file;
        EXPECT_TRUE(r.out.empty()) << file;
    }
}

TEST(SharedFolders, OnlyRootsSoleRegularFileIsTakenAsRoot) {
    struct Case {
        uid_t owner;
        platform::FileKind kind;
        uint64_t links;
        bool taken;
    } cases[] = {
        {0, platform::FileKind::Regular, 1, true},
        {0, platform::FileKind::Regular, 2, false},  // a hard link planted to a root file
        {0, platform::FileKind::Symlink, 1, false},
        {0, platform::FileKind::Fifo, 1, false},
        {0, platform::FileKind::Directory, 1, false},
        {501, platform::FileKind::Regular, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::isSoleRootFile(c.owner, c.kind, c.links), c.taken)
            << c.owner << " " << static_cast<int>(c.kind) << " " << c.links;
    }
}

TEST(SharedFolders, CopySoleRootFileJudgesWhatItOpened) {
    KELVARIN_SKIP_UNLESS_ROOT();
    TempDir t;
    write(t / "root.txt", "root's own", 04755);
    write(t / "secret.txt", "secret", 0600);
    ASSERT_EQ(::link((t / "secret.txt").c_str(), (t / "linked.txt").c_str()), 0);
    ASSERT_EQ(::symlink((t / "secret.txt").c_str(), (t / "symlink.txt").c_str()), 0);
    write(t / "users.txt", "user's", 0644);
    ASSERT_EQ(::chown((t / "users.txt").c_str(), 501, 501), 0);
    struct Case {
        const char* name;
        platform::SharedFileCopy want;
    } cases[] = {
        {"root.txt", platform::SharedFileCopy::Copied},
        {"linked.txt", platform::SharedFileCopy::NotRootsOwn},
        {"users.txt", platform::SharedFileCopy::NotRootsOwn},
        {"symlink.txt", platform::SharedFileCopy::Failed},
    };
    for (const auto& c : cases) {
        const std::string out = t / (std::string("copy-") + c.name);
        EXPECT_EQ(platform::copySoleRootFile(t / c.name, out), c.want) << c.name;
        EXPECT_EQ(platform::fileExists(out), c.want == platform::SharedFileCopy::Copied) << c.name;
    }
    struct stat st {};
    ASSERT_EQ(::stat((t / "copy-root.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "set-user-ID must not survive the copy";
    EXPECT_EQ(*platform::readFile(t / "copy-root.txt"), "root's own");
}

TEST(TreeStream, RebuildsTreesAndRefusesNamesThatLeadOutside) {
    TempDir t;
    ASSERT_TRUE(platform::createDirectories(t / "src/sub"));
    write(t / "src/sub/tool", "x", 06755);
    write(t / "src/file.txt", "data", 0640);
    ASSERT_EQ(::symlink("/", (t / "src/rootlink").c_str()), 0);
    ASSERT_TRUE(platform::createDirectories(t / "out"));
    auto stream = [&](const std::string& name) {
        platform::UniqueFd fd(
            ::open((t / "stream").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        EXPECT_TRUE(platform::writeTree(fd.get(), t / "src", name));
        EXPECT_TRUE(platform::writeTreeEnd(fd.get()));
        return *platform::readFile(t / "stream");
    };

    // An honest stream: everything arrives, links as links, set-ID bits gone.
    EXPECT_TRUE(platform::receiveTree(stream("copy"), {{"copy", t / "src", t / "out/copy"}}));
    EXPECT_EQ(*platform::readFile(t / "out/copy/file.txt"), "data");
    EXPECT_EQ(platform::readSymbolicLink(t / "out/copy/rootlink"), "/");
    struct stat st {};
    ASSERT_EQ(::stat((t / "out/copy/sub/tool").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((t / "out/copy/file.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Names that are not the target's, or that climb out, write nothing.
    for (const char* name : {"../escape", "other", "/abs", "."}) {
        EXPECT_FALSE(platform::receiveTree(stream(name), {{"copy2", t / "src", t / "out/copy2"}}))
            << name;
        EXPECT_FALSE(platform::fileExists(t / "out/copy2")) << name;
        EXPECT_FALSE(platform::fileExists(t / "escape")) << name;
    }
    // An existing destination is never written into.
    EXPECT_FALSE(platform::receiveTree(stream("copy"), {{"copy", t / "src", t / "out/copy"}}));

    // A cut stream keeps what arrived and says it is incomplete.
    const std::string whole = stream("cut");
    EXPECT_FALSE(platform::receiveTree(whole.substr(0, whole.size() / 2),
                                       {{"cut", t / "src", t / "out/cut"}}));
}

namespace {

// Records of a stream written by hand, as a hostile sender would.
struct RawStream {
    std::string bytes;
    void num32(uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void text(const std::string& s) {
        num32(static_cast<uint32_t>(s.size()));
        bytes += s;
    }
    void header(char type, const std::string& rel) {
        bytes.push_back(type);
        text(rel);
        num32(0755);
        bytes.append(4 * sizeof(int64_t), '\0');
    }
    RawStream& dir(const std::string& rel) {
        header('D', rel);
        return *this;
    }
    RawStream& link(const std::string& rel, const std::string& target) {
        header('L', rel);
        text(target);
        return *this;
    }
    RawStream& file(const std::string& rel, const std::string& data) {
        header('F', rel);
        if (!data.empty()) text(data);
        num32(0);
        bytes.push_back(1);
        return *this;
    }
    std::string end() { return bytes + 'Z'; }
};

}  // namespace

// Names are judged on the stream's own records: a link the stream planted
// is never a way out, nor is "..", whatever the top-level name.
TEST(TreeStream, ItemsGoOnlyBelowFoldersTheStreamMade) {
    TempDir t;
    ASSERT_TRUE(platform::createDirectories(t / "out"));
    ASSERT_TRUE(platform::createDirectories(t / "outside"));
    struct Case {
        const char* name;
        std::string stream;
        const char* escaped;  // below t, must not exist afterwards
    };
    const std::string outside = t / "outside";
    const std::vector<Case> cases = {
        {"through its own link",
         RawStream().dir("copy").link("copy/l", outside).file("copy/l/evil", "x").end(),
         "outside/evil"},
        {"dot-dot below the top", RawStream().dir("copy").file("copy/../x", "x").end(), "out/x"},
        {"dot-dot two levels",
         RawStream().dir("copy").dir("copy/sub").file("copy/sub/../../x", "x").end(), "out/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::removeItem(t / "out/copy"));
        EXPECT_FALSE(platform::receiveTree(c.stream, {{"copy", "/src/copy", t / "out/copy"}}));
        EXPECT_FALSE(platform::fileExists(t / c.escaped));
        EXPECT_TRUE(platform::listDirectory(outside)->empty());
    }
}

// Pieces arrive as a pipe delivers them; the limit cuts a file, which is
// removed and named, and the receiver stops taking anything.
TEST(TreeStream, ReceiverFedInPiecesStopsAtItsLimit) {
    TempDir t;
    ASSERT_TRUE(platform::createDirectories(t / "out"));
    const std::string big(300000, 'b');
    const std::string stream = RawStream()
                                   .dir("copy")
                                   .file("copy/small", "tiny")
                                   .file("copy/big1", big.substr(0, 65536))
                                   .file("copy/big2", big.substr(0, 65536))
                                   .end();
    for (uint64_t limit : {uint64_t{1} << 30, uint64_t{70000}}) {
        SCOPED_TRACE(limit);
        ASSERT_TRUE(platform::removeItem(t / "out/copy"));
        platform::TreeReceiver receiver({{"copy", "/src/copy", t / "out/copy"}});
        uint64_t taken = 0;
        receiver.setLimit([&](uint64_t n) { return (taken += n) <= limit; });
        bool going = true;
        for (size_t at = 0; at < stream.size() && going; at += 7)
            going = receiver.feed(std::string_view(stream).substr(at, 7));
        const bool whole = receiver.finish();
        EXPECT_EQ(*platform::readFile(t / "out/copy/small"), "tiny");
        if (limit > big.size()) {
            EXPECT_TRUE(whole);
            EXPECT_EQ(platform::readFile(t / "out/copy/big2")->size(), 65536u);
            continue;
        }
        EXPECT_FALSE(going);
        EXPECT_FALSE(whole);
        EXPECT_EQ(receiver.cutAt(), "/src/copy/big2");
        EXPECT_FALSE(platform::fileExists(t / "out/copy/big2"));
        ASSERT_EQ(receiver.failures().size(), 1u);
        EXPECT_EQ(receiver.failures()[0].error, EFBIG);
    }
}

// The reason an item could not be read travels with it.
TEST(TreeStream, FailedItemsCarryTheirErrno) {
    TempDir t;
    ASSERT_TRUE(platform::createDirectories(t / "out"));
    platform::UniqueFd fd(
        ::open((t / "stream").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(platform::writeTree(fd.get(), t / "absent", "gone"));
    ASSERT_TRUE(platform::writeTreeEnd(fd.get()));
    platform::TreeReceiver receiver({{"gone", t / "absent", t / "out/gone"}});
    receiver.feed(*platform::readFile(t / "stream"));
    EXPECT_FALSE(receiver.finish());
    ASSERT_EQ(receiver.failures().size(), 1u);
    EXPECT_EQ(receiver.failures()[0].source, t / "absent");
    EXPECT_EQ(receiver.failures()[0].error, ENOENT);
}

// Started with root's supplementary groups (as under sudo), the helper
// keeps none of them: a root-group file stays closed and its groups are
// the user's own.
TEST(UserSideHelper, DropsSupplementaryGroupsItWasStartedWith) {
    KELVARIN_SKIP_UNLESS_ROOT();
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
    TempDir t;
    write(t / "wheel.txt", "root group only", 0640);
    ASSERT_EQ(::chown((t / "wheel.txt").c_str(), 0, 0), 0);
    auto run = [&](const std::vector<std::string>& args) {
        std::vector<std::string> cmd = {"/usr/bin/setpriv", "--groups", "0,4,27", helper(),
                                        "nobody",           "65534",    "65534"};
        cmd.insert(cmd.end(), args.begin(), args.end());
        return runHost(cmd);
    };
    auto secret = run({"read", t / "wheel.txt"});
    EXPECT_NE(secret.exitCode, 0);
    EXPECT_EQ(secret.out.find("root group only"), std::string::npos);
    EXPECT_EQ(secret.exitCode, platform::kHelperErrnoBase + EACCES);
    auto status = run({"read", "/proc/self/status"});
    ASSERT_EQ(status.exitCode, 0) << status.err;
    const std::string expected = runHost({"/usr/bin/id", "-G", "nobody"}).out;  // "65534\n" or more
    std::string groups = status.out.substr(status.out.find("Groups:") + 7);
    groups = groups.substr(0, groups.find('\n'));
    std::string want;
    for (char c : expected)
        if (c != '\n') want += c;
    // /proc lists them separated by blanks with a trailing one.
    while (!groups.empty() && (groups.front() == '\t' || groups.front() == ' ')) groups.erase(0, 1);
    while (!groups.empty() && groups.back() == ' ') groups.pop_back();
    EXPECT_EQ(groups, want);
}

// A file root hands over is written in the user's folder as the user:
// replaced atomically, owned by the user, 0600; a link planted at its name
// is replaced, never followed; where the user may not write, nothing is.
TEST(UserSideHelper, ReplaceWritesAsTheUserAndNeverFollowsALink) {
    KELVARIN_SKIP_UNLESS_ROOT();
    TempDir t;
    write(t / "source.tsv", "host1\thost name\tOld-MacBook-Pro\n", 0600);
    ASSERT_EQ(::mkdir((t / "home").c_str(), 0755), 0);
    ASSERT_EQ(::chown((t / "home").c_str(), 65534, 65534), 0);
    write(t / "root-only.txt", "root's own", 0644);
    ASSERT_EQ(::symlink((t / "root-only.txt").c_str(), (t / "home/map.tsv").c_str()), 0);
    auto r = runHost(
        {helper(), "nobody", "65534", "65534", "replace", t / "source.tsv", t / "home/map.tsv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat((t / "home/map.tsv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(platform::readFile(t / "home/map.tsv"), "host1\thost name\tOld-MacBook-Pro\n");
    EXPECT_EQ(platform::readFile(t / "root-only.txt"), "root's own");
    auto names = platform::listDirectory(t / "home");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), 1u);  // no temporary file left beside it

    // A folder the user may not write to: refused, nothing written.
    ASSERT_EQ(::mkdir((t / "roots").c_str(), 0755), 0);
    auto refused = runHost(
        {helper(), "nobody", "65534", "65534", "replace", t / "source.tsv", t / "roots/map.tsv"});
    EXPECT_NE(refused.exitCode, 0);
    names = platform::listDirectory(t / "roots");
    ASSERT_TRUE(names);
    EXPECT_TRUE(names->empty());
}
