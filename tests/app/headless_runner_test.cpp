#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>
#include <sstream>

#include "HeadlessRunner.h"

namespace {

struct ScriptedCollector : Collector {
    bool written = true;
    kelvarin::RunSummary summary;
    kelvarin::ProgressObserver observer;
    void collect() override {
        if (!observer) return;
        observer({"system", "dumpTop()", 1, 4});
        observer({"apps", "collect()", 3, 4});
    }
    std::string makeArchive(const std::optional<std::string>& name) override {
        if (observer) observer({"archive", "makeArchive(customArchiveName:)", 4, 4});
        return "/Users/demo/Desktop/" + name.value_or("VLProfilerTool_Output") + ".zip";
    }
    bool archiveWritten() const override { return written; }
    std::string workingDirectory() const override { return "/tmp/RUN-42"; }
    bool logs() const override { return false; }
    void setLogs(bool) override {}
    void setProgressObserver(kelvarin::ProgressObserver o) override { observer = std::move(o); }
    kelvarin::RunSummary runSummary() const override { return summary; }
};

// A run where the user's crash reports could not be read and one tool hung.
kelvarin::RunSummary deniedRun() {
    kelvarin::RunSummary s;
    s.counts = {{"ok", 40}, {"empty", 2}, {"skipped", 1}, {"denied", 1}, {"timeout", 1}};
    s.problems = {
        {"denied", "apps", "copyDiagnosticReports()",
         "/Users/demo/Library/Logs/DiagnosticReports: Permission denied"},
        {"timeout", "system", "dump(command:filename:)", "/usr/sbin/kextstat stopped after 5 s"}};
    s.anyDenied = true;
    s.archiveSha256 = std::string(64, 'a');
    return s;
}

}  // namespace

TEST(HeadlessRunner, PrintsOnlyTheArchivePathOnStandardOutput) {
    for (bool live : {false, true}) {
        SCOPED_TRACE(live);
        ScriptedCollector c;
        std::ostringstream out, err;
        EXPECT_EQ(runHeadless(c, {.archiveName = "case42", .liveProgress = live}, out, err), 0);
        EXPECT_EQ(out.str(), "/Users/demo/Desktop/case42.zip\n");
        if (live) {
            // One line redrawn in place, closed by a line feed at the end.
            std::string bar =
                "\r[" + std::string(22, '#') + std::string(8, '.') + "] 3/4 apps: collect()";
            EXPECT_NE(err.str().find(bar), std::string::npos) << err.str();
            EXPECT_EQ(err.str().back(), '\n');
            EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
        } else {
            EXPECT_EQ(err.str(),
                      "1/4 system: dumpTop()\n3/4 apps: collect()\n4/4 archive: "
                      "makeArchive(customArchiveName:)\n");
        }
    }
}

TEST(HeadlessRunner, AnArchiveNotWrittenFailsAndNamesTheKeptFolder) {
    ScriptedCollector c;
    c.written = false;
    std::ostringstream out, err;
    EXPECT_NE(runHeadless(c, {}, out, err), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("No archive was written"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("/tmp/RUN-42"), std::string::npos) << err.str();
}

TEST(HeadlessRunner, ArchiveNamesMustStayOnTheDesktop) {
    for (const char* good : {"case42", "VL Profiler 2024", ".hidden", "a..b"})
        EXPECT_TRUE(isValidArchiveName(good)) << good;
    for (const char* bad : {"", ".", "..", "../x", "sub/x", "/tmp/x"})
        EXPECT_FALSE(isValidArchiveName(bad)) << bad;
}

TEST(HeadlessRunner, ClosingSummaryTellsOutcomesProblemsAndWhatToDoOnStandardError) {
    ScriptedCollector c;
    c.summary = deniedRun();
    std::ostringstream out, err;
    EXPECT_EQ(runHeadless(c, {}, out, err), 0);
    // Standard output still carries the archive path alone.
    EXPECT_EQ(out.str(), "/Users/demo/Desktop/VLProfilerTool_Output.zip\n");
    const std::string summary =
        "Steps: 40 ok, 2 empty, 1 skipped, 1 denied, 1 timeout\n"
        "  denied: apps copyDiagnosticReports(): /Users/demo/Library/Logs/DiagnosticReports: "
        "Permission denied\n"
        "  timeout: system dump(command:filename:): /usr/sbin/kextstat stopped after 5 s\n"
        "Some data could not be read: access was denied. Give VandrellProfiler Full Disk Access "
        "in System Settings, Privacy & Security, then run it again.\n"
        "Archive SHA-256: " +
        std::string(64, 'a') + "\n";
    ASSERT_GE(err.str().size(), summary.size()) << err.str();
    EXPECT_EQ(err.str().substr(err.str().size() - summary.size()), summary) << err.str();
}

TEST(HeadlessRunner, ClosingSummaryFollowsTheStringTable) {
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/i18n/vandrell_de.qm")));
    QCoreApplication::installTranslator(&german);
    ScriptedCollector c;
    c.summary = deniedRun();
    std::ostringstream out, err;
    runHeadless(c, {}, out, err);
    QCoreApplication::removeTranslator(&german);
    EXPECT_NE(err.str().find("Schritte: 40 ok,"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Festplattenvollzugriff"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("SHA-256 des Archivs: " + std::string(64, 'a')), std::string::npos)
        << err.str();
}

TEST(HeadlessRunner, NoDeniedReadNoAdvice) {
    ScriptedCollector c;
    c.summary = deniedRun();
    c.summary.anyDenied = false;
    c.summary.problems.erase(c.summary.problems.begin());
    std::ostringstream out, err;
    runHeadless(c, {}, out, err);
    EXPECT_EQ(err.str().find("Full Disk Access"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("  timeout: system"), std::string::npos) << err.str();
}

TEST(HeadlessRunner, RedactionSummaryGoesToStandardErrorOnly) {
    struct RedactingCollector : ScriptedCollector {
        bool redaction = false;
        std::string mapWrittenTo;
        bool mapWritable = true;
        void setRedaction(bool on) override { redaction = on; }
        kelvarin::RedactionReport redactionReport() const override {
            kelvarin::RedactionReport r;
            r.performed = redaction;
            r.counts = {{"account", 2, 9}, {"host name", 0, 0}, {"IPv4 address", 3, 4}};
            r.leftOut = {{"system/TCC.db", "not rewritable"}};
            return r;
        }
        bool writeRedactionMap(const std::string& path) const override {
            const_cast<RedactingCollector*>(this)->mapWrittenTo = path;
            return mapWritable;
        }
    };
    {
        RedactingCollector c;
        std::ostringstream out, err;
        EXPECT_EQ(runHeadless(c, {.redact = true, .redactionMap = "/Users/demo/map.tsv"}, out, err),
                  0);
        EXPECT_TRUE(c.redaction);
        EXPECT_EQ(out.str(), "/Users/demo/Desktop/VLProfilerTool_Output.zip\n");
        EXPECT_NE(err.str().find("Hidden personal data: account 2, IPv4 address 3.\n"),
                  std::string::npos)
            << err.str();
        EXPECT_NE(err.str().find("Left out of the archive: system/TCC.db (not rewritable)\n"),
                  std::string::npos)
            << err.str();
        EXPECT_EQ(c.mapWrittenTo, "/Users/demo/map.tsv");
    }
    {
        // Part of the closing summary: after the steps, before the checksum.
        RedactingCollector c;
        c.summary = deniedRun();
        std::ostringstream out, err;
        runHeadless(c, {.redact = true}, out, err);
        const std::string e = err.str();
        size_t steps = e.find("Steps: 40 ok"), hidden = e.find("Hidden personal data: "),
               left = e.find("Left out of the archive: "), sha = e.find("Archive SHA-256: ");
        ASSERT_NE(hidden, std::string::npos) << e;
        EXPECT_LT(steps, hidden) << e;
        EXPECT_LT(hidden, left) << e;
        EXPECT_LT(left, sha) << e;
    }
    {
        RedactingCollector c;
        c.mapWritable = false;
        std::ostringstream out, err;
        EXPECT_EQ(runHeadless(c, {.redact = true, .redactionMap = "/nowhere/map"}, out, err), 0);
        EXPECT_NE(err.str().find("could not be written to /nowhere/map"), std::string::npos);
    }
    {
        // Off: the run stays as it was, with no summary.
        RedactingCollector c;
        std::ostringstream out, err;
        EXPECT_EQ(runHeadless(c, {}, out, err), 0);
        EXPECT_FALSE(c.redaction);
        EXPECT_EQ(err.str().find("Hidden"), std::string::npos);
    }
}
