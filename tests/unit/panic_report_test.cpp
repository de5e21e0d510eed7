#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/AppsProfiler.h"
#include "platform/Unicode.h"

namespace kelvarin {

struct AppsProfilerTestAccess {
    static bool panic(const std::string& text, const KeywordSet& keywords) {
        return AppsProfiler::panic(platform::splitLines(text), keywords);
    }
};

}  // namespace kelvarin

namespace {

using kelvarin::AppsProfilerTestAccess;

const kelvarin::KeywordSet kKeywords = {"vandrell", "com.vandrell", "vlupddaemon", "vlldaemon",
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
    EXPECT_EQ(AppsProfilerTestAccess::panic(GetParam().text, kKeywords),
              GetParam().concernsProduct);
}

INSTANTIATE_TEST_SUITE_P(Cases, PanicReport, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PanicCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(PanicReportKeywords, EmptyKeywordMatchesNothing) {
    const std::string report = kPanicked + kOtherKexts + kKernelTask;
    EXPECT_FALSE(AppsProfilerTestAccess::panic(report, {""}));
    EXPECT_FALSE(AppsProfilerTestAccess::panic(report, {}));
    EXPECT_TRUE(AppsProfilerTestAccess::panic(report, {"", "kernel_task"}));
}

}  // namespace
