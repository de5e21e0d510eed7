/*
 * Runs the browser profiler against a folder it cannot create, then feeds the parsers behind it
 * literal JSON. Only the first test touches the disk, in its own temporary folder; the others pass
 * strings in and compare what comes back. Refused input shows as an empty optional, or as an empty
 * map for the profile names, so each table mixes accepted texts with near misses. The tests share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>

#include "ScopedTempDir.h"
#include "browsers/BrowserProfiler.h"
#include "browsers/ChromeLocalState.h"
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
    // A regular file can hold no entries, so creating "browsers" below it fails whatever rights
    // the test runs with, root's included.
    const std::string blocker = kp::joinPath(dir, "plain file");
    ASSERT_TRUE(kp::writeFileAtomically(blocker, "x"));
    const std::string logPath = kp::joinPath(dir, "tool.log");
    {
        // The inner block ends this test's hold on the logger and the run context before the log
        // is read back.
        auto log = std::make_shared<kelvarin::Logger>(logPath);
        kelvarin::BrowserProfiler(kp::joinPath(blocker, "browsers"),
                                  std::make_shared<kelvarin::RunContext>(log))
            .collect();
    }
    auto text = kp::readFile(logPath);
    ASSERT_TRUE(text);
    // The match covers the whole text and the pattern ends in a single newline, so a second log
    // line would fail it. The space in "plain file" is expected as %20, since the folder is logged
    // as a file URL.
    std::regex line(
        R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\]\[error\]\[collect\(\)\]Failed creating directory )"
        "file://" +
        dir + R"(/plain%20file/browsers\n)");
    EXPECT_TRUE(std::regex_match(*text, line)) << *text;
    // The two entries are the blocking file and the log itself; anything more was written by the
    // profiler.
    EXPECT_EQ(kp::listDirectory(dir)->size(), 2u);
}

// The manifest pick-up on the text alone: name and version only when both
// are strings of a top-level object.
TEST(ExtensionManifest, PicksNameAndVersionOrNothing) {
    struct Case {
        const char* text;
        std::optional<std::pair<std::string, std::string>> expected;
    };
    // An empty expectation means the whole manifest is refused, not that one field is left blank:
    // a numeric version also costs the valid name beside it. Placeholder names come back
    // untranslated here.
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
        // Comments, as the browser accepts them; what they hold counts for
        // nothing, strings that look like comments are text.
        {"// Copyright 2024\n{\"name\": \"Commented\", /* \"version\": \"9\" */\r\n"
         "  \"version\": \"2.0\" // release\n}",
         std::make_pair("Commented", "2.0")},
        {R"({"name": "http://a/*b*/", "version": "1"} /* end */)",
         std::make_pair("http://a/*b*/", "1")},
        {R"({"name": "Open", "version": "1"} /* never closed)", std::nullopt},
        {R"({"name": "A", /* "version": "1" */})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = kelvarin::parseExtensionManifest(c.text);
        // Stops the test on a mismatch, so that below a parsed result guarantees an expected pair
        // to compare with.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->name, c.expected->first) << c.text;
            EXPECT_EQ(got->version, c.expected->second) << c.text;
        }
    }
}

// A localised name: only a whole "__MSG_key__" is a placeholder, and its
// message is found in any letter case, past a byte-order mark.
TEST(ExtensionManifest, PlaceholdersAndTheirMessages) {
    // In "__MSG___" the prefix takes six characters and the closing underscores two, which leaves
    // an empty key, and that is no placeholder.
    const std::pair<const char*, std::optional<std::string>> keys[] = {
        {"__MSG_appName__", "appName"}, {"__MSG_a__", "a"},
        {"__MSG___", std::nullopt},     {"__MSG_appName", std::nullopt},
        {"x __MSG_a__", std::nullopt},  {"Plain", std::nullopt},
    };
    for (const auto& [name, key] : keys)
        EXPECT_EQ(kelvarin::messagePlaceholderKey(name), key) << name;

    const std::string messages =
        "\xEF\xBB\xBF"
        R"({"AppName": {"message": "Suchhilfe"}, "other": {"message": 5}, "bare": "x"})";
    EXPECT_EQ(kelvarin::localizedMessage(messages, "appname"), "Suchhilfe");
    EXPECT_EQ(kelvarin::localizedMessage(messages, "APPNAME"), "Suchhilfe");
    // In turn: a message that is a number, an entry that is no object, a key not in the file, and
    // an empty key.
    for (const char* key : {"other", "bare", "missing", ""})
        EXPECT_EQ(kelvarin::localizedMessage(messages, key), std::nullopt) << key;
    EXPECT_EQ(kelvarin::localizedMessage("not json", "appName"), std::nullopt);
    EXPECT_EQ(kelvarin::localizedMessage(
                  "{ // names\n\"appName\": {\"message\": \"Hilfe\" /* de */}}", "appName"),
              "Hilfe");

    EXPECT_EQ(kelvarin::parseExtensionManifest(
                  R"({"name": "__MSG_n__", "version": "1", "default_locale": "de"})")
                  ->defaultLocale,
              "de");
    // Unlike name and version, a default locale of the wrong type does not refuse the manifest;
    // only that field stays empty.
    EXPECT_EQ(kelvarin::parseExtensionManifest(
                  R"({"name": "n", "version": "1", "default_locale": ["de"]})")
                  ->defaultLocale,
              std::nullopt);
}

// Nesting is bounded whether or not comments are allowed, and a bracket in a
// comment neither hides nor adds depth.
TEST(ExtensionManifest, DeepNestingIsRefusedAroundComments) {
    // The brackets balance, so the text is well-formed JSON and only its depth of 600 can be the
    // reason for refusal.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // The quotes inside the comments are bait: a depth count that took one for the start of a
    // string would pass over the brackets after it. The last text ends its line comment with a
    // lone carriage return, which must not hide them either.
    for (const std::string& text :
         {"{\"name\": \"n\", \"version\": \"1\", \"x\": " + deep + "}",
          "// \"\n{\"name\": \"n\", \"version\": \"1\", \"x\": " + deep + "}",
          "/* \" */{\"name\": \"n\", \"version\": \"1\", \"x\": " + deep + "}",
          "// x\r{\"name\": \"n\", \"version\": \"1\", \"x\": " + deep + "}"})
        EXPECT_EQ(kelvarin::parseExtensionManifest(text), std::nullopt) << text.substr(0, 20);
    // Here the 600 brackets stand inside the comment, and the shallow manifest after it must still
    // parse.
    EXPECT_TRUE(kelvarin::parseExtensionManifest("/* " + std::string(600, '[') +
                                                 " */{\"name\": \"n\", \"version\": \"1\"}"));
}

// Profile display names from "Local State"; anything malformed gives none.
TEST(ChromeLocalState, ProfileNamesFromTheInfoCache) {
    using Names = std::map<std::string, std::string>;
    // A malformed entry drops out alone: "Profile 2" has a numeric name and "Profile 3" is no
    // object, yet the two good profiles remain.
    EXPECT_EQ(kelvarin::chromeProfileNames(
                  R"({"profile": {"info_cache": {"Default": {"name": "Person 1"},)"
                  R"( "Profile 1": {"name": "Work"}, "Profile 2": {"name": 5}, "Profile 3": 7}},)"
                  R"( "browser": {}})"),
              (Names{{"Default", "Person 1"}, {"Profile 1", "Work"}}));
    // The last text lacks its two final braces, so even the complete "Default" entry before the
    // break is not reported.
    for (const char* text : {"", "[]", R"({"profile": []})", R"({"profile": {"info_cache": 1}})",
                             R"({"profile": {"info_cache": {"Default": {"name": "x"}})"})
        EXPECT_TRUE(kelvarin::chromeProfileNames(text).empty()) << text;
}
