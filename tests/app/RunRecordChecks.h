// Checks of a run's "run.json" against its documentation and its archive,
// shared by the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "ScopedTempDir.h"
#include "platform/TreeManifest.h"
#include "platform/Unicode.h"

namespace kelvarin::test {

using nlohmann::json;

// The shape the README documents; every failure names the field.
inline void expectDocumentedShape(const json& r) {
    auto has = [](const json& o, const char* key, auto check) {
        EXPECT_TRUE(o.is_object() && o.contains(key) && check(o[key])) << key << " in " << o.dump();
    };
    auto str = [](const json& v) { return v.is_string(); };
    auto num = [](const json& v) { return v.is_number_integer(); };
    auto boolean = [](const json& v) { return v.is_boolean(); };
    auto intOrNull = [](const json& v) { return v.is_null() || v.is_number_integer(); };
    auto obj = [](const json& v) { return v.is_object(); };
    auto arr = [](const json& v) { return v.is_array(); };
    auto iso = [](const json& v) {
        const std::string s = v.is_string() ? v.get<std::string>() : "";
        return s.size() == 24 && s[4] == '-' && s[10] == 'T' && s.back() == 'Z';
    };
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r.value("schema", 0), 1);
    has(r, "program", obj);
    has(r["program"], "version", str);
    has(r, "framework", obj);
    has(r["framework"], "name", str);
    has(r["framework"], "version", str);
    has(r, "edition", obj);
    has(r["edition"], "partnerPrefix", str);
    has(r["edition"], "companyName", str);
    has(r, "os", obj);
    has(r["os"], "version", str);
    has(r, "collectedUser", obj);
    has(r["collectedUser"], "name", str);
    has(r["collectedUser"], "home", str);
    has(r, "effectiveUser", obj);
    has(r["effectiveUser"], "uid", num);
    has(r["effectiveUser"], "name", str);
    has(r, "commandTimeoutSeconds", num);
    has(r, "started", iso);
    has(r, "ended", iso);
    has(r, "durationMs", num);
    has(r, "steps", arr);
    has(r, "files", arr);
    const std::set<std::string> outcomes = {"ok",     "empty",  "skipped", "missing",
                                            "denied", "failed", "timeout", "cancelled"};
    for (const auto& s : r["steps"]) {
        has(s, "stage", str);
        has(s, "function", str);
        has(s, "startMs", num);
        has(s, "durationMs", num);
        has(s, "detail", str);
        has(s, "commands", arr);
        EXPECT_TRUE(outcomes.count(s.value("outcome", ""))) << s.dump();
        for (const auto& c : s["commands"]) {
            has(c, "arguments", arr);
            for (const auto& a : c["arguments"]) EXPECT_TRUE(a.is_array() && !a.empty());
            has(c, "started", boolean);
            has(c, "exitStatus", intOrNull);
            has(c, "signal", intOrNull);
            has(c, "timedOut", boolean);
            has(c, "startMs", num);
            has(c, "durationMs", num);
            has(c, "outputBytes", num);
        }
    }
    const std::set<std::string> types = {"file",   "directory",   "link",         "fifo",
                                         "socket", "char-device", "block-device", "unknown"};
    for (const auto& f : r["files"]) {
        has(f, "path", str);
        has(f, "size", num);
        has(f, "mode", str);
        EXPECT_TRUE(types.count(f.value("type", ""))) << f.dump();
        if (f.value("type", "") == "link") has(f, "target", str);
    }
}

// A name as the record lists it: one that is not UTF-8 is shown repaired
// (its bytes travel in "pathHex" / "targetHex").
// unzip lists and extracts a line feed in a name as "^J"; so is the record
// read for comparing.
inline std::string listedName(const std::string& name) {
    std::string text = platform::isValidUtf8(name) ? name : platform::repairUtf8(name);
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "^J";
        else
            out += c;
    }
    return out;
}

// Every entry of the archive is in the record's list, and every regular file
// extracted from it has the listed size and SHA-256. `notExtracted` are
// unzip patterns left out of the extraction (unzip hangs on a 2,000-level
// path); their entries are still checked to be listed.
inline void expectFilesMatchTheArchive(const FakeMac& mac, const std::string& archive,
                                       const json& record, const std::string& top,
                                       const std::vector<std::string>& notExtracted = {}) {
    std::map<std::string, json> listed;
    for (const auto& f : record["files"]) listed[listedName(f["path"].get<std::string>())] = f;

    std::set<std::string> archived;
    size_t oddNames = 0;
    for (std::string entry : mac.zipEntries(archive)) {
        ASSERT_EQ(entry.rfind(top + "/", 0), 0u) << entry;
        entry.erase(0, top.size() + 1);
        if (!entry.empty() && entry.back() == '/') entry.pop_back();
        if (entry.empty() || entry == "run.json") continue;
        archived.insert(listedName(entry));
        if (!platform::isValidUtf8(entry) || entry.find("^J") != std::string::npos) ++oddNames;
        EXPECT_TRUE(listed.count(listedName(entry)))
            << entry << " is in the archive, not in run.json";
    }
    // What the record lists and the archive lacks: only what zip does not
    // store (special files).
    for (const auto& [path, f] : listed) {
        if (archived.count(path)) continue;
        const std::string type = f["type"];
        EXPECT_TRUE(type == "fifo" || type == "socket" || type == "char-device" ||
                    type == "block-device")
            << path << " is in run.json, not in the archive";
    }

    ScopedTempDir out;
    // Names marked as UTF-8 are extracted in the locale's character set.
    std::vector<std::string> unzip = {
        "/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/unzip", "-q", "-o", mac.path(archive),
        "-d",           out.path};
    if (!notExtracted.empty()) {
        unzip.push_back("-x");
        unzip.insert(unzip.end(), notExtracted.begin(), notExtracted.end());
    }
    auto r = runHost(unzip);
    // 1: warnings only (a name this file system refuses).
    ASSERT_LE(r.exitCode, 1) << r.err;
    size_t files = 0, unmatched = 0;
    for (const auto& e : platform::manifestOfTree(out / top)) {
        if (e.path == "run.json") continue;
        SCOPED_TRACE(e.path);
        auto it = listed.find(listedName(e.path));
        // unzip drops bytes that are not UTF-8 and line feeds from names on
        // extraction; those were matched by their archived names above.
        if (it == listed.end()) {
            ++unmatched;
            continue;
        }
        const json& f = it->second;
        switch (e.kind) {
            case platform::FileKind::Regular:
                ++files;
                EXPECT_EQ(f["type"], "file");
                EXPECT_EQ(f.value("sha256", ""), e.sha256);
                EXPECT_EQ(f["size"].get<uint64_t>(), e.size);
                break;
            case platform::FileKind::Symlink:
                EXPECT_EQ(f["type"], "link");
                EXPECT_EQ(f.value("target", ""), listedName(e.linkTarget));
                break;
            case platform::FileKind::Directory:
                EXPECT_EQ(f["type"], "directory");
                break;
            default:
                break;
        }
    }
    EXPECT_GT(files, 10u);
    EXPECT_LE(unmatched, oddNames);
}

// The record's steps in order must each open with their line in tool.log,
// in that order.
inline void expectStepOrderOfTheLog(const json& record, const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    size_t at = 0;
    for (const auto& s : record["steps"]) {
        const std::string opening = "][info][" + s["function"].get<std::string>() + "]";
        while (at < lines.size() && lines[at].find(opening) == std::string::npos) ++at;
        ASSERT_LT(at, lines.size())
            << "step " << s.dump(-1).substr(0, 200) << " not found in order in tool.log";
        ++at;
    }
}

inline const json* findStep(const json& record, const std::string& function,
                            const std::string& detailPart = "") {
    for (const auto& s : record["steps"]) {
        if (s["function"] == function &&
            s["detail"].get<std::string>().find(detailPart) != std::string::npos)
            return &s;
    }
    return nullptr;
}

}  // namespace kelvarin::test
