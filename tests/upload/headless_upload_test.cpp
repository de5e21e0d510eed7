// The application's sending from the command line, against the real tus
// server: what standard output and standard error say, the exit status,
// the resume by a later process, the check before a run, and proxies that
// ask for Digest or NTLM credentials.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "TestServers.h"
#include "platform/Sha256.h"
#include "upload/UploadStateFile.h"

namespace kelvarin::test {
namespace {

struct ProfilerRun {
    int status = -1;
    std::string out, err;
};

// Runs VandrellProfiler with `args`, the environment's upload code set to
// `code` (none when empty), in `language` when given (a locale name);
// standard output and error kept apart.
ProfilerRun profiler(const std::vector<std::string>& args, const std::string& code,
                     const std::string& dir, const std::string& language = {},
                     const std::string& environment = {}) {
    std::string cmd =
        "env -u VANDRELL_UPLOAD_CODE -u HTTPS_PROXY -u https_proxy -u ALL_PROXY -u SUDO_USER " +
        environment + " ";
    if (!language.empty()) cmd += "-u LANGUAGE LANG='" + language + "' LC_ALL='" + language + "' ";
    if (!code.empty()) cmd += "VANDRELL_UPLOAD_CODE='" + code + "' ";
    cmd += "HOME='" + dir + "' '" KELVARIN_PROFILER_BIN "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " >'" + dir + "/out' 2>'" + dir + "/err' </dev/null";
    // A FIFO that blocked the program would hold the test: a generous bound.
    cmd = "timeout 300 " + cmd;
    ProfilerRun r;
    int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readText(dir + "/out");
    r.err = readText(dir + "/err");
    return r;
}

class HeadlessUploadTest : public ::testing::Test {
  protected:
    HeadlessUploadTest() : cert(dir.path), server(dir / "server", cert) {
        std::filesystem::create_directories(dir / "server");
        std::filesystem::create_directories(dir / "Desktop");
        archive = dir / "Desktop/case 42.zip";
        std::string bytes(12 << 20, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 >> 5);
        std::ofstream(archive, std::ios::binary) << bytes;
        content = bytes;
    }
    std::vector<std::string> send(std::vector<std::string> extra = {}) const {
        std::vector<std::string> a = {"--send",          archive,       "--upload",
                                      server.endpoint(), "--upload-ca", cert.cert};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    TempDir dir{"kelvarin-headless-upload"};
    TestCertificate cert;
    TusServer server;
    std::string archive;
    std::string content;
    const std::string code = "case-4711-code";
};

TEST_F(HeadlessUploadTest, SendPrintsThePathAloneAndTheReceipt) {
    server.start();
    std::ofstream(dir / "code") << code << "\n";
    ProfilerRun r = profiler(send({"--upload-code-file", dir / "code"}), "", dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, archive + "\n");
    auto ids = server.uploads();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(r.err.find("Sent to support: " + ids[0] + ", SHA-256 confirmed by the server\n"),
              std::string::npos)
        << r.err;
    // Plain progress lines on a pipe, after the line said while the archive
    // is read for its digest; the code is never printed.
    EXPECT_EQ(
        r.err.rfind("Preparing the archive\u2026\nConnecting to support\u2026\nSending 0% (", 0),
        0u)
        << r.err;
    // Sizes in a Mac's decimal units: 12 MiB are 12.6 MB.
    EXPECT_NE(r.err.find("Sending 100% (12.6 MB of 12.6 MB"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(code), std::string::npos);
    EXPECT_EQ(server.upload(ids[0]), content);
}

TEST_F(HeadlessUploadTest, FailuresExitFourAndNameTheArchive) {
    struct Case {
        const char* name;
        TusServerOptions server;
        std::string code;
        const char* words;
    };
    const Case cases[] = {
        {"wrong code", {}, "guessed", "the server did not accept the upload code; "},
        {"too large", {.maxSize = 1 << 20}, code, "the archive is larger than the server accepts"},
        {"wrong hash", {.wrongHash = true}, code, "the server computed another SHA-256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.start(c.server);
        ProfilerRun r = profiler(send(), c.code, dir.path);
        server.stop();
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_EQ(r.out, archive + "\n");
        EXPECT_NE(r.err.find(std::string("Not sent to support: ") + c.words), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("; the archive stays at " + archive + "\n"), std::string::npos);
        EXPECT_EQ(readText(archive), content);
    }
    // Without any code the command line is refused before anything is sent.
    ProfilerRun none = profiler(send(), "", dir.path);
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("VANDRELL_UPLOAD_CODE"), std::string::npos);
}

TEST_F(HeadlessUploadTest, SendResumesWhatAnEarlierProcessLeftUnfinished) {
    // The first process meets a server that dies midway and gives up.
    server.start({.dieAfter = 5 << 20});
    ProfilerRun first = profiler(send({"--upload-retries", "0"}), code, dir.path);
    ASSERT_TRUE(server.waitExit(std::chrono::seconds(30)));
    EXPECT_EQ(first.status, 4) << first.err;
    const std::string state = dir / "Desktop/.case 42.zip.upload";
    ASSERT_TRUE(std::filesystem::exists(state));
    std::string url = readText(state);
    auto ids = server.uploads();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(url.find("url=" + server.endpoint() + "/" + ids[0]), std::string::npos) << url;

    // A later process finds the state beside the archive and goes on.
    server.start();
    ProfilerRun second = profiler(send(), code, dir.path);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("Sent to support: " + ids[0] + ", SHA-256 confirmed"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(server.uploads().size(), 1u);
    EXPECT_EQ(server.upload(ids[0]), content);
    std::string log = server.logText();
    EXPECT_EQ(log.find("\"method\":\"POST\"", log.find("\"event\":\"died\"")), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(state));
}

TEST_F(HeadlessUploadTest, ThroughSquidAskingForDigestCredentials) {
    server.start();
    SquidProxy proxy(ProxyScheme::Digest, "support", "s3cret", server.port());
    struct Case {
        const char* name;
        const char* credentials;
        bool collect;  // a headless run, checked before collecting; else --send
        int status;
        std::string words;
    };
    const Case cases[] = {
        {"right", "support:s3cret\n", false, 0, "Sent to support: "},
        {"wrong", "support:guessed\n", false, 4,
         "Not sent to support: the proxy refused the credentials (407); the archive stays at " +
             archive + "\n"},
        {"wrong, before collecting", "support:guessed\n", true, 5,
         "Cannot send to support: the proxy refused the credentials (407)\n"
         "Nothing was collected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "proxy-user") << c.credentials;
        const std::vector<std::string> via = {"--proxy", proxy.url(), "--proxy-user-file",
                                              dir / "proxy-user"};
        std::vector<std::string> args =
            c.collect ? std::vector<std::string>{"--headless", "--upload", server.endpoint(),
                                                 "--upload-ca", cert.cert}
                      : send();
        args.insert(args.end(), via.begin(), via.end());
        const auto before = server.uploads();
        ProfilerRun r = profiler(args, code, dir.path);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
        EXPECT_EQ(r.err.find("guessed"), std::string::npos);
        EXPECT_EQ(readText(archive), content);
        if (c.status == 0) {
            auto ids = server.uploads();
            ASSERT_EQ(ids.size(), 1u);
            EXPECT_EQ(server.upload(ids[0]), content);
            EXPECT_NE(r.err.find("Sent to support: " + ids[0] + ", SHA-256 confirmed"),
                      std::string::npos);
        } else {
            EXPECT_EQ(server.uploads(), before);
        }
    }
    // squid saw the user's Digest answer on the tunnel that carried the upload.
    const std::string tunnel =
        "TCP_TUNNEL/200 CONNECT 127.0.0.1:" + std::to_string(server.port()) + " support Digest";
    const std::string log = proxy.accessLog(tunnel);
    EXPECT_NE(log.find(tunnel), std::string::npos) << log;
}

// squid's NTLM helper takes any password (see upload_server_test.cpp): the
// run that matters is the one that goes through.
TEST_F(HeadlessUploadTest, ThroughSquidAskingForNtlmCredentials) {
    server.start();
    SquidProxy proxy(ProxyScheme::Ntlm, "support", "s3cret", server.port());
    std::ofstream(dir / "proxy-user") << "support:s3cret\n";
    ProfilerRun r = profiler(
        send({"--proxy", proxy.url(), "--proxy-user-file", dir / "proxy-user"}), code, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, archive + "\n");
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
    auto ids = server.uploads();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(server.upload(ids[0]), content);
    EXPECT_NE(r.err.find("Sent to support: " + ids[0] + ", SHA-256 confirmed"), std::string::npos)
        << r.err;
    // The tunnel was opened by an NTLM answer naming the user.
    const std::string tunnel = "TCP_TUNNEL/200 CONNECT 127.0.0.1:" + std::to_string(server.port());
    const std::string log = proxy.accessLog(tunnel);
    bool answered = false;
    for (const auto& line : squidLogLines(log))
        if (line.result == "TCP_TUNNEL/200") {
            const NtlmMessage m = ntlmMessageOf(line.credentials);
            answered = answered || (m.type == 3 && m.user == "support");
        }
    EXPECT_TRUE(answered) << log;
}

TEST_F(HeadlessUploadTest, ThePreflightStopsARunThatCouldNotBeSent) {
    struct Case {
        const char* name;
        TusServerOptions server;
        std::string code;
        const char* words;
    };
    const Case cases[] = {
        {"wrong code",
         {},
         "guessed",
         "Cannot send to support: the server did not accept the upload code\n"},
        {"too large",
         {.maxSize = 1 << 20},
         code,
         "Cannot send to support: the archive is larger than the server accepts\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.start(c.server);
        ProfilerRun r =
            profiler({"--headless", "--upload", server.endpoint(), "--upload-ca", cert.cert},
                     c.code, dir.path);
        EXPECT_EQ(r.status, 5) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Nothing was collected"), std::string::npos);
        server.stop();
    }
    EXPECT_TRUE(server.uploads().empty());
    // Only the archive the test made lies on the Desktop.
    size_t onDesktop = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "Desktop"))
        ++onDesktop;
    EXPECT_EQ(onDesktop, 1u);
}

// The code, proxy and CA files named on the command line: never through a
// link (here to a root-only file), never a FIFO, never a huge file; in a
// sudo run with the invoking user's rights, in another root run only a file
// of root's. Each refusal names the file and why, exit 2, nothing sent.
TEST_F(HeadlessUploadTest, FilesNamedOnTheCommandLineAreTakenWithCare) {
    server.start();
    const std::string secret = dir / "root-only";
    std::ofstream(secret) << "the first line of a root-only file\n";
    std::filesystem::permissions(secret, std::filesystem::perms::owner_read);
    std::filesystem::create_symlink(secret, dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::ofstream(dir / "huge").close();
    std::filesystem::resize_file(dir / "huge", 1ull << 30);
    struct Kind {
        const char* file;
        const char* why;
    };
    const Kind kinds[] = {
        {"link", "it is a symbolic link"},
        {"fifo", "it is not a regular file"},
        {"huge", "it is larger than"},
    };
    const char* options[] = {"--upload-code-file", "--proxy-user-file", "--upload-ca"};
    for (const char* option : options) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(option) + " " + k.file);
            const std::string path = dir / k.file;
            std::vector<std::string> extra = {option, path};
            // The code file is read only without the environment's code.
            ProfilerRun r = profiler(
                send(extra), std::string(option) == "--upload-code-file" ? "" : code, dir.path);
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find(path + " was not taken: " + k.why), std::string::npos) << r.err;
        }
    }
    if (::geteuid() == 0) {
        // sudo: opened as the user, who may not read root's file.
        ProfilerRun sudo =
            profiler(send({"--upload-code-file", secret}), "", dir.path, {}, "SUDO_USER=nobody");
        EXPECT_EQ(sudo.status, 2) << sudo.err;
        EXPECT_NE(sudo.err.find(secret + " was not taken: you may not read it"), std::string::npos)
            << sudo.err;
        // Root without sudo: a file another user could have written is not taken.
        std::ofstream(dir / "theirs") << code << "\n";
        ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
        ProfilerRun root = profiler(send({"--upload-code-file", dir / "theirs"}), "", dir.path);
        EXPECT_EQ(root.status, 2) << root.err;
        EXPECT_NE(root.err.find("a run as root takes only a file of root's"), std::string::npos)
            << root.err;
    }
    EXPECT_TRUE(server.uploads().empty());
}

// Lying servers seen from the terminal: a claim of the whole archive this
// run cannot confirm is no receipt, and a hash with control bytes never
// reaches it (the customer reads our words for the mismatch).
TEST_F(HeadlessUploadTest, WhatALyingServerSaysIsNoReceiptAndNeverReachesTheTerminal) {
    HostileOptions complete;
    complete.mode = "complete";
    complete.length = content.size();
    HostileServer claims(dir / "claims", cert, complete);
    upload::UploadState state{claims.https(), claims.https("/files/u1"), content.size(),
                              std::string(64, '0'), 0};
    // The state names the archive's own digest, as a user who owns it can.
    state.sha256 = platform::sha256Hex(content).value();
    std::ofstream(dir / "Desktop/.case 42.zip.upload") << state.format();
    ProfilerRun r = profiler(
        {"--send", archive, "--upload", claims.https(), "--upload-ca", cert.cert}, code, dir.path);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("Not sent to support: the server says it holds the whole archive; its "
                         "SHA-256 was not confirmed in this run"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Sent to support"), std::string::npos) << r.err;

    HostileOptions esc;
    esc.mode = "eschash";
    esc.length = content.size();
    HostileServer escapes(dir / "escapes", cert, esc);
    ProfilerRun e = profiler(
        {"--send", archive, "--upload", escapes.https(), "--upload-ca", cert.cert}, code, dir.path);
    EXPECT_EQ(e.status, 4) << e.err;
    // The server's own text never reaches the terminal: the reason is ours.
    EXPECT_NE(e.err.find("Not sent to support: the server computed another SHA-256; "),
              std::string::npos)
        << e.err;
    EXPECT_EQ(e.err.find("owned"), std::string::npos) << e.err;
    EXPECT_EQ(e.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(e.err.find('\x07'), std::string::npos);
}

// A German customer reads every line in German: the progress in German
// number formats, the receipt, the failure line with its reason and advice,
// and the check before collecting. Scripts read the exit status and the
// path on standard output, never these words.
TEST_F(HeadlessUploadTest, InGermanEveryLineIsGerman) {
    server.start();
    ProfilerRun sent = profiler(send(), code, dir.path, "de_DE.UTF-8");
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_NE(sent.err.find("Wird gesendet: 100 % (12,6 MB von 12,6 MB"), std::string::npos)
        << sent.err;
    auto ids = server.uploads();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(
        sent.err.find("An den Support gesendet: " + ids[0] + ", SHA-256 vom Server bestätigt\n"),
        std::string::npos)
        << sent.err;
    for (const char* english : {"Sending", "Sent to support", "confirmed"})
        EXPECT_EQ(sent.err.find(english), std::string::npos) << english << sent.err;

    ProfilerRun wrong = profiler(send(), "guessed", dir.path, "de_DE.UTF-8");
    EXPECT_EQ(wrong.status, 4) << wrong.err;
    EXPECT_NE(wrong.err.find("Nicht an den Support gesendet: Der Server hat den Upload-Code nicht "
                             "angenommen; das Archiv bleibt unter " +
                             archive +
                             "\nPrüfen Sie den Code, den Ihnen der Support gegeben hat, und "
                             "versuchen Sie es erneut.\n"),
              std::string::npos)
        << wrong.err;

    ProfilerRun refused =
        profiler({"--headless", "--upload", server.endpoint(), "--upload-ca", cert.cert}, "guessed",
                 dir.path, "de_DE.UTF-8");
    EXPECT_EQ(refused.status, 5) << refused.err;
    EXPECT_NE(refused.err.find("Senden an den Support nicht möglich: Der Server hat den "
                               "Upload-Code nicht angenommen\nEs wurde nichts gesammelt"),
              std::string::npos)
        << refused.err;
}

// Nothing listening at the address: the reason in plain words of our own
// (never the connection library's), what to do, and exit status 4; in both
// languages.
TEST_F(HeadlessUploadTest, AnUnreachableServerIsSaidInPlainWords) {
    struct Case {
        const char* language;
        const char* words;
    };
    const Case cases[] = {
        {"C.UTF-8",
         "Not sent to support: the server could not be reached: nothing answered at the server's "
         "address (the connection was refused); the archive stays at "},
        {"de_DE.UTF-8",
         "Nicht an den Support gesendet: Der Server war nicht erreichbar: unter der Adresse des "
         "Servers hat nichts geantwortet (die Verbindung wurde abgelehnt); das Archiv bleibt "
         "unter "},
    };
    // A port nothing listens on: the server is not started.
    const std::string closed = "https://127.0.0.1:9/files";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ProfilerRun r = profiler({"--send", archive, "--upload", closed, "--upload-ca", cert.cert,
                                  "--upload-retries", "1", "--upload-retry-time", "5"},
                                 code, dir.path, c.language);
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_NE(r.err.find(std::string(c.words) + archive + "\n"), std::string::npos) << r.err;
        for (const char* raw : {"Couldn't", "connect to server", "gave up after"})
            EXPECT_EQ(r.err.find(raw), std::string::npos) << raw << r.err;
    }
}

}  // namespace
}  // namespace kelvarin::test
