// vandrell-inspect on archives the tests build: the integrity check (an
// altered byte, a removed file, an added file, a changed link), an archive
// without run.json, a sealed one, and hostile archives (names that climb
// out, a link entry, a zip bomb, 100,000 entries, markup and URL schemes
// in names): nothing written, bounded, everything escaped.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "InspectRun.h"
#include "SampleRun.h"
#include "ScopedTempDir.h"
#include "TestArchive.h"
#include "inspect/Escaping.h"
#include "inspect/Inspection.h"
#include "inspect/ProductTable.h"
#include "inspect/TriageHtml.h"
#include "inspect/TriageJson.h"
#include "inspect/TriageText.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"

using namespace kelvarin::test;
using namespace kelvarin::inspect;

namespace {

// The sample run with its run.json, after `change` altered the entries
// (run.json is made before the change, as the collector made it).
std::string sampleArchive(const std::string& dir, std::vector<TestEntry> entries,
                          const std::function<void(std::vector<TestEntry>&)>& change = {},
                          const nlohmann::json& extra = nlohmann::json::object()) {
    std::string record = runRecordFor(kTop, entries, extra);
    // The entry is appended after the record is computed, and its last field says it is not
    // listed: run.json names every file but itself.
    entries.push_back({kTop + "/run.json", record, TestEntry::File, false});
    if (change) change(entries);
    // The name is fixed, so two calls with the same `dir` give the same path. A test that needs
    // several archives at once must use several directories.
    std::string path = dir + "/VLProfilerTool_Output.zip";
    writeZip(path, entries);
    return path;
}

// Looks up an entry by its name below kTop and gives the first match, or null when there is none;
// the callers dereference the result at once, so `rel` has to exist in the sample. The pointer
// goes into the vector itself: writing through it changes the entry, and a push_back or erase
// afterwards can leave it dangling.
TestEntry* find(std::vector<TestEntry>& entries, const std::string& rel) {
    for (auto& e : entries)
        if (e.name == kTop + "/" + rel) return &e;
    return nullptr;
}

// Binary mode keeps the bytes as given. The stream is a temporary, so it is closed and flushed at
// the end of its statement, before the path is returned; that is what lets a call stand directly
// in the arguments of runInspect.
std::string writeFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

}  // namespace

TEST(Inspect, IntactSampleGivesEveryPartOfTheTriage) {
    // The extra record holds four steps with four different outcomes, which is where the line "1
    // ok, 1 missing, 1 denied, 1 timeout" comes from. The missing step names the product vpn, and
    // the same outcome shows again on that product's own line.
    ScopedTempDir dir;
    auto archive =
        sampleArchive(dir.path, sampleRun(), {},
                      {{"preflight", {{"fullDiskAccess", {{"result", "granted"}}}}},
                       {"steps",
                        {{{"stage", "system"},
                          {"function", "dump(command:filename:)"},
                          {"outcome", "timeout"},
                          {"detail", "/usr/sbin/kextstat stopped after 600 s"}},
                         {{"stage", "apps"},
                          {"function", "copyDiagnosticReports()"},
                          {"outcome", "denied"},
                          {"detail",
                           "/Users/demo/Library/Logs/DiagnosticReports: "
                           "Permission denied"}},
                         {{"stage", "apps"},
                          {"function", "collect()"},
                          {"product", "vpn"},
                          {"outcome", "missing"},
                          {"detail", "/private/var/tmp/vpn_install_info"}},
                         {{"stage", "system"}, {"function", "dumpTop()"}, {"outcome", "ok"}}}}});
    auto r = runInspect({archive});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string& out = r.out;
    // Integrity comes first.
    EXPECT_EQ(out.find("Integrity  INTACT"), out.find('\n') + 1) << out;
    // Each fact is looked for anywhere in the output, so a pass says nothing about the order of
    // the sections; only the place of the integrity line is checked, just above.
    for (const char* fact :
         {"2026-12-16 18:16:49 UTC, 3.2 s, cut by a bound",
          "user run as demo (uid 501)",
          "Vandrell edition",
          "personal data not hidden",
          "MacBook Pro (MacBookPro18,3); macOS 14.2.1 (23C71); up 3 days, 2 hours, 4 minutes; "
          "free 182.37 GB (182,370,000,000 bytes); Full Disk Access granted",
          "1 ok, 1 missing, 1 denied, 1 timeout",
          "timeout   system dump(command:filename:): /usr/sbin/kextstat stopped after 600 s",
          "denied    apps copyDiagnosticReports(): /Users/demo/Library/Logs/DiagnosticReports",
          "korvonix        installed 8.2.1 (/Library/Vandrell/ZOR/KorvoGuard.app)",
          "agent           installed 3.4.0",
          "vpn             not installed; collection missing",
          "extension: 180  0 0xffffff7f 0x4000 0x4000 com.vandrell.Quillon (8.2.1)",
          "grant: 2|com.vandrell.VLLDaemon",
          "log: 2026-12-16 09:00:02 ERROR update server unreachable",
          "2 crash, 0 hang, 1 panic",
          "2026-12-14 22:05:12  panic  korvonix        Kernel",
          "2026-12-10 08:00:00  hang   agent           vlagentd",
          "Chrome  Default     uBlock Origin 1.54.0",
          "Safari  -           com.example.blocker.ext 2.1 (enabled)",
          "(disabled)",
          "1 known paths found:",
          "/Library/LaunchAgents/com.pcv.hlpramc.plist"})
        EXPECT_NE(out.find(fact), std::string::npos) << fact << "\n" << out;
    // One or two screens.
    EXPECT_LT(std::count(out.begin(), out.end(), '\n'), 100) << out;

    // The same archive once more, as JSON: here values are compared exactly, where the text was
    // only searched for fragments.
    auto j = kelvarin::platform::parseJson(runInspect({"--json", archive}).out);
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["schema"], 1);
    EXPECT_EQ((*j)["verdict"], "intact");
    EXPECT_EQ((*j)["run"]["state"], "cut by a bound");
    EXPECT_EQ((*j)["mac"]["model"]["file"], kTop + "/system/SPHardwareDataType.txt");
    EXPECT_EQ((*j)["timeline"].size(), 4u);
    EXPECT_EQ((*j)["timeline"][3]["product"], "korvonix");
    EXPECT_EQ((*j)["browserExtensions"][0]["name"], "uBlock Origin");
    EXPECT_EQ((*j)["products"][0]["processes"].size(), 1u);
}

// Each tampering is named at the top with its kind, and the exit status
// says the archive is not what was collected.
TEST(Inspect, TamperingIsNamedAndSetsTheExitStatus) {
    // `change` runs on the entries after run.json was computed from them, and `line` is the start
    // of the detail line it must cause. Some of these stop at an open bracket, which leaves the
    // rest of the wording free.
    struct Case {
        const char* what;
        std::function<void(std::vector<TestEntry>&)> change;
        std::string line;
    };
    // The first case flips the lowest bit of byte 40, so the size stays the same and only the hash
    // can tell; the grown file differs in size as well. The removal turns the pointer from find
    // into an index by subtracting e.data(), because erase wants an iterator.
    const std::vector<Case> cases = {
        {"one byte altered", [](auto& e) { find(e, "system/ps.txt")->data[40] ^= 1; },
         "altered  system/ps.txt  (SHA-256 differs from run.json)"},
        {"a file removed",
         [](auto& e) { e.erase(e.begin() + (find(e, "apps/appvers.txt") - e.data())); },
         "missing  apps/appvers.txt  (listed in run.json, not in the archive)"},
        {"a file added",
         [](auto& e) {
             e.push_back({kTop + "/extra/payload.sh", "#!/bin/sh\n", TestEntry::File});
         },
         "added    extra/payload.sh  (not in run.json)"},
        {"a file grown", [](auto& e) { find(e, "tool.log")->data += "x"; }, "altered  tool.log  ("},
        {"a file turned into a link",
         [](auto& e) {
             // Both fields have to change together: the data of a link entry is its target, so the
             // old log text would otherwise become the path the link points to.
             auto* t = find(e, "tool.log");
             t->type = TestEntry::Link;
             t->data = "/etc/passwd";
         },
         "altered  tool.log  (a link in the archive, a file in run.json)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A directory for each case, since sampleArchive uses one file name for all of them.
        ScopedTempDir dir;
        auto archive = sampleArchive(dir.path, sampleRun(), c.change);
        auto r = runInspect({archive});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        // The position just after the first newline, which is the start of the second line. The
        // verdict has to stand exactly there, below the line with the archive's path.
        auto second = r.out.find('\n') + 1;
        EXPECT_EQ(r.out.find("Integrity  ALTERED: "), second) << r.out;
        // The leading newline and two blanks tie the match to the beginning of an indented detail
        // line, so the same words further along a line would not pass.
        EXPECT_NE(r.out.find("\n  " + c.line), std::string::npos) << r.out;
    }
}

TEST(Inspect, LinkEntriesAreComparedByTheirTargetNeverFollowed) {
    ScopedTempDir dir;
    auto entries = sampleRun();
    // The link is marked as listed and added before the record is made, so run.json knows it with
    // the target "agent". Unchanged it must count as intact; below, only the target in the archive
    // moves to "/" while the record keeps the old one.
    entries.push_back({kTop + "/apps/current", "agent", TestEntry::Link, true});
    auto archive = sampleArchive(dir.path, entries);
    EXPECT_EQ(runInspect({archive}).exitCode, 0);
    archive =
        sampleArchive(dir.path, entries, [](auto& e) { find(e, "apps/current")->data = "/"; });
    auto r = runInspect({archive});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("altered  apps/current  (link to \"/\", recorded \"agent\")"),
              std::string::npos)
        << r.out;
}

// Status 3 stands for an archive that can be read but not checked. The facts on the Mac and its
// products come from the collected files and not from run.json, so they must still appear; only
// the part on the run itself is given as not recorded.
TEST(Inspect, WithoutRunRecordWhatIsThereIsShownUnchecked) {
    ScopedTempDir dir;
    auto entries = sampleRun();
    std::string path = dir.path + "/old.zip";
    writeZip(path, entries);
    auto r = runInspect({path});
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_NE(r.out.find("Integrity  UNCHECKED: the archive holds no run.json"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Run        not recorded"), std::string::npos);
    EXPECT_NE(r.out.find("MacBook Pro (MacBookPro18,3)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("korvonix        installed 8.2.1"), std::string::npos) << r.out;

    // A record this reader cannot use is the same as none, and says why.
    entries.push_back({kTop + "/run.json", "{\"schema\": 7}", TestEntry::File});
    // Written to the same path as before, now with a record whose schema number the reader does
    // not accept.
    writeZip(path, entries);
    r = runInspect({path});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.out.find("run.json has schema 7"), std::string::npos) << r.out;
}

// The statuses pinned here are 4 for a sealed archive, 5 for a file that cannot be read as an
// archive and 2 for wrong usage. Scripts can tell them from 1 (altered), 3 (unchecked) and 6
// (refused), which other tests cover.
TEST(Inspect, SealedUnreadableAndUsageHaveTheirOwnStatus) {
    ScopedTempDir dir;
    // A binary OpenPGP message begins with a packet tag (top bit set).
    auto sealed = writeFile(dir.path + "/VLProfilerTool_Output.zip.gpg",
                            std::string("\x85\x02\x0c\x03", 4) + std::string(100, 'x'));
    auto r = runInspect({sealed});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.out.find("decrypt it first with gpg; see docs/sealing.md"), std::string::npos)
        << r.out;
    // The hint is expected on both streams, so it still reaches a user who redirected one of them.
    EXPECT_NE(r.err.find("decrypt it first with gpg; see docs/sealing.md"), std::string::npos);
    // The text form is known by its header line alone; the body here is only a fragment that no
    // tool could decrypt.
    auto armored = writeFile(dir.path + "/case.asc", "-----BEGIN PGP MESSAGE-----\n\nhQIMA\n");
    EXPECT_EQ(runInspect({armored}).exitCode, 4);

    // Three ways to be unreadable: no zip at all, a zip signature without a zip behind it, and a
    // path that does not exist. In the second string the escape \x04 ends because "g" is no hex
    // digit; a word beginning with a to f would be swallowed into it.
    EXPECT_EQ(runInspect({writeFile(dir.path + "/notes.txt", "hello")}).exitCode, 5);
    // A zip's signature followed by garbage.
    EXPECT_EQ(runInspect({writeFile(dir.path + "/broken.zip", "PK\x03\x04garbage")}).exitCode, 5);
    EXPECT_EQ(runInspect({dir.path + "/absent.zip"}).exitCode, 5);
    EXPECT_EQ(runInspect({}).exitCode, 2);
    EXPECT_EQ(runInspect({"--html"}).exitCode, 2);
    // Status 2 and not 5, although no a.zip was made: the unknown option decides before the
    // missing file does.
    EXPECT_EQ(runInspect({"--bogus", "a.zip"}).exitCode, 2);
}

namespace {

// Gives the bare deflate stream that a zip entry holds. The window bits of -15 ask zlib for raw
// output; a positive 15 would wrap it in a zlib header and checksum, which do not belong in a zip.
std::string rawDeflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, so it comes after deflateInit2. With a buffer of
    // that size one deflate call with Z_FINISH completes the stream, and no loop is needed; the
    // string is then cut to the bytes really produced.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The checksum is taken over the uncompressed data, as the zip format wants it, so the crafted
// archives below lie about sizes only and not about the CRC.
uint32_t crcOf(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Every item below `dir`, so a test can see that nothing was written.
std::vector<std::string> tree(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms do not throw: a directory that cannot be opened gives an empty list,
    // and a failing step ends the walk. Links are listed but not followed.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        out.push_back(it->path().string());
    // The order of a directory walk is unspecified; without sorting, two equal trees could compare
    // as different.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(Inspect, NamesThatClimbOutAndLinksAreNamedNeverWritten) {
    ScopedTempDir dir;
    // The tool runs two levels below the temporary directory so that a climbing name would still
    // land where tree() looks. From work/inner, "../escaped.txt" would become work/escaped.txt,
    // and kTop + "/../../escaped2.txt" goes down one folder and up two, to work/escaped2.txt. The
    // absolute name falls outside and gets its own check.
    const std::string work = dir.path + "/work/inner";
    kelvarin::platform::createDirectories(work);
    auto archive = sampleArchive(dir.path, sampleRun(), [](auto& e) {
        e.push_back({"../escaped.txt", "climb", TestEntry::File});
        e.push_back({kTop + "/../../escaped2.txt", "climb", TestEntry::File});
        e.push_back({"/tmp/inspect-absolute-entry.txt", "absolute", TestEntry::File});
        e.push_back({kTop + "/apps/evil-link", "/etc/shadow", TestEntry::Link});
        e.push_back({kTop + "/apps/evil-link/through.txt", "via link", TestEntry::File});
    });
    // Taken after the archive is built, so the archive itself is in both lists and only what the
    // tool writes can differ.
    auto before = tree(dir.path);
    // The page's name is relative and so resolves against `work`, the second argument.
    auto r = runInspect({archive, "--html", "page.html"}, work);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    for (const char* line : {"added    ../escaped.txt  (its name climbs out of the folder)",
                             "added    /tmp/inspect-absolute-entry.txt  (its name climbs out",
                             "added    "
                             "0F8E2C1A-4B7D-4E55-9C3B-2A6D1E0F9B21/../../escaped2.txt",
                             "added    apps/evil-link  (not in run.json)",
                             "added    apps/evil-link/through.txt  (not in run.json)"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // Only the page that was asked for.
    auto after = tree(dir.path);
    // The expected tree is the old one plus the page; it is sorted again because tree() returns a
    // sorted list.
    before.push_back(work + "/page.html");
    std::sort(before.begin(), before.end());
    EXPECT_EQ(after, before);
    EXPECT_FALSE(kelvarin::platform::fileExists("/tmp/inspect-absolute-entry.txt"));
    // The page links no name that climbs out.
    auto page = kelvarin::platform::readFile(work + "/page.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->find("href=\"./.."), std::string::npos);
    EXPECT_EQ(page->find("href=\"/"), std::string::npos);
    // Nor a link entry, nor a name below one: unpacked, either leads out.
    EXPECT_EQ(page->find("evil-link\""), std::string::npos) << *page;
    EXPECT_EQ(page->find("evil-link/through.txt\""), std::string::npos) << *page;
    // The name is still shown, as plain text in a span: dropping the link must not hide the entry
    // from the reader.
    EXPECT_NE(page->find("apps/evil-link/through.txt</span>"), std::string::npos) << *page;
}

TEST(Inspect, ZipBombsEndWithAClearMessage) {
    ScopedTempDir dir;
    // 10 GB declared from a few bytes of deflate: refused before reading.
    std::string zeros(1 << 20, '\0');
    // The last argument is the size the entry declares: 10,000,000,000 bytes, printed as 10.0 GB,
    // while the stream really holds 1 MiB of zeros. The refusal can therefore only rest on the
    // declared figures.
    auto bomb = writeFile(
        dir.path + "/bomb.zip",
        craftedZip(kTop + "/apps/oslog.log", rawDeflate(zeros), crcOf(zeros), 10'000'000'000ull));
    auto r = runInspect({bomb});
    EXPECT_EQ(r.exitCode, 6) << r.out << r.err;
    EXPECT_NE(r.out.find("declares 10.0 GB from"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("this looks like a zip bomb"), std::string::npos) << r.out;

    // A liar: it declares 1000 bytes and inflates to 1 MiB. Reading stops
    // at what it declared.
    auto liar =
        writeFile(dir.path + "/liar.zip",
                  craftedZip(kTop + "/apps/oslog.log", rawDeflate(zeros), crcOf(zeros), 1000));
    r = runInspect({liar});
    EXPECT_NE(r.exitCode, 0) << r.out;
    // Two endings are accepted: a refusal as a bomb (6), or an archive that stays unchecked (3). A
    // plain success is not.
    EXPECT_TRUE(r.exitCode == 6 || r.exitCode == 3) << r.exitCode << r.out;
    EXPECT_TRUE(r.out.find("inflates beyond the size it declares") != std::string::npos ||
                r.out.find("UNCHECKED") != std::string::npos)
        << r.out;

    // A liar about its compressed size: 100 MiB "from 1 MiB" passes the
    // ratio of one entry; the archive itself is far smaller.
    std::string many(100 << 20, '\0');
    // Here the declared size is true and the compressed size is false. 100 MiB from a claimed 1
    // MiB is a ratio of 100, but deflate packs zeros about a thousand to one, so the whole file is
    // only some 100 KiB. The total must be held against the real size of the archive.
    auto hidden = writeFile(
        dir.path + "/hidden.zip",
        craftedZip(kTop + "/apps/oslog.log", rawDeflate(many), crcOf(many), many.size(), 1 << 20));
    r = runInspect({hidden});
    EXPECT_EQ(r.exitCode, 6) << r.out << r.err;
    EXPECT_NE(r.out.find("in all from an archive of"), std::string::npos) << r.out;
}

// The bound of one entry's ratio starts at 64 MiB; entries below it, each
// inflating a thousand times (or sharing one deflated stream), must not add
// up to hours of inflating from a small file.
TEST(Inspect, ManyEntriesJustBelowTheBombBoundAreRefusedTogether) {
    ScopedTempDir dir;
    auto entries = sampleRun();
    const std::string zeros(1 << 20, '\0');
    // 65 entries of 1 MiB make 65 MiB together, just past 64 MiB, while each alone stays far below
    // it. Only a check over the sum can refuse them.
    for (int i = 0; i < 65; ++i)
        entries.push_back({kTop + "/apps/application_support/zeros" + std::to_string(i), zeros});
    auto archive = sampleArchive(dir.path, entries);
    auto r = runInspect({archive});
    EXPECT_EQ(r.exitCode, 6) << r.out;
    EXPECT_NE(r.out.find("in all from an archive of"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("this looks like a zip bomb"), std::string::npos) << r.out;

    // The same entries at a real report's ratio are read.
    std::string text;
    // The changing numbers keep the text from packing as tightly as zeros. At some 34 bytes a line
    // the loop ends after about 31,000 rounds, so i * 7919 stays near 245 million, well within an
    // int.
    for (int i = 0; text.size() < zeros.size(); ++i)
        text += "2026-12-16 09:00:" + std::to_string(i % 60) + " line " + std::to_string(i * 7919) +
                "\n";
    // The 65 entries are found by their content, so `zeros` must still hold the same bytes.
    // sampleArchive then makes a new record for the new data, and the result is intact with the
    // total size hardly changed.
    for (auto& e : entries)
        if (e.data == zeros) e.data = text;
    EXPECT_EQ(runInspect({sampleArchive(dir.path, entries)}).exitCode, 0);
}

// An unpacker writes both entries of one name, the later over the earlier:
// a second run.json is one support may read in place of the one checked.
TEST(Inspect, ASecondRunRecordIsNamedAdded) {
    ScopedTempDir dir;
    // The second record goes in under another name of the same length and gets its final name in
    // the finished archive, which then holds two entries called run.json.
    auto archive = sampleArchive(dir.path, sampleRun(), [](auto& e) {
        e.push_back({kTop + "/run.jsoX", runRecordFor(kTop, {}), TestEntry::File, false});
    });
    renameEntries(archive, kTop + "/run.jsoX", kTop + "/run.json");
    auto r = runInspect({archive});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("\n  added    run.json  (a second entry of the same name)"),
              std::string::npos)
        << r.out;
}

TEST(Inspect, AHundredThousandEntriesStayBoundedInMemory) {
    ScopedTempDir dir;
    std::vector<TestEntry> entries = sampleRun();
    for (int i = 0; i < 100000; ++i)
        entries.push_back({kTop + "/apps/application_support/system/f" + std::to_string(i),
                           std::to_string(i), TestEntry::File, true});
    auto archive = sampleArchive(dir.path, entries);
    RunResult r;
    // peakKiB fills `r` as well as returning the peak, so the status can be checked from the same
    // run.
    long peak = peakKiB({"--quiet", archive}, r);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The record itself is large (100,000 files); memory stays a small
    // multiple of it, never of the archive's data. Generous: the sanitizers
    // double what a release build uses.
    EXPECT_GT(peak, 0);
    // 600 * 1024 KiB is 600 MiB.
    EXPECT_LT(peak, 600 * 1024) << peak;

    // Over the bound of entries: refused at once.
    Limits tight;
    // Called in-process, where the limit can be lowered: the archive with its more than 100,000
    // entries is over 50,000 without building a larger one.
    tight.maxEntries = 50000;
    auto refused = inspectArchive(archive, tight);
    EXPECT_EQ(refused.verdict, Verdict::Refused);
    EXPECT_NE(refused.message.find("more than the 50000"), std::string::npos) << refused.message;
}

TEST(Inspect, MarkupSchemesAndControlBytesFromTheArchiveNeverAct) {
    ScopedTempDir dir;
    auto entries = sampleRun();
    // Each payload carries its own number in alert(), so a failing check shows which input got
    // through. They sit in different files and in entry names because each of these reaches the
    // output by its own path.
    find(entries, "apps/appvers.txt")->data =
        "/Library/Vandrell/ZOR/<script>alert(1)</script>Korvo.app: javascript:alert(2)\n";
    find(entries, "browsers/chrome.txt")->data =
        "Chrome extensions:\njavascript:alert(3): <script>alert(4)</script><img src=x "
        "onerror=alert(5)> - "
        "\"><svg onload=alert(6)>\n\n";
    // The control bytes would set the window title (ESC ] 0 ; up to BEL) and clear the screen (ESC
    // [2J). The last three bytes before " txt.exe" are U+202E, which makes a terminal show the
    // following text from right to left.
    find(entries, "apps/applogs/korvo.log")->data =
        "ERROR \x1b]0;owned\x07\x1b[2J<iframe src=javascript:alert(7)> \xe2\x80\xae txt.exe\n";
    // These two are not listed in the record, so they are reported as added: that puts their names
    // into the output and makes the exit status 1. The second begins with a quote and a bracket to
    // break out of an attribute.
    entries.push_back({kTop + "/javascript:alert(8)", "x", TestEntry::File, false});
    entries.push_back({kTop + "/\"><script>alert(9)</script>", "x", TestEntry::File, false});
    auto archive = sampleArchive(dir.path, entries);
    std::string page = dir.path + "/page.html";
    auto r = runInspect({archive, "--html", page});
    EXPECT_EQ(r.exitCode, 1) << r.out;

    // The terminal: no escape byte, no bidirectional override.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\x07'), std::string::npos);
    EXPECT_EQ(r.out.find("\xe2\x80\xae"), std::string::npos);
    // The bytes are written out as visible text, not dropped, so a reader can see what the log
    // held.
    EXPECT_NE(r.out.find("\\x1b]0;owned\\x07\\x1b[2J"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\\u202e"), std::string::npos) << r.out;

    auto html = kelvarin::platform::readFile(page);
    ASSERT_TRUE(html);
    // HTML tag names ignore case, so the search is done on a lowered copy. The page draws an svg
    // of its own, which is why only "<svg onload" is forbidden below and not every svg.
    std::string lower = asciiLower(*html);
    EXPECT_EQ(lower.find("<script"), std::string::npos);
    EXPECT_EQ(lower.find("<img"), std::string::npos);
    EXPECT_EQ(lower.find("<iframe"), std::string::npos);
    EXPECT_EQ(lower.find("<svg onload"), std::string::npos);
    EXPECT_NE(html->find("&lt;img src=x onerror=alert(5)&gt;"), std::string::npos);
    EXPECT_NE(html->find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html->find("&lt;script&gt;alert(4)&lt;/script&gt;"), std::string::npos);
    // Every link is relative inside the archive; no scheme can start one.
    std::regex href("href=\"([^\"]*)\"");
    int links = 0;
    for (auto it = std::sregex_iterator(html->begin(), html->end(), href);
         it != std::sregex_iterator(); ++it, ++links)
        EXPECT_EQ((*it)[1].str().rfind("./", 0), 0u) << (*it)[1].str();
    // Without this the loop above would also pass on a page with no links at all.
    EXPECT_GT(links, 10);
    // The colon is written as %3A and the path starts with "./", so a browser sees a relative path
    // and no scheme.
    EXPECT_NE(html->find("href=\"./" + kTop + "/javascript%3Aalert%288%29\""), std::string::npos);

    // The JSON, printed on a terminal as well: plain ASCII, so no C1
    // control or bidirectional override reaches it; the text reads back whole.
    auto json = runInspect({"--json", archive}).out;
    EXPECT_EQ(std::count_if(json.begin(), json.end(),
                            [](char c) {
                                auto b = static_cast<unsigned char>(c);
                                return b >= 0x80 || (b < 0x20 && b != '\n');
                            }),
              0)
        << json;
    auto j = kelvarin::platform::parseJson(json);
    ASSERT_TRUE(j);
    // The override was printed as an ASCII escape; parsing must give back its original three
    // bytes, so nothing of the log text is lost.
    EXPECT_NE((*j)["products"][0]["logErrors"][0]["text"].get<std::string>().find("\xe2\x80\xae"),
              std::string::npos)
        << json;
}

TEST(Escaping, TerminalHtmlAndLinks) {
    struct Case {
        std::string in, terminal, html, href;
    };
    const std::vector<Case> cases = {
        {"plain/name.txt", "plain/name.txt", "plain/name.txt", "./plain/name.txt"},
        {"a\x1b[31mb", "a\\x1b[31mb", "a\\x1b[31mb", "./a%1B%5B31mb"},
        {"<b>&\"'", "<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;", "./%3Cb%3E%26%22%27"},
        {"javascript:x", "javascript:x", "javascript:x", "./javascript%3Ax"},
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9", "./caf%C3%A9"},
        {"bad\xff", "bad\\xff", "bad\\xff", "./bad%FF"},
        {"rtl\xe2\x80\xaeok", "rtl\\u202eok", "rtl\\u202eok", "./rtl%E2%80%AEok"},
        {"c1\xc2\x9b", "c1\\u009b", "c1\\u009b", "./c1%C2%9B"},
        {"back\\slash", "back\\\\slash", "back\\\\slash", ""},
        {"../up", "../up", "../up", ""},
        {"a/../../up", "a/../../up", "a/../../up", ""},
        {"/abs", "/abs", "/abs", ""},
        {"C:/win", "C:/win", "C:/win", ""},
        {"..hidden/ok", "..hidden/ok", "..hidden/ok", "./..hidden/ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(forTerminal(c.in), c.terminal);
        EXPECT_EQ(forHtml(c.in), c.html);
        EXPECT_EQ(entryHref(c.in), c.href);
    }
}
