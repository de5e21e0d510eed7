// Root's own folders and the environment its children get: nothing of a
// place or a variable someone else controls.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "FakeMacTest.h"
#include "ScopedTempDir.h"
#include "platform/ChildEnvironment.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFolder.h"
#include "platform/Sha256.h"

namespace platform = kelvarin::platform;

namespace {

struct TempDir : kelvarin::test::ScopedTempDir {
    TempDir() : ScopedTempDir("kelvarin-private") {}
};

}  // namespace

TEST(PrivateFolder, IsFreshPrivateAndGoesWithItsContents) {
    TempDir t;
    std::string made;
    {
        auto a = platform::PrivateFolder::create(t.path, "run.archive.");
        auto b = platform::PrivateFolder::create(t.path, "run.archive.");
        ASSERT_TRUE(a && b);
        EXPECT_NE(a->path(), b->path());
        struct stat st {};
        ASSERT_EQ(::lstat(a->path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        ASSERT_TRUE(platform::writeFileAtomically(a->pathOf("x.zip"), "zip bytes"));
        auto fd = a->openFile("x.zip");
        ASSERT_TRUE(fd);
        EXPECT_EQ(*platform::sha256OfDescriptor(fd->get()), *platform::sha256Hex("zip bytes"));
        // A link is never opened as the file.
        ASSERT_EQ(::symlink(a->pathOf("x.zip").c_str(), a->pathOf("l.zip").c_str()), 0);
        EXPECT_FALSE(a->openFile("l.zip"));
        made = a->path();
    }
    EXPECT_FALSE(platform::attributesOfItem(made));
    EXPECT_TRUE(platform::listDirectory(t.path)->empty());
}

// Removal works relative to opened folders: a folder that turned into a
// link is removed as a link; what it points to is neither emptied nor
// changed in mode.
TEST(PrivateFolder, RemovalNeverFollowsALinkSwappedIn) {
    TempDir t;
    ASSERT_TRUE(platform::createDirectories(t / "victim"));
    ASSERT_TRUE(platform::writeFileAtomically(t / "victim/keep", "keep"));
    ::chmod((t / "victim").c_str(), 0755);
    ASSERT_TRUE(platform::createDirectories(t / "tree/a/b"));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(platform::writeFileAtomically(t / ("tree/a/f" + std::to_string(i)), "x"));
    // Subfolders that are links by the time the removal reaches them.
    ASSERT_EQ(::symlink((t / "victim").c_str(), (t / "tree/a/c").c_str()), 0);
    ASSERT_EQ(::symlink((t / "victim").c_str(), (t / "tree/link").c_str()), 0);
    ::chmod((t / "tree/a/b").c_str(), 0000);
    EXPECT_TRUE(platform::removeItem(t / "tree"));
    EXPECT_FALSE(platform::attributesOfItem(t / "tree"));
    EXPECT_EQ(*platform::readFile(t / "victim/keep"), "keep");
    struct stat st {};
    ASSERT_EQ(::stat((t / "victim").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(PrivateFolder, RootOnlyMeansEveryFolderUpToTheTop) {
    KELVARIN_SKIP_UNLESS_ROOT();
    TempDir t;  // below the shared temporary folder
    ASSERT_TRUE(platform::createDirectories(t / "mine"));
    ::chmod((t / "mine").c_str(), 0700);
    ASSERT_TRUE(platform::createDirectories(t / "users"));
    ::chown((t / "users").c_str(), 501, 501);
    ASSERT_EQ(::symlink("/usr", (t / "tolink").c_str()), 0);
    EXPECT_EQ(platform::rootOnlyFolder("/usr"), "/usr");
    // A link is judged by where it leads, not where it lies.
    EXPECT_EQ(platform::rootOnlyFolder(t / "tolink"), "/usr");
    // Root's 0700 folder inside a folder anyone may write to is not root's
    // alone: its name there could be swapped.
    EXPECT_FALSE(platform::rootOnlyFolder(t / "mine"));
    EXPECT_FALSE(platform::rootOnlyFolder("/tmp"));
    EXPECT_FALSE(platform::rootOnlyFolder(t / "users"));
    EXPECT_FALSE(platform::rootOnlyFolder("relative"));
}

TEST(ChildEnvironment, IsBuiltFromTheAllowList) {
    const char* set[][2] = {{"LD_PRELOAD", "/home/u/evil.so"},
                            {"LD_LIBRARY_PATH", "/home/u"},
                            {"DYLD_INSERT_LIBRARIES", "/home/u/evil.dylib"},
                            {"ZIPOPT", "-T -TT /home/u/x"},
                            {"TMPDIR", "/home/u/tmp"},
                            {"PATH", "/home/u/bin:/usr/bin"},
                            {"HOME", "/home/u"},
                            {"SQLITE_HISTORY", "/home/u/h"},
                            {"LANG", "de_DE.UTF-8"},
                            {"LC_TIME", "C"},
                            {"TZ", "Europe/Berlin"}};
    for (auto& kv : set) ::setenv(kv[0], kv[1], 1);
    auto env = platform::childEnvironment();
    for (auto& kv : set) ::unsetenv(kv[0]);
    auto has = [&](const std::string& entry) {
        return std::find(env.begin(), env.end(), entry) != env.end();
    };
    EXPECT_TRUE(has(std::string("PATH=") + platform::kChildPath));
    EXPECT_TRUE(has("LANG=de_DE.UTF-8"));
    EXPECT_TRUE(has("LC_TIME=C"));
    EXPECT_TRUE(has("TZ=Europe/Berlin"));
    for (const auto& e : env) {
        const std::string name = e.substr(0, e.find('='));
        EXPECT_TRUE(name == "PATH" || name == "LANG" || name.rfind("LC_", 0) == 0 || name == "TZ" ||
                    name == "HOME" || name.find("SAN_OPTIONS") != std::string::npos)
            << e;
        EXPECT_EQ(e.find("/home/u"), std::string::npos) << e;
    }
}
