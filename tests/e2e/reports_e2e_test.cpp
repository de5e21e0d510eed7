#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "MachOFixture.h"
#include "platform/Plist.h"

using kelvarin::platform::PlistValue;
using kelvarin::test::FakeMac;
using kelvarin::test::RunOptions;

namespace {

// Runs a whole collection as the demo user and reads one file of the
// "apps" folder from the archive.
class Collected {
  public:
    // EXPECT is used because the ASSERT macros return from the function and cannot be used in a
    // constructor. After a failed run the object still exists, and with an empty entry list has()
    // answers false.
    explicit Collected(FakeMac& mac, std::vector<std::string> env = {}) : mac_(mac) {
        auto r = mac.collect({.user = "demo", .env = std::move(env)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The archive path is the last line; tools whose standard output is
        // not captured may have printed before it.
        std::string out = r.out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        // With a single line of output rfind gives npos, and npos + 1 wraps to 0, so the whole
        // text is the path. For "note\n/x/Out.zip" the newline is at 4 and the path starts at 5.
        archive_ = out.substr(out.rfind('\n') + 1);
        entries_ = mac.zipEntries(archive_);
        // Entries carry a top folder, so "Out/apps/a.txt" gives "Out", which has() and read() put
        // before the names passed to them.
        if (!entries_.empty()) top_ = entries_.front().substr(0, entries_.front().find('/'));
    }
    bool has(const std::string& rel) const {
        return std::find(entries_.begin(), entries_.end(), top_ + "/" + rel) != entries_.end();
    }
    // Existence is not checked here, so tests that expect an empty report may need to assert has()
    // first.
    std::string read(const std::string& rel) const {
        return mac_.zipRead(archive_, top_ + "/" + rel);
    }

  private:
    // Used again by read() after the run, so the FakeMac must outlive this object.
    FakeMac& mac_;
    std::string archive_;
    std::vector<std::string> entries_;
    std::string top_;
};

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string plist(PlistValue::Dict d) {
    return kelvarin::platform::toXmlPlist(PlistValue(std::move(d)));
}

}  // namespace

TEST(ReportsEndToEnd, PermissionBlocksListEveryItemInPathOrder) {
    FakeMac mac;
    const std::string sup = "/Library/Application Support/Vandrell";
    mac.mkdir(sup, 0755);
    mac.write(sup + "/a.txt", "x", 0644);
    mac.mkdir(sup + "/b", 0755);
    const std::string inst = "/Library/Vandrell";
    mac.mkdir(inst, 0755);
    // The names "a" and "Z" pin a bytewise order: 'Z' (0x5A) sorts before 'a' (0x61), which a sort
    // that ignores case would turn round.
    mac.write(inst + "/a", "x", 0640);
    mac.write(inst + "/Z", "x", 0600);
    mac.mkdir(inst + "/sub", 0755);
    // The set-user-id bit needs a fourth octal digit, so this item is expected as 4755 while the
    // others show three digits.
    mac.write(inst + "/sub/helper", "x", 04755);
    mac.symlink(inst + "/link", "/nowhere");  // described itself, not its target

    Collected run(mac);
    // A block is a heading, then mode, four spaces and path for the items below the folder at any
    // depth, then three empty lines. The folder itself gets no item line.
    const std::vector<std::string> lines = {
        "Permissions for " + sup + ":",
        "644    " + sup + "/a.txt",
        "755    " + sup + "/b",
        "",
        "",
        "",
        "Permissions for " + inst + ":",
        "600    " + inst + "/Z",
        "640    " + inst + "/a",
        "777    " + inst + "/link",
        "755    " + inst + "/sub",
        "4755    " + inst + "/sub/helper",
        "",
        "",
        "",
    };
    std::string expected;
    for (const auto& line : lines) expected += line + "\n";
    EXPECT_EQ(run.read("apps/permissions.txt"), expected);
    // The newline after the closing bracket requires the log line to end with the step name. The
    // order of the steps is not checked here.
    std::string log = run.read("tool.log");
    for (const char* step :
         {"getPOSIXPermissions()", "dumpAppSignatures()", "dumpAppVersions()", "logTraceroute()"})
        EXPECT_NE(log.find(std::string("][info][") + step + "]\n"), std::string::npos) << step;
}

TEST(ReportsEndToEnd, MissingCompanyFoldersGiveNoBlock) {
    FakeMac mac;
    {
        Collected run(mac);
        ASSERT_TRUE(run.has("apps/permissions.txt"));
        // With both folders absent the report exists but is empty, while the signature and version
        // reports keep the empty line that closes each of their two parts.
        EXPECT_EQ(run.read("apps/permissions.txt"), "");
        EXPECT_EQ(run.read("apps/appsigs.txt"), "\n\n");
        EXPECT_EQ(run.read("apps/appvers.txt"), "\n\n");
    }
    // Now one of the two folders exists, so one block is expected; the absent support folder still
    // adds nothing.
    mac.write("/Library/Vandrell/only", "x", 0644);
    Collected run(mac);
    EXPECT_EQ(run.read("apps/permissions.txt"),
              "Permissions for /Library/Vandrell:\n644    /Library/Vandrell/only\n\n\n\n");
}

TEST(ReportsEndToEnd, SignaturesCoverNestedBundlesAndVersionsStopAtTheOuterOne) {
    FakeMac mac;
    mac.tool("/usr/bin/codesign", "echo \"codesign $*\" >&2; echo \"not on stderr\"");
    mac.tool("/usr/sbin/spctl", "echo \"spctl $*\" >&2");

    const std::string main = "/Applications/Vandrell/Main.app";
    // The two version keys differ on purpose: 5.0.1 is expected in the report, so CFBundleVersion
    // wins over the short string when both are present.
    mac.write(main + "/Contents/Info.plist",
              plist({{"CFBundleVersion", "5.0.1"}, {"CFBundleShortVersionString", "5.0"}}));
    mac.write(main + "/Contents/_CodeSignature/CodeResources", plist({}));
    const std::string tool = main + "/Contents/Library/LoginItems/Tool.app";
    mac.write(tool + "/Contents/Info.plist", plist({{"CFBundleVersion", "5.0.1"}}));
    mac.write(tool + "/Contents/_CodeSignature/CodeResources", plist({}));
    const std::string share = main + "/Contents/PlugIns/Share.appex";
    // This extension has neither a seal nor an executable, yet the signature report must still
    // cover it.
    mac.write(share + "/Contents/Info.plist", plist({{"CFBundleVersion", "5.0.1"}}));

    // Signed through its resource seal; only a short version string.
    const std::string sealed = "/Library/Vandrell/Sealed.kext";
    mac.write(sealed + "/Contents/Info.plist", plist({{"CFBundleShortVersionString", "8.1"}}));
    mac.write(sealed + "/Contents/_CodeSignature/CodeResources", plist({}));
    // Only a universal signed executable that carries its information list.
    const std::string agent = "/Library/Vandrell/Agent.app";
    const std::string embedded = plist({{"CFBundleShortVersionString", "2.3"}});
    const kelvarin::test::MachOOptions slice{.codeSignature = true, .infoPlist = embedded};
    mac.write(agent + "/Contents/MacOS/Agent",
              kelvarin::test::buildUniversalMachO(
                  {kelvarin::test::buildThinMachO(slice), kelvarin::test::buildThinMachO(slice)}),
              0755);
    const std::string unsignedApp = "/Library/Vandrell/Unsigned.app";
    mac.write(unsignedApp + "/Contents/Info.plist", plist({{"CFBundleVersion", "1.0"}}));
    mac.write(unsignedApp + "/Contents/MacOS/Unsigned",
              kelvarin::test::buildThinMachO({.infoPlist = embedded}), 0755);
    // The upper-case extension is the point: although sealed and versioned, this bundle must
    // appear in neither report.
    mac.write("/Library/Vandrell/Helper.APP/Contents/Info.plist",
              plist({{"CFBundleVersion", "3"}}));
    mac.write("/Library/Vandrell/Helper.APP/Contents/_CodeSignature/CodeResources", plist({}));

    Collected run(mac);
    const std::string sigs = run.read("apps/appsigs.txt");
    auto unit = [](const std::string& p, bool app) {
        std::string u = "[/usr/bin/codesign -v -vvv " + p + "]\ncodesign -v -vvv " + p + "\n\n" +
                        "[/usr/bin/codesign -d -vvv " + p + "]\ncodesign -d -vvv " + p + "\n";
        if (app) u += "[/usr/sbin/spctl -a -vvv " + p + "]\nspctl -a -vvv " + p + "\n\n";
        return u;
    };
    for (const auto& [path, app] : std::vector<std::pair<std::string, bool>>{{main, true},
                                                                             {tool, true},
                                                                             {share, false},
                                                                             {sealed, false},
                                                                             {agent, true},
                                                                             {unsignedApp, true}}) {
        EXPECT_NE(sigs.find(unit(path, app)), std::string::npos) << path << "\n" << sigs;
    }
    // Six bundles are verified once each; four of them are .app bundles and so also go through
    // spctl.
    EXPECT_EQ(count(sigs, "[/usr/bin/codesign -v -vvv "), 6u) << sigs;
    EXPECT_EQ(count(sigs, "[/usr/sbin/spctl"), 4u) << sigs;
    EXPECT_EQ(sigs.find("not on stderr"), std::string::npos);
    EXPECT_EQ(sigs.find("Helper.APP"), std::string::npos);
    // The install folder's part, then the applications folder's part.
    EXPECT_LT(sigs.find(agent), sigs.find(main));
    EXPECT_EQ(sigs.substr(sigs.size() - 2), "\n\n");

    const std::string vers = run.read("apps/appvers.txt");
    for (const std::string& line :
         {main + ": 5.0.1\n", agent + ": 2.3\n", sealed + ": 8.1\n", unsignedApp + ": ???\n"}) {
        EXPECT_NE(vers.find(line), std::string::npos) << line << "\n" << vers;
    }
    EXPECT_EQ(vers.find("Tool.app"), std::string::npos) << vers;
    EXPECT_EQ(vers.find("Share.appex"), std::string::npos) << vers;
    EXPECT_EQ(vers.find("Helper.APP"), std::string::npos) << vers;
    // Three lines and a closing empty line for the install folder, then one line and a closing
    // empty line for the applications folder: 3 + 1 + 1 + 1 = 6.
    EXPECT_EQ(count(vers, "\n"), 6u) << vers;
    EXPECT_LT(vers.find(sealed), vers.find(main));
    // The 10 is the text around the path: one leading newline, seven characters of ": 5.0.1" and
    // two closing newlines.
    EXPECT_EQ(vers.substr(vers.size() - main.size() - 10), "\n" + main + ": 5.0.1\n\n");
}

TEST(ReportsEndToEnd, TracerouteProbesTheServiceHostButNeverPassesAnOption) {
    FakeMac mac;
    {
        Collected run(mac);
        EXPECT_EQ(run.read("apps/traceroute_orlume.txt"),
                  "[/usr/sbin/traceroute -I -q 1 -w 3 -m 15 orlume.vandrell.example]\n"
                  "fake traceroute -I -q 1 -w 3 -m 15 orlume.vandrell.example\n");
    }
    // This replacement leaves a marker file, so a start can be noticed even if the report stays
    // empty.
    mac.tool("/usr/sbin/traceroute", "echo \"$*\" > /Users/demo/probed; echo probed");
    // A host that begins with a dash would be read by traceroute as an option. The report must
    // still exist, but empty.
    Collected run(mac, {"KH_ORLUME_HOST=-P7"});
    ASSERT_TRUE(run.has("apps/traceroute_orlume.txt"));
    EXPECT_EQ(run.read("apps/traceroute_orlume.txt"), "");
    EXPECT_FALSE(mac.exists("/Users/demo/probed")) << "traceroute was started";
}

// Panic reports as macOS 11 and later write them: a JSON heading, then a
// JSON body whose "panicString" holds the classic text. Every loaded
// extension is listed after the backtrace, the product's included.
TEST(ReportsEndToEnd, CurrentPanicReportsAreJudgedOnTheirPanicStringAndCopiedAsTheyAre) {
    FakeMac mac;
    const std::string heading =
        R"j({"bug_type":"210","timestamp":"2024-01-01 10:00:00.00 +0000","os_version":"macOS 14.2 (23C64)"})j"
        "\n";
    // In the raw pieces \n stays a two-character JSON escape, so the body remains one line. The
    // task and kext names are inserted unescaped and must not contain quotes or backslashes.
    auto report = [&](const std::string& task, const std::string& kext) {
        // Literal UTF-8 and escapes, so a decoded copy would differ from the source.
        return heading + R"j({"build":"macOS 14.2 (23C64)","product":"Café \u00e9",)j" +
               R"j("panicString":"panic(cpu 4 caller 0xfffffe0017b3c8d4): \"Kernel data abort\"\n)j" +
               "Panicked task 0xfffffe166d4f8e20: 191 pages, 8 threads: pid 512: " + task +
               R"j(\nPanicked thread: 0xfffffe1670c64cc0, backtrace: 0xfffffe30b05bb3c0\n)j" +
               R"j(\t\t  lr: 0xfffffe0017a4f1cc  fp: 0xfffffe30b05bb430\n)j" +
               R"j(      Kernel Extensions in backtrace:\n         )j" + kext +
               R"j((1.0)[1F5E]@0xfffffe0019210000->0xfffffe0019243fff\n\n)j" +
               R"j(last started kext at 1364213735: com.vandrell.Sarnet\t1.0 (addr 0xfffffe001b3b0000)\n)j" +
               R"j(loaded kexts:\ncom.vandrell.Sarnet\t1.0\ncom.apple.filesystems.smbfs\t4.0\n"})j" +
               "\n";
    };
    const std::string rep = "/Library/Logs/DiagnosticReports";
    const std::vector<std::pair<std::string, bool>> reports = {
        {"Kernel-2024-01-01-100000.panic", false},  // Apple kexts only, product loaded
        {"Kernel-2024-01-01-110000.panic", true},   // a product process panicked
        {"Kernel-2024-01-01-120000.panic", true},   // the product's kext in the backtrace
        {"Kernel-2024-01-01-130000.panic", false},  // the heading alone
    };
    // All three full reports name the product's kext among the loaded ones, so a plain search for
    // it would wrongly select this first report too.
    mac.write(rep + "/" + reports[0].first, report("kernel_task", "com.apple.iokit.IOPCIFamily"));
    mac.write(rep + "/" + reports[1].first, report("VLLDaemon", "com.apple.iokit.IOPCIFamily"));
    mac.write(rep + "/" + reports[2].first, report("kernel_task", "com.vandrell.Sarnet"));
    mac.write(rep + "/" + reports[3].first, heading);

    Collected run(mac);
    for (const auto& [name, copied] : reports) {
        const std::string rel = "apps/diagnostics/system/" + name;
        // Stops at the first mismatch, so a report missing from the archive is not read below.
        ASSERT_EQ(run.has(rel), copied) << name;
        if (copied) {
            EXPECT_EQ(run.read(rel), mac.read(rep + "/" + name)) << name;
        }
    }
}
