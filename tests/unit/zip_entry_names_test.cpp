#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FakeMac.h"
#include "ScopedTempDir.h"
#include "ZipNames.h"
#include "core/ZipEntryNames.h"
#include "platform/FileSystem.h"

using kelvarin::test::runHost;
using kelvarin::test::ScopedTempDir;

namespace {

const std::string kUmlaut =
    "Pr\xC3\xBC"
    "fbericht";                                           // Prüfbericht
const std::string kCjk = "\xE6\x97\xA5\xE6\x9C\xAC.log";  // 日本.log
const std::string kNotUtf8 = "caf\xE9.txt";

// A folder with names beyond ASCII, zipped by Info-ZIP's zip as the archive
// step runs it, with no UTF-8 locale it could find (an empty LOCPATH), so its
// names are unmarked whatever this machine has installed. `extra` adds
// options ("-fz": zip64 records throughout).
std::string zipOfNames(const ScopedTempDir& dir, const std::string& extra = "") {
    const std::string top = dir / "run";
    kelvarin::platform::createDirectories(top + "/" + kUmlaut);
    kelvarin::platform::writeFileAtomically(top + "/" + kUmlaut + "/" + kCjk, "log text\n");
    kelvarin::platform::writeFileAtomically(top + "/plain.txt", "plain\n");
    kelvarin::platform::writeFileAtomically(top + "/" + kNotUtf8, "x\n");
    EXPECT_EQ(::symlink(kUmlaut.c_str(), (top + "/link").c_str()), 0);
    kelvarin::platform::createDirectories(dir / "nolocale");
    std::vector<std::string> command = {
        "/usr/bin/env", "-i", "LOCPATH=" + dir / "nolocale", "/usr/bin/zip", "-q", "-r", "-y"};
    if (!extra.empty()) command.push_back(extra);
    command.insert(command.end(), {dir / "a.zip", "run"});
    // zip takes the folder by a relative name, from its parent.
    const std::string shell = "cd '" + dir.path + "' && exec \"$@\"";
    command.insert(command.begin(), {"/bin/sh", "-c", shell, "sh"});
    auto r = runHost(command);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return dir / "a.zip";
}

}  // namespace

// Names beyond ASCII get the UTF-8 flag in both headers and read back as the
// same text; ASCII names and names that are not UTF-8 stay as they were; the
// archive stays whole (data, links), also in its zip64 form, and marking
// twice changes nothing more.
TEST(ZipEntryNames, MarksUtf8NamesOnly) {
    for (const std::string extra : {"", "-fz"}) {
        SCOPED_TRACE(extra);
        ScopedTempDir dir("kelvarin-zipnames");
        const std::string zip = zipOfNames(dir, extra);
        auto before = kelvarin::test::zipNamesByPython(zip);
        ASSERT_EQ(before.check, "ok");
        ASSERT_FALSE(before.hasMarked("run/" + kUmlaut + "/")) << "zip marked it itself";

        ASSERT_TRUE(kelvarin::markUtf8EntryNames(zip));
        auto after = kelvarin::test::zipNamesByPython(zip);
        EXPECT_EQ(after.check, "ok");
        EXPECT_TRUE(after.hasMarked("run/" + kUmlaut + "/"));
        EXPECT_TRUE(after.hasMarked("run/" + kUmlaut + "/" + kCjk));
        for (const auto& e : after.entries) {
            const bool beyondAscii = e.name.find_first_of("\xC3\xE6") != std::string::npos;
            if (!beyondAscii) {
                EXPECT_EQ(e.flags & 0x800, 0u) << e.name;
            }
        }
        EXPECT_EQ(after.entries.size(), before.entries.size());

        const auto once = kelvarin::platform::readFile(zip);
        ASSERT_TRUE(kelvarin::markUtf8EntryNames(zip));
        EXPECT_EQ(kelvarin::platform::readFile(zip), once);

        // unzip checks every entry's data and keeps the link a link.
        auto test = runHost({"/usr/bin/unzip", "-tq", zip});
        EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
        auto listing =
            runHost({"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/unzip", "-Z", zip, "run/link"});
        EXPECT_EQ(listing.out.rfind("l", 0), 0u) << listing.out;
        auto data = runHost({"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/unzip", "-p", zip,
                             "run/" + kUmlaut + "/" + kCjk});
        EXPECT_EQ(data.out, "log text\n");
    }
}

// What is no zip, or a zip cut short, is left exactly as it was.
TEST(ZipEntryNames, LeavesWhatItCannotReadUntouched) {
    ScopedTempDir dir("kelvarin-zipnames");
    const std::string zip = zipOfNames(dir);
    const std::string whole = kelvarin::platform::readFile(zip).value_or("");
    ASSERT_FALSE(whole.empty());
    const std::vector<std::string> broken = {
        "not a zip at all", whole.substr(0, whole.size() / 2),
        // The central directory cut, the end record kept.
        whole.substr(0, whole.size() - 60) + whole.substr(whole.size() - 22)};
    for (size_t i = 0; i < broken.size(); ++i) {
        const std::string path = dir / ("broken" + std::to_string(i) + ".zip");
        ASSERT_TRUE(kelvarin::platform::writeFileAtomically(path, broken[i]));
        EXPECT_FALSE(kelvarin::markUtf8EntryNames(path)) << i;
        EXPECT_EQ(kelvarin::platform::readFile(path), broken[i]) << i;
    }
    EXPECT_FALSE(kelvarin::markUtf8EntryNames(dir / "missing.zip"));
    ASSERT_EQ(::symlink(zip.c_str(), (dir / "link.zip").c_str()), 0);
    EXPECT_FALSE(kelvarin::markUtf8EntryNames(dir / "link.zip"));
}
