#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "apps/PanicReport.h"
#include "platform/Unicode.h"

namespace {

namespace panicreport = kelvarin::panicreport;

const std::set<std::string> kKeywords = {"vandrell", "com.vandrell", "vlupddaemon", "vlldaemon",
                                         "com.vandrell.sarnet"};

struct PanicCase {
    const char* name;
    std::string text;
    bool concernsProduct;
};

// Lines of a classic panic report around its two headers.
const std::string kPanicked = "panic(cpu 0 caller 0xffffff80): Kernel trap at 0xffffff7f\n";
const std::string kOtherKexts =
    "Kernel Extensions in backtrace:\n"
    "         com.apple.iokit.IOPCIFamily(2.9)[1F5E]@0xffffff7f80->0xffffff7f81\n"
    "            dependency: com.apple.driver.AppleACPIPlatform(6.1)[8F5B]@0xffffff7f82\n"
    "\n";
const std::string kKernelTask = "BSD process name corresponding to current thread: kernel_task\n";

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

INSTANTIATE_TEST_SUITE_P(Cases, PanicReport, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PanicCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(PanicReportKeywords, EmptyKeywordMatchesNothing) {
    const std::string report = kPanicked + kOtherKexts + kKernelTask;
    EXPECT_FALSE(panicreport::concernsProduct(report, {""}));
    EXPECT_FALSE(panicreport::concernsProduct(report, {}));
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
    return kHeading + "\n" + body.dump() + "\n";
}

std::string panickedTask(const std::string& name) {
    return "Panicked task 0xfffffe166d4f8e20: 191 pages, 8 threads: pid 512: " + name + "\n";
}

const std::string kPanicTop =
    "panic(cpu 4 caller 0xfffffe0017b3c8d4): Kernel data abort. at pc 0xfffffe0017a1c2f0\n"
    "Debugger message: panic\n"
    "OS version: 23C64\n";
const std::string kBacktrace =
    "Panicked thread: 0xfffffe1670c64cc0, backtrace: 0xfffffe30b05bb3c0, tid: 4127\n"
    "\t\t  lr: 0xfffffe0017a4f1cc  fp: 0xfffffe30b05bb430\n";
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

TEST(PanicString, DecodesEscapesAndNeedsAnObjectWithTheString) {
    EXPECT_EQ(panicreport::panicString(kHeading + "\n" +
                                       R"j({"a":1,"panicString":"x\n\"y\"\u00e9\ud83d\ude00\t"})j"),
              "x\n\"y\"\xc3\xa9\xf0\x9f\x98\x80\t");
    EXPECT_EQ(panicreport::panicString(R"j({"panicString":""})j"), "");
    EXPECT_EQ(panicreport::panicString("\r\n" + kHeading + "\r\n{\"panicString\":\"z\"}\r\n"), "z");
    for (const std::string& text :
         {kHeading, kHeading + "\n", std::string("panic(cpu 0): {\"panicString\":\"z\"}"),
          std::string("not json\n{\"panicString\":\"z\"}"),
          kHeading + "\n{\"panicString\":\"z\"}\n{}", kHeading + "\n[{\"panicString\":\"z\"}]",
          kHeading + "\n{\"panicString\":\"z\"", std::string()}) {
        EXPECT_EQ(panicreport::panicString(text), std::nullopt) << text;
    }
}

// The file is decoded before anything else, so a report written as UTF-16
// is judged like its UTF-8 text.
TEST(CurrentPanicReportEncoding, Utf16IsDecodedBeforeTheJson) {
    auto utf16le = [](const std::string& ascii) {
        std::string out = "\xff\xfe";
        for (char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    const std::string tail = kBacktrace + kAppleSection + kLoadedKexts;
    EXPECT_FALSE(panicreport::concernsProduct(
        utf16le(currentReport(kPanicTop + panickedTask("kernel_task") + tail)), kKeywords));
    EXPECT_TRUE(panicreport::concernsProduct(
        utf16le(currentReport(kPanicTop + panickedTask("VLLDaemon") + tail)), kKeywords));
}

}  // namespace
