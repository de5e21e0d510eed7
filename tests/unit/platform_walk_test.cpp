/*
 * Exercises the platform layer's folder walk on real trees: how entry paths are joined, how an
 * entry's kind is found, and how the enumerator and the copy treat links and great depth. The
 * trees are made in a temporary folder, with plain POSIX calls where links, a fifo or deep nesting
 * are needed. The deep test counts open descriptors before, during and after the walk, so its
 * baseline has to be taken once the tree is built and nothing else is open.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScopedTempDir.h"
#include "platform/CopyEngine.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace platform = kelvarin::platform;
using platform::joinPath;

namespace {

struct TempDir : kelvarin::test::ScopedTempDir {
    TempDir() : ScopedTempDir("kelvarin-walk") {}
};

// Only differences between two calls mean something. Where /proc/self/fd can't be listed, each
// call gives 0.
size_t openDescriptors() {
    auto names = platform::listDirectory("/proc/self/fd");
    return names ? names->size() : 0;
}

// Builds `levels` nested folders named "n" below `root` through descriptors,
// so that no path has to be resolved whole, and puts a file at the bottom.
std::string makeDeepTree(const std::string& root, int levels) {
    ::mkdir(root.c_str(), 0755);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    std::string rel;
    for (int i = 0; i < levels && fd >= 0; ++i) {
        ::mkdirat(fd, "n", 0750);
        // The child is opened before its parent is closed, so at most two folders are open at any
        // depth. A failed open gives -1, which ends the loop.
        int child = ::openat(fd, "n", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = child;
        rel += "/n";
    }
    if (fd >= 0) {
        int f = ::openat(fd, "leaf", O_WRONLY | O_CREAT, 0640);
        (void)::write(f, "bottom", 6);
        ::close(f);
        ::symlinkat("..", fd, "up");
        ::close(fd);
    }
    // The path relative to root, with a leading slash: two levels give "/n/n".
    return rel;
}

}  // namespace

TEST(Walk, EntryPrefixJoinsExactlyLikeJoinPath) {
    // The bases differ mainly in their trailing slashes. The expected text is joinPath's own
    // result, so this pins that the two agree, not what either makes of a doubled slash.
    for (std::string base :
         {"/a/b", "/a/b/", "/a/b//", "/", "//", "rel", "rel/", "/Library/Application Support"}) {
        EXPECT_EQ(platform::detail::entryPrefix(base) + "x", joinPath(base, "x")) << base;
    }
}

TEST(Walk, EntryKindsWithoutATypeAreLookedUpWithoutFollowingLinks) {
    TempDir t;
    platform::createDirectories(t / "dir");
    platform::writeFileAtomically(t / "file", "x");
    ::symlink("dir", (t / "link-to-dir").c_str());
    ::symlink("nowhere", (t / "dangling").c_str());
    ::mkfifo((t / "fifo").c_str(), 0600);
    int fd = ::open(t.path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    struct Case {
        const char* name;
        platform::FileKind want;
    } cases[] = {
        {"dir", platform::FileKind::Directory},       {"file", platform::FileKind::Regular},
        {"link-to-dir", platform::FileKind::Symlink}, {"dangling", platform::FileKind::Symlink},
        {"fifo", platform::FileKind::Fifo},           {"missing", platform::FileKind::Unknown},
    };
    for (const auto& c : cases) {
        // DT_UNKNOWN forces the lookup by name below fd. Following links would turn "link-to-dir"
        // into a Directory and leave "dangling" without a kind.
        EXPECT_EQ(platform::detail::kindOfEntry(fd, c.name, DT_UNKNOWN), c.want) << c.name;
    }
    // The readdir types, where the file system gives them, say the same.
    std::vector<platform::detail::DirEntry> entries;
    ASSERT_TRUE(platform::detail::readDirectoryEntries(fd, true, entries));
    // The five items made above; "." and ".." must not be among them.
    EXPECT_EQ(entries.size(), 5u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.kind, platform::detail::kindOfEntry(fd, e.name.c_str(), DT_UNKNOWN)) << e.name;
    }
    ::close(fd);
}

TEST(Walk, EnumeratorYieldsLinksWithoutEnteringThemAndJoinsLikeJoinPath) {
    TempDir t;
    platform::createDirectories(t / "root/sub/inner");
    platform::createDirectories(t / "root/skipped/hidden");
    platform::writeFileAtomically(t / "root/sub/inner/f", "f");
    ::symlink("sub", (t / "root/link").c_str());
    // The doubled slash must not show up in the yielded paths, which are compared with cleanly
    // joined ones.
    auto e = platform::DirectoryEnumerator::open(t.path + "/root//");
    ASSERT_TRUE(e);
    std::vector<std::string> seen;
    while (auto p = e->next()) {
        seen.push_back(*p);
        // Called once the folder itself was yielded, so "skipped" is expected below but
        // "skipped/hidden" is not.
        if (platform::lastPathComponent(*p) == "skipped") e->skipDescendants();
    }
    // A folder's entries come in no fixed order.
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> want = {t / "root/link", t / "root/skipped", t / "root/sub",
                                     t / "root/sub/inner", t / "root/sub/inner/f"};
    EXPECT_EQ(seen, want);
    EXPECT_FALSE(platform::DirectoryEnumerator::open(t / "root/sub/inner/f"));
    EXPECT_FALSE(platform::DirectoryEnumerator::open(t / "absent"));
}

TEST(Walk, DeepTreesCopyAndEnumerateWithBoundedDescriptors) {
    TempDir t;
    const int levels = 2000;
    std::string rel = makeDeepTree(t / "src", levels);
    const size_t before = openDescriptors();

    size_t atBottom = 0;
    std::string askedLeaf;
    ASSERT_TRUE(
        platform::copyItem(t / "src", t / "dst", [&](const std::string& s, const std::string&) {
            if (platform::lastPathComponent(s) == "leaf") {
                // Sampled at the deepest folder, where one open descriptor per level would add
                // about 2000 and break the limit of 100 below.
                atBottom = openDescriptors();
                askedLeaf = s;
            }
            return true;
        }));
    EXPECT_EQ(askedLeaf, t / ("src" + rel + "/leaf"));
    EXPECT_LT(atBottom, before + 100) << "descriptors grow with depth";
    EXPECT_EQ(openDescriptors(), before) << "descriptors left open";

    std::string leaf = t / ("dst" + rel + "/leaf");
    EXPECT_EQ(platform::readFile(leaf), "bottom");
    EXPECT_EQ(platform::attributesOfItem(leaf)->permissions, 0640);
    EXPECT_EQ(platform::readSymbolicLink(t / ("dst" + rel + "/up")), "..");
    EXPECT_EQ(platform::attributesOfItem(t / ("dst" + rel))->permissions, 0750)
        << "deepest folder's mode";
    EXPECT_EQ(platform::attributesOfItem(t / "dst/n")->permissions, 0750) << "top folder's mode";
    // Creating entries changes a folder's modification time, so the copy has to set it after the
    // contents are in place.
    EXPECT_EQ(platform::attributesOfItem(t / "src/n")->modified.tv_nsec,
              platform::attributesOfItem(t / "dst/n")->modified.tv_nsec);

    auto e = platform::DirectoryEnumerator::open(t / "dst");
    ASSERT_TRUE(e);
    int n = 0;
    while (e->next()) ++n;
    // 2000 folders, the leaf and the link "up", which is yielded but not entered: 2002.
    EXPECT_EQ(n, levels + 2);
    // The enumerator still exists here, so running to its end must already have released its
    // descriptors.
    EXPECT_EQ(openDescriptors(), before);
}
