// The archive step on its own: a working folder packed, hashed and saved on
// a Desktop in a user's own run, its staging folder taken fresh.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "FakeMac.h"
#include "ScopedTempDir.h"
#include "core/RunContext.h"
#include "core/RunRecord.h"
#include "facade/ArchiveStep.h"
#include "platform/FileSystem.h"
#include "platform/Sha256.h"
#include "redaction/Redactor.h"

namespace platform = kelvarin::platform;
using kelvarin::ArchivedRun;
using kelvarin::ArchiveSettings;
using kelvarin::ArchiveStep;
using kelvarin::RunContext;
using kelvarin::RunRecord;
using kelvarin::test::runHost;
using kelvarin::test::ScopedTempDir;

namespace {

// A run without hiding: it only counts the records it was asked for.
struct PlainRun : ArchivedRun {
    int records = 0;
    std::unique_ptr<kelvarin::redaction::Redactor> redact() override { return nullptr; }
    void recordRun(kelvarin::redaction::Redactor*, const std::string&, bool) override { ++records; }
    void hidden(const kelvarin::redaction::Redactor&) override {}
};

// A working folder "RUN" beside the step's staging folders, archived to a
// Desktop beside them; `freshName` names the staging folders.
class ArchiveStepTest : public ::testing::Test {
  protected:
    ScopedTempDir top{"kelvarin-step"};
    const std::string work = top / "RUN";
    RunContext context;
    PlainRun run;
    ArchiveSettings settings;

    void SetUp() override {
        ASSERT_TRUE(platform::createDirectories(work));
        ASSERT_TRUE(platform::writeFileAtomically(work + "/tool.log", "the log\n"));
        context.record = std::make_shared<RunRecord>();
        settings.workingDirectory = work;
        settings.desktop = top / "Desktop";
        settings.defaultStem = "Case_Output";
        settings.commandTimeout = std::chrono::seconds(60);
    }
};

// A folder already at the staging folder's fresh name (a run's leftover,
// or planted) is never taken: the step makes a new one, leaves the old one
// as it was, and removes its own.
TEST_F(ArchiveStepTest, AFolderAlreadyAtTheStagingNameIsPassedOver) {
    const std::string planted = top / "RUN.archive.AAAAAAAA";
    ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
    ASSERT_TRUE(platform::writeFileAtomically(planted + "/kept", "not the step's"));
    std::vector<std::string> names = {"AAAAAAAA", "BBBBBBBB"};
    size_t next = 0;
    settings.freshName = [&] { return names[std::min(next++, names.size() - 1)]; };
    auto outcome = ArchiveStep(context, run, settings).run();

    ASSERT_TRUE(outcome.archive) << (outcome.error ? outcome.error->detail : "");
    EXPECT_EQ(next, 2u) << "the second name was taken";
    EXPECT_EQ(outcome.archive->path, top / "Desktop/Case_Output.zip");
    EXPECT_EQ(outcome.path, outcome.archive->path);
    EXPECT_EQ(platform::sha256OfFile(outcome.archive->path).value_or(""), outcome.archive->sha256);
    EXPECT_EQ(outcome.summary.archiveSha256, outcome.archive->sha256);
    EXPECT_EQ(platform::readFile(planted + "/kept"), std::string("not the step's"));
    EXPECT_EQ(platform::listDirectory(planted)->size(), 1u);
    EXPECT_FALSE(platform::fileExists(top / "RUN.archive.BBBBBBBB")) << "removed by its owner";
    EXPECT_FALSE(platform::fileExists(work)) << "the archived working folder goes";
    EXPECT_EQ(run.records, 1);
    auto listed = runHost({"/usr/bin/unzip", "-Z1", outcome.archive->path});
    EXPECT_EQ(listed.out, "RUN/\nRUN/tool.log\n") << listed.err;
}

// When the staging folder cannot be made, nothing is archived and the
// collected data stays, its record naming why.
TEST_F(ArchiveStepTest, NoStagingFolderKeepsTheWorkingFolder) {
    // Every name is taken.
    ASSERT_EQ(::mkdir((top / "RUN.archive.AAAAAAAA").c_str(), 0700), 0);
    settings.freshName = [] { return std::string("AAAAAAAA"); };
    auto outcome = ArchiveStep(context, run, settings).run();
    EXPECT_FALSE(outcome.archive);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind, kelvarin::RunSummary::ArchiveFailure::Archiver);
    EXPECT_EQ(outcome.error->detail,
              "its staging folder could not be created in " + top.path + ": File exists");
    EXPECT_EQ(outcome.path, top / "Desktop/Case_Output.zip");
    EXPECT_TRUE(platform::fileExists(work));
    EXPECT_EQ(run.records, 2) << "the record before and the one naming the failure";
}

}  // namespace
