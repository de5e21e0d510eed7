#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "ScopedTempDir.h"
#include "platform/FileSystem.h"

namespace kelvarin::test {

// Stock gpg with a home of its own (keys, agent), removed at scope end.
// Keys are made by gpg itself, so what the tests encrypt to is what a
// support team really has.
class GpgHome {
  public:
    GpgHome() : dir_("kelvarin-gpg") {}
    ~GpgHome() {
        runHost({"/usr/bin/env", "GNUPGHOME=" + dir_.path, "/usr/bin/gpgconf", "--kill", "all"});
    }
    GpgHome(const GpgHome&) = delete;
    GpgHome& operator=(const GpgHome&) = delete;

    const std::string& path() const { return dir_.path; }

    RunResult gpg(const std::vector<std::string>& args, int timeoutSeconds = 120) const {
        std::vector<std::string> command = {
            "/usr/bin/env", "GNUPGHOME=" + dir_.path, "/usr/bin/gpg", "--batch",      "--yes",
            "--no-tty",     "--pinentry-mode",        "loopback",     "--passphrase", ""};
        command.insert(command.end(), args.begin(), args.end());
        return runHost(command, timeoutSeconds);
    }

    // A new key without passphrase; its fingerprint. `fakedTime` (gpg's
    // "20200101T000000") makes it in the past, e.g. to let it expire.
    std::string generate(const std::string& userId, const std::string& algorithm,
                         const std::string& usage, const std::string& expire,
                         const std::string& fakedTime = "") {
        require(gpg(atTime(fakedTime, {"--quick-gen-key", userId, algorithm, usage, expire})),
                "generating " + userId);
        auto listed = gpg({"--with-colons", "--list-keys", userId});
        require(listed, "listing " + userId);
        // The first "fpr" record follows the primary key's "pub" line.
        size_t at = listed.out.find("\nfpr:");
        if (at == std::string::npos) throw std::runtime_error("no fingerprint: " + listed.out);
        size_t start = listed.out.find_first_not_of(':', at + 5);
        return listed.out.substr(start, listed.out.find(':', start) - start);
    }

    void addSubkey(const std::string& fingerprint, const std::string& algorithm,
                   const std::string& usage, const std::string& expire = "never",
                   const std::string& fakedTime = "") {
        require(gpg(atTime(fakedTime, {"--quick-add-key", fingerprint, algorithm, usage, expire})),
                "adding a subkey to " + fingerprint);
    }

    // Revokes the key's first subkey ("no longer used"), as its owner does.
    void revokeFirstSubkey(const std::string& fingerprint) {
        const std::string commands = path() + "/revoke-subkey";
        platform::writeFileAtomically(commands, "key 1\nrevkey\ny\n3\n\ny\nsave\n");
        require(gpg({"--command-file", commands, "--edit-key", fingerprint}),
                "revoking a subkey of " + fingerprint);
    }

    // The secret key, armored, for tools other than gpg.
    void exportSecret(const std::string& fingerprint, const std::string& file) {
        require(gpg({"--output", file, "--armor", "--export-secret-keys", fingerprint}),
                "exporting the secret key " + fingerprint);
    }

    // The public key, armored or binary, written to `file`.
    void exportPublic(const std::string& fingerprint, const std::string& file, bool armor) {
        std::vector<std::string> args = {"--output", file};
        if (armor) args.push_back("--armor");
        args.push_back("--export");
        args.push_back(fingerprint);
        require(gpg(args), "exporting " + fingerprint);
    }

    // Decrypts `in` into `out` with this home's secret keys.
    RunResult decrypt(const std::string& in, const std::string& out) const {
        return gpg({"--output", out, "--decrypt", in});
    }

  private:
    // `args` as gpg runs them at `fakedTime` ("" for now).
    static std::vector<std::string> atTime(const std::string& fakedTime,
                                           std::vector<std::string> args) {
        if (!fakedTime.empty()) args.insert(args.begin(), {"--faked-system-time", fakedTime});
        return args;
    }
    static void require(const RunResult& r, const std::string& what) {
        if (r.exitCode != 0) throw std::runtime_error("gpg failed " + what + ": " + r.err);
    }

    ScopedTempDir dir_;
};

// The keys of a support team, made once per test program: an ECC key and an
// RSA key, each in a home of its own (so that each alone must decrypt), and
// key files that must be refused.
struct SupportKeys {
    GpgHome ecc;
    GpgHome rsa;
    GpgHome others;
    ScopedTempDir files{"kelvarin-keys"};
    std::string eccFingerprint;
    std::string rsaFingerprint;
    std::string eccFile;       // armored
    std::string rsaFile;       // binary
    std::string signOnlyFile;  // a key without an encryption subkey
    std::string expiredFile;   // expired in 2020
    std::string brokenFile;    // armor around bytes that are no key
    // A valid primary key whose only encryption subkey expired in 2020,
    // and one whose only encryption subkey its owner revoked.
    std::string expiredSubkeyFile;
    std::string revokedSubkeyFile;

    SupportKeys() {
        eccFingerprint =
            ecc.generate("Support ECC <ecc@support.invalid>", "future-default", "default", "never");
        rsaFingerprint =
            rsa.generate("Support RSA <rsa@support.invalid>", "rsa2048", "sign", "never");
        rsa.addSubkey(rsaFingerprint, "rsa2048", "encr");
        eccFile = files / "support-ecc.asc";
        rsaFile = files / "support-rsa.gpg";
        ecc.exportPublic(eccFingerprint, eccFile, true);
        rsa.exportPublic(rsaFingerprint, rsaFile, false);
        std::string signOnly =
            others.generate("Sign Only <sign@support.invalid>", "ed25519", "sign", "never");
        signOnlyFile = files / "sign-only.asc";
        others.exportPublic(signOnly, signOnlyFile, true);
        std::string expired = others.generate("Expired <old@support.invalid>", "future-default",
                                              "default", "1d", "20200101T000000");
        expiredFile = files / "expired.asc";
        others.exportPublic(expired, expiredFile, true);
        std::string oldSubkey = others.generate("Expired Subkey <oldsub@support.invalid>",
                                                "ed25519", "sign", "never", "20200101T000000");
        others.addSubkey(oldSubkey, "cv25519", "encr", "1d", "20200102T000000");
        expiredSubkeyFile = files / "expired-subkey.asc";
        others.exportPublic(oldSubkey, expiredSubkeyFile, true);
        std::string revokedSubkey =
            others.generate("Revoked Subkey <revsub@support.invalid>", "ed25519", "sign", "never");
        others.addSubkey(revokedSubkey, "cv25519", "encr");
        others.revokeFirstSubkey(revokedSubkey);
        revokedSubkeyFile = files / "revoked-subkey.asc";
        others.exportPublic(revokedSubkey, revokedSubkeyFile, true);
        brokenFile = files / "broken.asc";
        platform::writeFileAtomically(brokenFile,
                                      "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\n"
                                      "bm90IGEga2V5IGF0IGFsbA==\n"
                                      "-----END PGP PUBLIC KEY BLOCK-----\n");
    }
};

}  // namespace kelvarin::test
