// The HTML page in a real browser: headless Chromium (Debian's package)
// opens it with every fetch sent nowhere and records its network log; the
// page must render with no console message, load nothing but itself and
// run no script. A screenshot of it is left for the docs.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "InspectRun.h"
#include "SampleRun.h"
#include "ScopedTempDir.h"
#include "TestArchive.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"

using namespace kelvarin::test;

namespace {

std::vector<std::string> chromium(const std::string& profile) {
    return {"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-first-run", "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0",
            // Whatever the page might fetch goes nowhere and fails loudly.
            "--proxy-server=http://127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND"};
}

// The URLs of requests a page started (their initiator is an origin), or
// nullopt when the log is not JSON.
std::optional<std::vector<std::string>> requestsOfPages(std::string log) {
    auto j = kelvarin::platform::parseJson(log);
    if (!j) {
        // Cut short by the browser's exit: close the events array.
        while (!log.empty() && (log.back() == '\n' || log.back() == ',')) log.pop_back();
        j = kelvarin::platform::parseJson(log + "]}");
    }
    if (!j || !j->contains("constants") || !j->contains("events")) return std::nullopt;
    int startJob = (*j)["constants"]["logEventTypes"].value("URL_REQUEST_START_JOB", -1);
    std::vector<std::string> out;
    for (const auto& e : (*j)["events"]) {
        if (e.value("type", -2) != startJob || !e.contains("params")) continue;
        const auto& p = e["params"];
        // The job's end carries no URL.
        if (!p.is_object() || !p.contains("url")) continue;
        if (p.value("initiator", "") != "not an origin") out.push_back(p.value("url", "?"));
    }
    return out;
}

}  // namespace

TEST(InspectPage, RendersInChromiumWithNoConsoleErrorAndNoNetwork) {
    ScopedTempDir dir;
    auto entries = sampleRun();
    // A hostile name as well: it must stay text.
    entries.push_back({kTop + "/browsers/<script>alert(1)</script>", "x", TestEntry::File, false});
    std::string record = runRecordFor(kTop, entries,
                                      {{"preflight", {{"fullDiskAccess", {{"result", "granted"}}}}},
                                       {"steps",
                                        {{{"stage", "apps"},
                                          {"function", "copyDiagnosticReports()"},
                                          {"outcome", "denied"},
                                          {"detail",
                                           "/Users/demo/Library/Logs/DiagnosticReports: "
                                           "Permission denied"}}}}});
    entries.back().listed = true;
    entries.push_back({kTop + "/run.json", record, TestEntry::File, false});
    entries.push_back({kTop + "/extra/added.txt", "x", TestEntry::File, false});
    std::string archive = dir / "VLProfilerTool_Output.zip";
    writeZip(archive, entries);
    std::string page = dir / "triage.html";
    auto r = runInspect({"--quiet", "--html", page, archive});
    ASSERT_EQ(r.exitCode, 1) << r.err;

    std::string netlog = dir / "netlog.json";
    auto cmd = chromium(dir / "profile-dom");
    cmd.push_back("--log-net-log=" + netlog);
    cmd.push_back("--dump-dom");
    cmd.push_back("file://" + page);
    auto dom = runHost(cmd, 180);
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    // It rendered: the DOM holds the verdict and the timeline.
    EXPECT_NE(dom.out.find("ALTERED: 0 missing, 0 altered, 2 added"), std::string::npos) << dom.out;
    EXPECT_NE(dom.out.find("<svg"), std::string::npos);
    EXPECT_NE(dom.out.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(dom.out.find("<script"), std::string::npos);
    // No console message of the page, no refused load, no failed fetch.
    for (const char* bad : {"CONSOLE", "Refused to", "ERR_", "Uncaught"})
        EXPECT_EQ(dom.err.find(bad), std::string::npos) << bad << "\n" << dom.err;

    // The network log: the browser's own background services start their
    // requests with no origin; anything the page asked for would carry
    // the page's origin as its initiator.
    auto log = kelvarin::platform::readFile(netlog);
    ASSERT_TRUE(log);
    auto pageRequests = requestsOfPages(*log);
    ASSERT_TRUE(pageRequests) << "the network log cannot be read";
    EXPECT_TRUE(pageRequests->empty()) << pageRequests->front();

    // The picture for the docs.
    std::string shot = std::getenv("KELVARIN_INSPECT_SCREENSHOT")
                           ? std::getenv("KELVARIN_INSPECT_SCREENSHOT")
                           : dir / "inspect.png";
    auto shotCmd = chromium(dir / "profile-shot");
    shotCmd.insert(shotCmd.end(), {"--hide-scrollbars", "--window-size=1180,2300",
                                   "--screenshot=" + shot, "file://" + page});
    auto s = runHost(shotCmd, 180);
    EXPECT_EQ(s.exitCode, 0) << s.err;
    auto png = kelvarin::platform::readFile(shot);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(1, 3), "PNG");
}
