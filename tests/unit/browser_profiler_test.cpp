#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "browsers/BrowserProfiler.h"
#include "core/Logger.h"
#include "core/RunContext.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kp = kelvarin::platform;

// A folder that cannot be created (a regular file sits where its parent
// should be) stops the profiler after one error line: no browser step runs.
TEST(BrowserProfiler, UncreatableFolderLogsOneErrorAndWritesNothing) {
    char tmpl[] = "/tmp/kelvarin-browsers-test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string blocker = kp::joinPath(dir, "plain file");
    ASSERT_TRUE(kp::writeFileAtomically(blocker, "x"));
    const std::string logPath = kp::joinPath(dir, "tool.log");
    {
        auto log = std::make_shared<kelvarin::Logger>(logPath);
        kelvarin::BrowserProfiler(kp::joinPath(blocker, "browsers"),
                                  std::make_shared<kelvarin::RunContext>(log))
            .collect();
    }
    auto text = kp::readFile(logPath);
    ASSERT_TRUE(text);
    std::regex line(
        R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\]\[error\]\[collect\(\)\]Failed creating directory )"
        "file://" +
        dir + R"(/plain%20file/browsers\n)");
    EXPECT_TRUE(std::regex_match(*text, line)) << *text;
    EXPECT_EQ(kp::listDirectory(dir)->size(), 2u);
    kp::removeItem(dir);
}
