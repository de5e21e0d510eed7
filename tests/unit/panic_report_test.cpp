/*
 * Checks how a macOS panic report is attributed to the product: concernsProduct judges a whole
 * report against a set of keywords, and panicStrings takes the report text out of a JSON body.
 * Small pieces of text are joined into reports, helper functions wrap some of them in JSON, and
 * each table feeds one parameterised suite. What matters about a piece is whether it holds a
 * header, because the search gives up after two headers that name no keyword. The pieces are
 * initialised in the order of their definitions, so they have to stand above the tables that use
 * them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "apps/PanicReport.h"
#include "platform/Unicode.h"

namespace {

namespace panicreport = kelvarin::panicreport;

// The keywords are lower case while the reports say VLUpdDaemon and com.vandrell.Sarnet, so the
// matches expected below need a comparison that ignores case. The header wording itself is matched
// exactly, as HeadersAreCaseSensitive shows.
const std::set<std::string> kKeywords = {"vandrell", "com.vandrell", "vlupddaemon", "vlldaemon",
                                         "com.vandrell.sarnet"};

struct PanicCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, or googletest rejects it.
    const char* name;
    std::string text;
    bool concernsProduct;
};

// Lines of a classic panic report around its two headers.
const std::string kPanicked = "panic(cpu 0 caller 0xffffff80): Kernel trap at 0xffffff7f\n";
// Counts as one miss: a section header, nothing but Apple extensions, and a blank line that closes
// the section. The dependency line is indented further than the extension above it and still
// belongs to the section.
const std::string kOtherKexts =
    "Kernel Extensions in backtrace:\n"
    "         com.apple.iokit.IOPCIFamily(2.9)[1F5E]@0xffffff7f80->0xffffff7f81\n"
    "            dependency: com.apple.driver.AppleACPIPlatform(6.1)[8F5B]@0xffffff7f82\n"
    "\n";
// A process header that names no keyword; after kOtherKexts it is the second miss and ends the
// search.
const std::string kKernelTask = "BSD process name corresponding to current thread: kernel_task\n";

// A section holds the lines indented deeper than its header: under a header with two blanks, a
// line with two is outside, and one with a tab and two blanks is inside. A line of blanks alone
// ends it, however long. Text after the colon on the header line counts too. In
// GivenUpAfterTwoMisses the Apple section is the first miss and kernel_task the second, so
// VLUpdDaemon under a third header changes nothing; in OneMissThenMatch the match is the second
// header and still counts.
const std::vector<PanicCase> kCases = {
    {"KextInIndentedSection",
     kPanicked +
         "Kernel Extensions in backtrace:\n"
         "         com.vandrell.Sarnet(1.0)[AB12]@0xffffff7f80->0xffffff7f81\n"
         "\n" +
         kKernelTask,
     true},
    {"KextInDeeperDependencyLine",
     kPanicked +
         "Kernel Extensions in backtrace:\n"
         "         com.apple.iokit.IOPCIFamily(2.9)[1F5E]@0xffffff7f80->0xffffff7f81\n"
         "            dependency: com.vandrell.Sarnet(1.0)[AB12]@0xffffff7f82\n" +
         kKernelTask,
     true},
    {"KextAfterSectionEnds",
     kPanicked + kOtherKexts + kKernelTask +
         "last loaded kext at 77: com.vandrell.Sarnet 1.0 (addr 0xffffff7f83, size 4096)\n",
     false},
    {"KextRightAfterHeaderButNotIndented",
     kPanicked + "Kernel Extensions in backtrace:\ncom.vandrell.Sarnet(1.0)\n" + kKernelTask,
     false},
    {"SectionDeeperThanAnIndentedHeaderOnly",
     "  Kernel Extensions in backtrace:\n  com.vandrell.Sarnet(1.0)\n" + kKernelTask, false},
    {"SectionOfAnIndentedHeader",
     "  Kernel Extensions in backtrace:\n\t  com.vandrell.Sarnet(1.0)\n" + kKernelTask, true},
    {"BlankOnlyLineEndsSection",
     "Kernel Extensions in backtrace:\n   com.apple.x(1)\n   \t\n   com.vandrell.Sarnet(1.0)\n" +
         kKernelTask,
     false},
    {"KeywordOnlyInPanicString",
     "panic(cpu 0 caller 0x1): vlldaemon watchdog timeout\n" + kOtherKexts + kKernelTask, false},
    {"ProcessNameOnHeaderLine",
     kPanicked + kOtherKexts + "BSD process name corresponding to current thread: VLUpdDaemon\n",
     true},
    {"HeadersAreCaseSensitive",
     kPanicked + "kernel extensions in backtrace:\n   com.vandrell.Sarnet(1.0)\n" +
         "bsd process name corresponding to current thread: VLUpdDaemon\n",
     false},
    {"OneMissThenMatch",
     kPanicked + kOtherKexts + "BSD process name corresponding to current thread: vlldaemon\n",
     true},
    {"GivenUpAfterTwoMisses",
     kPanicked + kOtherKexts + kKernelTask +
         "BSD process name corresponding to current thread: VLUpdDaemon\n",
     false},
    {"BothHeadersOnOneLineCountTwice",
     "Kernel Extensions in backtrace:\n"
     "x Kernel Extensions in backtrace: none BSD process name corresponding to current thread: "
     "kernel_task\n"
     "BSD process name corresponding to current thread: VLUpdDaemon\n",
     false},
    {"KextOnTheHeaderLine",
     "Kernel Extensions in backtrace: com.vandrell.Sarnet(1.0)[AB12]@0xffffff7f80\n" + kKernelTask,
     true},
    {"OneLineBodyProcessName",
     "{\"bug_type\":\"210\",\"timestamp\":\"2024-01-01 10:00:00.00 +0000\"}\n"
     "{\"panicString\":\"panic(cpu 0): trap\\nKernel Extensions in backtrace:\\n   "
     "com.apple.x(1)\\n\\nBSD process name corresponding to current thread: "
     "VLLDaemon\\n\",\"macOSVersion\":\"23A344\"}\n",
     true},
    {"OneLineBodyKext",
     "{\"bug_type\":\"210\"}\n"
     "{\"panicString\":\"panic(cpu 0): trap\\nKernel Extensions in backtrace:\\n   "
     "com.vandrell.Sarnet(1.0)\\n\\nBSD process name corresponding to current thread: "
     "kernel_task\\n\"}\n",
     true},
    {"NoHeadersAtAll", "com.vandrell.Sarnet VLUpdDaemon vandrell\n", false},
};

class PanicReport : public testing::TestWithParam<PanicCase> {};

TEST_P(PanicReport, JudgedByItsHeaders) {
    EXPECT_EQ(panicreport::concernsProduct(GetParam().text, kKeywords), GetParam().concernsProduct);
}

// The runs are named after prefix, suite, test and row, for example
// Cases/PanicReport.JudgedByItsHeaders/KextInIndentedSection, which is what a test filter has to
// match.
INSTANTIATE_TEST_SUITE_P(Cases, PanicReport, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PanicCase>& param) {
                             return std::string(param.param.name);
                         });

// An empty string is found in any text, so a plain substring search would let an empty keyword
// claim every report.
TEST(PanicReportKeywords, EmptyKeywordMatchesNothing) {
    const std::string report = kPanicked + kOtherKexts + kKernelTask;
    EXPECT_FALSE(panicreport::concernsProduct(report, {""}));
    EXPECT_FALSE(panicreport::concernsProduct(report, {}));
    // The empty keyword is passed over without spoiling the rest of the set: the Apple section
    // misses, then kernel_task is found on the process line.
    EXPECT_TRUE(panicreport::concernsProduct(report, {"", "kernel_task"}));
}

// Reports as macOS 11 and later write them: a JSON heading line, then one
// JSON object whose "panicString" holds the classic text.
const std::string kHeading =
    R"j({"bug_type":"210","timestamp":"2024-01-01 10:00:00.00 +0000","os_version":"macOS 14.2 (23C64)","incident_id":"5C3E"})j";

std::string currentReport(const std::string& panicString) {
    const nlohmann::json body = {{"build", "macOS 14.2 (23C64)"},
                                 {"product", "MacBookPro18,3"},
                                 {"panicString", panicString},
                                 {"panicFlags", "0x902"}};
    // Without an indent, dump() writes the body on one line and turns each line break of the panic
    // string into a backslash and an n. The sections inside can therefore be told apart only after
    // the JSON is decoded.
    return kHeading + "\n" + body.dump() + "\n";
}

// Yields the newer process header, with the name last on the line. It counts as a header only
// inside a decoded panic string; ClassicReportPanickedTaskIsNoHeader holds the other side of that
// rule.
std::string panickedTask(const std::string& name) {
    return "Panicked task 0xfffffe166d4f8e20: 191 pages, 8 threads: pid 512: " + name + "\n";
}

// Holds neither a header nor a keyword, so it adds no miss to the cases that begin with it.
const std::string kPanicTop =
    "panic(cpu 4 caller 0xfffffe0017b3c8d4): Kernel data abort. at pc 0xfffffe0017a1c2f0\n"
    "Debugger message: panic\n"
    "OS version: 23C64\n";
// The words "Panicked thread" are not the "Panicked task" header. If they counted as a miss,
// ProductKextInSection would fail, because its section would come after two misses.
const std::string kBacktrace =
    "Panicked thread: 0xfffffe1670c64cc0, backtrace: 0xfffffe30b05bb3c0, tid: 4127\n"
    "\t\t  lr: 0xfffffe0017a4f1cc  fp: 0xfffffe30b05bb430\n";
// The header is itself indented by six blanks and the extension by nine, so the extension is still
// the deeper line. The blank line closes the section and so keeps kLoadedKexts out of it.
const std::string kAppleSection =
    "      Kernel Extensions in backtrace:\n"
    "         com.apple.iokit.IOPCIFamily(2.9)[1F5E]@0xfffffe0019210000->0xfffffe0019243fff\n"
    "\n";
// Every loaded extension is listed, the product's whenever it is installed.
const std::string kLoadedKexts =
    "last started kext at 1364213735: com.vandrell.Sarnet\t1.0 (addr 0xfffffe001b3b0000, size "
    "442368)\n"
    "loaded kexts:\n"
    "com.vandrell.Sarnet\t1.0\n"
    "com.apple.filesystems.smbfs\t4.0\n";

// kLoadedKexts names the product in rows of either verdict, so it must not decide a report that
// parses. The two cut bodies depend on lengths. In the first, 407 characters precede kLoadedKexts
// and com.vandrell.Sarnet ends at 459, so the 500 kept still hold it and the unparsed section runs
// on to it. In the second, VLLDaemon ends at 219 of the 250 kept, and the verdict is false
// although the name is there. Longer pieces in front would move these positions.
const std::vector<PanicCase> kCurrentCases = {
    {"AppleKextsOnlyProductLoaded",
     currentReport(kPanicTop + panickedTask("kernel_task") + kBacktrace + kAppleSection +
                   kLoadedKexts),
     false},
    {"ProductProcessPanicked",
     currentReport(kPanicTop + panickedTask("VLLDaemon") + kBacktrace + kAppleSection +
                   kLoadedKexts),
     true},
    {"ProductKextInSection",
     currentReport(
         kPanicTop + panickedTask("kernel_task") + kBacktrace +
         "      Kernel Extensions in backtrace:\n"
         "         com.vandrell.Sarnet(1.0)[AB12]@0xfffffe0019210000->0xfffffe0019213fff\n"
         "\n" +
         kLoadedKexts),
     true},
    {"ProductOnlyInDependencyLine",
     currentReport(kPanicTop + panickedTask("kernel_task") + kBacktrace +
                   "      Kernel Extensions in backtrace:\n"
                   "         com.apple.iokit.IOPCIFamily(2.9)[1F5E]@0xfffffe0019210000\n"
                   "            dependency: com.vandrell.Sarnet(1.0)[AB12]@0xfffffe0019220000\n"
                   "\n" +
                   kLoadedKexts),
     true},
    {"HeadingAlone", kHeading + "\n", false},
    {"BodyWithoutHeading",
     nlohmann::json{{"panicString", kPanicTop + panickedTask("VLUpdDaemon")}}.dump(), true},
    {"PrettyPrintedBody",
     kHeading + "\n" +
         nlohmann::json{{"build", "x"},
                        {"panicString", kPanicTop + panickedTask("kernel_task") + kBacktrace +
                                            kAppleSection + kLoadedKexts}}
             .dump(2),
     false},
    {"ClassicHeaderInsidePanicString",
     currentReport(kPanicTop + kAppleSection +
                   "BSD process name corresponding to current thread: VLUpdDaemon\n"),
     true},
    {"GivenUpAfterPanickedTaskAndSectionMiss",
     currentReport(kPanicTop + panickedTask("kernel_task") + kBacktrace + kAppleSection +
                   "BSD process name corresponding to current thread: VLUpdDaemon\n"),
     false},
    // Line breaks, letters and quotes escaped as \u and \": decoded, the
    // section ends before the loaded-kext list; read raw, the one line would
    // hold that list.
    {"EscapesDecodedBeforeSplitting",
     kHeading + "\n" +
         R"j({"panicString":"panic(cpu 0 caller 0x1): \"Caf\u00e9\" \u2014 trap\u000a)j"
         R"j(Panicked task 0x1: 5 pages, 2 threads: pid 77: kernel_task\u000a)j"
         R"j(      Kernel Extensions in backtrace:\u000a)j"
         R"j(         com.apple.driver.\"X\"(1.0)\u000a\u000a)j"
         R"j(loaded kexts:\u000acom.vandrell.Sarnet\t1.0\u000a"})j" +
         "\n",
     false},
    {"EscapedProcessName",
     kHeading + "\n" +
         R"j({"panicString":"Panicked task 0x1: 5 pages, 2 threads: pid 77: \u0056\u004c\u004cDaemon \"\u00e9\"\n)j"
         R"j(      Kernel Extensions in backtrace:\n         com.apple.x(1.0)\n"})j",
     true},
    // Bodies that do not parse are judged as one line, as before: the
    // section runs to the end of the line, and "Panicked task" is no header.
    {"TruncatedBodyJudgedAsOneLine",
     kHeading + "\n" +
         nlohmann::json{{"panicString", kPanicTop + kBacktrace + kAppleSection + kLoadedKexts}}
             .dump()
             .substr(0, 500),
     true},
    {"TruncatedBodyHasNoPanickedTaskHeader",
     kHeading + "\n" +
         nlohmann::json{{"panicString", kPanicTop + panickedTask("VLLDaemon") + kBacktrace}}
             .dump()
             .substr(0, 250),
     false},
    {"PanicStringNotAString",
     kHeading + "\n" + R"j({"panicString":["Panicked task 0x1: pid 512: VLLDaemon"]})j" + "\n",
     false},
    // Only the decoded string of a current report uses the new wording.
    {"ClassicReportPanickedTaskIsNoHeader", kPanicked + panickedTask("VLLDaemon") + kOtherKexts,
     false},
};

class CurrentPanicReport : public testing::TestWithParam<PanicCase> {};

TEST_P(CurrentPanicReport, JudgedOnTheLinesOfItsPanicString) {
    EXPECT_EQ(panicreport::concernsProduct(GetParam().text, kKeywords), GetParam().concernsProduct);
}

INSTANTIATE_TEST_SUITE_P(Cases, CurrentPanicReport, testing::ValuesIn(kCurrentCases),
                         [](const testing::TestParamInfo<PanicCase>& param) {
                             return std::string(param.param.name);
                         });

// A missing result means that the text lacks the expected JSON layout or holds no usable string.
// Otherwise the vector has at least one decoded text.
TEST(PanicStrings, DecodesEscapesAndNeedsAnObjectWithAString) {
    using Texts = std::vector<std::string>;
    EXPECT_EQ(panicreport::panicStrings(
                  kHeading + "\n" + R"j({"a":1,"panicString":"x\n\"y\"\u00e9\ud83d\ude00\t"})j"),
              Texts{"x\n\"y\"\xc3\xa9\xf0\x9f\x98\x80\t"});
    // An empty panic string is still a string, so the result is one empty text and not a missing
    // result. The body is accepted here without a heading line.
    EXPECT_EQ(panicreport::panicStrings(R"j({"panicString":""})j"), Texts{""});
    // A blank line before the heading and CRLF line ends do not stop the parse.
    EXPECT_EQ(panicreport::panicStrings("\r\n" + kHeading + "\r\n{\"panicString\":\"z\"}\r\n"),
              Texts{"z"});
    // Both strings (T2), in this order whatever the body's; one that is no
    // string is left out.
    EXPECT_EQ(
        panicreport::panicStrings(
            kHeading + "\n{\n  \"macOSPanicString\" : \"mac\",\n  \"panicString\" : \"bridge\"\n}"),
        (Texts{"bridge", "mac"}));
    EXPECT_EQ(panicreport::panicStrings(R"j({"panicString":7,"macOSPanicString":"mac"})j"),
              Texts{"mac"});
    // The texts break the layout in different ways, such as a heading with no body, words before
    // the object, something after the body, an array as the body or a missing closing brace. Where
    // macOSPanicString is an array, no string remains, and that gives no result rather than an
    // empty vector. The elements must all be std::string, or the type of the braced list cannot be
    // deduced.
    for (const std::string& text :
         {kHeading, kHeading + "\n", std::string("panic(cpu 0): {\"panicString\":\"z\"}"),
          std::string("not json\n{\"panicString\":\"z\"}"),
          kHeading + "\n{\"panicString\":\"z\"}\n{}", kHeading + "\n[{\"panicString\":\"z\"}]",
          kHeading + "\n{\"panicString\":\"z\"", kHeading + "\n{\"macOSPanicString\":[\"z\"]}",
          std::string()}) {
        EXPECT_EQ(panicreport::panicStrings(text), std::nullopt) << text;
    }
}

// Reports shaped as Intel and T2 Macs write them: a JSON heading line, then
// a body whose report text is under "macOSPanicString" (a T2 Mac also has
// the bridge chip's own text under "panicString").
const std::string kIntelHeading =
    R"j({"bug_type":"210","timestamp":"2023-02-20 10:00:00.00 +0100","macos_version":"Mac OS X 13.2.1 (22D68)","incident_id":"3B1F"})j";

// Leaves panicString out, so the Intel rows depend on macOSPanicString being read by itself.
std::string intelReport(const std::string& macOSPanicString) {
    const nlohmann::json body = {{"macOSProcessedStackshotData", "AAAAAAAAAAAAAA=="},
                                 {"macOSPanicString", macOSPanicString},
                                 {"macOSPanicFlags", "0x4"}};
    return kIntelHeading + "\n" + body.dump() + "\n";
}

// T2: the heading names the bridge, the body is pretty-printed.
std::string t2Report(const std::string& bridgeString, const std::string& macOSPanicString) {
    // nlohmann::json keeps its keys sorted, so the written body has macOSPanicString before
    // panicString whatever the order here, while panicStrings returns the bridge's text first.
    const nlohmann::json body = {{"build", "Bridge OS 7.2 (20P3045)"},
                                 {"panicString", bridgeString},
                                 {"macOSPanicString", macOSPanicString}};
    // The indent of 2 spreads the object over several lines, but a line break inside a string
    // stays escaped, so each panic text still takes up a single line of the report.
    return R"j({"caused_by":"bridgeos","bug_type":"210","timestamp":"2023-03-01 09:12:00.00 +0100"})j"
           "\n" +
           body.dump(2) + "\n";
}

const std::string kIntelTop =
    "panic(cpu 2 caller 0xffffff80176c1a3d): Kernel trap at 0xffffff7fb2a1c2f0, type 14=page "
    "fault, registers:\n"
    "CR0: 0x0000000080010033, CR2: 0x0000000000000008, CR3: 0x000000001a2b3000\n";
std::string intelTask(const std::string& name) {
    return "Panicked task 0xffffff948b2f9b30: 4 threads: pid 512: " + name + "\n";
}
// Adds no miss either: Intel13ProductKextInBacktrace reaches its section as the second header,
// right after the task line.
const std::string kIntelBacktrace =
    "Backtrace (CPU 2), panicked thread: 0xffffff94a5e7c540, Frame : Return Address\n"
    "0xffffffd0b1c3b9f0 : 0xffffff80176c1a3d mach_kernel : _handle_debugger_trap + 0x4ad\n";
// The extension entry is one line made of two literals. A line break between them would put the
// second address at the left margin and end the section there.
const std::string kIntelAppleSection =
    "      Kernel Extensions in backtrace:\n"
    "         com.apple.driver.AppleIntelCPUPowerManagement(222.0)[5F2E]@0xffffff7fb2a10000->"
    "0xffffff7fb2a2ffff\n"
    "\n";
// With withAddress set, an address stands between the wording and the colon, so a search for the
// wording with its colon attached would find only the other form. The capital P keeps this line
// apart from the classic BSD wording, which has a small one.
std::string intelProcessLine(const std::string& name, bool withAddress = true) {
    return std::string("Process name corresponding to current thread") +
           (withAddress ? " (0xffffff948b2f9b30)" : "") + ": " + name + "\n";
}
// Every loaded extension, the product's whenever it is installed.
const std::string kIntelLoaded =
    "Boot args: chunklist-security-epoch=0 -chunklist-no-rev2-dev\n"
    "\n"
    "Mac OS version:\n22D68\n"
    "last started kext at 2345678: com.vandrell.Sarnet\t1.0 (addr 0xffffff7fb2a00000, size "
    "65536)\n"
    "loaded kexts:\n"
    "com.vandrell.Sarnet\t1.0\n"
    "com.apple.driver.AppleMobileFileIntegrity\t1.0.5\n";

// A bridge chip's report of the Mac's panic: no process of the Mac's own.
const std::string kBridgeString =
    "panic(cpu 0 caller 0xfffffff0209e4f6c): macOS panic detected\n"
    "Debugger message: panic\n"
    "Panicked task 0xffffffe0002a5a80: 213 pages, 10 threads: pid 0: kernel_task\n"
    "      Kernel Extensions in backtrace:\n"
    "         com.apple.driver.AppleSMC(3.1.9)[1E2D]@0xfffffff020a00000\n"
    "\n";

// Each string of a T2 report has its own count of misses. kBridgeString already holds two, the
// kernel_task line and the Apple section, so the VLLDaemon line appended to it in
// T2ProductInBridgeString is not reached, and the Mac's string misses as well. In
// T2ProductProcessBridgeFirstInBody the bridge's text has the product under its first header,
// which is enough for a match. Intel11KernelTaskProductLoaded has a single miss, yet the loaded
// list still does not count, because it stands under no header.
const std::vector<PanicCase> kIntelCases = {
    {"Intel13ProductProcess",
     intelReport(kIntelTop + intelTask("VLLDaemon") + kIntelBacktrace +
                 intelProcessLine("VLLDaemon") + kIntelLoaded),
     true},
    {"Intel13LoadedOnly",
     intelReport(kIntelTop + intelTask("kernel_task") + kIntelBacktrace + kIntelAppleSection +
                 intelProcessLine("kernel_task") + kIntelLoaded),
     false},
    {"Intel13ProductKextInBacktrace",
     intelReport(kIntelTop + intelTask("kernel_task") + kIntelBacktrace +
                 "      Kernel Extensions in backtrace:\n"
                 "         com.vandrell.Sarnet(1.0)[AB12]@0xffffff7fb2a00000->0xffffff7fb2a0ffff\n"
                 "\n" +
                 intelProcessLine("kernel_task") + kIntelLoaded),
     true},
    // macOS 11 writes no "Panicked task" line: the process line is the header.
    {"Intel11ProcessLineWithoutAddress",
     intelReport(kIntelTop + kIntelBacktrace + intelProcessLine("VLUpdDaemon", false) +
                 kIntelLoaded),
     true},
    {"Intel11ProcessLineWithAddress",
     intelReport(kIntelTop + kIntelBacktrace + intelProcessLine("VLUpdDaemon") + kIntelLoaded),
     true},
    {"Intel11KernelTaskProductLoaded",
     intelReport(kIntelTop + kIntelBacktrace + intelProcessLine("kernel_task", false) +
                 kIntelLoaded),
     false},
    // The classic wording inside the Intel body (10.15).
    {"Intel1015ClassicWording",
     intelReport(kIntelTop + kIntelBacktrace + kIntelAppleSection +
                 "BSD process name corresponding to current thread: VLLDaemon\n" + kIntelLoaded),
     true},
    // The bridge's text misses twice; the Mac's own text is judged on its own.
    {"T2ProductProcessInMacString",
     t2Report(kBridgeString, kIntelTop + intelTask("VLLDaemon") + kIntelBacktrace +
                                 intelProcessLine("VLLDaemon") + kIntelLoaded),
     true},
    {"T2ProductKextInMacString",
     t2Report(kBridgeString, kIntelTop + intelTask("kernel_task") + kIntelBacktrace +
                                 "      Kernel Extensions in backtrace:\n"
                                 "         com.vandrell.Sarnet(1.0)[AB12]@0xffffff7fb2a00000\n\n" +
                                 kIntelLoaded),
     true},
    {"T2NeitherStringNamesProduct",
     t2Report(kBridgeString, kIntelTop + intelTask("kernel_task") + kIntelBacktrace +
                                 kIntelAppleSection + intelProcessLine("kernel_task") +
                                 kIntelLoaded),
     false},
    {"T2ProductInBridgeString",
     t2Report(kBridgeString + "Panicked task 0x1: 2 pages, 1 threads: pid 77: VLLDaemon\n",
              kIntelTop + intelTask("kernel_task") + kIntelBacktrace + kIntelAppleSection),
     false},
    {"T2ProductProcessBridgeFirstInBody",
     t2Report("panic(cpu 0 caller 0xfffffff0209e4f6c): macOS panic detected\n"
              "Panicked task 0xffffffe0002a5a80: pid 90: VLUpdDaemon\n",
              kIntelTop + intelTask("kernel_task") + kIntelBacktrace + kIntelAppleSection),
     true},
    // The Intel wording is no header of a classic report.
    {"ClassicReportIntelWordingIsNoHeader",
     kPanicked + intelProcessLine("VLLDaemon") + kOtherKexts + kKernelTask, false},
};

class IntelPanicReport : public testing::TestWithParam<PanicCase> {};

TEST_P(IntelPanicReport, JudgedOnTheMacsReportText) {
    EXPECT_EQ(panicreport::concernsProduct(GetParam().text, kKeywords), GetParam().concernsProduct);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntelPanicReport, testing::ValuesIn(kIntelCases),
                         [](const testing::TestParamInfo<PanicCase>& param) {
                             return std::string(param.param.name);
                         });

// An edition whose company name and partner id occur in none of its process
// names, so only the cut name itself can tell.
const std::set<std::string> kCutKeywords = {"orvanta", "orv7", "com.example.agent",
                                            "com.example.endpoint.networkfilter"};

std::string siliconTask(const std::string& name) {
    return "Panicked task 0xfffffe1b3a2c: 44594 pages, 26 threads: pid 2469: " + name + "\n";
}

// A name of exactly 16 or 32 characters is taken as cut and matches a keyword that begins with it.
// com.example.agent has 17 characters and its cut form com.example.agen 16; the longer keyword has
// 34, and its cut form ending in networkfilt 32. Names of 15, 17 or 31 characters get no such
// treatment. Trailing blanks are dropped before counting and case is ignored. com.example.othe has
// the right length but begins no keyword.
const std::vector<PanicCase> kCutNameCases = {
    {"Cut16InPanickedTask",
     currentReport(kPanicTop + siliconTask("com.example.agen") + kBacktrace + kAppleSection), true},
    {"Cut32InPanickedTask",
     currentReport(kPanicTop + siliconTask("com.example.endpoint.networkfilt") + kBacktrace +
                   kAppleSection),
     true},
    {"CutNameWithTrailingBlanks",
     currentReport(kPanicTop + siliconTask("com.example.agen  ") + kAppleSection), true},
    {"CutNameInOtherCase",
     currentReport(kPanicTop + siliconTask("COM.Example.Agen") + kAppleSection), true},
    {"FifteenCharactersAreNoCut",
     currentReport(kPanicTop + siliconTask("com.example.age") + kBacktrace + kAppleSection), false},
    {"SeventeenCharactersAreNoCut",
     currentReport(kPanicTop + siliconTask("com.example.agenx") + kAppleSection), false},
    {"Cut16OfNoKeyword",
     currentReport(kPanicTop + siliconTask("com.example.othe") + kBacktrace + kAppleSection),
     false},
    {"Cut31OfALongerKeyword",
     currentReport(kPanicTop + siliconTask("com.example.endpoint.networkfil") + kAppleSection),
     false},
    {"Cut16InIntelProcessLine",
     intelReport(kIntelTop + kIntelBacktrace + intelProcessLine("com.example.agen", false)), true},
    {"Cut16InClassicHeader",
     kPanicked + "BSD process name corresponding to current thread: com.example.agen\n", true},
    // Only a process-name header names a process.
    {"CutNameOutsideAHeader",
     currentReport("panic(cpu 0 caller 0x1): watchdog of pid 2469: com.example.agen\n" +
                   kAppleSection + siliconTask("kernel_task")),
     false},
};

class CutProcessName : public testing::TestWithParam<PanicCase> {};

TEST_P(CutProcessName, NamesTheKeywordsThatBeginWithIt) {
    // The relation is the reverse of the other suites: there a keyword is found inside the
    // reported name, here the shorter name is the beginning of a keyword.
    EXPECT_EQ(panicreport::concernsProduct(GetParam().text, kCutKeywords),
              GetParam().concernsProduct);
}

INSTANTIATE_TEST_SUITE_P(Cases, CutProcessName, testing::ValuesIn(kCutNameCases),
                         [](const testing::TestParamInfo<PanicCase>& param) {
                             return std::string(param.param.name);
                         });

// The file is decoded before anything else, so a report written as UTF-16
// is judged like its UTF-8 text.
TEST(CurrentPanicReportEncoding, Utf16IsDecodedBeforeTheJson) {
    // Works for ASCII alone: each byte becomes a little-endian UTF-16 unit by adding a zero high
    // byte, so p turns into 70 00. The report pieces passed in below hold nothing beyond ASCII.
    auto utf16le = [](const std::string& ascii) {
        std::string out = "\xff\xfe";
        // The braces make a string of these two characters; parentheses would choose the
        // constructor that repeats the zero byte c times.
        for (char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    // Names the product in the loaded list, so the first verdict below is false only if the
    // decoded text is also split into lines and the section ends in time.
    const std::string tail = kBacktrace + kAppleSection + kLoadedKexts;
    EXPECT_FALSE(panicreport::concernsProduct(
        utf16le(currentReport(kPanicTop + panickedTask("kernel_task") + tail)), kKeywords));
    // Without the decoding, zero bytes would stand between the letters of VLLDaemon and no keyword
    // would be found.
    EXPECT_TRUE(panicreport::concernsProduct(
        utf16le(currentReport(kPanicTop + panickedTask("VLLDaemon") + tail)), kKeywords));
}

}  // namespace
