// The run record's pieces: SHA-256, the working-folder walk, the errno of
// failed listings and copies, run.json and the summary.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "ScopedTempDir.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "facade/RunRecordWriter.h"
#include "platform/CopyEngine.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/Sha256.h"
#include "platform/TreeManifest.h"
#include "redaction/Redactor.h"

namespace {

using kelvarin::StepOutcome;
using kelvarin::StepScope;
using kelvarin::platform::FileKind;
using kelvarin::test::ScopedTempDir;
namespace platform = kelvarin::platform;

TEST(Sha256, KnownDigestsInMemoryAndStreamedFromFiles) {
    struct Case {
        std::string data;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Spans several read blocks: 3 MiB + 1 of 'a'.
        {std::string((3u << 20) + 1, 'a'), nullptr},
    };
    ScopedTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.size());
        auto memory = platform::sha256Hex(c.data);
        ASSERT_TRUE(memory);
        if (c.digest) {
            EXPECT_EQ(*memory, c.digest);
        }
        ASSERT_TRUE(platform::writeFileAtomically(dir / "f", c.data));
        EXPECT_EQ(std::optional<std::string>(platform::sha256OfFile(dir / "f")), memory);
    }
    // Pieces fed one by one give the digest of the whole.
    platform::Sha256 pieces;
    // Both pieces are far shorter than SHA-256's 64-byte block, so the first has to be kept until
    // the second arrives.
    pieces.update("a");
    pieces.update("bc");
    EXPECT_EQ(pieces.finish(), cases[1].digest);
}

TEST(Sha256, OnlyRegularFilesAreHashedAndFailuresTellTheirErrno) {
    ScopedTempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_TRUE(platform::createDirectories(dir / "folder"));
    struct Case {
        std::string path;
        int error;
    };
    // Only the absent path fails because nothing is there. The FIFO and the folder do exist, and
    // EINVAL is how the function says that they are not regular files.
    for (const Case& c :
         {Case{dir / "absent", ENOENT}, Case{dir / "fifo", EINVAL}, Case{dir / "folder", EINVAL}}) {
        SCOPED_TRACE(c.path);
        auto digest = platform::sha256OfFile(c.path);  // never blocks on the FIFO
        ASSERT_FALSE(digest);
        EXPECT_EQ(digest.error().code, c.error);
    }
}

TEST(TreeManifest, ListsEveryItemInWalkOrderWithHashesTargetsAndModes) {
    ScopedTempDir dir;
    ASSERT_TRUE(platform::createDirectories(dir / "a/b"));
    ASSERT_TRUE(platform::writeFileAtomically(dir / "a/b/f.txt", "abc", 0640));
    ASSERT_TRUE(platform::writeFileAtomically(dir / "run.json", "{}"));
    ASSERT_EQ(::symlink("/nowhere", (dir / "a/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "a/fifo").c_str(), 0600), 0);
    // The entries and their order must not depend on the thread count, so the same checks run for
    // one, two and eight.
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        auto m = platform::manifestOfTree(dir.path, {"run.json"}, threads);
        std::map<std::string, platform::ManifestEntry> byPath;
        for (const auto& e : m) byPath[e.path] = e;
        // The five are a, a/b, a/b/f.txt, a/link and a/fifo. This and the run.json check come
        // before the lookups below, because operator[] on a map adds an empty entry for a path it
        // does not hold.
        ASSERT_EQ(byPath.size(), 5u);
        EXPECT_FALSE(byPath.count("run.json"));
        EXPECT_EQ(byPath["a"].kind, FileKind::Directory);
        const auto& f = byPath["a/b/f.txt"];
        EXPECT_EQ(f.kind, FileKind::Regular);
        EXPECT_EQ(f.size, 3u);
        EXPECT_EQ(f.permissions, 0640);
        EXPECT_EQ(f.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        EXPECT_EQ(byPath["a/link"].kind, FileKind::Symlink);
        // The link's own text is recorded without following it, so the target need not exist.
        EXPECT_EQ(byPath["a/link"].linkTarget, "/nowhere");
        EXPECT_TRUE(byPath["a/link"].sha256.empty());
        EXPECT_EQ(byPath["a/fifo"].kind, FileKind::Fifo);
        EXPECT_TRUE(byPath["a/fifo"].sha256.empty());
        // A folder comes before what it holds.
        auto index = [&](const std::string& p) {
            // Searches the list itself, since the map is sorted by path and has lost the walk
            // order. A path that is not found gives m.size(), so a missing folder fails the
            // comparisons below.
            return std::find_if(m.begin(), m.end(), [&](auto& e) { return e.path == p; }) -
                   m.begin();
        };
        EXPECT_LT(index("a"), index("a/b"));
        EXPECT_LT(index("a/b"), index("a/b/f.txt"));
    }
}

TEST(FailedOperations, ListingsAndCopiesTellTheirErrnoAndItsOutcome) {
    ScopedTempDir dir;
    ASSERT_TRUE(platform::writeFileAtomically(dir / "file", "x"));
    EXPECT_EQ(platform::listDirectory(dir / "absent").error().code, ENOENT);
    EXPECT_EQ(platform::listDirectory(dir / "file").error().code, ENOTDIR);
    EXPECT_EQ(platform::copyItem(dir / "absent", dir / "copy").error().code, ENOENT);
    EXPECT_EQ(platform::copyItem(dir / "file", dir / "file").error().code, EEXIST);
    // Succeeds only if the earlier failed copy to this name left nothing behind, as an existing
    // destination is refused.
    EXPECT_TRUE(platform::copyItem(dir / "file", dir / "copy").ok());

    struct Case {
        int error;
        StepOutcome outcome;
    };
    // A path that runs through something that is no folder counts as missing, like an absent one.
    // Errors that are about neither absence nor permission, such as EIO, give Failed.
    for (const Case& c : {Case{ENOENT, StepOutcome::Missing}, Case{ENOTDIR, StepOutcome::Missing},
                          Case{EACCES, StepOutcome::Denied}, Case{EPERM, StepOutcome::Denied},
                          Case{EIO, StepOutcome::Failed}, Case{ENOSPC, StepOutcome::Failed}}) {
        EXPECT_EQ(kelvarin::outcomeForError(platform::Error{c.error}), c.outcome) << c.error;
    }
}

// A run of four steps: ok with a command, denied, timeout, skipped.
std::shared_ptr<kelvarin::RunContext> sampleRun() {
    // The tests below find the steps by position, 0 to 3, and count their outcomes, so adding or
    // moving one here changes what they must expect.
    auto run = std::make_shared<kelvarin::RunContext>();
    run->record = std::make_shared<kelvarin::RunRecord>();
    {
        StepScope step(*run, "system", "dumpTop()");
        kelvarin::CommandRecord c;
        // One inner list per command of the pipeline, program first: this stands for top -l 1 |
        // head. Nothing is run.
        c.pipeline = {{"/usr/bin/top", "-l", "1"}, {"/usr/bin/head"}};
        c.started = true;
        c.exitCode = 1;  // not a failure of the step by itself
        // The redaction test below uses 42 as a known value that it expects to meet as a number of
        // the record, so both places must change together.
        c.outputBytes = 42;
        StepScope::addCommand(c);
    }
    {
        StepScope step(*run, "apps", "copyDiagnosticReports()");
        // Gives both halves of the step's result: EACCES becomes the outcome Denied, and the path
        // gets the error's text appended, ending in ": Permission denied".
        StepScope::reportError(platform::Error{EACCES},
                               "/Users/demo/Library/Logs/DiagnosticReports");
    }
    {
        StepScope step(*run, "system", "dump(command:filename:)");
        kelvarin::CommandRecord c;
        c.pipeline = {{"/usr/sbin/kextstat", "-s"}};
        c.started = true;
        // The exit code is left unset, because a process ended by a signal has none; the JSON then
        // shows null for exitStatus.
        c.signal = 9;
        c.timedOut = true;
        StepScope::addCommand(c);
        StepScope::report(StepOutcome::Timeout, "/usr/sbin/kextstat stopped after 5 s");
    }
    {
        StepScope step(*run, "system", "dumpKextPolicy()");
        StepScope::report(StepOutcome::Skipped, "root only");
    }
    return run;
}

TEST(RunRecordWriter, RecordHoldsTheRunItsStepsCommandsAndFiles) {
    auto run = sampleRun();
    kelvarin::RunFacts facts;
    facts.programVersion = "1.0.0";
    facts.frameworkVersion = "1.0.0";
    facts.partnerPrefix = "vl";
    facts.companyName = "Vandrell";
    facts.collectedUser = "demo";
    facts.effectiveUser = "root";
    facts.commandTimeout = std::chrono::seconds(600);
    platform::ManifestEntry file{"tool.log", FileKind::Regular, 3, 0644, std::string(64, 'a')};
    platform::ManifestEntry link{"apps/x", FileKind::Symlink, 7, 0777};
    link.linkTarget = "/";
    // The hex escape stops at the dot, which is no hex digit, so the name holds the single byte
    // ff, which is not valid UTF-8.
    platform::ManifestEntry odd{"bad\xff.log", FileKind::Regular, 1, 0600, std::string(64, 'b')};
    // The end time is passed in, so the duration is exactly 2000 ms whatever the clock does.
    auto j = kelvarin::runRecordJson(facts, *run->record, {file, link, odd},
                                     run->record->startTime() + std::chrono::seconds(2));
    // Through text and back, as support reads it.
    auto parsed = platform::parseJson(platform::dumpJson(j));
    ASSERT_TRUE(parsed);
    const auto& r = *parsed;
    EXPECT_EQ(r["schema"], 1);
    EXPECT_EQ(r["edition"]["partnerPrefix"], "vl");
    EXPECT_EQ(r["durationMs"], 2000);
    EXPECT_EQ(r["commandTimeoutSeconds"], 600);
    ASSERT_EQ(r["steps"].size(), 4u);
    EXPECT_EQ(r["steps"][0]["function"], "dumpTop()");
    EXPECT_EQ(r["steps"][0]["outcome"], "ok");
    const auto& top = r["steps"][0]["commands"][0];
    EXPECT_EQ(top["arguments"],
              nlohmann::json::parse(R"([["/usr/bin/top","-l","1"],["/usr/bin/head"]])"));
    EXPECT_EQ(top["exitStatus"], 1);
    // Exit status and signal exclude each other: a process that exited has a null signal, and the
    // hung one below has a null exitStatus.
    EXPECT_TRUE(top["signal"].is_null());
    EXPECT_EQ(top["outputBytes"], 42);
    EXPECT_EQ(r["steps"][1]["outcome"], "denied");
    EXPECT_EQ(r["steps"][1]["detail"],
              "/Users/demo/Library/Logs/DiagnosticReports: Permission denied");
    const auto& hung = r["steps"][2]["commands"][0];
    EXPECT_EQ(r["steps"][2]["outcome"], "timeout");
    EXPECT_TRUE(hung["exitStatus"].is_null());
    EXPECT_EQ(hung["signal"], 9);
    EXPECT_EQ(hung["timedOut"], true);
    EXPECT_EQ(r["steps"][3]["outcome"], "skipped");

    ASSERT_EQ(r["files"].size(), 3u);
    // Compares the whole object, so an extra or missing key fails too. The mode is a string of
    // four octal digits, since JSON has no octal numbers.
    EXPECT_EQ(r["files"][0], nlohmann::json::parse(R"({"path":"tool.log","type":"file","size":3,
        "mode":"0644","sha256":")" + std::string(64, 'a') +
                                                   "\"}"));
    EXPECT_EQ(r["files"][1]["type"], "link");
    EXPECT_EQ(r["files"][1]["target"], "/");
    EXPECT_FALSE(r["files"][1].contains("sha256"));
    // A name that is not UTF-8: shown repaired, its bytes in hex.
    EXPECT_EQ(r["files"][2]["path"], "bad\xef\xbf\xbd.log");
    // The bytes in order: 62 61 64 is "bad", ff the invalid byte, 2e the dot, 6c 6f 67 "log". The
    // true name can be rebuilt from this, not from the repaired path.
    EXPECT_EQ(r["files"][2]["pathHex"], "626164ff2e6c6f67");
}

TEST(RunRecordWriter, SummaryCountsOutcomesAndListsWhatDidNotWork) {
    // The run is a temporary that is gone after this statement, so the summary must own its data
    // and not point into the record.
    auto summary = kelvarin::summarize(*sampleRun()->record);
    using Count = std::pair<std::string, int>;
    // The counts do not follow the order of the steps, where skipped comes last, and outcomes that
    // no step had are left out.
    EXPECT_EQ(summary.counts,
              (std::vector<Count>{{"ok", 1}, {"skipped", 1}, {"denied", 1}, {"timeout", 1}}));
    // Skipped is no problem: only the denied and the timed-out step are listed, in step order.
    ASSERT_EQ(summary.problems.size(), 2u);
    EXPECT_EQ(summary.problems[0].outcome, "denied");
    EXPECT_EQ(summary.problems[0].function, "copyDiagnosticReports()");
    EXPECT_EQ(summary.problems[1].outcome, "timeout");
    EXPECT_EQ(summary.problems[1].stage, "system");
    EXPECT_TRUE(summary.anyDenied);
    EXPECT_TRUE(summary.archiveSha256.empty());
}

TEST(RunRecordWriter, WritesRunJsonAtTheTopWithoutListingItself) {
    ScopedTempDir dir;
    ASSERT_TRUE(platform::writeFileAtomically(dir / "tool.log", "log\n"));
    auto run = sampleRun();
    ASSERT_EQ(kelvarin::writeRunRecord(dir.path, {}, *run->record), kelvarin::RecordWrite::Written);
    auto r = platform::parseJson(platform::readFile(dir / "run.json").value_or(""));
    ASSERT_TRUE(r);
    ASSERT_EQ((*r)["files"].size(), 1u);
    EXPECT_EQ((*r)["files"][0]["path"], "tool.log");
    EXPECT_EQ((*r)["files"][0]["sha256"], *platform::sha256Hex("log\n"));
    // Written again (a kept folder after a failed archive): still itself left out.
    ASSERT_EQ(kelvarin::writeRunRecord(dir.path, {}, *run->record), kelvarin::RecordWrite::Written);
    r = platform::parseJson(platform::readFile(dir / "run.json").value_or(""));
    ASSERT_TRUE(r);
    // This time run.json was surely there during the walk, so one entry shows that it is left out
    // on purpose and not merely because it did not exist yet.
    EXPECT_EQ((*r)["files"].size(), 1u);
}

TEST(RunRecordWriter, ARedactedRunRecordsWhatWasHiddenAndNamesOnlyPlaceholders) {
    ScopedTempDir dir;
    const std::string log = "log\n";
    ASSERT_TRUE(platform::writeFileAtomically(dir / "tool.log", log));
    auto run = sampleRun();
    kelvarin::RedactionReport report;
    report.performed = true;
    // The 4 is not what run.json is expected to hold: the comparison below takes the occurrences
    // from the redactor.
    report.counts = {{"account", 1, 4}, {"host name", 0, 0}};
    report.leftOut = {{"extra/blob.bin", "not rewritable"}};
    // Holds the real name, so writing the mapping out would fail the search for "demo" below.
    report.mapping = {{"account", "user1", "demo"}};
    kelvarin::RunFacts facts;
    facts.collectedUser = "demo";
    facts.collectedHome = "/Users/demo";
    facts.redaction = &report;
    namespace redaction = kelvarin::redaction;
    redaction::Redactor r;
    r.addKnownValue(redaction::Kind::Account, "demo");
    // The home is registered with its account name, and its placeholder has to agree with the
    // account's: /Users/demo becomes /Users/user1.
    r.addKnownValue(redaction::Kind::Home, "/Users/demo", "demo");
    ASSERT_TRUE(r.prepare());
    ASSERT_EQ(kelvarin::writeRunRecord(dir.path, facts, *run->record, &r),
              kelvarin::RecordWrite::Written);
    const std::string text = platform::readFile(dir / "run.json").value_or("");
    // Searches the whole text, so it covers facts, step details and file entries alike.
    EXPECT_EQ(text.find("demo"), std::string::npos) << text;
    auto j = platform::parseJson(text);
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["collectedUser"]["name"], "user1");
    EXPECT_EQ((*j)["collectedUser"]["home"], "/Users/user1");
    EXPECT_EQ((*j)["steps"][1]["detail"],
              "/Users/user1/Library/Logs/DiagnosticReports: Permission denied");
    // The counts (the redactor's, the record's own places included) and
    // the items left out, never the mapping.
    const auto& counts = r.counts();
    EXPECT_EQ(
        (*j)["redaction"],
        nlohmann::json::parse(
            R"({"failed": false, "hidden": [{"kind": "account", "values": 1, "occurrences": )" +
            std::to_string(counts[0].occurrences) +
            R"(}, {"kind": "host name", "values": 0, "occurrences": 0}],
        "maskedByCheck": {"places": 0, "files": 0},
        "leftOut": [{"path": "extra/blob.bin", "reason": "not rewritable", "failure": false}]})"));
    // Without this, a redactor that counted nothing would still match above, zero against zero.
    EXPECT_GE(counts[0].occurrences, 1u);
    EXPECT_EQ((*j)["files"][0]["sha256"], *platform::sha256Hex(log));

    // A known value the rewrite cannot reach (here one that is only a
    // number of the record) is masked by the final check; the record is
    // written all the same, and stays JSON.
    ASSERT_TRUE(platform::removeItem(dir / "run.json"));
    redaction::Redactor numbers;
    numbers.addKnownValue(redaction::Kind::Serial, "42");
    ASSERT_TRUE(numbers.prepare());
    EXPECT_EQ(kelvarin::writeRunRecord(dir.path, facts, *run->record, &numbers),
              kelvarin::RecordWrite::Written);
    const std::string masked = platform::readFile(dir / "run.json").value_or("");
    // A bare serial1 where a number stood would not parse, so the mask has to leave valid JSON
    // behind.
    EXPECT_TRUE(platform::parseJson(masked)) << masked;
    EXPECT_FALSE(numbers.holdsKnownValue(masked)) << masked;
    EXPECT_NE(masked.find("serial1"), std::string::npos) << masked;

    // Without the switch there is no "redaction" object.
    facts.redaction = nullptr;
    auto plain = kelvarin::runRecordJson(facts, *run->record, {}, run->record->startTime());
    EXPECT_FALSE(plain.contains("redaction"));
}

}  // namespace
