// A whole headless run that sends its archive, inside the fake Mac: as root
// on behalf of a user (sudo), whose archive is then read with that user's
// rights, and as the user; and a run through a proxy that asks for Digest
// credentials.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "FakeMac.h"
#include "TestServers.h"

namespace kelvarin::test {
namespace {

TEST(UploadRunE2E, ARunSendsItsArchiveAndTheServerConfirmsIt) {
    TempDir dir("kelvarin-upload-e2e");
    std::filesystem::create_directories(dir / "server");
    TestCertificate cert(dir.path);
    TusServer server(dir / "server", cert);
    server.start();
    for (bool asRoot : {true, false}) {
        SCOPED_TRACE(asRoot ? "root for demo" : "demo");
        FakeMac mac;
        mac.write("/private/etc/upload-ca.pem", readText(cert.cert));
        RunOptions options{
            .user = asRoot ? "root" : "demo",
            .env = {"ASAN_OPTIONS=detect_leaks=0", "VANDRELL_UPLOAD_CODE=case-4711-code"}};
        if (asRoot) options.env.push_back("SUDO_USER=demo");
        auto before = server.uploads();
        auto r = mac.run(
            {FakeMac::inside("bin/VandrellProfiler"), "--headless", "--command-timeout", "3",
             "--upload", server.endpoint(), "--upload-ca", "/private/etc/upload-ca.pem"},
            options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string archive = trimmed(r.out);
        EXPECT_EQ(archive, "/Users/demo/Desktop/VLProfilerTool_Output.zip");
        auto after = server.uploads();
        ASSERT_EQ(after.size(), before.size() + 1);
        std::string id;
        for (const auto& a : after)
            if (std::find(before.begin(), before.end(), a) == before.end()) id = a;
        EXPECT_NE(r.err.find("Sent to support: " + id + ", SHA-256 confirmed by the server\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(server.upload(id), mac.read(archive));
        // The archive step's digest is announced: no second pass to wait for.
        EXPECT_EQ(r.err.find("Preparing the archive"), std::string::npos) << r.err;
        // The archive stays, the user's; nothing is left to resume.
        struct stat st {};
        ASSERT_EQ(::stat(mac.path(archive).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 501u);
        EXPECT_FALSE(mac.exists("/Users/demo/Desktop/.VLProfilerTool_Output.zip.upload"));
    }
}

TEST(UploadRunE2E, ARunThroughAProxyAskingForDigestCredentials) {
    TempDir dir("kelvarin-upload-e2e");
    std::filesystem::create_directories(dir / "server");
    TestCertificate cert(dir.path);
    TusServer server(dir / "server", cert);
    server.start();
    SquidProxy proxy(ProxyScheme::Digest, "support", "s3cret", server.port());
    struct Case {
        const char* name;
        const char* credentials;
        int status;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"right",
         "support:s3cret\n",
         0,
         {"Sent to support: ", ", SHA-256 confirmed by the server\n"}},
        // Collected anyway: the archive is written but not sent.
        {"wrong",
         "support:guessed\n",
         4,
         {"Cannot send to support: the proxy refused the credentials (407)\n",
          "Collecting anyway; the archive will not be sent.\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMac mac;
        mac.write("/private/etc/upload-ca.pem", readText(cert.cert));
        // A sudo run reads the files its invoker names with the invoker's
        // rights: the credentials are the user's own file.
        mac.write("/Users/demo/proxy-user", c.credentials, 0600);
        mac.chown("/Users/demo/proxy-user", 501, 501);
        const auto before = server.uploads();
        auto r = mac.run(
            {FakeMac::inside("bin/VandrellProfiler"), "--headless", "--command-timeout", "3",
             "--upload", server.endpoint(), "--upload-ca", "/private/etc/upload-ca.pem", "--proxy",
             proxy.url(), "--proxy-user-file", "/Users/demo/proxy-user", "--upload-anyway"},
            {.env = {"ASAN_OPTIONS=detect_leaks=0", "VANDRELL_UPLOAD_CODE=case-4711-code",
                     "SUDO_USER=demo"}});
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        for (const auto& w : c.words) EXPECT_NE(r.err.find(w), std::string::npos) << r.err;
        const std::string archive = trimmed(r.out);
        ASSERT_EQ(archive, "/Users/demo/Desktop/VLProfilerTool_Output.zip");
        ASSERT_TRUE(mac.exists(archive));
        const auto after = server.uploads();
        if (c.status == 0) {
            ASSERT_EQ(after.size(), before.size() + 1);
            std::string id;
            for (const auto& a : after)
                if (std::find(before.begin(), before.end(), a) == before.end()) id = a;
            EXPECT_EQ(server.upload(id), mac.read(archive));
        } else {
            EXPECT_EQ(after, before);
        }
    }
    const std::string tunnel =
        "TCP_TUNNEL/200 CONNECT 127.0.0.1:" + std::to_string(server.port()) + " support Digest";
    const std::string log = proxy.accessLog(tunnel);
    EXPECT_NE(log.find(tunnel), std::string::npos) << log;
}

}  // namespace
}  // namespace kelvarin::test
