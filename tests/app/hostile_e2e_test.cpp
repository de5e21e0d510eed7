// The application's headless run on broken and hostile machines, and the
// promises it keeps there: it ends within its command bound, writes its
// archive or keeps what it collected, follows no link and writes nothing
// outside its working folder and the archive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FakeMac.h"
#include "MachOFixture.h"
#include "RunRecordChecks.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/Path.h"
#include "platform/Plist.h"

using kelvarin::platform::PlistValue;
using kelvarin::test::FakeMac;
using kelvarin::test::RunResult;
using kelvarin::test::trimmed;

namespace {

// The place where the headless run is expected to leave its archive and the exact text it must
// print on standard output. The path is the fake Mac's own, so host tools need it passed through
// mac.path() first. snapshot() leaves this path out of its comparison.
const std::string kArchive = "/Users/demo/Desktop/VLProfilerTool_Output.zip";
const std::string kSupport = "/Library/Application Support/Vandrell";
const std::string kInstall = "/Library/Vandrell";
const std::string kLogs = "/Library/Logs/Vandrell";
// Seconds, kept as text because it goes straight onto the command line. The expected log lines
// spell out "Stopped after 5 s" and the slow zip sleeps 7 s, so a new value here means changing
// those as well.
const std::string kCommandTimeout = "5";
// The tail of a log line's prefix. Tests append the message directly to it, so a match proves that
// level, source and message stand in the same line.
const char* kRunner = "][error][run(cmds:workingDirectory:prepend:stderr:)]";

// The wall-clock seconds include starting the fake Mac, so they suit loose upper limits, not exact
// timing.
struct TimedRun {
    RunResult result;
    double seconds = 0;
};

// One headless run of the application inside the fake Mac; with `tmpfs`,
// on a temporary folder of that size.
TimedRun headless(FakeMac& mac, const std::string& user, std::vector<std::string> env = {},
                  const std::string& tmpfs = "") {
    // LeakSanitizer's check at exit would turn leaks into a failing exit code, and the tests
    // compare that code. The list is a by-value copy, so the caller's own list stays as it was.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    // Lets Qt start on a machine without a display.
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<std::string> app = {FakeMac::inside("bin/VandrellProfiler"), "--headless",
                                    "--command-timeout", kCommandTimeout};
    // These runs are about a folder that fills up during the run: past the
    // check before it.
    if (!tmpfs.empty()) app.push_back("--ignore-space");
    auto start = std::chrono::steady_clock::now();
    TimedRun run;
    // Both branches start the same command line as the same user with the same 170 s limit. The
    // second one calls the runner script itself in order to pass it the folder size, so a change
    // to the one has to be repeated in the other.
    if (tmpfs.empty()) {
        run.result = mac.run(app, {.user = user, .env = env, .timeoutSeconds = 170});
    } else {
        std::vector<std::string> cmd = {
            kelvarin::platform::joinPath(FakeMac::sourceDir(), "tests/fakemac/fakemac-run"),
            "--user",
            user,
            "--project",
            FakeMac::buildDir(),
            "--tmpfs-tmp",
            tmpfs};
        // Runner options come first, then the fake Mac's root and "--". After that mark the
        // application's own options follow, where the runner must not take them for its own.
        for (const auto& e : env) cmd.insert(cmd.end(), {"--env", e});
        cmd.insert(cmd.end(), {mac.root(), "--"});
        cmd.insert(cmd.end(), app.begin(), app.end());
        run.result = kelvarin::test::runHost(cmd, 170);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "[ timing   ] headless run as " << user << ": " << run.seconds << " s\n";
    return run;
}

// Searching backwards from position 0 can match at the very start and nowhere else, so a long
// string is not scanned. An empty prefix matches everything.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// `unzip -Z` line of one entry (its first character is the kind).
std::string zipInfoLine(FakeMac& mac, const std::string& archive, const std::string& entry) {
    // Runs on the host, hence the translated archive path. The exit code is dropped: for an entry
    // that is not there the caller gets whatever was printed, and its own check on the text has to
    // fail.
    auto r = kelvarin::test::runHost({"/usr/bin/unzip", "-Z", mac.path(archive), entry});
    return r.out;
}

// Opening a FIFO for reading blocks until a writer appears, and none ever does here, so a
// collector that opens it hangs. ASSERT macros need a void function and leave just this helper:
// the caller carries on after a failure.
void mkfifoAt(FakeMac& mac, const std::string& macPath) {
    ASSERT_EQ(::mkfifo(mac.path(macPath).c_str(), 0644), 0) << macPath;
}

void socketAt(FakeMac& mac, const std::string& macPath) {
    const std::string p = mac.path(macPath);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A socket address holds a short fixed-size path. Strictly less leaves room for the closing
    // NUL, which the copy below takes along with its size() + 1 bytes.
    ASSERT_LT(p.size(), sizeof addr.sun_path) << p;
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // EXPECT rather than ASSERT, so that the descriptor is still closed when the bind fails. The
    // bind is what creates the file.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << p;
    ::close(fd);  // the socket file stays, with nobody listening
}

// Character device 1:3 is the null device on Linux. Creating a device node needs privileges, so
// the test process must have them.
void deviceAt(FakeMac& mac, const std::string& macPath) {
    ASSERT_EQ(::mknod(mac.path(macPath).c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << macPath;
}

// A chain of `depth` folders below macPath; made level by level relative to
// the one above, as the whole path is longer than PATH_MAX.
void deepNest(FakeMac& mac, const std::string& macPath, int depth) {
    mac.mkdir(macPath);
    // From here on the descriptor stands for the current level, and the calls below name just one
    // short component each.
    int fd = ::open(mac.path(macPath).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << i;
        // The next level is opened before the current one is closed, because its name is resolved
        // through it. At most two levels are open at a time, so 2000 of them do not use up the
        // descriptor limit.
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0) << i;
        fd = next;
    }
    // A file at the very bottom, so that the chain ends in something to collect and not in an
    // empty folder.
    int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "bottom", 6), 6);
    ::close(file);
    ::close(fd);
}

std::string plist(PlistValue::Dict d) {
    return kelvarin::platform::toXmlPlist(PlistValue(std::move(d)));
}

std::string utf16le(const std::string& ascii) {
    // Byte order mark first, then each character followed by a zero byte: "pa" becomes ff fe 70 00
    // 61 00. This is right for ASCII input alone.
    std::string out = "\xff\xfe";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// Property lists and manifests in every broken form a disk can hold them.
std::vector<std::string> brokenDocuments(const std::string& good) {
    // The order matters, since callers pick by index: 0 is the first half of the good text, 1 is
    // empty, 2 is binary junk, 3 is a binary property list signature with junk behind it. The junk
    // starts with a NUL, so its length of 13 is given explicitly; without it the string would be
    // empty.
    return {good.substr(0, good.size() / 2), "", std::string("\x00\xff\xfe\x01garbage\x80\x81", 13),
            "bplist00\xff\xff\xff\xff"};
}

// A fake Mac broken in every way the collector meets on customers' machines.
void buildHostileMac(FakeMac& mac) {
    const std::string home = "/Users/demo";
    const std::vector<std::string> companyTrees = {kSupport, kInstall, kLogs,
                                                   home + "/Library/Application Support/Vandrell",
                                                   home + "/Library/Logs/Vandrell"};
    // The same traps go into system-wide and per-user trees, so that each copying step that reads
    // one of them meets the full set.
    for (const auto& tree : companyTrees) {
        mac.write(tree + "/ok.txt", "collected");
        // Unreadable for the user who runs.
        mac.write(tree + "/locked/inside.txt", "secret");
        // Closed after the file inside is written. Mode 0000 stops the ordinary user "demo", but
        // it would not stop root.
        mac.chmod(tree + "/locked", 0000);
        // Link loops and links out of the tree.
        mac.symlink(tree + "/self", "self");
        // Two links that point at each other: resolving either one fails with a loop error,
        // although lstat on both succeeds.
        mac.symlink(tree + "/ping", "pong");
        mac.symlink(tree + "/pong", "ping");
        // Unlike the loops above, this one resolves. A walker that follows it finds the same tree
        // again under dot/, then dot/dot/ and so on.
        mac.symlink(tree + "/dot", ".");
        mac.symlink(tree + "/root", "/");
        mac.symlink(tree + "/home", "/Users/demo");
        // Special files.
        mkfifoAt(mac, tree + "/fifo");
        socketAt(mac, tree + "/sock");
        deviceAt(mac, tree + "/null");
        // Names no text encoding accepts, and names that break naive quoting.
        mac.write(tree + "/bad\xff\xfename.log", "latin");
        // The newline splits the name in any line-based listing, and both kinds of quotes defeat
        // wrapping it in either one.
        mac.write(tree + "/with blank 'single' \"double\"\nnewline.log", "odd");
    }
    deepNest(mac, kSupport + "/deep", 2000);

    // Preferences.
    mac.write("/Library/Preferences/com.vandrell.locked.plist", "x", 0000);
    mac.write("/Library/Preferences/com.vandrell.\xff.plist", "x");
    mac.chmod("/private/var/root/Library/Preferences", 0000);
    const std::string safari = plist({{"HomePage", "https://example.org"}});
    // Made from a list that would parse, so that index 0 is a real list cut in the middle.
    const auto docs = brokenDocuments(safari);
    mac.write(home + "/Library/Preferences/com.apple.Safari.plist", docs[0]);
    mac.write(home + "/Library/Preferences/.GlobalPreferences.plist", docs[2]);
    mac.write(
        home +
            "/Library/Containers/com.apple.Safari/Data/Library/Preferences/com.apple.Safari.plist",
        kelvarin::platform::toXmlPlist(PlistValue(PlistValue::Array{"not", "a", "dict"})));
    mac.write("/Library/Preferences/.GlobalPreferences.plist", docs[3]);
    // A well-formed list whose version is an integer where text is usual, so the type is wrong and
    // not the syntax.
    mac.write("/System/Library/CoreServices/SystemVersion.plist", plist({{"ProductVersion", 14}}));

    // Diagnostic reports: a closed user folder, panics in UTF-16 and huge.
    mac.chmod(home + "/Library/Logs/DiagnosticReports", 0000);
    const std::string rep = "/Library/Logs/DiagnosticReports";
    // In UTF-16 a zero byte follows each letter, so a plain byte search for the product's name
    // finds nothing in this report until it is decoded.
    mac.write(rep + "/Kernel-utf16.panic",
              utf16le("panic(cpu 0 caller 0x1): com.vandrell.Sarnet\n"
                      "BSD process name corresponding to current thread: kernel_task\n"));
    mac.write(rep + "/Kernel-huge.panic", "panic(cpu 0 caller 0x1): com.vandrell.Sarnet\n");
    // Extends the short report to 200 MiB (200 << 20 = 209715200 bytes). The added part is a hole
    // that reads as zeros, so the fixture takes hardly any disk space.
    ASSERT_EQ(::truncate(mac.path(rep + "/Kernel-huge.panic").c_str(), 200ll << 20), 0);
    // A big-endian UTF-16 mark followed by a single byte, which is half a code unit.
    mac.write(rep + "/Kernel-garbage.panic", std::string("\xfe\xff\xd8", 3));
    // A folder that carries a report's name and cannot be listed either.
    mac.mkdir(rep + "/locked.crash", 0000);

    // System log with NULs and broken UTF-8.
    mac.write("/private/var/log/system.log",
              std::string("Jan  1 00:00:00 mac VLUpdDaemon[1]: start\0\0\0 \xff\xc3 mid\n", 52) +
                  "Jan  1 00:00:01 mac VLUpdDaemon[1]: \xed\xa0\x80 surrogate\n");
    mac.chmod("/private/var/db", 0000);
    mac.chmod("/Library/LaunchAgents", 0000);
    mac.chmod("/Library/LaunchDaemons", 0000);
    mac.chmod(home + "/Library/LaunchAgents", 0000);
    mac.chmod("/Library/Keychains", 0000);

    // Browsers.
    mac.mkdir("/Applications/Firefox.app");
    mac.mkdir("/Applications/Google Chrome.app");
    const std::string profiles = home + "/Library/Application Support/Firefox/Profiles";
    mac.mkdir(profiles + "/locked.default/extensions");
    // Closing the profile comes after creating what lies in it. Its name can still be listed from
    // the folder above, but its extensions cannot be reached.
    mac.chmod(profiles + "/locked.default", 0000);
    mac.symlink(profiles + "/loop.default", "loop.default");
    mac.write(profiles + "/odd\xff.default/extensions/a\nb.xpi", "x");
    const std::string chrome =
        home + "/Library/Application Support/Google/Chrome/Default/Extensions";
    // 34 characters long, so the halved form is its first 17: the name is complete, and the text
    // breaks off after the comma.
    const std::string manifest = R"({"name": "Good", "version": "1.0"})";
    const auto manifests = brokenDocuments(manifest);
    for (size_t i = 0; i < manifests.size(); ++i)
        mac.write(chrome + "/broken" + std::to_string(i) + "/1.0_0/manifest.json", manifests[i]);
    // Valid JSON of the wrong shape: a list at the top here, and an object with wrongly typed
    // fields on the next line. A parser accepts both, so the code that reads the values has to
    // cope.
    mac.write(chrome + "/wrongtype/1.0_0/manifest.json", R"(["name", 5])");
    mac.write(chrome + "/wrongfield/1.0_0/manifest.json", R"({"name": 5, "version": {"x": []}})");
    mac.mkdir(chrome + "/locked/1.0_0");
    mac.chmod(chrome + "/locked", 0000);
    mac.symlink(chrome + "/loop", "loop");

    // Product bundles with broken information lists and executables.
    const std::string app = "/Applications/Vandrell";
    for (size_t i = 0; i < docs.size(); ++i)
        mac.write(app + "/Broken" + std::to_string(i) + ".app/Contents/Info.plist", docs[i]);
    mac.write(app + "/WrongType.app/Contents/Info.plist",
              kelvarin::platform::toXmlPlist(PlistValue(PlistValue::Array{"x"})));
    using kelvarin::test::MachOLayout;
    using kelvarin::test::putU32;
    const std::string embedded = plist({{"CFBundleShortVersionString", "2.3"}});
    const std::string thin =
        kelvarin::test::buildThinMachO({.codeSignature = true, .infoPlist = embedded});
    std::map<std::string, std::string> machos;
    // 20 bytes are fewer than a Mach-O header takes, so even the fixed fields are incomplete.
    machos["Truncated"] = thin.substr(0, 20);
    // The header is whole, but the file ends 30 bytes into the load commands it announces.
    machos["HalfCommands"] = thin.substr(0, MachOLayout::headerSize(true) + 30);
    machos["HugeCount"] = thin;
    putU32(machos["HugeCount"], MachOLayout::kNcmds, 0xffffffff);
    // Near the top of 32 bits on purpose: adding a 32-byte header gives 0xfffffff0 + 0x20 = 0x10
    // in 32-bit arithmetic, which would pass a careless bounds check.
    putU32(machos["HugeCount"], MachOLayout::kSizeofcmds, 0xfffffff0);
    machos["BadOffset"] = thin;
    // The command table stays intact, and just the embedded list's section points far behind the
    // end of the file.
    putU32(machos["BadOffset"], MachOLayout::plistSectionOffsetField(true), 0xfffffff0);
    std::string fat = kelvarin::test::buildUniversalMachO({thin, thin});
    machos["FatPastEnd"] = fat;
    // The universal header is 8 bytes, and the offset follows two 4-byte fields in the first
    // entry, hence byte 16.
    putU32(machos["FatPastEnd"], 8 + 8, 0x7ffffff0, true);  // first slice's offset
    machos["FatHugeCount"] = fat;
    // Byte 4 holds the number of slices, right after the magic number.
    putU32(machos["FatHugeCount"], 4, 0xffffffff, true);
    // With 8 bytes of header and 20 per entry, the first entry ends at byte 28, so the cut falls 2
    // bytes into the second.
    machos["FatCut"] = fat.substr(0, 30);
    for (const auto& [name, bytes] : machos) {
        // These bundles get an executable but no Info.plist, so a version could come from the list
        // embedded in the binary alone.
        mac.write(kInstall + "/" + name + ".app/Contents/MacOS/" + name, bytes, 0755);
        mac.write(app + "/" + name + ".app/Contents/MacOS/" + name, bytes, 0755);
    }

    // The update service's location list, broken.
    mac.write("/Library/Vandrell/ZOR/common.bundle/update.location.plist", docs[2]);
    mac.write("/Library/Vandrell/ZOR/antivirus.bundle/av64bit", "e");

    // Tools that hang, flood, print garbage, fail at once or cannot run.
    mac.tool("/usr/sbin/kextstat", "sleep 1000");
    // 500 million zero bytes, far more than a pipe holds. The first test expects this exact count
    // in the archive, plus the report's header line.
    mac.tool("/usr/bin/systemextensionsctl", "head -c 500000000 /dev/zero");
    // ff fe can never occur in UTF-8, and c0 80 is a forbidden long form of NUL. The words around
    // them show whether the readable rest survives the repair.
    mac.tool("/usr/bin/tmutil", "printf 'dest \\377\\376 \\300\\200 end\\n'");
    mac.tool("/usr/bin/fdesetup", "exit 3");
    // The file exists but may not be executed, so starting it fails, unlike a tool that starts and
    // then exits with an error.
    mac.chmod("/usr/bin/csrutil", 0644);
}

}  // namespace

// One run over the whole broken machine, then its three outputs are held against each other: the
// archive's entries, the log and the run record.
TEST(HostileMac, HeadlessRunFinishesArchivesAndSaysWhatItStopped) {
    FakeMac mac;
    buildHostileMac(mac);
    TimedRun run = headless(mac, "demo");
    const RunResult& r = run.result;
    // The checks below read the archive, so they are pointless after a failed run.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(trimmed(r.out), kArchive);
    // The hung tool sleeps 1000 s: a run far shorter shows the command bound
    // cut it (the margin is for a loaded machine; speed is the benchmarks').
    EXPECT_LT(run.seconds, 600);

    auto archive = mac.archive(kArchive);
    const auto& entries = archive.entries;
    const std::string top = archive.top;
    ASSERT_FALSE(top.empty());
    const std::string log = mac.zipRead(kArchive, top + "/tool.log");
    for (const char* stage : {"Collect system information", "Collect browser information",
                              "Collect apps information", "]Done\n"})
        EXPECT_NE(log.find(stage), std::string::npos) << stage;
    EXPECT_NE(
        log.find(std::string(kRunner) + "Stopped after 5 s without finishing; output so far kept: "
                                        "[/usr/sbin/kextstat -s]\n"),
        std::string::npos)
        << log;
    // What goes into a report has no size cap: the flood arrives whole,
    // unless the bound stops it first on this machine, and then the log
    // names it.
    if (log.find(std::string(kRunner) + "Stopped after 5 s without finishing; output so far kept: "
                                        "[/usr/bin/systemextensionsctl list]\n") ==
        std::string::npos) {
        // The header line "[/usr/bin/systemextensionsctl list]" and its newline are 36 bytes, so
        // 500000000 bytes of output make an entry of 500000036. The blanks around the number stop
        // a match inside a longer one.
        const std::string info =
            zipInfoLine(mac, kArchive, top + "/system/systemextensionsctl.txt");
        EXPECT_NE(info.find(" 500000036 "), std::string::npos) << info;
    }
    EXPECT_EQ(log.find("Output too large"), std::string::npos) << log;

    // What was readable is there; broken tool output arrives repaired.
    auto has = [&](const std::string& rel) {
        // Compares whole entry names, so a file of the same name in another folder does not count.
        return std::find(entries.begin(), entries.end(), top + "/" + rel) != entries.end();
    };
    EXPECT_TRUE(has("apps/application_support/system/ok.txt"));
    EXPECT_TRUE(has("apps/applogs/system/ok.txt"));
    const std::string tm = mac.zipRead(kArchive, top + "/system/tmutil.txt");
    EXPECT_NE(tm.find("[/usr/bin/tmutil destinationinfo]\ndest "), std::string::npos) << tm;
    EXPECT_NE(tm.find(" end\n"), std::string::npos) << tm;
    EXPECT_EQ(tm.find('\xff'), std::string::npos);
    // Links travel as links; nothing below them was walked into.
    for (const auto& e : entries) {
        // The slashes on both sides matter: a link's own entry ends in "/root" and passes, while
        // "/root/etc" would show that the link was followed.
        for (const char* link : {"/root/", "/home/", "/dot/", "/self/", "/ping/"})
            EXPECT_EQ(e.find(link), std::string::npos) << e;
        EXPECT_EQ(e.find("locked/inside.txt"), std::string::npos) << e;
    }

    // The run record: well formed, every archived file with its SHA-256,
    // steps in the log's order, the hung tool and the closed folders told.
    auto record = kelvarin::platform::parseJson(archive.read("run.json"));
    ASSERT_TRUE(record);
    kelvarin::test::expectDocumentedShape(*record);
    kelvarin::test::expectFilesMatchTheArchive(mac, kArchive, *record, top,
                                               {top + "/apps/application_support/system/deep/*"});
    kelvarin::test::expectStepOrderOfTheLog(*record, log);
    const auto* hung = kelvarin::test::findStep(*record, "dump(command:filename:)", "kextstat");
    ASSERT_NE(hung, nullptr);
    // A hung tool is told apart from a failed one in the record, yet the run as a whole still
    // exits with 0.
    EXPECT_EQ((*hung)["outcome"], "timeout");
    const auto* support = kelvarin::test::findStep(*record, "copyApplicationSupport()");
    ASSERT_NE(support, nullptr);
    // One closed subfolder is enough to mark the step as denied, although ok.txt from the same
    // tree was archived above.
    EXPECT_EQ((*support)["outcome"], "denied") << support->dump();
    EXPECT_NE(r.err.find("Full Disk Access"), std::string::npos) << r.err;
    EXPECT_TRUE(mac.list("/tmp").empty()) << "working folder left behind";
}

TEST(HostileMac, MissingZipKeepsTheCollectedData) {
    FakeMac mac;
    mac.write(kSupport + "/ok.txt", "collected");
    // An overlay whiteout: the fixture's usr/ hides the host's zip.
    ASSERT_EQ(::mknod(mac.path("/usr/bin/zip").c_str(), S_IFCHR | 0000, ::makedev(0, 0)), 0);
    // Guards the setup: were the host's zip still reachable, the run would succeed and the test
    // would prove nothing about a failed archiver.
    ASSERT_NE(mac.run({"/bin/sh", "-c", "test -e /usr/bin/zip"}).exitCode, 0)
        << "zip still visible";

    TimedRun run = headless(mac, "demo");
    EXPECT_EQ(run.result.exitCode, 1) << run.result.err;
    EXPECT_FALSE(mac.exists(kArchive));
    auto kept = mac.list("/tmp");
    // Exactly one folder is expected, and ASSERT protects the kept[0] below from an empty list.
    ASSERT_EQ(kept.size(), 1u);
    // The folder's name is not known beforehand, so it is read from the disk and then looked for
    // in the message to the user.
    EXPECT_NE(run.result.err.find("/tmp/" + kept[0]), std::string::npos) << run.result.err;
    EXPECT_EQ(mac.read("/tmp/" + kept[0] + "/apps/application_support/system/ok.txt"), "collected");
    const std::string log = mac.read("/tmp/" + kept[0] + "/tool.log");
    EXPECT_NE(log.find("][error][makeArchive(customArchiveName:)]Archive " + kArchive +
                       " was not written (/usr/bin/zip could not be started); the collected data "
                       "stays in /tmp/" +
                       kept[0]),
              std::string::npos)
        << log;
    // The customer is told why, and what to do.
    EXPECT_NE(run.result.err.find("No archive was written: the archiver failed. What to do: "),
              std::string::npos)
        << run.result.err;
}

TEST(HostileMac, ShortToolBoundDoesNotCutOffTheArchive) {
    FakeMac mac;
    mac.write(kSupport + "/ok.txt", "collected");
    // A zip slower than the tool bound, as on a machine with much to pack.
    const std::string real = kelvarin::test::runHost({"/bin/cat", "/usr/bin/zip"}).out;
    ASSERT_FALSE(real.empty());
    // The real program gets a second name because the script on the next line takes over its usual
    // path.
    mac.write("/usr/bin/zip.real", real, 0755);
    // 7 s is past the 5 s bound, so a zip held to that bound would be stopped before it packed
    // anything. "exec" passes the real program's exit status through, and the quoted "$@" keeps
    // arguments with blanks whole.
    mac.tool("/usr/bin/zip", "sleep 7; exec /usr/bin/zip.real \"$@\"");
    TimedRun run = headless(mac, "demo");
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    auto archive = mac.archive(kArchive);
    const std::string top = archive.top;
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(mac.zipRead(kArchive, top + "/apps/application_support/system/ok.txt"), "collected");
}

TEST(HostileMac, ReadOnlyDesktopKeepsTheCollectedData) {
    FakeMac mac;
    mac.write(kSupport + "/ok.txt", "collected");
    // Without write permission no file can be created there. This works because the run is made as
    // "demo"; root would ignore the mode.
    mac.chmod("/Users/demo/Desktop", 0555);
    TimedRun run = headless(mac, "demo");
    EXPECT_EQ(run.result.exitCode, 1) << run.result.err;
    auto kept = mac.list("/tmp");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(run.result.err.find("/tmp/" + kept[0]), std::string::npos) << run.result.err;
    EXPECT_EQ(mac.read("/tmp/" + kept[0] + "/apps/application_support/system/ok.txt"), "collected");
    EXPECT_NE(
        mac.read("/tmp/" + kept[0] + "/tool.log").find("][error][makeArchive(customArchiveName:)]"),
        std::string::npos);
    // Not even a partial archive may remain on the Desktop.
    EXPECT_TRUE(mac.list("/Users/demo/Desktop").empty());
}

TEST(HostileMac, FullTemporaryFolderStillEndsWithAnArchive) {
    FakeMac mac;
    // More than the temporary folder holds.
    mac.write(kSupport + "/big.bin", std::string(2 << 20, 'x'));
    mac.write(kSupport + "/ok.txt", "collected");
    // The check before the run would refuse so small a folder.
    TimedRun run = headless(mac, "demo", {}, "1m");
    // The archive goes to the Desktop, which has room.
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    auto archive = mac.archive(kArchive);
    const std::string top = archive.top;
    ASSERT_FALSE(top.empty()) << run.result.err;
    // Just the log is checked: which of the support files still fitted in the folder is left open.
    EXPECT_NE(mac.zipRead(kArchive, top + "/tool.log").find("Collect system information"),
              std::string::npos);
}

TEST(HostileMac, FullTemporaryFolderKeepsWhatTheUnifiedLogWroteAndGoesOn) {
    FakeMac mac;
    // Far more than the temporary folder that holds the working folder.
    mac.tool("/usr/bin/log", "head -c 33554432 /dev/zero | tr '\\0' 'x'");
    // A later step leaves a mark outside the full folder.
    mac.tool("/usr/sbin/traceroute", "touch /Users/Shared/traced");
    // The archive cannot be staged in a full temporary folder, and that
    // folder dies with the fake Mac: the archiver, last to run, hands out
    // what the run kept.
    mac.tool("/usr/bin/zip",
             "for a; do last=$a; done; cp \"$last/tool.log\" \"$last/apps/oslog.log\" "
             "/Users/Shared/; exit 12");
    TimedRun run = headless(mac, "demo", {}, "8m");
    EXPECT_EQ(run.result.exitCode, 1) << run.result.err;
    EXPECT_NE(run.result.err.find("The collected data stays in the folder /tmp/"),
              std::string::npos)
        << run.result.err;
    // What was written before the disk filled stays, header first.
    const std::string oslog = mac.read("/Users/Shared/oslog.log");
    // The header names the command and has to be the very first thing in the file, hence position
    // 0.
    EXPECT_EQ(oslog.rfind("[/usr/bin/log show ", 0), 0u);
    // Between 1 and 8 MiB: much of the 32 MiB arrived, but no more than the folder could hold.
    EXPECT_GT(oslog.size(), 1u << 20);
    EXPECT_LT(oslog.size(), 8u << 20);
    // Starts 2 characters after the first "]" and newline, where the header ends. From there on
    // nothing but the tool's own "x" may follow, so no message or gap got mixed into the output.
    EXPECT_EQ(oslog.find_first_not_of('x', oslog.find("]\n") + 2), std::string::npos);
    const std::string log = mac.read("/Users/Shared/tool.log");
    EXPECT_NE(log.find("][error][extractOSLog()]Could not write the whole output (No space left on "
                       "device), kept what was written: /tmp/"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("/apps/oslog.log\n"), std::string::npos) << log;
    // The traceroute script leaves this file, which proves that a step after the failed write was
    // still run.
    EXPECT_TRUE(mac.exists("/Users/Shared/traced")) << "the run stopped at the full disk";
}

// ---- Security ----

namespace {

// What counts as a change to a path. Contents and permissions are not compared; a rewrite shows
// through the size or the nanosecond modification time.
struct Node {
    char kind;
    off_t size;
    long long mtimeNs;
    bool operator==(const Node&) const = default;
};

using Snapshot = std::map<std::string, Node>;

// Paths are kept relative to the fixture's root, starting from an empty string, so the keys look
// like "/Library/...". A folder that cannot be listed adds nothing below itself.
void walk(const std::string& hostRoot, const std::string& rel, Snapshot& out) {
    auto names = kelvarin::platform::listDirectory(hostRoot + rel);
    if (!names) return;
    for (const auto& name : *names) {
        const std::string r = rel + "/" + name;
        struct stat st {};
        // lstat, not stat: a link is recorded as a link. Following one to "/" would lead out of
        // the fixture into the host's own tree.
        if (::lstat((hostRoot + r).c_str(), &st) != 0) continue;
        char kind = S_ISDIR(st.st_mode)   ? 'd'
                    : S_ISLNK(st.st_mode) ? 'l'
                    : S_ISREG(st.st_mode) ? 'f'
                                          : 'o';
        // Folder sizes depend on the file system and are set to 0. Their times are kept, so a file
        // created and deleted again still shows as a change of its folder.
        out[r] = {kind, kind == 'd' ? 0 : st.st_size,
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        if (kind == 'd') walk(hostRoot, r, out);
    }
}

// The fixture's tree without the temporary folders (the working folder)
// and the Desktop, whose only change may be the archive.
Snapshot snapshot(FakeMac& mac) {
    Snapshot s;
    walk(mac.root(), "", s);
    for (auto it = s.begin(); it != s.end();) {
        // A root run works in root's own place, made when missing.
        bool skip = startsWith(it->first, "/private/tmp") || it->first == "/Users/demo/Desktop" ||
                    it->first == kArchive ||
                    startsWith(it->first, "/private/var/root/Library/Caches") ||
                    it->first == "/private/var/root/Library";
        // erase returns the element after the removed one, so the loop never advances from a dead
        // iterator. Entries of the Desktop folder and root's Library go because their own times
        // change when something is created in them; other paths below them stay compared.
        it = skip ? s.erase(it) : std::next(it);
    }
    return s;
}

// A tidy machine with a few baits: a server name that looks like an option, a file that root alone
// can read, and links that lead to it.
void seedSecurityFixture(FakeMac& mac) {
    mac.write(kSupport + "/settings.plist", plist({{"a", "b"}}));
    mac.write(kInstall + "/ZOR/common.bundle/update.location.plist",
              plist({{"upd_prod_server", PlistValue::Array{"-x"}}}));
    mac.write(kLogs + "/main.log", "log");
    mac.write("/Users/demo/Library/Logs/Vandrell/user.log", "log");
    mac.write("/Library/Preferences/com.vandrell.x.plist", "x");
    mac.write("/private/var/root/Library/Preferences/com.vandrell.root.plist", "r");
    mac.write("/private/var/root/secret.txt", "root only");
    // Closes root's home to "demo", while a run as root can read it, so there only the refusal to
    // follow links keeps secret.txt out.
    mac.chmod("/private/var/root", 0700);
    mac.write("/Library/Logs/DiagnosticReports/VLUpdDaemon_2024.crash", "crash");
    mac.write("/private/var/log/system.log", "Jan  1 00:00:00 mac VLUpdDaemon[1]: hello\n");
    mac.symlink(kSupport + "/rootlink", "/");
    mac.symlink(kSupport + "/varroot", "/var/root");
    mac.symlink(kLogs + "/varroot", "/private/var/root");
}

}  // namespace

TEST(Security, RunsWriteNothingButTheWorkingFolderAndTheArchive) {
    // Once as root with the variable sudo sets, once as the plain user. Each turn builds its own
    // fake Mac, so the second starts without traces of the first.
    for (const auto& [user, env] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"root", {"SUDO_USER=demo"}}, {"demo", {}}}) {
        SCOPED_TRACE(user);
        FakeMac mac;
        seedSecurityFixture(mac);
        // Taken after seeding and directly before the run, so that the fixture's own writes do not
        // count as changes.
        const Snapshot before = snapshot(mac);
        TimedRun run = headless(mac, user, env);
        ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
        Snapshot after = snapshot(mac);
        EXPECT_TRUE(mac.list("/tmp").empty());
        // The snapshot leaves out the Desktop entry and the archive, so this exact list covers
        // them: one file and nothing beside it.
        EXPECT_EQ(mac.list("/Users/demo/Desktop"),
                  std::vector<std::string>{"VLProfilerTool_Output.zip"});
        for (const auto& [path, node] : after) {
            auto it = before.find(path);
            if (it == before.end())
                ADD_FAILURE() << "created: " << path;
            else if (!(it->second == node))
                ADD_FAILURE() << "changed: " << path;
        }
        // The loop above walks the later state and cannot notice what is gone, so the earlier one
        // is walked as well.
        for (const auto& [path, node] : before)
            if (!after.count(path)) ADD_FAILURE() << "removed: " << path;
    }
}

TEST(Security, RootRunArchivesLinksAsLinks) {
    FakeMac mac;
    seedSecurityFixture(mac);
    TimedRun run = headless(mac, "root", {"SUDO_USER=demo"});
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    auto archive = mac.archive(kArchive);
    const auto& entries = archive.entries;
    const std::string top = archive.top;
    ASSERT_FALSE(top.empty());
    for (const auto& [entry, target] : std::vector<std::pair<std::string, std::string>>{
             {"apps/application_support/system/rootlink", "/"},
             {"apps/application_support/system/varroot", "/var/root"},
             {"apps/applogs/system/varroot", "/private/var/root"}}) {
        const std::string info = zipInfoLine(mac, kArchive, top + "/" + entry);
        EXPECT_TRUE(startsWith(info, "l")) << entry << ": " << info;
        // A link is stored in a zip with its target as content, so reading the entry gives the
        // target's text and not data from behind it.
        EXPECT_EQ(mac.zipRead(kArchive, top + "/" + entry), target);
        // The closing slash makes this match entries below the link and not the link itself.
        for (const auto& e : entries) EXPECT_FALSE(startsWith(e, top + "/" + entry + "/")) << e;
    }
    for (const auto& e : entries) EXPECT_EQ(e.find("secret.txt"), std::string::npos) << e;
    // The service host "-x" reached no traceroute as an option.
    const std::string log = mac.zipRead(kArchive, top + "/tool.log");
    EXPECT_EQ(log.find("traceroute -I -q 1 -w 3 -m 15 -x"), std::string::npos) << log;
}

// Offers five unusable names, each once for a file and once for literal contents, then checks the
// archive, the disk and the log.
TEST(Security, IncludedNamesNeverLeadOutOfTheExtraFolder) {
    FakeMac mac;
    mac.write("/Users/demo/notes.txt", "notes");
    std::vector<std::string> args = {FakeMac::harness(), "--no-collect"};
    for (const char* bad : {"../x", "/etc/x", "a/b", "..", "."}) {
        args.insert(args.end(), {"--include", std::string(bad) + "=/Users/demo/notes.txt"});
        args.insert(args.end(), {"--include-contents", std::string(bad) + "=x"});
    }
    auto r =
        mac.run(args, {.user = "root", .env = {"SUDO_USER=demo", "ASAN_OPTIONS=detect_leaks=0"}});
    // Refused inclusions do not fail the run; they are told in the log.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto archive = mac.archive(trimmed(r.out));
    const auto& entries = archive.entries;
    const std::string top = archive.top;
    // A full list of what may be in the archive, so a name that slipped through would show
    // wherever it landed.
    for (const auto& e : entries)
        EXPECT_TRUE(e == top + "/" || e == top + "/tool.log" || e == top + "/run.json" ||
                    e == top + "/extra/")
            << e;
    EXPECT_FALSE(mac.exists("/tmp/x"));
    EXPECT_FALSE(mac.exists("/etc/x"));
    // On a Mac /etc is a link to /private/etc, so both spellings are looked at.
    EXPECT_FALSE(mac.exists("/private/etc/x"));
    const std::string log = mac.zipRead(trimmed(r.out), top + "/tool.log");
    // The log is checked for three of the five names; for ".." and "." the test relies on the list
    // of entries above.
    for (const char* bad : {"../x", "/etc/x", "a/b"}) {
        EXPECT_NE(log.find(std::string("]Failed including /Users/demo/notes.txt as ") + bad + ": "),
                  std::string::npos)
            << bad << "\n"
            << log;
        EXPECT_NE(log.find(std::string("]Failed including file contents as ") + bad + ": "),
                  std::string::npos)
            << bad << "\n"
            << log;
    }
}
