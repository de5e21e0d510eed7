// Archives sealed for support: headless runs in the fake Mac encrypt to
// keys made by stock gpg, which then decrypts what lands on the Desktop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "FakeMac.h"
#include "GpgKeys.h"
#include "platform/FileSystem.h"
#include "platform/Sha256.h"

using kelvarin::test::FakeMac;
using kelvarin::test::runHost;
using kelvarin::test::RunResult;
using kelvarin::test::ScopedTempDir;
using kelvarin::test::SupportKeys;
namespace platform = kelvarin::platform;

namespace {

const std::string kDesktop = "/Users/demo/Desktop";
const std::string kSealed = kDesktop + "/VLProfilerTool_Output.zip.gpg";
const std::string kKeys = "/Users/Shared/keys";
const std::string kMakeArchive = "][error][makeArchive(customArchiveName:)]";

// The text after `label` up to the end of its line.
std::string valueAfter(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) return "";
    at += label.size();
    return text.substr(at, text.find('\n', at) - at);
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

class SealedArchive : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { keys = std::make_unique<SupportKeys>(); }
    static void TearDownTestSuite() { keys.reset(); }
    static std::unique_ptr<SupportKeys> keys;

    FakeMac mac;

    // The key files as a support team hands them out, inside the fake Mac.
    void SetUp() override {
        for (const auto& file :
             {keys->eccFile, keys->rsaFile, keys->signOnlyFile, keys->expiredFile, keys->brokenFile,
              keys->expiredSubkeyFile, keys->revokedSubkeyFile})
            mac.write(kKeys + "/" + platform::lastPathComponent(file), *platform::readFile(file));
    }
    static std::string key(const std::string& file) {
        return kKeys + "/" + platform::lastPathComponent(file);
    }

    // Key files that cannot be encrypted to, and what the reason must say.
    struct KeyCase {
        const char* name;
        std::vector<std::string> files;
        std::string why;
    };
    static std::vector<KeyCase> unusableKeys() {
        return {
            {"broken", {keys->brokenFile}, "not an OpenPGP public key)"},
            {"no encryption subkey", {keys->signOnlyFile}, "the key has no encryption subkey"},
            {"expired beside a good key",
             {keys->eccFile, keys->expiredFile},
             "the key has expired"},
            {"encryption subkey expired",
             {keys->expiredSubkeyFile},
             "its encryption subkey has expired"},
            {"encryption subkey revoked",
             {keys->revokedSubkeyFile},
             "its encryption subkey is revoked"},
        };
    }

    RunResult headless(const std::string& user, const std::vector<std::string>& args) {
        std::vector<std::string> command = {FakeMac::inside("bin/VandrellProfiler"), "--headless"};
        command.insert(command.end(), args.begin(), args.end());
        std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
        if (user == "root") env.push_back("SUDO_USER=demo");
        return mac.run(command, {.user = user, .env = env});
    }
};
std::unique_ptr<SupportKeys> SealedArchive::keys;

// Root on behalf of the user: the sealed file reaches the Desktop through the
// user-side helper, owned by the user; each key alone decrypts it to the very
// zip whose checksum the summary gives.
TEST_F(SealedArchive, EncryptedToTwoKeysDecryptsWithEitherToTheSealedZip) {
    auto r =
        headless("root", {"--encrypt-to", key(keys->eccFile), "--encrypt-to", key(keys->rsaFile)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kSealed + "\n");
    EXPECT_EQ(mac.list(kDesktop), std::vector<std::string>{"VLProfilerTool_Output.zip.gpg"})
        << "the plain zip never reaches the Desktop";
    EXPECT_TRUE(mac.list("/tmp").empty()) << "no staged zip or working folder stays behind";
    struct stat st {};
    ASSERT_EQ(::lstat(mac.path(kSealed).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 501u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ScopedTempDir out{"kelvarin-decrypted"};
    auto byEcc = keys->ecc.decrypt(mac.path(kSealed), out / "ecc.zip");
    ASSERT_EQ(byEcc.exitCode, 0) << byEcc.err;
    auto byRsa = keys->rsa.decrypt(mac.path(kSealed), out / "rsa.zip");
    ASSERT_EQ(byRsa.exitCode, 0) << byRsa.err;
    EXPECT_EQ(platform::readFile(out / "ecc.zip"), platform::readFile(out / "rsa.zip"));
    EXPECT_EQ(byEcc.err.find("not integrity protected"), std::string::npos) << byEcc.err;

    EXPECT_EQ(valueAfter(r.err, "Encrypted for support (any of these keys decrypts it): "),
              keys->eccFingerprint + " (Support ECC <ecc@support.invalid>), " +
                  keys->rsaFingerprint + " (Support RSA <rsa@support.invalid>)")
        << r.err;
    EXPECT_EQ(valueAfter(r.err, "Encrypted archive SHA-256: "),
              *platform::sha256OfFile(mac.path(kSealed)));
    EXPECT_EQ(valueAfter(r.err, "SHA-256 of the zip inside: "),
              *platform::sha256OfFile(out / "ecc.zip"));
    EXPECT_EQ(r.err.find("\nArchive SHA-256: "), std::string::npos) << r.err;

    auto listed = runHost({"/usr/bin/unzip", "-Z1", out / "ecc.zip"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const std::string top = listed.out.substr(0, listed.out.find('/'));
    for (const char* entry : {"/tool.log", "/run.json", "/system/", "/apps/"})
        EXPECT_NE(listed.out.find(top + entry + std::string("\n")), std::string::npos)
            << entry << " in\n"
            << listed.out;
}

// Any key that cannot be encrypted to refuses the run before anything is
// collected: exit status 5, nothing on the Desktop or in the temporary
// folder, the reason said at once.
TEST_F(SealedArchive, KeysThatCannotBeEncryptedToRefuseTheRunBeforeCollecting) {
    const auto cases = unusableKeys();
    for (const auto& c : cases) {
        for (const char* user : {"demo", "root"}) {
            SCOPED_TRACE(std::string(c.name) + " as " + user);
            std::vector<std::string> args;
            for (const auto& file : c.files) {
                args.push_back("--encrypt-to");
                args.push_back(key(file));
            }
            auto r = headless(user, args);
            EXPECT_EQ(r.exitCode, 5) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(mac.list(kDesktop).empty());
            EXPECT_TRUE(mac.list("/tmp").empty()) << "nothing collected";
            const std::string said =
                "The archive could not be encrypted for support (" + key(c.files.back()) + ": ";
            EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
            EXPECT_NE(valueAfter(r.err, said).find(c.why), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("): a check before collecting refused the run; nothing was "
                                 "collected."),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.find("SHA-256"), std::string::npos) << r.err;
            // Only our words: none of the OpenPGP library's own lines.
            EXPECT_EQ(r.err.find(".cpp:"), std::string::npos) << r.err;
        }
    }
}

// A key that becomes unusable after the checks (or a host that skips them,
// as the harness does) stops the archive itself: nothing on the Desktop,
// the data kept, one error line saying why.
TEST_F(SealedArchive, KeysThatCannotBeEncryptedToWhenSealingLeaveNothingOnTheDesktop) {
    const auto cases = unusableKeys();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (const auto& file : c.files) {
            args.push_back("--encrypt-to");
            args.push_back(key(file));
        }
        auto r = mac.collect({.user = "demo", .env = {"ASAN_OPTIONS=detect_leaks=0"}}, args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(mac.list(kDesktop).empty());
        auto kept = mac.list("/tmp");
        ASSERT_EQ(kept.size(), 1u) << r.err;
        const std::string folder = "/tmp/" + kept.front();
        EXPECT_TRUE(mac.exists(folder + "/run.json"));
        const std::string log = mac.read(folder + "/tool.log");
        const std::string bad = key(c.files.back());
        EXPECT_EQ(count(log, kMakeArchive), 1u) << log;
        EXPECT_NE(log.find(kMakeArchive + "Archive " + kSealed +
                           " was not written (it could not be encrypted: " + bad + ": "),
                  std::string::npos)
            << log;
        EXPECT_NE(valueAfter(log, kMakeArchive).find(c.why), std::string::npos) << log;
        platform::removeItem(mac.path(folder));
    }
}

// One stem names one archive, plain or sealed, in a root run (the helper
// picks the name) and in the user's own run.
TEST_F(SealedArchive, FreeNamesAreCountedOverZipAndSealedZip) {
    mac.write(kDesktop + "/VLProfilerTool_Output.zip", "older plain");
    mac.write(kDesktop + "/VLProfilerTool_Output_1.zip.gpg", "older sealed");
    auto sealed = headless("root", {"--encrypt-to", key(keys->eccFile)});
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
    EXPECT_EQ(sealed.out, kDesktop + "/VLProfilerTool_Output_2.zip.gpg\n");
    auto plain = headless("demo", {});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, kDesktop + "/VLProfilerTool_Output_3.zip\n");
    auto again = headless("demo", {"--archive-name", "case42", "--encrypt-to", key(keys->rsaFile)});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, kDesktop + "/case42.zip.gpg\n");
    auto names = mac.list(kDesktop);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VLProfilerTool_Output.zip",
                                               "VLProfilerTool_Output_1.zip.gpg",
                                               "VLProfilerTool_Output_2.zip.gpg",
                                               "VLProfilerTool_Output_3.zip", "case42.zip.gpg"}));
    EXPECT_EQ(mac.read(kDesktop + "/VLProfilerTool_Output.zip"), "older plain");
    EXPECT_EQ(mac.read(kDesktop + "/VLProfilerTool_Output_1.zip.gpg"), "older sealed");
}

TEST_F(SealedArchive, EncryptToAndNoEncryptExcludeEachOther) {
    auto r = headless("demo", {"--no-encrypt", "--encrypt-to", key(keys->eccFile)});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--encrypt-to and --no-encrypt exclude each other"), std::string::npos)
        << r.err;
    EXPECT_TRUE(mac.list(kDesktop).empty());
}

}  // namespace
