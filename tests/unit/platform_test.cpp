/*
 * Exercises the platform layer against real files, accounts and byte strings: path joining, text
 * decoding, property lists, copying, walking, bounded reads and atomic writes. The file tests
 * build a tree in a temporary folder of their own, run an operation and look at what it left or at
 * the errno it returned. Failures come back as values in Result or Status, so tables can pair a
 * call with the code it must give. One helper changes the file-system identity of a thread, so
 * that a permission error can be had under root too.
 */
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <thread>

#include "ScopedTempDir.h"
#include "platform/CopyEngine.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Plist.h"
#include "platform/SystemInfo.h"
#include "platform/Unicode.h"
#include "platform/Users.h"

namespace platform = kelvarin::platform;
using platform::joinPath;

namespace {

struct TempDir : kelvarin::test::ScopedTempDir {
    TempDir() : ScopedTempDir("kelvarin-platform") {}
};

// An atomic write by a thread whose file-system identity is nobody's: a
// folder of root's refuses it even when the test runs as root.
platform::Status writeAsNobody(const std::string& path) {
    platform::Status result;
    // The lambda writes result by reference; join() waits for it and makes the value visible to
    // this thread before it is returned.
    std::thread([&] {
        // Per thread: the rest of the process keeps its own identity.
        const uid_t previous = static_cast<uid_t>(::setfsuid(65534));
        // When the file-system uid goes from 0 to another value, Linux also takes away the
        // thread's power to bypass file permissions, and that is what lets the folder refuse. A
        // process that is not root cannot switch and writes as itself.
        result = platform::writeFileAtomically(path, "x");
        ::setfsuid(previous);
    }).join();
    return result;
}

// A look-up's result as a Status: what a table of cases compares.
template <typename T>
platform::Status status(const platform::Result<T>& result) {
    if (result) return {};
    return result.error();
}

}  // namespace

// Parts are joined by exactly one slash, empty parts are skipped, and a trailing slash on the last
// part is kept: /Users/demo/ and /Library/ give /Users/demo/Library/.
TEST(Path, JoinRules) {
    struct Case {
        std::vector<std::string> parts;
        std::string want;
    } cases[] = {
        {{"/Users/demo", "/Library/Logs/DiagnosticReports"},
         "/Users/demo/Library/Logs/DiagnosticReports"},
        {{"/Users/demo", "Library/Preferences/"}, "/Users/demo/Library/Preferences/"},
        {{"/Users/demo/", "/Library/"}, "/Users/demo/Library/"},
        {{"/Library", "", "ZOR"}, "/Library/ZOR"},
        {{"/", "Library"}, "/Library"},
        {{"/Library", "Application Support"}, "/Library/Application Support"},
        {{"/Users/u", "/Library/Logs/", "Vandrell"}, "/Users/u/Library/Logs/Vandrell"},
    };
    for (const auto& c : cases) {
        std::string got;
        // Two parts go through the two-argument overload and three through the list, so both are
        // held to the same rules. A row must have two or three parts, because the other branch
        // reads parts[2].
        if (c.parts.size() == 2)
            got = joinPath(c.parts[0], c.parts[1]);
        else
            got = joinPath({c.parts[0], c.parts[1], c.parts[2]});
        EXPECT_EQ(got, c.want);
    }
    EXPECT_EQ(platform::lastPathComponent("/a/b.app/"), "b.app");
    EXPECT_EQ(platform::pathExtension("/a/x.panic"), "panic");
    // A leading dot marks a hidden file and starts no extension.
    EXPECT_EQ(platform::pathExtension("/a/.Avx"), "");
    EXPECT_EQ(platform::fileUrlString("/tmp/a b/c", true), "file:///tmp/a%20b/c/");
    // The percent sign is escaped itself, or a reader of the URL would take it for the start of an
    // escape. The flag decides only about the trailing slash of a folder.
    EXPECT_EQ(platform::fileUrlString("/x%y", false), "file:///x%25y");
}

TEST(Unicode, CaseMappingRepairAndLines) {
    EXPECT_EQ(platform::lowercased("VANDRELL Über ΣΑ"), "vandrell über σα");
    EXPECT_EQ(platform::uppercased("vl"), "VL");
    // 0xFF becomes one U+FFFD, and so do the bytes E2 82 together, the start of a three-byte
    // sequence that is cut off. The literal is split because the b after \xFF would otherwise be
    // read as another hex digit.
    EXPECT_EQ(platform::repairUtf8("a\xFF"
                                   "b\xE2\x82"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_TRUE(platform::isValidUtf8("plain ü"));
    // An overlong form: NUL fits in one byte, so UTF-8 forbids this two-byte spelling of it.
    EXPECT_FALSE(platform::isValidUtf8("\xC0\x80"));
    // Besides CR and LF, the vertical tab, U+0085 and U+2028 end a line. Empty lines are not
    // returned: the two breaks between c and d yield nothing of their own.
    auto lines = platform::splitLines(
        "a\r\nb\rc\n\nd\xE2\x80\xA8"
        "e\x0B"
        "f\xC2\x85g");
    std::vector<std::string> got(lines.begin(), lines.end());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
    // The length is passed because the text holds zero bytes, and the constructor from a plain
    // literal would stop at the first.
    EXPECT_EQ(platform::decodeText(std::string("\xFF\xFE"
                                               "h\0i\0",
                                               6)),
              "hi");
    // There is no byte order mark here, so UTF-16 has to be recognised by the zero byte after each
    // character.
    EXPECT_EQ(platform::decodeText(std::string("h\0i\0!\0?\0", 8)), "hi!?");
    // This is not valid UTF-8, so E9 is taken as U+00E9, which becomes C3 A9.
    EXPECT_EQ(platform::decodeText("caf\xE9"), "caf\xC3\xA9");
}

TEST(Plist, XmlAndBinaryRoundTripAndBadInput) {
    platform::PlistValue::Dict inner{{"NSProviderIdentifier", "com.example.search"}};
    platform::PlistValue v(
        platform::PlistValue::Dict{{"name", "x"},
                                   {"n", 5},
                                   {"list", platform::PlistValue::Array{"a", "b"}},
                                   {"inner", inner}});
    // The parser is not told which format it gets and has to recognise it from the bytes.
    for (bool binary : {false, true}) {
        auto bytes = binary ? platform::toBinaryPlist(v) : platform::toXmlPlist(v);
        auto back = platform::parsePlist(bytes);
        ASSERT_TRUE(back) << binary;
        EXPECT_EQ(back->stringFor("name"), "x");
        EXPECT_EQ(back->get("n")->integer(), 5);
        EXPECT_EQ(back->get("list")->array()->size(), 2u);
        EXPECT_EQ(back->get("inner")->stringFor("NSProviderIdentifier"), "com.example.search");
    }
    for (std::string bad :
         {std::string(), std::string("garbage"), std::string("bplist00\x01\x02", 10),
          platform::toBinaryPlist(v).substr(0, 20), std::string("<plist><dict><key>a")}) {
        auto r = platform::parsePlist(bad);
        // Damaged input only has to come back with an answer. An error passes, and so does a
        // dictionary, null or string, because the test does not fix how much of a broken list the
        // parser may accept.
        EXPECT_TRUE(!r || r->isDict() || r->isNull() || r->isString());
    }
}

TEST(CopyEngine, KeepsLinksModesSpecialFilesAndNeverOverwrites) {
    TempDir t;
    std::string src = t / "src";
    platform::createDirectories(src + "/sub/deeper");
    platform::writeFileAtomically(src + "/a.txt", "alpha");
    ::chmod((src + "/a.txt").c_str(), 0640);
    platform::writeFileAtomically(src + "/sub/deeper/b", "beta");
    ::symlink("/", (src + "/to-root").c_str());
    ::symlink("sub", (src + "/loop").c_str());
    ::mkfifo((src + "/fifo").c_str(), 0600);
    ::chmod((src + "/sub").c_str(), 0750);

    std::string dst = t / "dst";
    // The links and the pipe have to be recreated, not opened: following to-root would take in the
    // whole file system, and opening a pipe for reading normally waits for a writer.
    ASSERT_TRUE(platform::copyItem(src, dst));
    EXPECT_EQ(platform::readFile(dst + "/a.txt"), "alpha");
    EXPECT_EQ(platform::attributesOfItem(dst + "/a.txt")->permissions, 0640);
    EXPECT_EQ(platform::attributesOfItem(dst + "/sub")->permissions, 0750);
    EXPECT_EQ(platform::readFile(dst + "/sub/deeper/b"), "beta");
    EXPECT_EQ(platform::readSymbolicLink(dst + "/to-root"), "/");
    // The attributes are those of the link itself, or the kind would be that of the folder sub.
    EXPECT_EQ(platform::attributesOfItem(dst + "/loop")->kind, platform::FileKind::Symlink);
    EXPECT_EQ(platform::attributesOfItem(dst + "/fifo")->kind, platform::FileKind::Fifo);
    EXPECT_EQ(platform::attributesOfItem(src + "/a.txt")->modified.tv_sec,
              platform::attributesOfItem(dst + "/a.txt")->modified.tv_sec);

    EXPECT_FALSE(platform::copyItem(src + "/a.txt", dst + "/sub/deeper/b"))
        << "existing destination";
    EXPECT_EQ(platform::readFile(dst + "/sub/deeper/b"), "beta");
}

TEST(CopyEngine, VetoLeavesOutAFolderWithEverythingBelow) {
    TempDir t;
    std::string src = t / "Vandrell";
    platform::createDirectories(src + "/korvonix/Cache/inner");
    platform::writeFileAtomically(src + "/korvonix/Cache/inner/x", "x");
    platform::writeFileAtomically(src + "/korvonix/keep", "k");
    std::vector<std::string> asked;
    // The filter gets the source path first and returns false to leave an item out. Recording the
    // paths shows which items were asked about, not just what was copied.
    ASSERT_TRUE(platform::copyItem(src, t / "out", [&](const std::string& s, const std::string&) {
        asked.push_back(s);
        return s.find("korvonix/Cache") == std::string::npos;
    }));
    EXPECT_TRUE(platform::fileExists(t / "out/korvonix/keep"));
    EXPECT_FALSE(platform::fileExists(t / "out/korvonix/Cache"));
    for (const auto& a : asked)
        EXPECT_EQ(a.find("inner"), std::string::npos) << "asked below a vetoed folder";
    EXPECT_EQ(asked.front(), src) << "the root item is asked too";
}

TEST(FileSystem, DeepTreesEnumerateAndRemoveWithoutRecursionLimits) {
    TempDir t;
    std::string p = t / "d";
    std::string rel;
    for (int i = 0; i < 300; ++i) rel += "/n";
    ASSERT_TRUE(platform::createDirectories(p + rel));
    auto e = platform::DirectoryEnumerator::open(p);
    ASSERT_TRUE(e);
    int n = 0;
    while (e->next()) ++n;
    // The root is not yielded, so 300 nested folders give 300 entries.
    EXPECT_EQ(n, 300);
    EXPECT_TRUE(platform::removeItem(p));
    EXPECT_FALSE(platform::fileExists(p));
}

TEST(FileSystem, ReadFileRefusesFifosAndCapsSize) {
    TempDir t;
    ::mkfifo((t / "fifo").c_str(), 0600);
    EXPECT_FALSE(platform::readFile(t / "fifo"));
    platform::writeFileAtomically(t / "f", "0123456789");
    // A file over the limit is refused and not cut short. The limit is inclusive: ten bytes fail
    // under 5 and are read under 10.
    EXPECT_FALSE(platform::readFile(t / "f", 5));
    EXPECT_EQ(platform::readFile(t / "f", 10), "0123456789");
    EXPECT_FALSE(platform::writeFileAtomically(t.path, "x")) << "a folder is never replaced";
}

// The bounded read of an open descriptor says why it refused: what the
// upload names to the user rests on these errors.
TEST(FileSystem, BoundedReadOfAnOpenFileSaysWhyItRefused) {
    TempDir t;
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
    ASSERT_TRUE(platform::writeFileAtomically(t / "f", "0123456789"));
    ASSERT_EQ(::symlink("f", (t / "link").c_str()), 0);
    ASSERT_EQ(::mkdir((t / "folder").c_str(), 0700), 0);
    struct Case {
        const char* name;
        platform::LinkAtEnd links;
        uint64_t maxBytes;
        int openError;  // 0: opens
        int readError;  // 0: reads "0123456789"
    };
    // Ten bytes pass at a limit of 10 and fail with EFBIG at 9, and 0 is a real limit, not a sign
    // for none. With Refuse, a link at the end of the path fails already on opening, with ELOOP. A
    // pipe and a folder do open, and only the read turns them away, with EINVAL.
    const Case cases[] = {
        {"f", platform::LinkAtEnd::Refuse, 10, 0, 0},
        {"f", platform::LinkAtEnd::Refuse, 9, 0, EFBIG},
        {"f", platform::LinkAtEnd::Follow, 0, 0, EFBIG},
        {"link", platform::LinkAtEnd::Follow, 10, 0, 0},
        {"link", platform::LinkAtEnd::Refuse, 10, ELOOP, 0},
        {"missing", platform::LinkAtEnd::Follow, 10, ENOENT, 0},
        // Opened without waiting for a writer, then refused.
        {"fifo", platform::LinkAtEnd::Refuse, 10, 0, EINVAL},
        {"folder", platform::LinkAtEnd::Follow, 10, 0, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " max " + std::to_string(c.maxBytes));
        auto fd = platform::openForReading(t / c.name, c.links);
        ASSERT_EQ(fd.ok(), c.openError == 0);
        if (!fd) {
            EXPECT_EQ(fd.error().code, c.openError);
            continue;
        }
        auto text = platform::readBounded(fd->get(), c.maxBytes);
        ASSERT_EQ(text.ok(), c.readError == 0);
        if (text)
            EXPECT_EQ(*text, "0123456789");
        else
            EXPECT_EQ(text.error().code, c.readError);
    }
    // Read from the start whatever the descriptor's offset.
    auto fd = platform::openForReading(t / "f");
    ASSERT_TRUE(fd);
    char first[4];
    // Moves the offset to 4, after which a read from the current position would return only
    // 456789.
    ASSERT_EQ(::read(fd->get(), first, sizeof first), 4);
    EXPECT_EQ(platform::readBounded(fd->get(), 10).value_or(""), "0123456789");
}

// Failed operations say why, so callers can tell a missing item from one
// they may not read from any other failure.
TEST(PlatformErrors, CopyListAndWalkReportTheErrno) {
    TempDir t;
    ASSERT_TRUE(platform::writeFileAtomically(t / "file", "x"));
    ASSERT_TRUE(platform::createDirectories(t / "folder"));
    struct CopyCase {
        const char* what;
        std::string source, destination;
        int errnoWanted;
    } copies[] = {
        {"missing source", t / "nope", t / "out1", ENOENT},
        {"existing destination", t / "file", t / "folder", EEXIST},
        {"missing destination parent", t / "file", t / "no/such/out", ENOENT},
        {"empty source", "", t / "out2", EINVAL},
    };
    for (const auto& c : copies) {
        auto status = platform::copyItem(c.source, c.destination);
        ASSERT_FALSE(status) << c.what;
        EXPECT_EQ(status.error().code, c.errnoWanted) << c.what;
    }
    // The same source copies to a free name, so the errors above come from the paths and not from
    // the file.
    EXPECT_TRUE(platform::copyItem(t / "file", t / "out3").ok());

    struct ListCase {
        std::string path;
        int errnoWanted;
    } lists[] = {{t / "nope", ENOENT}, {t / "file", ENOTDIR}};
    for (const auto& c : lists) {
        auto listing = platform::listDirectory(c.path);
        ASSERT_FALSE(listing) << c.path;
        EXPECT_EQ(listing.error().code, c.errnoWanted) << c.path;
        // missing() covers ENOTDIR as well as ENOENT: a file where a folder is wanted also means
        // that the folder is not there.
        EXPECT_TRUE(listing.error().missing()) << c.path;
        auto walk = platform::DirectoryEnumerator::open(c.path);
        ASSERT_FALSE(walk) << c.path;
        EXPECT_EQ(walk.error().code, c.errnoWanted) << c.path;
    }
    EXPECT_EQ(platform::copyItem(t / "nope", t / "out4").error().message(),
              "No such file or directory");

    // A folder below the root that cannot be entered is still yielded, and
    // the walk says it is incomplete (root reads any folder, so a mode is no
    // use here: a folder swapped for a link after its entry was read is).
    ASSERT_TRUE(platform::createDirectories(t / "walk/sub"));
    auto walk = platform::DirectoryEnumerator::open(t / "walk");
    ASSERT_TRUE(walk);
    // At this point sub has been yielded but not entered; the walk opens it on the following call,
    // so the swap below falls in between.
    ASSERT_EQ(walk->next(), t / "walk/sub");
    ASSERT_TRUE(platform::removeItem(t / "walk/sub"));
    ASSERT_EQ(::symlink(".", (t / "walk/sub").c_str()), 0);
    // This looks like the ordinary end of a walk; only firstError() tells that something was left
    // out.
    EXPECT_EQ(walk->next(), std::nullopt);
    ASSERT_TRUE(walk->firstError().has_value());
    // The link leads to a real folder, so ENOTDIR shows that the walk does not follow it.
    EXPECT_EQ(walk->firstError()->code, ENOTDIR);
}

// Accounts, system facts and atomic writes answer with the same error
// values: a missing account is ENOENT, and a write names the errno of the
// step that failed.
TEST(PlatformErrors, LookUpsAndAtomicWritesReportTheErrno) {
    TempDir t;
    ASSERT_TRUE(platform::writeFileAtomically(t / "file", "x"));
    ASSERT_TRUE(platform::createDirectories(t / "folder"));
    // Nobody has write permission, so the folder refuses an owner who is not root as well as the
    // identity that writeAsNobody takes on.
    ASSERT_EQ(::chmod((t / "folder").c_str(), 0555), 0);
    // A uid no account has (the largest a 32-bit uid can be, but -1).
    const uid_t nobodyHas = static_cast<uid_t>(-2);
    struct Case {
        const char* what;
        std::function<platform::Status()> call;
        int errnoWanted;  // 0: succeeds
    } cases[] = {
        {"account by name", [] { return status(platform::userAccountByName("root")); }, 0},
        {"account by id", [] { return status(platform::userAccountById(0)); }, 0},
        {"home by name", [] { return status(platform::homeDirectoryForUser("root")); }, 0},
        {"host name", [] { return status(platform::hostName()); }, 0},
        {"unknown name",
         [] { return status(platform::userAccountByName("kelvarin-no-such-user")); }, ENOENT},
        {"empty name", [] { return status(platform::userAccountByName("")); }, ENOENT},
        {"unknown id", [&] { return status(platform::userAccountById(nobodyHas)); }, ENOENT},
        {"home of unknown name",
         [] { return status(platform::homeDirectoryForUser("kelvarin-no-such-user")); }, ENOENT},
        {"write", [&] { return platform::writeFileAtomically(t / "new", "x"); }, 0},
        {"write into a missing folder",
         [&] { return platform::writeFileAtomically(t / "no/such/file", "x"); }, ENOENT},
        {"write below a file", [&] { return platform::writeFileAtomically(t / "file/x", "x"); },
         ENOTDIR},
        {"write over a folder", [&] { return platform::writeFileAtomically(t / "folder", "x"); },
         EISDIR},
        {"write into a folder of someone else", [&] { return writeAsNobody(t / "folder/x"); },
         EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = c.call();
        if (c.errnoWanted == 0) {
            EXPECT_TRUE(result.ok()) << result.error().message();
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, c.errnoWanted) << result.error().message();
    }
    // The table compares error codes alone, so the values found are checked here.
    EXPECT_EQ(platform::userAccountByName("root")->uid, 0u);
    EXPECT_EQ(platform::userAccountById(0)->name, "root");
    EXPECT_FALSE(platform::hostName()->empty());
    // A failed write leaves neither the file nor its temporary beside it.
    auto left = platform::listDirectory(t.path);
    ASSERT_TRUE(left);
    // Of the writes in the table only the one to new succeeds; a temporary left in this folder by
    // a failed one would raise the count.
    EXPECT_EQ(left->size(), 3u) << "file, folder, new";
    EXPECT_EQ(platform::readFile(t / "folder/x"), std::nullopt);
}
