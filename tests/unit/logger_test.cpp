/*
 * Checks the text the logger leaves on disk, the pattern of its time stamps and its behaviour when
 * the log file cannot be opened.
 */
#include "core/Logger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "ScopedTempDir.h"
#include "platform/FileSystem.h"

namespace {

std::string slurp(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(Logger, LineFormatAndTruncation) {
    kelvarin::test::ScopedTempDir tmp("kelvarin-logger-test");
    const std::string& dir = tmp.path;
    std::string path = dir + "/tool.log";
    kelvarin::platform::writeFileAtomically(path, "old contents\n");
    {
        // The inner scope destroys the logger before the file is read, so nothing can still wait
        // in a buffer.
        kelvarin::Logger log(path);
        log.log("info", "", "dumpTop()");
        log.log("info", "Done", "collect()");
        log.log("error", "two\nlines", "x()");
    }
    std::string text = slurp(path);
    // An empty message still gives a full line, and a line feed inside a message is written
    // unchanged.
    std::regex line(R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\]\[info\]\[dumpTop\(\)\]\n)"
                    R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\]\[info\]\[collect\(\)\]Done\n)"
                    R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\]\[error\]\[x\(\)\]two\nlines\n)");
    // regex_match has to cover the whole text, so any rest of the old contents would fail here.
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(Logger, TimeStampPattern) {
    // 2024-03-05 14:02:11 UTC; the tests run with TZ=UTC.
    EXPECT_EQ(kelvarin::Logger::timeStamp(1709647331), "24/03/05 14:02:11");
}

TEST(Logger, MissingFolderDropsEveryLine) {
    kelvarin::Logger log("/nonexistent-folder/tool.log");
    EXPECT_FALSE(log.isOpen());
    // Passes if the call simply returns, as there is no file to look at.
    log.log("info", "dropped", "f()");
}
