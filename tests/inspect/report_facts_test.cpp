// The readers of one report's text and the scanner of the logs: which value
// each takes when a report offers several, where a browser's list begins and
// ends, which error lines are kept, and the bound on what a hostile report
// can make them keep.
#include <gtest/gtest.h>

#include "inspect/LogScanner.h"
#include "inspect/ReportFacts.h"

using namespace kelvarin::inspect;

// Feeds short, hand-written report texts to the readers and compares each extracted value, then
// drives the scanner through its calls. The field readers return a string, while the three browser
// readers append to a list the caller passes in, so one list can be filled by several. The scanner
// keeps state between calls: a file is opened with begin, fed in blocks and closed with end before
// its results are read. Sizes are asserted before elements are indexed, so a short list stops the
// test instead of reading past its end.
TEST(ReportFacts, TheMacsModelAndFreeSpace) {
    EXPECT_EQ(modelOf("  Model Name: MacBook Pro\n  Model Identifier: MacBookPro18,3\n"),
              "MacBook Pro (MacBookPro18,3)");
    // The identifier keeps its brackets when there is no name, and text with neither field gives
    // an empty string.
    EXPECT_EQ(modelOf("Model Identifier: Mac14,2\n"), "(Mac14,2)");
    EXPECT_EQ(modelOf("Chip: Apple M1\n"), "");
    EXPECT_EQ(fieldOf("\tSystem Version: macOS 14.2.1 (23C71)\r\n", "System Version:"),
              "macOS 14.2.1 (23C71)");

    struct Case {
        const char* what;
        std::string storage, free;
    };
    // Free space stands above the mount point in these blocks, so a block's figure has to be held
    // until its mount point is known: 9.1 GB is passed over for /System/Volumes/Data, and 182 GB
    // is taken for /. The whole path must match, since both begin with a slash.
    const std::vector<Case> cases = {
        {"the start-up volume, not the first",
         "Data:\n  Free: 9.1 GB\n  Mount Point: /System/Volumes/Data\nHD:\n  Free: 182 GB\n"
         "  Mount Point: /\n",
         "182 GB"},
        {"the first when none is mounted at /",
         "Data:\n  Free: 9.1 GB\n  Mount Point: /Volumes/X\n", "9.1 GB"},
        {"the first when / comes before any free space",
         "  Mount Point: /\nData:\n  Free: 9.1 GB\n", "9.1 GB"},
        {"none given", "Storage:\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(freeSpaceOf(c.storage), c.free) << c.what;
}

TEST(ReportFacts, BrowserListsBeginAndEndAtTheirHeadings) {
    std::vector<Extension> out;
    // An entry without " - " is kept with an empty version. The xyz line has the shape of an
    // extension but is dropped, because the heading above it ended the list.
    chromeExtensions(
        "Version: 120\nChrome extensions:\nabc: uBlock Origin - 1.54.0\nnoversion: Name Only\n\n"
        "Chrome extensions of profile \"Profile 1\" named \"Work\":\ndef: A - B - 2.0\n"
        "Other heading:\nxyz: not an extension - 1\n",
        "top/browsers/chrome.txt", out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].profile, "Default");
    EXPECT_EQ(out[0].identifier, "abc");
    EXPECT_EQ(out[0].name, "uBlock Origin");
    EXPECT_EQ(out[0].version, "1.54.0");
    EXPECT_EQ(out[0].file, "top/browsers/chrome.txt");
    EXPECT_EQ(out[1].name, "Name Only");
    EXPECT_EQ(out[1].version, "");
    EXPECT_EQ(out[2].profile, "Profile 1");
    EXPECT_EQ(out[2].name, "A - B");  // the version follows the last " - "
    EXPECT_EQ(out[2].version, "2.0");

    out.clear();
    // The entry before the first heading has no profile and is dropped, an unquoted identifier is
    // accepted, and [] adds nothing. The profile is the path's last component, with the trailing
    // slash and colon left out.
    firefoxExtensions(
        "[\"stray\"]\nExtensions in file:///Users/demo/Library/Profiles/abc.default/:\n"
        "[\"a@x.org\", b@y.org]\nExtensions in /p/def.dev:\n[]\n",
        "f", out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].profile, "abc.default");
    EXPECT_EQ(out[0].identifier, "a@x.org");
    EXPECT_EQ(out[1].identifier, "b@y.org");

    out.clear();
    // The sign gives the state: + is yes, - is no, and ! leaves it empty. Lines with a space in
    // the identifier or without a bracketed version are dropped.
    safariExtensions(
        "Safari extensions:\n+    com.a.ext(2.1)\n-    com.b.ext(1.0)\n!    com.c.ext(3)\n"
        "+    has space(1)\n+    com.d.noversion\n",
        "s", out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].identifier, "com.a.ext");
    EXPECT_EQ(out[0].version, "2.1");
    EXPECT_EQ(out[0].enabled, "yes");
    EXPECT_EQ(out[1].enabled, "no");
    EXPECT_EQ(out[2].enabled, "");
}

// A report of a million one-byte lines must not keep a million facts: the
// lists stop at their bound, across the browsers together.
TEST(ReportFacts, ListsStopAtTheirBound) {
    std::string chrome = "Chrome extensions:\n";
    for (int i = 0; i < 150; ++i) chrome += "id" + std::to_string(i) + ": n - 1\n";
    std::string safari;
    for (int i = 0; i < 150; ++i) safari += "+ com.e" + std::to_string(i) + "(1)\n";
    std::vector<Extension> out;
    chromeExtensions(chrome, "c", out);
    EXPECT_EQ(out.size(), 150u);
    // Chrome's 150 entries leave room for 50 of Safari's; numbering starts at 0, so the last one
    // kept is com.e49.
    safariExtensions(safari, "s", out);
    EXPECT_EQ(out.size(), kMaxExtensions);
    EXPECT_EQ(out.back().identifier, "com.e49");

    std::string scan = "Files:\n";
    for (int i = 0; i < 80; ++i) scan += "/Library/x" + std::to_string(i) + "\n";
    // Here the earliest entries win: x0 to x49 fill the list, so neither the other 30 files nor
    // the directory gets in.
    auto found = adwareFindings(scan + "\nDirectories:\n/Library/d\n");
    ASSERT_EQ(found.size(), 50u);
    EXPECT_EQ(found.front(), "/Library/x0");
}

TEST(ReportFacts, ReportNamesGiveKindProcessAndDate) {
    struct Case {
        std::string name, kind, process, date;
    };
    // A date needs its time down to the seconds; with the hour alone it stays part of the process
    // name. Separators before the date and a host after it are cut, and the extension matches in
    // either case.
    const std::vector<Case> cases = {
        {"VLLDaemon_2026-11-03-091500_host1.crash", "crash", "VLLDaemon", "2026-11-03 09:15:00"},
        {"VLLDaemon-2026-12-01-141203.ips", "crash", "VLLDaemon", "2026-12-01 14:12:03"},
        {"Kernel-2026-12-14-220512.panic", "panic", "Kernel", "2026-12-14 22:05:12"},
        {"my_app__2026-01-02-030405.HANG", "hang", "my_app", "2026-01-02 03:04:05"},
        {"WindowServer_2026-01-02-03.spin", "spin", "WindowServer_2026-01-02-03", ""},
        {"undated.diag", "diagnostic", "undated", ""},
        {"notes.txt", "", "notes", ""},
        {"noextension", "", "noextension", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFact r;
        parseReportName(c.name, r);
        EXPECT_EQ(reportKind(c.name), c.kind);
        EXPECT_EQ(r.process, c.process);
        EXPECT_EQ(r.date, c.date);
    }
    EXPECT_TRUE(isErrorLine("2026-12-16 09:00:02 ERROR update server unreachable"));
    EXPECT_TRUE(isErrorLine("Operation Failed"));
    EXPECT_FALSE(isErrorLine("scan finished"));
}

// Logs stream through in blocks that cut lines anywhere; the scanner keeps
// each product's last five error lines, the last line without a line feed
// included, and gives a panic the first product its text names.
TEST(LogScanner, LastErrorLinesAndThePanicsProduct) {
    ProductTable table("vl");
    LogScanner scanner(table);
    ASSERT_TRUE(LogScanner::wants("apps/applogs/mirel/mirel.log"));
    ASSERT_TRUE(LogScanner::wants("apps/diagnostics/Kernel-2026-12-14-220512.panic"));
    ASSERT_FALSE(LogScanner::wants("apps/diagnostics/x.crash"));

    std::string log;
    for (int i = 1; i <= 7; ++i) log += "ERROR number " + std::to_string(i) + "\nfine\n";
    log += "fatal: " + std::string(1000, 'x');  // no line feed, over a line's bound
    scanner.begin("apps/applogs/mirel/mirel.log", "top/apps/applogs/mirel/mirel.log", nullptr);
    // Seven bytes never hold a whole error line: "ERROR number 1" and its line feed take three
    // blocks, the third also carrying "fine" and the next line's "E".
    for (size_t at = 0; at < log.size(); at += 7) scanner.feed(std::string_view(log).substr(at, 7));
    // The fatal line has no line feed, so it is end that completes it. It is the eighth error,
    // which leaves numbers 4 to 7 before it.
    scanner.end();

    ReportFact panic;
    scanner.begin("apps/diagnostics/Kernel.panic", "top/apps/diagnostics/Kernel.panic", &panic);
    scanner.feed("panic(cpu 0): watchdog\nBacktrace:\n  com.vandrell.Quillon(8.2.1)\n");
    scanner.feed("  com.example.vpn.driver(1.0)\n");
    scanner.end();
    EXPECT_EQ(panic.product, "korvonix");

    const auto& errors = scanner.errors();
    ASSERT_EQ(errors.size(), 1u) << "the panic's lines are not log errors";
    const auto& mirel = errors.at("mirel");
    ASSERT_EQ(mirel.size(), 5u);
    EXPECT_EQ(mirel[0].text, "ERROR number 4");
    EXPECT_EQ(mirel[3].text, "ERROR number 7");
    // The kept text is cut at 400 bytes: 7 for "fatal: " and 393 of the 1000 x's.
    EXPECT_EQ(mirel[4].text, "fatal: " + std::string(393, 'x'));
    EXPECT_EQ(mirel[4].file, "top/apps/applogs/mirel/mirel.log");
}
