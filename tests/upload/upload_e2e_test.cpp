// A whole headless run that sends its archive, inside the fake Mac: as root
// on behalf of a user (sudo), whose archive is then read with that user's
// rights, and as the user.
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
        // The archive stays, the user's; nothing is left to resume.
        struct stat st {};
        ASSERT_EQ(::stat(mac.path(archive).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 501u);
        EXPECT_FALSE(mac.exists("/Users/demo/Desktop/.VLProfilerTool_Output.zip.upload"));
    }
}

}  // namespace
}  // namespace kelvarin::test
