/*
 * Runs the profiler against a scratch folder and compares the exact text of its log and of the
 * files it writes. The fixture supplies the folder and a logger writing inside it, so the log
 * itself counts as an item when a test lists the folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "ScopedTempDir.h"
#include "core/Logger.h"
#include "core/RunContext.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "system/SystemProfiler.h"

namespace {

namespace platform = kelvarin::platform;

std::string slurp(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class SystemProfilerTest : public ::testing::Test {
  protected:
    kelvarin::test::ScopedTempDir tmp{"kelvarin-system-test"};
    // Members initialise in declaration order: this refers into tmp, and logPath and log are built
    // from it, so tmp must stay first.
    const std::string& dir = tmp.path;
    std::string logPath = platform::joinPath(dir, "tool.log");
    std::shared_ptr<kelvarin::Logger> log = std::make_shared<kelvarin::Logger>(logPath);
};

}  // namespace

// A folder that cannot be created stops the whole profiler after one line.
TEST_F(SystemProfilerTest, UncreatableFolderLogsOneErrorAndCollectsNothing) {
    // A regular file used as a parent folder makes creation fail even for root, which permission
    // bits would not stop.
    const std::string blocker = platform::joinPath(dir, "not a folder");
    ASSERT_TRUE(platform::writeFileAtomically(blocker, "x"));
    const std::string target = platform::joinPath(blocker, "system");

    kelvarin::SystemProfiler(target, std::make_shared<kelvarin::RunContext>(log)).collect();

    std::string text = slurp(logPath);
    // The folder's path is escaped because it is spliced into a pattern, where a "." would match
    // any character. The match covers the whole log, so a second line fails it too.
    std::regex expected(R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\]\[error\]\[collect\(\)\])"
                        "Failed creating directory file://" +
                        std::regex_replace(dir, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                        "/not%20a%20folder/system\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    EXPECT_EQ(platform::listDirectory(dir)->size(), 2u) << "only the blocker and the log";
}

// Files of the generic dump are named after the program unless named.
TEST_F(SystemProfilerTest, DumpNamesItsFileAfterTheProgram) {
    kelvarin::SystemProfiler profiler(dir, std::make_shared<kelvarin::RunContext>(log));
    profiler.dump({"/bin/echo", "one", "two"}, std::nullopt);
    profiler.dump({"/bin/echo", "named"}, std::string("chosen.txt"));

    EXPECT_EQ(slurp(platform::joinPath(dir, "echo.txt")), "[/bin/echo one two]\none two\n");
    EXPECT_EQ(slurp(platform::joinPath(dir, "chosen.txt")), "[/bin/echo named]\nnamed\n");
    std::string text = slurp(logPath);
    // Searched for rather than matched whole, since a time stamp precedes it and the second dump
    // shares the log.
    EXPECT_NE(text.find("[info][dump(command:filename:)][\"/bin/echo\", \"one\", \"two\"]\n"),
              std::string::npos)
        << text;
}
