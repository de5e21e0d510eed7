// Sealing a staged zip for support with OpenPGP, against keys made by stock
// gpg, and the Desktop names a sealed archive shares with the plain one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include "GpgKeys.h"
#include "ScopedTempDir.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/UserSide.h"
#include "sealing/ArchiveSealer.h"
#include "sealing/OpenPgpEncryptor.h"
#include "sealing/OpenPgpMessage.h"

namespace platform = kelvarin::platform;
namespace sealing = kelvarin::sealing;
using kelvarin::ArchiveSealer;
using kelvarin::test::GpgHome;
using kelvarin::test::ScopedTempDir;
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

// The message is streamed in pieces of one size, inside (the literal data,
// its fields first) and outside (the encrypted packet); sizes on either side
// of every boundary, each decrypted by either key.
TEST_F(Sealing, EverySizeAroundThePieceBoundariesDecryptsByteForByte) {
    const size_t fields = 6 + platform::lastPathComponent(zip).size();
    const size_t piece = sealing::openpgp::kChunkSize;
    // The encrypted packet's first piece is full when version, random
    // prefix, literal header (5-byte length), fields, data and MDC fill it.
    const size_t outerFull = piece - 1 - 18 - 1 - 5 - fields - 22;
    const size_t sizes[] = {0,
                            1,
                            511,
                            512,
                            513,
                            outerFull,
                            outerFull + 1,
                            piece - fields - 1,
                            piece - fields,
                            piece - fields + 1,
                            3 * piece - fields,
                            (size_t{3} << 20) + 1};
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
    EXPECT_NE(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("manipulated"), std::string::npos) << r.err;
}

// Keys of the kinds a support team may have besides the usual two, each in
// a home of its own: ECDH on NIST and brainpool curves, and Elgamal (an
// older key's encryption subkey).
struct MoreKeys {
    struct Key {
        std::string kind;
        std::unique_ptr<GpgHome> home;
        std::string file;
    };
    ScopedTempDir files{"kelvarin-morekeys"};
    std::vector<Key> curves;
    Key elgamal;

    static Key make(const std::string& kind, const std::string& primary, const std::string& subkey,
                    const std::string& file) {
        Key key{kind, std::make_unique<GpgHome>(), file};
        std::string fingerprint =
            key.home->generate(kind + " <" + kind + "@support.invalid>", primary, "sign", "never");
        key.home->addSubkey(fingerprint, subkey, "encr");
        key.home->exportPublic(fingerprint, file, true);
        return key;
    }
    MoreKeys() {
        for (const char* curve : {"nistp256", "nistp384", "nistp521", "brainpoolP256r1"})
            curves.push_back(make(curve, curve, curve, files / (std::string(curve) + ".asc")));
        elgamal = make("elgamal", "dsa2048", "elg2048", files / "elgamal.asc");
    }
};

TEST_F(Sealing, OneMessageToKeysOfEveryKindDecryptsWithEach) {
    MoreKeys more;
    const std::string data = sample(300000);
    ASSERT_TRUE(platform::writeFileAtomically(zip, data));
    std::vector<std::string> files = {keys->rsaFile, keys->eccFile};
    for (const auto& key : more.curves) files.push_back(key.file);
    auto outcome = ArchiveSealer(files).seal(zip);
    ASSERT_TRUE(outcome.sealed) << outcome.why;
    EXPECT_EQ(outcome.recipients.size(), files.size());
    expectDecrypts(keys->rsa, outcome.path, data, staging / "by-rsa");
    expectDecrypts(keys->ecc, outcome.path, data, staging / "by-ecc");
    for (const auto& key : more.curves) {
        SCOPED_TRACE(key.kind);
        expectDecrypts(*key.home, outcome.path, data, staging / key.kind);
    }

    // An Elgamal key beside an ECC key: still one message each decrypts.
    ::unlink(outcome.path.c_str());
    outcome = ArchiveSealer({more.elgamal.file, keys->eccFile}).seal(zip);
    ASSERT_TRUE(outcome.sealed) << outcome.why;
    expectDecrypts(*more.elgamal.home, outcome.path, data, staging / "by-elgamal");
    expectDecrypts(keys->ecc, outcome.path, data, staging / "by-ecc");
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = ArchiveSealer(c.files).seal(zip);
        EXPECT_FALSE(outcome.sealed);
        EXPECT_EQ(outcome.why.rfind(c.badFile, 0), 0u) << outcome.why;
        EXPECT_NE(outcome.why.find(c.why), std::string::npos) << outcome.why;
        EXPECT_FALSE(platform::fileExists(zip + ".gpg"));
        EXPECT_TRUE(outcome.recipients.empty());
    }
}

TEST_F(Sealing, WriteFailuresAndAnOccupiedNameFailClosed) {
    // The disk fills up under the message.
    sealing::OpenPgpEncryptor encryptor;
    std::string why;
    ASSERT_TRUE(encryptor.addRecipients(keys->eccFile, why)) << why;
    platform::UniqueFd in(::open(zip.c_str(), O_RDONLY | O_CLOEXEC));
    platform::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(in && full);
    EXPECT_FALSE(encryptor.encrypt(in.get(), full.get(), "x.zip", why));
    EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;

    // The disk fills up halfway, pieces in flight on both threads.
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

    // A link planted at the sealed name is neither followed nor replaced.
    std::string target = staging / "elsewhere";
    ASSERT_EQ(::symlink(target.c_str(), (zip + ".gpg").c_str()), 0);
    auto outcome = ArchiveSealer({keys->eccFile}).seal(zip);
    EXPECT_FALSE(outcome.sealed);
    EXPECT_NE(outcome.why.find("File exists"), std::string::npos) << outcome.why;
    EXPECT_FALSE(platform::fileExists(target));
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
