#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>

#include "ScopedTempDir.h"
#include "browsers/BrowserProfiler.h"
#include "browsers/ExtensionManifest.h"
#include "core/Logger.h"
#include "core/RunContext.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kp = kelvarin::platform;

// A folder that cannot be created (a regular file sits where its parent
// should be) stops the profiler after one error line: no browser step runs.
TEST(BrowserProfiler, UncreatableFolderLogsOneErrorAndWritesNothing) {
    kelvarin::test::ScopedTempDir tmp("kelvarin-browsers-test");
    const std::string& dir = tmp.path;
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
}

// The manifest pick-up on the text alone: name and version only when both
// are strings of a top-level object.
TEST(ExtensionManifest, PicksNameAndVersionOrNothing) {
    struct Case {
        const char* text;
        std::optional<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {R"({"name": "Good Ext", "version": "1.2.3", "manifest_version": 3})",
         std::make_pair("Good Ext", "1.2.3")},
        {R"({"version": "0.1", "name": "__MSG_appName__"})",
         std::make_pair("__MSG_appName__", "0.1")},
        {R"({"name": "Broken", "version": )", std::nullopt},
        {R"({"name": "No Version"})", std::nullopt},
        {R"({"name": "Numeric", "version": 2})", std::nullopt},
        {R"(["name", "version"])", std::nullopt},
        {R"("just text")", std::nullopt},
        {R"({"name": "A", "version": "1"} trailing)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = kelvarin::parseExtensionManifest(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->name, c.expected->first) << c.text;
            EXPECT_EQ(got->version, c.expected->second) << c.text;
        }
    }
}
