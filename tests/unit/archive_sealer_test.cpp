// Sealing a staged zip for support with OpenPGP, against keys made by stock
// gpg, and the Desktop names a sealed archive shares with the plain one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bitset>
#include <csignal>
#include <deque>
#include <memory>
#include <set>
#include <thread>

#include "GpgKeys.h"
#include "ScopedTempDir.h"
#include "StandardErrorFile.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/StandardError.h"
#include "platform/UserSide.h"
#include "sealing/ArchiveSealer.h"
#include "sealing/OpenPgpEncryptor.h"

namespace platform = kelvarin::platform;
namespace sealing = kelvarin::sealing;
using kelvarin::ArchiveSealer;
using kelvarin::test::GpgHome;
using kelvarin::test::runHost;
using kelvarin::test::RunResult;
using kelvarin::test::ScopedTempDir;
using kelvarin::test::StandardErrorFile;
using kelvarin::test::SupportKeys;

namespace {

class Sealing : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { keys = std::make_unique<SupportKeys>(); }
    static void TearDownTestSuite() { keys.reset(); }
    static std::unique_ptr<SupportKeys> keys;

    ScopedTempDir staging{"kelvarin-seal"};
    std::string zip = staging / "VLProfilerTool_Output.zip";
    void SetUp() override {
        ASSERT_TRUE(platform::writeFileAtomically(zip, "PK\x03\x04 not really a zip"));
    }
};
std::unique_ptr<SupportKeys> Sealing::keys;

TEST_F(Sealing, BothKeysTakenTheMessageIsIntegrityProtectedAndTheZipStays) {
    auto outcome = ArchiveSealer({keys->eccFile, keys->rsaFile}).seal(zip);
    ASSERT_TRUE(outcome.sealed) << outcome.why;
    EXPECT_EQ(outcome.path, zip + ".gpg");
    ASSERT_EQ(outcome.recipients.size(), 2u);
    EXPECT_EQ(outcome.recipients[0], keys->eccFingerprint + " (Support ECC <ecc@support.invalid>)");
    EXPECT_EQ(outcome.recipients[1], keys->rsaFingerprint + " (Support RSA <rsa@support.invalid>)");
    struct stat st {};
    ASSERT_EQ(::stat(outcome.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(platform::readFile(zip), std::string("PK\x03\x04 not really a zip"));
    // Two session-key packets, then data in a packet whose MDC stock gpg
    // checks; never the unprotected kind.
    auto packets = keys->ecc.gpg({"--list-packets", outcome.path});
    EXPECT_NE(packets.out.find(":encrypted data packet:"), std::string::npos) << packets.out;
    EXPECT_NE(packets.out.find("mdc_method: 2"), std::string::npos) << packets.out;
    size_t sessionKeys = 0;
    for (size_t at = 0; (at = packets.out.find(":pubkey enc packet:", at)) != std::string::npos;
         ++at)
        ++sessionKeys;
    EXPECT_EQ(sessionKeys, 2u) << packets.out;
    EXPECT_NE(packets.out.find("name=\"VLProfilerTool_Output.zip\""), std::string::npos)
        << packets.out;
    for (const auto* home : {&keys->rsa, &keys->ecc}) {
        std::string plain = staging / "plain";
        auto r = home->decrypt(outcome.path, plain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(platform::readFile(plain), platform::readFile(zip));
        ::unlink(plain.c_str());
    }
}

// `size` bytes of data that differ from one offset to the next.
std::string sample(size_t size) {
    std::string data(size, '\0');
    uint32_t x = 2463534242u;
    for (auto& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    if (size >= 4) data.replace(0, 4, "PK\x03\x04");
    return data;
}

// Stock gpg decrypts `sealed` with the keys of `home` to exactly `plain`,
// without a warning.
void expectDecrypts(const GpgHome& home, const std::string& sealed, const std::string& plain,
                    const std::string& scratch) {
    auto r = home.decrypt(sealed, scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
    auto got = platform::readFile(scratch);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == plain) << "decrypted " << got->size() << " bytes, sealed " << plain.size();
    ::unlink(scratch.c_str());
}

// The message is streamed in pieces, inside (the literal data, its fields
// first) and outside (the encrypted packet); sizes on either side of the
// usual buffer sizes, each decrypted by either key.
TEST_F(Sealing, EverySizeAroundTheBufferSizesDecryptsByteForByte) {
    const size_t sizes[] = {0,    1,    511,   512,   513,   8191,
                            8192, 8193, 65535, 65536, 65537, (size_t{3} << 20) + 1};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        ::unlink((zip + ".gpg").c_str());
        const std::string data = sample(size);
        ASSERT_TRUE(platform::writeFileAtomically(zip, data));
        auto outcome = ArchiveSealer({keys->eccFile, keys->rsaFile}).seal(zip);
        ASSERT_TRUE(outcome.sealed) << outcome.why;
        expectDecrypts(keys->ecc, outcome.path, data, staging / "by-ecc");
        expectDecrypts(keys->rsa, outcome.path, data, staging / "by-rsa");
    }
}

// A message altered on its way is refused by gpg's integrity check.
TEST_F(Sealing, AnAlteredMessageFailsGpgsIntegrityCheck) {
    const std::string data = sample(100000);
    ASSERT_TRUE(platform::writeFileAtomically(zip, data));
    auto outcome = ArchiveSealer({keys->eccFile}).seal(zip);
    ASSERT_TRUE(outcome.sealed) << outcome.why;
    auto sealed = platform::readFile(outcome.path);
    ASSERT_TRUE(sealed);
    expectDecrypts(keys->ecc, outcome.path, data, staging / "intact");
    (*sealed)[sealed->size() / 2] ^= 0x01;
    std::string altered = staging / "altered.gpg";
    ASSERT_TRUE(platform::writeFileAtomically(altered, *sealed));
    auto r = keys->ecc.decrypt(altered, staging / "altered");
    // gpg still writes what it decrypted: only its exit status tells.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("manipulated"), std::string::npos) << r.err;
}

// One key of every kind a support team may hold, each in a home of its
// own, with its secret key exported for the other tools: RSA, Curve25519,
// ECDH on NIST and brainpool curves, and Elgamal (an older key's
// encryption subkey). Each is made when first asked for.
class KeyZoo {
  public:
    struct Key {
        std::string kind;
        std::unique_ptr<GpgHome> home;
        std::string fingerprint;
        std::string file;    // public, armored
        std::string secret;  // armored
    };
    // Kind, primary key, encryption subkey (gpg's names).
    static constexpr std::array<std::array<const char*, 3>, 7> kKinds = {{
        {"rsa", "rsa2048", "rsa2048"},
        {"cv25519", "ed25519", "cv25519"},
        {"nistp256", "nistp256", "nistp256"},
        {"nistp384", "nistp384", "nistp384"},
        {"nistp521", "nistp521", "nistp521"},
        {"brainpoolP256r1", "brainpoolP256r1", "brainpoolP256r1"},
        {"elgamal", "dsa2048", "elg2048"},
    }};

    const Key& operator[](const std::string& kind) {
        for (const auto& key : keys_)
            if (key.kind == kind) return key;
        for (const auto& [name, primary, subkey] : kKinds) {
            if (kind != name) continue;
            Key key{kind, std::make_unique<GpgHome>(), "", files_ / (kind + ".asc"),
                    files_ / (kind + ".sec")};
            key.fingerprint = key.home->generate(kind + " <" + kind + "@support.invalid>", primary,
                                                 "sign", "never");
            key.home->addSubkey(key.fingerprint, subkey, "encr");
            key.home->exportPublic(key.fingerprint, key.file, true);
            key.home->exportSecret(key.fingerprint, key.secret);
            return keys_.emplace_back(std::move(key));
        }
        throw std::runtime_error("no key kind " + kind);
    }

  private:
    ScopedTempDir files_{"kelvarin-keyzoo"};
    std::deque<Key> keys_;  // references stay valid as keys are added
};

class SealingInterop : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {
  protected:
    static void SetUpTestSuite() { zoo = std::make_unique<KeyZoo>(); }
    static void TearDownTestSuite() { zoo.reset(); }
    static std::unique_ptr<KeyZoo> zoo;

    ScopedTempDir scratch{"kelvarin-interop"};

    // `tool` decrypts `sealed` with `key`'s secret key into `out`.
    RunResult decrypt(const std::string& tool, const KeyZoo::Key& key, const std::string& sealed,
                      const std::string& out) {
        if (tool == "gpg") return key.home->decrypt(sealed, out);
        if (tool == "sq")
            return runHost(
                {"/usr/bin/sq", "decrypt", "--recipient-key", key.secret, "--output", out, sealed});
        const std::string home = scratch / "rnp-home";
        platform::createDirectories(home, 0700);
        return runHost({"/usr/bin/rnp", "--homedir", home, "--keyfile", key.secret, "--notty",
                        "--overwrite", "--decrypt", sealed, "--output", out});
    }
};
std::unique_ptr<KeyZoo> SealingInterop::zoo;

// What we seal, each tool decrypts with each kind of key to the very bytes
// sealed. Where a tool cannot read even gpg's own message to a kind of key
// (Sequoia built on Nettle has no brainpool curves and no Elgamal), that
// pair is skipped, saying so.
TEST_P(SealingInterop, TheToolDecryptsWithTheKindOfKey) {
    const auto& [kind, tool] = GetParam();
    const KeyZoo::Key& key = (*zoo)[kind];
    ASSERT_TRUE(key.home);
    const std::string data = sample(300000);
    const std::string zip = scratch / "archive.zip";
    ASSERT_TRUE(platform::writeFileAtomically(zip, data));

    const std::string byGpg = scratch / "by-gpg.gpg";
    auto made = key.home->gpg({"--trust-model", "always", "--compress-algo", "none", "--recipient",
                               key.fingerprint, "--output", byGpg, "--encrypt", zip});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    if (decrypt(tool, key, byGpg, scratch / "probe").exitCode != 0)
        GTEST_SKIP() << tool << " cannot decrypt even gpg's own message to the " << kind << " key";

    auto outcome = ArchiveSealer({key.file}).seal(zip);
    ASSERT_TRUE(outcome.sealed) << outcome.why;
    auto r = decrypt(tool, key, outcome.path, scratch / "plain");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(platform::readFile(scratch / "plain") == data);
}

INSTANTIATE_TEST_SUITE_P(KindsAndTools, SealingInterop,
                         ::testing::Combine(::testing::Values("rsa", "cv25519", "nistp256",
                                                              "nistp384", "nistp521",
                                                              "brainpoolP256r1", "elgamal"),
                                            ::testing::Values("gpg", "sq", "rnp")),
                         [](const ::testing::TestParamInfo<SealingInterop::ParamType>& pair) {
                             return std::get<0>(pair.param) + "_" + std::get<1>(pair.param);
                         });

// One message to keys of every kind at once: each alone decrypts it.
TEST_F(SealingInterop, OneMessageToKeysOfEveryKindDecryptsWithEach) {
    const std::string data = sample(300000);
    const std::string zip = scratch / "archive.zip";
    ASSERT_TRUE(platform::writeFileAtomically(zip, data));
    std::vector<std::string> files;
    for (const auto& kind : KeyZoo::kKinds) files.push_back((*zoo)[kind[0]].file);
    auto outcome = ArchiveSealer(files).seal(zip);
    ASSERT_TRUE(outcome.sealed) << outcome.why;
    EXPECT_EQ(outcome.recipients.size(), files.size());
    for (const auto& kind : KeyZoo::kKinds) {
        SCOPED_TRACE(kind[0]);
        expectDecrypts(*(*zoo)[kind[0]].home, outcome.path, data, scratch / kind[0]);
    }
}

// The session key of every message is new and random: the same archive
// sealed again never shares it, no byte of it is the same in every message,
// and its bits are ones about half the time.
TEST_F(Sealing, EveryMessageHasAFreshRandomSessionKey) {
    constexpr size_t kMessages = 8;
    std::vector<std::string> sessionKeys;
    for (size_t i = 0; i < kMessages; ++i) {
        ::unlink((zip + ".gpg").c_str());
        auto outcome = ArchiveSealer({keys->eccFile}).seal(zip);
        ASSERT_TRUE(outcome.sealed) << outcome.why;
        auto r = keys->ecc.gpg(
            {"--show-session-key", "--output", staging / "plain", "--decrypt", outcome.path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ::unlink((staging / "plain").c_str());
        // "gpg: session key: '9:<64 hex digits>'": 9 is AES-256.
        const std::string label = "session key: '9:";
        size_t at = r.err.find(label);
        ASSERT_NE(at, std::string::npos) << r.err;
        std::string hex = r.err.substr(at + label.size(), 64);
        ASSERT_EQ(hex.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << hex;
        sessionKeys.push_back(hex);
    }
    EXPECT_EQ(std::set<std::string>(sessionKeys.begin(), sessionKeys.end()).size(), kMessages);
    size_t ones = 0;
    for (size_t byte = 0; byte < 32; ++byte) {
        std::set<std::string> values;
        for (const auto& k : sessionKeys) {
            const std::string digits = k.substr(byte * 2, 2);
            values.insert(digits);
            ones += std::bitset<8>(std::stoul(digits, nullptr, 16)).count();
        }
        EXPECT_GT(values.size(), 1u) << "byte " << byte << " is the same in every message";
    }
    // 2048 bits: 1024 expected, these bounds are eight standard deviations out.
    EXPECT_GT(ones, 843u);
    EXPECT_LT(ones, 1205u);
}

// Every key file must be usable: one bad key stops the sealing, and nothing
// is left where the sealed file would be.
TEST_F(Sealing, KeyFilesThatCannotBeEncryptedToFailClosed) {
    ScopedTempDir folder{"kelvarin-keydir"};
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string badFile;
        std::string why;
    };
    const Case cases[] = {
        {"broken", {keys->brokenFile}, keys->brokenFile, "not an OpenPGP public key"},
        {"no encryption subkey",
         {keys->signOnlyFile},
         keys->signOnlyFile,
         "the key has no encryption subkey"},
        {"expired", {keys->expiredFile}, keys->expiredFile, "the key has expired"},
        {"encryption subkey expired",
         {keys->expiredSubkeyFile},
         keys->expiredSubkeyFile,
         "its encryption subkey has expired"},
        {"encryption subkey revoked",
         {keys->revokedSubkeyFile},
         keys->revokedSubkeyFile,
         "its encryption subkey is revoked"},
        {"a good key and an expired one",
         {keys->eccFile, keys->expiredFile},
         keys->expiredFile,
         "the key has expired"},
        {"missing",
         {folder / "absent.asc"},
         folder / "absent.asc",
         "cannot read the key file: No such file or directory"},
        {"a folder", {folder.path}, folder.path, "not a key file"},
        {"none", {}, "", "no key to encrypt to"},
    };
    // The library's own diagnostics ("wrong key tag") never reach the
    // terminal; the reasons above say it in our words.
    ::testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Before collecting, as when sealing.
        const std::string problem = ArchiveSealer(c.files).check();
        EXPECT_EQ(problem.rfind(c.badFile, 0), 0u) << problem;
        EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
        auto outcome = ArchiveSealer(c.files).seal(zip);
        EXPECT_FALSE(outcome.sealed);
        EXPECT_EQ(outcome.why.rfind(c.badFile, 0), 0u) << outcome.why;
        EXPECT_NE(outcome.why.find(c.why), std::string::npos) << outcome.why;
        EXPECT_FALSE(platform::fileExists(zip + ".gpg"));
        EXPECT_TRUE(outcome.recipients.empty());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Sealing, WriteFailuresAndAnOccupiedNameFailClosed) {
    // The disk fills up under the message.
    sealing::OpenPgpEncryptor encryptor;
    std::string why;
    ASSERT_TRUE(encryptor.addRecipients(keys->eccFile, why)) << why;
    platform::UniqueFd in(::open(zip.c_str(), O_RDONLY | O_CLOEXEC));
    platform::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(in && full);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(encryptor.encrypt(in.get(), full.get(), "x.zip", why));
    EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;

    // The disk fills up halfway.
    {
        ASSERT_TRUE(platform::writeFileAtomically(zip, sample(size_t{3} << 20)));
        platform::UniqueFd big(::open(zip.c_str(), O_RDONLY | O_CLOEXEC));
        std::string cut = staging / "cut.gpg";
        platform::UniqueFd out(::open(cut.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(big && out);
        struct rlimit before {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = before;
        small.rlim_cur = 1 << 20;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        bool ok = encryptor.encrypt(big.get(), out.get(), "x.zip", why);
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
        EXPECT_NE(why.find("cannot write the encrypted file: File too large"), std::string::npos)
            << why;
    }
    // What the library says of it stays off the terminal.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // A link planted at the sealed name is neither followed nor replaced.
    std::string target = staging / "elsewhere";
    ASSERT_EQ(::symlink(target.c_str(), (zip + ".gpg").c_str()), 0);
    auto outcome = ArchiveSealer({keys->eccFile}).seal(zip);
    EXPECT_FALSE(outcome.sealed);
    EXPECT_NE(outcome.why.find("File exists"), std::string::npos) << outcome.why;
    EXPECT_FALSE(platform::fileExists(target));
}

// While the library runs, standard error points at its log, under the lock
// every other writer of standard error takes: a line another thread writes
// meanwhile waits, then reaches standard error, not the log. The archive
// comes through a pipe the test holds open, so the library's call lasts
// until the other thread has tried.
TEST_F(Sealing, AnotherThreadsLineWaitsForStandardErrorToComeBack) {
    using namespace std::chrono_literals;
    sealing::OpenPgpEncryptor encryptor;
    std::string why;
    ASSERT_TRUE(encryptor.addRecipients(keys->eccFile, why)) << why;
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    platform::UniqueFd archive(ends[0]), feed(ends[1]);
    const std::string sealedPath = staging / "sealed.gpg";
    platform::UniqueFd out(
        ::open(sealedPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(out);
    const std::string line = "a line of another thread\n";
    bool redirected = false, sealed = false;
    {
        StandardErrorFile terminal(staging / "terminal");
        ASSERT_TRUE(terminal.ok());
        std::thread sealer(
            [&] { sealed = encryptor.encrypt(archive.get(), out.get(), "x.zip", why); });
        // The call points standard error at its log at once (the bound is
        // only there to end).
        for (int i = 0; i < 60000 && terminal.current(); ++i) std::this_thread::sleep_for(1ms);
        redirected = !terminal.current();
        std::atomic<bool> written{false};
        std::thread writer([&] {
            platform::StandardErrorLock lock;
            written = platform::writeAll(STDERR_FILENO, line);
        });
        // Unguarded, the line would be in the log by now: a moment to let
        // that happen, asserted on nowhere.
        for (int i = 0; i < 200 && !written; ++i) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(platform::writeAll(feed.get(), "PK\x03\x04 the archive"));
        feed.reset();
        sealer.join();
        writer.join();
        EXPECT_TRUE(written);
        EXPECT_EQ(terminal.text(), line);
    }
    EXPECT_TRUE(redirected);
    EXPECT_TRUE(sealed) << why;
}

// One stem names one archive on the Desktop, plain or sealed.
TEST(ArchiveNames, AStemIsTakenByEitherFormOfTheArchive) {
    struct Case {
        const char* name;
        std::vector<std::string> present;
        std::string extension;
        std::optional<std::string> saved;
    };
    const Case cases[] = {
        {"empty Desktop, sealed", {}, ".zip.gpg", "case.zip.gpg"},
        {"a zip takes the stem of a sealed one", {"case.zip"}, ".zip.gpg", "case_1.zip.gpg"},
        {"a sealed one takes the stem of a zip",
         {"case.zip.gpg", "case_1.zip"},
         ".zip",
         "case_2.zip"},
        {"gaps are used", {"case.zip", "case_2.zip.gpg"}, ".zip", "case_1.zip"},
        {"not an archive's extension", {}, ".sh", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir desktop{"kelvarin-desktop"};
        for (const auto& name : c.present)
            ASSERT_TRUE(platform::writeFileAtomically(desktop / name, "old"));
        ScopedTempDir source{"kelvarin-source"};
        ASSERT_TRUE(platform::writeFileAtomically(source / "a", "new"));
        auto saved = platform::saveExclusively(source / "a", desktop.path, "case", c.extension);
        if (!c.saved) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(platform::listDirectory(desktop.path)->size(), c.present.size());
            continue;
        }
        ASSERT_TRUE(saved);
        EXPECT_EQ(*saved, desktop / *c.saved);
        EXPECT_EQ(platform::readFile(*saved), std::string("new"));
        for (const auto& name : c.present) EXPECT_EQ(platform::readFile(desktop / name), "old");
    }
}

}  // namespace
