/*
 * Checks headless runs by what they leave behind: runHeadless() gets a scripted collector and two
 * string streams, and the tests compare its status, its standard output and the wording on
 * standard error. ScriptedCollector keeps the progress observer it is handed, feeds it fixed
 * events built by at(), began() and done(), and returns a canned path and summary; tests derive
 * from it to record calls or change an answer. Others drive ProgressRenderer directly, two of them
 * through a pseudo-terminal that a second thread drains, and screen() turns the bytes into
 * terminal rows. Expected times and percentages come from the events' own figures, not from a
 * clock.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTranslator>
#include <atomic>
#include <chrono>
#include <ext/stdio_filebuf.h>
#include <sstream>
#include <thread>

#include "HeadlessRunner.h"

// posix_spawn() takes the environment as an argument; passing this hands the shell the test
// process's own.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Builds a progress report in which no step starts or ends: change, changedKey and changedStage
// keep their defaults. began() and ended() turn the result into one that does.
kelvarin::ProgressEvent at(double fraction, std::string stage, std::string key,
                           std::chrono::milliseconds stepElapsed = {}, int running = 1) {
    kelvarin::ProgressEvent e;
    e.stage = std::move(stage);
    // Must run before the next line moves key away. "dumpSystemProfile() SPApplicationsDataType"
    // gives "dumpSystemProfile()"; a key without a space is taken whole, because find() returns
    // npos and substr() then runs to the end.
    e.step = key.substr(0, key.find(' '));
    e.stepKey = std::move(key);
    e.fraction = fraction;
    e.running = running;
    e.stepElapsed = stepElapsed;
    // Ties the time to the fraction as if a whole run took 180 s, so expected lines can be worked
    // out: 0.02 gives 3.6 s, shown as 0:03, 0.50 gives 1:30 and 0.97 gives 174.6 s, shown as 2:54.
    e.elapsed = std::chrono::milliseconds(static_cast<long long>(fraction * 180000));
    return e;
}

// The event a step's start (or end) causes.
kelvarin::ProgressEvent began(
    kelvarin::ProgressEvent e,
    kelvarin::ProgressEvent::Change change = kelvarin::ProgressEvent::Change::StepBegan) {
    // The changed step is the one the event already shows, so both pairs of fields name the same
    // step. Plain output prints its start and end lines for events marked this way.
    e.change = change;
    e.changedKey = e.stepKey;
    e.changedStage = e.stage;
    return e;
}

// Differs from a start only in the kind of change; the key and stage that ended are filled in by
// began().
kelvarin::ProgressEvent ended(kelvarin::ProgressEvent e) {
    return began(std::move(e), kelvarin::ProgressEvent::Change::StepEnded);
}

// The last event of a full run. It names no step, and its 181 s is what the expected "[3:01] 100%
// Done" line shows.
kelvarin::ProgressEvent done() {
    kelvarin::ProgressEvent e;
    e.stage = "done";
    e.fraction = 1;
    e.elapsed = 181s;
    return e;
}

struct ScriptedCollector : Collector {
    // Independent of the path makeArchive() returns, so a test can have a path come back and still
    // report that no archive exists.
    bool written = true;
    kelvarin::RunSummary summary;
    kelvarin::ProgressObserver observer;
    void collect() override {
        if (!observer) return;
        observer(began(at(0.02, "system", "dumpSystemProfile() SPApplicationsDataType")));
        // Carries no change, so plain output prints nothing for it, while the live bar redraws and
        // shows the step's 12 s.
        observer(at(0.10, "system", "dumpSystemProfile() SPApplicationsDataType", 12s));
        // Three steps running at once: the live bar names this one and adds "and 2 more at the
        // same time".
        observer(began(at(0.50, "apps", "dumpAppSignatures()", 1s, 3)));
    }
    std::string makeArchive(const std::optional<std::string>& name) override {
        if (observer) {
            observer(began(at(0.97, "archive", "makeArchive(customArchiveName:)")));
            observer(done());
        }
        // Returns a path even when written is false; the caller has to ask archiveWritten() before
        // it prints one. Without a name the file is VLProfilerTool_Output.zip.
        return "/Users/demo/Desktop/" + name.value_or("VLProfilerTool_Output") + ".zip";
    }
    bool archiveWritten() const override { return written; }
    std::string workingDirectory() const override { return "/tmp/RUN-42"; }
    bool logs() const override { return false; }
    void setLogs(bool) override {}
    void setProgressObserver(kelvarin::ProgressObserver o) override { observer = std::move(o); }
    kelvarin::RunSummary runSummary() const override { return summary; }
    // The answer preflight() gives. Tests set its fields before the run to choose the advice in
    // the closing summary.
    kelvarin::PreflightReport check;
    kelvarin::PreflightReport preflight() override { return check; }
};

// A run where the user's crash reports could not be read and one tool hung.
kelvarin::RunSummary deniedRun() {
    kelvarin::RunSummary s;
    // Outcome words with their numbers of steps, which the summary prints in this order: "40 ok, 2
    // nothing found, 1 skipped, 1 denied, 1 timed out".
    s.counts = {{"ok", 40}, {"empty", 2}, {"skipped", 1}, {"denied", 1}, {"timeout", 1}};
    // The denied entry has to stay first: NoDeniedReadNoAdvice erases begin() to get a run without
    // it. The path and tool name in the details must not reach the customer, who is shown a short
    // reason instead.
    s.problems = {{"denied", "apps", "copyDiagnosticReports()",
                   "/Users/demo/Library/Logs/DiagnosticReports: Permission denied",
                   "copyDiagnosticReports()"},
                  {"timeout", "system", "dump(command:filename:)",
                   "/usr/sbin/kextstat stopped after 5 s", "dump(command:filename:) kextstat"}};
    // Kept apart from problems, yet the summary lists it after them with its reason.
    s.skipped = {{"skipped", "system", "dumpKextPolicy()", "root only", "dumpKextPolicy()"}};
    // Set by hand; it does not follow from counts or problems, so a test that removes the denied
    // entry has to clear this too.
    s.anyDenied = true;
    s.archiveSha256 = std::string(64, 'a');
    return s;
}

// What a terminal shows after `bytes`: carriage return, line feed and
// erase-to-end-of-line, the only controls the renderer writes.
std::vector<std::string> screen(const std::string& bytes) {
    // Starts with one empty row, so there is always a last row to write to. Text ending in a line
    // feed therefore gives a final empty row, which the terminal test relies on.
    std::vector<std::string> rows(1);
    size_t col = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        std::string& row = rows.back();
        if (c == '\r') {
            col = 0;
        } else if (c == '\n') {
            rows.emplace_back();
            col = 0;
        } else if (bytes.compare(i, 3, "\x1b[K") == 0) {
            // The column can lie beyond the end of a short row, and std::string::erase() throws
            // for such a position; the minimum makes that case erase nothing.
            row.erase(std::min(col, row.size()));
            // The sequence is three bytes long; the loop's own increment skips the third.
            i += 2;
        } else {
            // Writes over what stands there, as a terminal does after a carriage return, and pads
            // with spaces if the column is past the end. Each byte takes a cell and rows never
            // wrap, so a line that is too long stays visible as one long row.
            if (row.size() <= col) row.resize(col + 1, ' ');
            row[col++] = c;
        }
    }
    return rows;
}

}  // namespace

// Runs the four combinations of live and quiet. Standard output must be the same in each; only
// standard error may differ, and quiet wins over live.
TEST(HeadlessRunner, PrintsOnlyTheArchivePathOnStandardOutput) {
    struct Case {
        bool live;
        bool quiet;
    };
    // 200 columns leave room for the full text of the longest bar, so the expected strings need
    // not allow for shortening.
    for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "live " << c.live << " quiet " << c.quiet);
        ScriptedCollector collector;
        std::ostringstream out, err;
        EXPECT_EQ(
            runHeadless(
                collector,
                {.archiveName = "case42", .liveProgress = c.live, .quiet = c.quiet, .columns = 200},
                out, err),
            0);
        EXPECT_EQ(out.str(), "/Users/demo/Desktop/case42.zip\n");
        if (c.quiet) {
            EXPECT_EQ(err.str(), "");
        } else if (c.live) {
            // One line redrawn in place, closed by a line feed at the end.
            EXPECT_NE(err.str().find("\r[##########..........] 50% Elapsed: 1:30  Checking code "
                                     "signatures of the Vandrell products, and 2 more at the "
                                     "same time"),
                      std::string::npos)
                << err.str();
            EXPECT_NE(err.str().find("Listing installed applications (12\u00a0s)"),
                      std::string::npos);
            EXPECT_EQ(err.str().back(), '\n');
            // The first line feed is also the last byte, so the bar was redrawn with carriage
            // returns alone. This holds because the collector's summary is empty and adds no lines
            // of its own.
            EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
        } else {
            // One plain line when a step starts, in the customer's words,
            // with the time the run has taken.
            EXPECT_EQ(err.str(),
                      "[0:03] 2% Listing installed applications\n"
                      "[1:30] 50% Checking code signatures of the Vandrell products\n"
                      "[2:54] 97% Writing the archive to your Desktop\n"
                      "[3:01] 100% Done\n");
        }
    }
}

TEST(HeadlessRunner, TheLiveBarNeverWrapsOnANarrowTerminal) {
    std::ostringstream err;
    // The renderer is driven directly, without a collector, so that the rows hold bars and nothing
    // else.
    ProgressRenderer renderer(err, {.liveProgress = true, .columns = 40});
    renderer.event(at(0.3, "apps", "getPOSIXPermissions()"));
    // German words are wider in bytes than in columns.
    renderer.event(at(0.31, "apps", "unknown", 0ms, 1));
    renderer.finish();
    for (const auto& row : screen(err.str())) {
        size_t columns = 0;
        // Counts characters rather than bytes by skipping UTF-8 continuation bytes, which have the
        // form 10xxxxxx. A no-break space is C2 A0: C2 counts, A0 does not, so it takes one
        // column. The limit is strict: the last of the 40 columns stays free.
        for (unsigned char ch : row) columns += (ch & 0xC0) != 0x80;
        EXPECT_LT(columns, 40u) << row;
    }
}

TEST(HeadlessRunner, AnArchiveNotWrittenFailsAndNamesTheKeptFolder) {
    // A failure has to be told even when quiet is set, as nothing else would say where the
    // collected data is.
    for (bool quiet : {false, true}) {
        ScriptedCollector c;
        c.written = false;
        std::ostringstream out, err;
        EXPECT_NE(runHeadless(c, {.quiet = quiet}, out, err), 0);
        // makeArchive() still returned a path here; printing it would send a calling script to a
        // file that does not exist.
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find("No archive was written"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("/tmp/RUN-42"), std::string::npos) << err.str();
    }
    // The sealing failed when the archive was made (the keys passed the
    // check before): why, and what to do, in the app's words; the system's
    // own (an errno text in English) stays in the kept folder's records.
    ScriptedCollector c;
    c.written = false;
    // The reason selects the sentence shown to the customer. The detail below is set only so that
    // the test can prove it is held back.
    c.summary.archiveFailure = kelvarin::RunSummary::ArchiveFailure::Sealing;
    c.summary.archiveFailureDetail = "cannot write the encrypted file: No space left on device";
    std::ostringstream out, err;
    EXPECT_EQ(runHeadless(c, {}, out, err), 1);
    EXPECT_NE(err.str().find("No archive was written: it could not be encrypted for support. "
                             "What to do: check the support key files you were given, then "
                             "collect again."),
              std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("No space left on device"), std::string::npos) << err.str();
}

// A support key that cannot be used refuses the run before the other
// checks and before collecting, even quiet.
TEST(HeadlessPreflight, ASupportKeyThatCannotBeUsedRefusesTheRun) {
    // Counts the calls to collect() and preflight(), so the test can tell a refusal before any
    // work from one that comes later.
    struct Keyed : ScriptedCollector {
        std::vector<std::string> keys;
        int collects = 0, preflights = 0;
        void setEncryptionKeys(const std::vector<std::string>& k) override { keys = k; }
        std::string encryptionKeyProblem() const override {
            // Complains only once keys have been handed over. If runHeadless() asked before
            // calling setEncryptionKeys(), the answer would be empty and the run would go ahead.
            return keys.empty() ? "" : keys.back() + ": the key has expired";
        }
        kelvarin::PreflightReport preflight() override {
            ++preflights;
            return {};
        }
        void collect() override {
            ++collects;
            ScriptedCollector::collect();
        }
    };
    Keyed c;
    std::ostringstream out, err;
    // quiet is set, yet the refusal below is expected word for word: quiet drops progress and
    // summaries, not the reason a run did not happen.
    EXPECT_EQ(runHeadless(c, {.encryptionKeys = std::vector<std::string>{"/k.asc"}, .quiet = true},
                          out, err),
              kExitNothingCollected);
    EXPECT_EQ(c.collects + c.preflights, 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(),
              "The archive could not be encrypted for support (/k.asc: the key has expired): a "
              "check before collecting refused the run; nothing was collected. What to do: check "
              "the support key files you were given, then collect again.\n");
}

// A tool writing to the uncaptured stream while steps report from several
// threads: on the terminal every tool line stands whole on a line of its
// own above the bar, and the bar shares its line with nothing.
TEST(HeadlessRunner, ToolOutputOnATerminalIsPrintedAboveTheBar) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string seen;
    // Has to run alongside the writers: a pseudo-terminal buffers only a limited amount, and once
    // that is full, writes to the slave side block. The loop ends when read() fails, which on
    // Linux happens after the last slave descriptor is closed.
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) seen.append(buf, n);
    });

    int pipeFds[2];
    // Close-on-exec keeps the child from inheriting the two pipe ends themselves; it gets only the
    // copy that adddup2() puts on its standard output.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    {
        // The buffer owns the duplicate and closes it at the end of this block, while slave stays
        // open for an explicit close later. Both must be closed before the reader can finish.
        __gnu_cxx::stdio_filebuf<char> buf(::dup(slave), std::ios::out);
        std::ostream terminal(&buf);
        ProgressRenderer renderer(terminal, {.liveProgress = true, .columns = 200});
        // Declared after the renderer, so it is destroyed first; its callback holds a reference to
        // the renderer.
        ChildOutputRelay relay(pipeFds[0], [&](std::string_view s) { renderer.childOutput(s); });

        // A real child on the write end, with partial writes, no final line feed.
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, pipeFds[1], STDOUT_FILENO);
        // Each line comes from two printf calls, so the relay can receive "tool says" without its
        // end. The renderer has to hold such a piece back instead of drawing the bar after it. The
        // last text has no line feed at all.
        const char* script =
            "i=0; while [ $i -lt 200 ]; do printf 'tool says'; printf ' line %d\\n' $i; "
            "i=$((i+1)); done; printf 'SPCTL -v --status'";
        char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                        const_cast<char*>(script), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, "/bin/sh", &fa, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&fa);

        std::atomic<bool> stop{false};
        std::vector<std::thread> steps;
        for (int t = 0; t < 2; ++t) {
            // t is captured by value because the loop goes on changing it; by reference both
            // threads could end up with the same step name.
            steps.emplace_back([&, t] {
                for (int i = 0; !stop; ++i) {
                    renderer.event(at(0.001 * i, "system", t ? "dumpTop()" : "logSafari()",
                                      std::chrono::seconds(i % 9), 2));
                    std::this_thread::yield();
                }
            });
        }
        // The order from here matters. The child is awaited while the step threads still draw, so
        // its output meets bars throughout. The threads are joined next, so no bar can follow the
        // final one, and the relay stops before done() is sent, so the unfinished last line lands
        // above that bar.
        int status = 0;
        ::waitpid(pid, &status, 0);
        stop = true;
        for (auto& s : steps) s.join();
        // Ends the relay explicitly: this process still holds the pipe's write end, so the child's
        // exit alone brings no end of file.
        relay.stop();
        renderer.event(done());
        renderer.finish();
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::close(slave);
    // Waits until everything written has been read, and so must come after the slave side is
    // closed. Only then may seen be used without a lock.
    reader.join();
    ::close(master);

    std::vector<std::string> rows = screen(seen);
    int toolLines = 0;
    for (const auto& row : rows) {
        // A row counts as a bar if it begins with "[" and has "] " further on; rfind() with
        // position 0 tests for a prefix.
        bool bar = row.find("] ") != std::string::npos && row.rfind("[", 0) == 0;
        bool tool =
            row.find("tool says") != std::string::npos || row.find("SPCTL") != std::string::npos;
        EXPECT_FALSE(bar && tool) << "bar and tool text on one line: " << row;
        if (row.find("tool says line") != std::string::npos) {
            // The text must start its row: anything before it would be the remains of a bar that
            // was not erased.
            EXPECT_EQ(row.rfind("tool says line ", 0), 0u) << row;
            ++toolLines;
        }
    }
    EXPECT_EQ(toolLines, 200);
    // The partial last line is shown once the relay stops, then the final bar.
    ASSERT_GE(rows.size(), 3u);
    // Counted from the end because the number of rows depends on timing. The last three are the
    // tool's unfinished line, the full bar, and the empty row after the closing line feed.
    EXPECT_EQ(rows[rows.size() - 3], "SPCTL -v --status");
    EXPECT_EQ(rows[rows.size() - 2].rfind("[####################] 100%", 0), 0u)
        << rows[rows.size() - 2];
    EXPECT_EQ(rows.back(), "");
}

TEST(HeadlessRunner, ArchiveNamesMustStayOnTheDesktop) {
    // Dots are allowed within a name and at its start; "a..b" is no step up, since ".." counts
    // only as a whole path component.
    for (const char* good : {"case42", "VL Profiler 2024", ".hidden", "a..b"})
        EXPECT_TRUE(isValidArchiveName(good)) << good;
    // Refused are the empty name, the two names that mean a folder, and names with a slash, which
    // would put the file in another folder.
    for (const char* bad : {"", ".", "..", "../x", "sub/x", "/tmp/x"})
        EXPECT_FALSE(isValidArchiveName(bad)) << bad;
}

TEST(HeadlessRunner, ClosingSummaryTellsOutcomesProblemsAndWhatToDoOnStandardError) {
    ScriptedCollector c;
    c.summary = deniedRun();
    c.check.performed = true;
    c.check.fullDiskAccess = kelvarin::PreflightReport::Access::Denied;
    std::ostringstream out, err;
    // Steps that were denied or timed out do not make the run fail: an archive was written, so the
    // status is 0.
    EXPECT_EQ(runHeadless(c, {}, out, err), 0);
    // Standard output still carries the archive path alone.
    EXPECT_EQ(out.str(), "/Users/demo/Desktop/VLProfilerTool_Output.zip\n");
    // The advice first, then the steps in the customer's words: what the
    // step does, the outcome and a short reason; no code names, no paths.
    const std::string summary =
        "Some data could not be read: access was denied. Give VandrellProfiler Full Disk Access "
        "in System Settings, Privacy & Security, then run it again.\n"
        "Steps: 40 ok, 2 nothing found, 1 skipped, 1 denied, 1 timed out\n"
        "  Copying crash reports: denied (could not read: permission denied)\n"
        "  Listing kernel extensions: timed out (a tool did not answer in time and was "
        "stopped)\n"
        // The "1 skipped" says which step and why.
        "  Reading the kernel extension approvals: skipped (only a run as administrator (root) "
        "may read it; support rarely needs it)\n"
        "Archive SHA-256: " +
        std::string(64, 'a') + "\n";
    ASSERT_GE(err.str().size(), summary.size()) << err.str();
    // Compares the end of the text only, since the progress lines come before the summary. This
    // also proves that nothing follows the checksum.
    EXPECT_EQ(err.str().substr(err.str().size() - summary.size()), summary) << err.str();
    // --quiet: nothing but the path.
    std::ostringstream quietOut, quietErr;
    EXPECT_EQ(runHeadless(c, {.quiet = true}, quietOut, quietErr), 0);
    EXPECT_EQ(quietErr.str(), "");
}

TEST(HeadlessRunner, ClosingSummaryFollowsTheStringTable) {
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/i18n/vandrell_de.qm")));
    QCoreApplication::installTranslator(&german);
    ScriptedCollector c;
    c.summary = deniedRun();
    c.check.fullDiskAccess = kelvarin::PreflightReport::Access::Denied;
    std::ostringstream out, err;
    runHeadless(c, {}, out, err);
    // Taken out as soon as the run is over, because the other tests compare English text. The run
    // has to finish first: its words are looked up while it writes.
    QCoreApplication::removeTranslator(&german);
    EXPECT_NE(err.str().find("Schritte: 40 in Ordnung, 2 nichts gefunden,"), std::string::npos)
        << err.str();
    // The summary names the task (progress says "... werden aufgelistet").
    EXPECT_NE(err.str().find("  Kernel-Erweiterungen auflisten: Zeit überschritten"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("Festplattenvollzugriff"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("SHA-256 des Archivs: " + std::string(64, 'a')), std::string::npos)
        << err.str();
}

// Full Disk Access advice only when the check before the run found the
// access missing; for a run as root it names the program that starts it.
TEST(HeadlessRunner, FullDiskAccessAdviceFollowsTheCheckBeforeTheRun) {
    using Access = kelvarin::PreflightReport::Access;
    struct Case {
        Access access;
        bool userRun;
        const char* advice;
    };
    for (const Case& c : {
             Case{Access::Granted, true,
                  "Some data could not be read: access was denied (the steps are listed "
                  "below).\n"},
             Case{Access::Unknown, false,
                  "Some data could not be read: access was denied (the steps are listed "
                  "below).\n"},
             Case{Access::Denied, true, "Give VandrellProfiler Full Disk Access in System"},
             Case{Access::Denied, false,
                  "Give Full Disk Access to the program that starts this run (for example "
                  "Terminal)"},
         }) {
        // Packs both inputs into one number to name the failing case: twice the access value, plus
        // one for a user's run.
        SCOPED_TRACE(static_cast<int>(c.access) * 2 + c.userRun);
        ScriptedCollector collector;
        collector.summary = deniedRun();
        collector.check.fullDiskAccess = c.access;
        collector.check.userRun = c.userRun;
        std::ostringstream out, err;
        EXPECT_EQ(runHeadless(collector, {}, out, err), 0);
        // Starts at the summary's first sentence, so that text written earlier cannot satisfy the
        // search for the advice.
        const std::string summary = err.str().substr(err.str().find("Some data could not"));
        EXPECT_NE(summary.find(c.advice), std::string::npos) << err.str();
        // With access granted or unknown the setting must not be mentioned at all, as changing it
        // might not help.
        if (c.access != Access::Denied) {
            EXPECT_EQ(err.str().find("Full Disk Access"), std::string::npos) << err.str();
        }
    }
}

TEST(HeadlessRunner, NoDeniedReadNoAdvice) {
    ScriptedCollector c;
    c.summary = deniedRun();
    // Clears the flag and, below, the denied entry, but leaves the denied count at 1. The
    // timed-out step must still be listed.
    c.summary.anyDenied = false;
    c.summary.problems.erase(c.summary.problems.begin());
    std::ostringstream out, err;
    runHeadless(c, {}, out, err);
    EXPECT_EQ(err.str().find("Full Disk Access"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("  Listing kernel extensions: timed out"), std::string::npos)
        << err.str();
}

TEST(HeadlessRunner, RedactionSummaryGoesToStandardErrorOnly) {
    struct RedactingCollector : ScriptedCollector {
        bool redaction = false;
        std::string mapWrittenTo;
        bool mapWritable = true;
        void setRedaction(bool on) override { redaction = on; }
        kelvarin::RedactionReport redactionReport() const override {
            kelvarin::RedactionReport r;
            // Echoes what setRedaction() was given, so the summary appears only if the option
            // reached the collector.
            r.performed = redaction;
            // The summary prints the first of the two numbers: "2 accounts", not 9. A kind with
            // zero is still listed, as "0 host names".
            r.counts = {{"account", 2, 9}, {"host name", 0, 0}, {"IPv4 address", 3, 4}};
            r.leftOut = {{"system/TCC.db", "not rewritable"}};
            return r;
        }
        bool writeRedactionMap(const std::string& path) const override {
            // The overridden method is const, but the path has to be recorded. The cast is well
            // defined because the tests create these collectors as non-const objects.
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
        EXPECT_NE(err.str().find("Personal data was hidden behind placeholders: 2 accounts, 0 host "
                                 "names, 3 IPv4 addresses.\n"),
                  std::string::npos)
            << err.str();
        EXPECT_NE(err.str().find("personal data cannot be hidden (a database or other binary "
                                 "file):\n  system/TCC.db\n"),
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
        size_t steps = e.find("Steps: 40 ok"), hidden = e.find("Personal data was hidden"),
               left = e.find("Left out on purpose: "), sha = e.find("Archive SHA-256: ");
        ASSERT_NE(hidden, std::string::npos) << e;
        EXPECT_LT(steps, hidden) << e;
        EXPECT_LT(hidden, left) << e;
        EXPECT_LT(left, sha) << e;
    }
    {
        RedactingCollector c;
        c.mapWritable = false;
        std::ostringstream out, err;
        // A map that cannot be written does not fail the run, since the archive itself exists; the
        // customer is told the path that failed.
        EXPECT_EQ(runHeadless(c, {.redact = true, .redactionMap = "/nowhere/map"}, out, err), 0);
        EXPECT_NE(err.str().find("could not be written to /nowhere/map"), std::string::npos);
    }
    {
        // Off: the run stays as it was, with no summary.
        RedactingCollector c;
        std::ostringstream out, err;
        EXPECT_EQ(runHeadless(c, {}, out, err), 0);
        EXPECT_FALSE(c.redaction);
        // Leaves out the first letter so that both "Personal" and "personal" would be found.
        EXPECT_EQ(err.str().find("ersonal data"), std::string::npos);
    }
}

namespace {

// Like at(), but with the elapsed time given directly, because the plain-line tests depend on the
// exact seconds between events.
kelvarin::ProgressEvent step(std::string key, double fraction, std::chrono::seconds elapsed,
                             int running = 1, std::chrono::seconds stepElapsed = {}) {
    kelvarin::ProgressEvent e;
    e.stage = "system";
    e.stepKey = std::move(key);
    // Reads from e.stepKey, since key has already been moved from.
    e.step = e.stepKey.substr(0, e.stepKey.find(' '));
    e.fraction = fraction;
    e.running = running;
    e.stepElapsed = stepElapsed;
    e.elapsed = elapsed;
    return e;
}

}  // namespace

TEST(HeadlessPlainLines, OneLineAStepStartsOneItEndsAHeartbeatWhileNothingHappens) {
    std::ostringstream err;
    ProgressRenderer r(err, {});
    r.event(began(step("extractOSLog()", 0.20, 12s)));
    // More or fewer steps beside it, and the ticker's seconds: no line.
    for (int running : {2, 3, 2, 4, 1}) r.event(step("extractOSLog()", 0.21, 13s, running, 1s));
    // The last line was printed at 12 s, so this is 14 s later, one short of the heartbeat.
    r.event(step("extractOSLog()", 0.25, 26s, 3, 14s));
    // 15 s without a line: the step is told again, with its seconds.
    r.event(step("extractOSLog()", 0.30, 27s, 3, 15s));
    // One second after the heartbeat: the wait starts again at 27 s, so nothing is printed.
    r.event(step("extractOSLog()", 0.31, 28s, 2, 16s));
    r.event(began(step("logTraceroute()", 0.40, 29s, 2)));
    // An end is printed at once, however recent the last line. The fraction 0.405 appears as 40%,
    // not 41%.
    r.event(ended(step("extractOSLog()", 0.405, 30s, 1)));
    // Has no step and no change set; as with done(), the stage alone is enough for a line.
    kelvarin::ProgressEvent stopped;
    stopped.stage = "stopped";
    stopped.fraction = 0.41;
    stopped.elapsed = 31s;
    r.event(stopped);
    r.finish();
    EXPECT_EQ(err.str(),
              "[0:12] 20% Reading the system log of the last six hours\n"
              "[0:27] 30% Reading the system log of the last six hours (15\u00a0s)\n"
              "[0:29] 40% Tracing the route to the Vandrell cloud\n"
              "[0:30] 40% Reading the system log of the last six hours: finished\n"
              "[0:31] 41% Stopped\n");
}

// Steps at once take turns being the one in view: a log names each once as
// it starts and once as it ends, not again each time its turn comes back.
TEST(HeadlessPlainLines, StepsAtOnceTakingTurnsAreNamedOnceAtTheirStartAndEnd) {
    std::ostringstream err;
    ProgressRenderer r(err, {});
    r.event(began(step("collect() korvonix", 0.50, 60s, 1)));
    r.event(began(step("logTraceroute()", 0.50, 60s, 2)));
    // The ten events alternate between two steps without marking a change and cover 60 s to 64 s,
    // too short for a heartbeat. If the renderer took each new key for a start, ten extra lines
    // would appear.
    for (int i = 0; i < 5; ++i) {
        r.event(step("collect() korvonix", 0.50 + i * 0.01, std::chrono::seconds(60 + i), 2));
        r.event(step("logTraceroute()", 0.50 + i * 0.01, std::chrono::seconds(60 + i), 2));
    }
    r.event(ended(step("logTraceroute()", 0.55, 65s, 1)));
    r.event(ended(step("collect() korvonix", 0.60, 66s, 0)));
    r.event(done());
    r.finish();
    EXPECT_EQ(err.str(),
              "[1:00] 50% Collecting data of the antivirus\n"
              "[1:00] 50% Tracing the route to the Vandrell cloud\n"
              "[1:05] 55% Tracing the route to the Vandrell cloud: finished\n"
              "[1:06] 60% Collecting data of the antivirus: finished\n"
              "[3:01] 100% Done\n");
}

TEST(HeadlessStop, AStoppedRunEndsAsStoppedNeverAsDone) {
    struct Stopped : ScriptedCollector {
        // Replaces the base script's ending, so neither the 97% event nor done() is sent. The
        // events of the base collect() still come first.
        std::string makeArchive(const std::optional<std::string>&) override {
            if (observer) {
                observer(at(0.4, "apps", "extractOSLog()"));
                kelvarin::ProgressEvent e;
                e.stage = "stopped";
                e.fraction = 0.4;
                e.elapsed = 75s;
                observer(e);
            }
            return "/Users/demo/Desktop/VLProfilerTool_Output.zip";
        }
        bool wasCancelled() const override { return true; }
        kelvarin::RunSummary runSummary() const override {
            kelvarin::RunSummary s;
            // The 12 cancelled steps are the one cut short and the eleven never started, which the
            // summary reports in different ways.
            s.counts = {{"ok", 20}, {"cancelled", 12}};
            // One step whose tool the stop cut, eleven it left out before
            // they started.
            s.problems.push_back({"cancelled", "system", "dump(command:filename:)",
                                  "/bin/ps was stopped with the run; output so far kept",
                                  "dump(command:filename:) ps", "", true});
            // These entries leave out the final true that the entry above carries. They share one
            // text, and the summary folds them into a single "11 steps did not start" line.
            for (int i = 0; i < 11; ++i)
                s.problems.push_back({"cancelled", "system", "dump(command:filename:)",
                                      "the run was stopped before this step",
                                      "dump(command:filename:) spctl"});
            s.stopped = true;
            s.archiveSha256 = std::string(64, 'b');
            return s;
        }
    };
    for (bool live : {false, true}) {
        SCOPED_TRACE(live);
        Stopped c;
        std::ostringstream out, err;
        EXPECT_EQ(runHeadless(c, {.liveProgress = live, .columns = 200}, out, err), kExitStopped);
        // A stopped run still yields an archive, so the path is printed as usual and the status is
        // what tells a script that the run was cut short.
        EXPECT_EQ(out.str(), "/Users/demo/Desktop/VLProfilerTool_Output.zip\n");
        const std::string e = err.str();
        EXPECT_EQ(e.find("100%"), std::string::npos) << e;
        EXPECT_EQ(e.find("Done"), std::string::npos) << e;
        EXPECT_NE(e.find("40% "), std::string::npos) << e;
        EXPECT_NE(e.find("Stopped"), std::string::npos) << e;
        // The step the stop cut is told apart from the eleven it left out
        // before they started, which are one line.
        EXPECT_NE(e.find("Steps: 20 ok, 12 stopped\n"
                         "  Listing running processes: cut short (stopped with the collection; "
                         "what it had read is in the archive)\n"
                         "11 steps did not start: the collection was stopped before them.\n"),
                  std::string::npos)
            << e;
        const std::string last =
            "Collection stopped: the archive holds what was collected before the stop. Archive: "
            "/Users/demo/Desktop/VLProfilerTool_Output.zip\n";
        // Guards the subtraction below: with a shorter text the unsigned difference would wrap
        // round and substr() would throw.
        ASSERT_GE(e.size(), last.size());
        EXPECT_EQ(e.substr(e.size() - last.size()), last) << e;
    }
}

// The terminal narrows while the bar stands: the next bar fits the new
// width, and what the old one left on the rows it folded onto is cleared.
TEST(HeadlessTerminal, TheBarFollowsTheTerminalsWidth) {
    int master = -1, slave = -1;
    winsize wide{.ws_row = 24, .ws_col = 120, .ws_xpixel = 0, .ws_ypixel = 0};
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &wide), 0);
    std::string seen;
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) seen.append(buf, n);
    });
    // Written between the two bars, through the same stream, to split the captured bytes into
    // those from before and after the resize.
    const std::string marker = "--resized--";
    {
        __gnu_cxx::stdio_filebuf<char> buf(::dup(slave), std::ios::out);
        std::ostream terminal(&buf);
        // columns stays at 120 for the renderer's whole life, so the narrower width can only come
        // from terminalFd. That descriptor must stay open until the renderer is done, which is why
        // slave is closed after this block.
        ProgressRenderer r(terminal, {.liveProgress = true, .columns = 120, .terminalFd = slave});
        r.event(at(0.5, "apps", "dumpAppSignatures()", 5s, 3));
        winsize narrow{.ws_row = 24, .ws_col = 40, .ws_xpixel = 0, .ws_ypixel = 0};
        // Setting the size on the master side changes what the slave side reports. It draws
        // nothing, so the old bar still stands when resized() is called.
        ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &narrow), 0);
        terminal << marker << std::flush;
        // What the stop signals' thread calls on SIGWINCH.
        r.resized();
        r.event(at(0.55, "apps", "dumpAppSignatures()", 6s, 3));
        r.finish();
    }
    ::close(slave);
    reader.join();
    ::close(master);
    // From here on this name hides the at() helper, so events have to be built before this line.
    size_t at = seen.find(marker);
    ASSERT_NE(at, std::string::npos) << seen;
    const std::string before = seen.substr(0, at), after = seen.substr(at + marker.size());
    // Wide, the first bar had room for all of it.
    EXPECT_NE(before.find("Checking code signatures of the Vandrell products (5\u00a0s), and 2"),
              std::string::npos)
        << before;
    // Back to the first row the old bar folded onto (119 columns on 40:
    // three rows, two up), cleared to the end of the screen.
    const std::string back = "\r\x1b[2A\x1b[J";
    EXPECT_EQ(after.rfind(back, 0), 0u) << after;
    // screen() knows no cursor-up or clear-screen sequence and would take their bytes for text, so
    // the prefix checked above is cut off first.
    for (const auto& row : screen(after.substr(back.size()))) {
        size_t columns = 0;
        for (unsigned char ch : row) columns += (ch & 0xC0) != 0x80;
        EXPECT_LT(columns, 40u) << row;
    }
}

TEST(HeadlessPreflight, TooLittleRoomRefusesWithTheFiguresUnlessIgnored) {
    // Records whether collecting started and which preflight choices were passed on. Its own
    // report takes the place of the base class's check.
    struct Checked : ScriptedCollector {
        kelvarin::PreflightReport report;
        int collects = 0;
        bool ignored = false, wentOn = false;
        kelvarin::PreflightReport preflight() override { return report; }
        void setPreflightChoices(bool withoutAccess, bool ignoredSpace) override {
            wentOn = withoutAccess;
            ignored = ignoredSpace;
        }
        void collect() override {
            ++collects;
            ScriptedCollector::collect();
        }
    };
    kelvarin::PreflightReport full;
    full.performed = true;
    full.fullDiskAccess = kelvarin::PreflightReport::Access::Granted;
    // Decimal figures, as a Mac counts them on screen.
    full.estimateBytes = 100'000'000;
    // Path, free bytes, needed bytes: 3.0 MB free against 200.0 MB needed. The refusal quotes
    // these two, not the 100 MB estimate above.
    full.temporaryFolder = {"/private/tmp/", 3'000'000, 200'000'000};
    // Has ample room, so the temporary folder alone causes the refusal. The ull suffix matters: 50
    // shifted left by 30 does not fit in 32 bits.
    full.desktop = {"/Users/demo/Desktop", 50ull << 30, 100 << 20};
    {
        Checked c;
        c.report = full;
        std::ostringstream out, err;
        EXPECT_EQ(runHeadless(c, {.quiet = true}, out, err), kExitNothingCollected);
        EXPECT_EQ(c.collects, 0);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(),
                  "Not enough free space: the collection needs about 200.0 MB in /private/tmp/, "
                  "and there are 3.0 MB free. Free some space, then collect again, or start with "
                  "--ignore-space to collect anyway.\n");
    }
    {
        Checked c;
        c.report = full;
        std::ostringstream out, err;
        // The shortage is still reported, but as a warning: the run collects, and the collector is
        // told that the space check was overridden.
        EXPECT_EQ(runHeadless(c, {.ignoreSpace = true}, out, err), 0);
        EXPECT_EQ(c.collects, 1);
        EXPECT_TRUE(c.ignored);
        EXPECT_NE(err.str().find("Not enough free space"), std::string::npos);
    }
    // No Full Disk Access: how to grant it, then the customer's answer.
    kelvarin::PreflightReport closed = full;
    // Gives the temporary folder enough room, so that the missing access is the only thing left to
    // ask about.
    closed.temporaryFolder.freeBytes = 50ull << 30;
    closed.fullDiskAccess = kelvarin::PreflightReport::Access::Denied;
    for (bool goOn : {true, false}) {
        SCOPED_TRACE(goOn);
        Checked c;
        c.report = closed;
        std::ostringstream out, err;
        // The callback stands in for the customer's answer to the question whether to go on
        // without access.
        int status = runHeadless(c, {.askGoOnWithoutAccess = [goOn] { return goOn; }}, out, err);
        // No: nothing was collected, and it says so.
        EXPECT_EQ(status, goOn ? 0 : kExitNothingCollected);
        // Compares two truth values, so one check covers both answers: the sentence must appear
        // after a no and must be absent after a yes.
        EXPECT_EQ(err.str().find("Nothing was collected: you chose not to collect without Full "
                                 "Disk Access.\n") != std::string::npos,
                  !goOn)
            << err.str();
        EXPECT_EQ(c.collects, goOn ? 1 : 0);
        EXPECT_EQ(c.wentOn, goOn);
        EXPECT_NE(err.str().find("System Settings > Privacy & Security > Full Disk Access"),
                  std::string::npos)
            << err.str();
    }
}
