// Builds the demo Mac: a fake Mac with the five Vandrell products, their
// logs, settings and reports, and a user "demo" whose Desktop receives the
// archive. scripts/run collects it on a machine that is not a Mac; the
// fixture folder is printed on standard output and left for the caller to
// remove.
#include <cstdlib>
#include <iostream>

#include "FakeMac.h"

using kelvarin::test::FakeMac;

namespace {

void products(FakeMac& mac) {
    const char* plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleShortVersionString</key><string>%V</string></dict></plist>\n";
    auto app = [&](const std::string& bundle, const std::string& version) {
        std::string info = plist;
        info.replace(info.find("%V"), 2, version);
        mac.mkdir(bundle + "/Contents/MacOS");
        mac.write(bundle + "/Contents/Info.plist", info);
    };
    app("/Applications/Vandrell/Vandrell Antivirus.app", "9.4.1");
    app("/Applications/Vandrell/Vandrell Agent.app", "3.2.0");
    app("/Applications/Vandrell/Vandrell VPN.app", "2.7.5");
    app("/Applications/Vandrell/Parental Control.app", "1.9.0");
    app("/Applications/Vandrell/Password Manager.app", "4.0.2");
    app("/Library/Vandrell/ZOR/KorvoGuard.app", "9.4.1");
    mac.write("/Library/Vandrell/ZOR/versions.engine", "engine 12\n");
    mac.write("/Library/Application Support/Vandrell/korvonix/Cache/scan.cache", "42 entries\n");
    mac.write("/Library/Application Support/Vandrell/agent/state.json", "{\"enrolled\": true}\n");
    mac.write("/Library/Preferences/com.vandrell.agent.plist",
              "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict/></plist>\n");
    mac.write("/Library/Logs/Vandrell/agent.log", "agent started\n");
    mac.write("/Library/Logs/Vandrell/antivirus.log", "scan finished: 0 threats\n");
    mac.write("/private/var/tmp/vpn_install_info", "installed 2.7.5\n");
    mac.write("/Library/Preferences/com.apple.networkextension.plist",
              "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict/></plist>\n");
    mac.write("/private/var/log/system.log", "Dec 18 09:00:00 demo-mac kernel: booted\n");
    mac.write("/private/var/log/install.log", "Dec 18 09:00:00 demo-mac installer: done\n");
    mac.write("/Users/demo/Library/Logs/Vandrell/vpn.log", "connected\n");
}

// What a healthy Mac has besides the products: the privacy database (its
// Full Disk Access grants), a startup configuration, and tools that answer
// as macOS's do.
void system(FakeMac& mac) {
    const std::string tcc = "/Library/Application Support/com.apple.TCC/TCC.db";
    mac.mkdir("/Library/Application Support/com.apple.TCC");
    kelvarin::test::runHost({"/usr/bin/sqlite3", mac.path(tcc),
                             "create table access (service text, client text, auth_value integer);"
                             "insert into access values ('kTCCServiceSystemPolicyAllFiles', "
                             "'com.vandrell.antivirus', 2), ('kTCCServiceSystemPolicyAllFiles', "
                             "'com.vandrell.VandrellProfiler', 2);"});
    mac.write("/private/etc/launchd.conf", "limit maxfiles 4096 unlimited\n");
    // macOS's ls knows -O (file flags); the host's gets the rest.
    mac.write("/usr/bin/ls.host", kelvarin::test::runHost({"/bin/cat", "/bin/ls"}).out, 0755);
    mac.tool("/bin/ls",
             "for a; do shift; case \"$a\" in -*O*) a=$(printf %s \"$a\" | tr -d O);; esac; "
             "set -- \"$@\" \"$a\"; done; exec /usr/bin/ls.host \"$@\"");
    // Signature checks answer on standard error, as macOS's do.
    mac.tool("/usr/bin/codesign", "echo \"$*: valid on disk\" >&2");
    mac.tool("/usr/sbin/spctl",
             "case \"$*\" in *--status*) echo 'assessments enabled';; "
             "*) echo \"$*: accepted\" >&2;; esac");
}

}  // namespace

int main() {
    // The fixture outlives this program: the caller runs the collection in
    // it and removes it.
    ::setenv("KELVARIN_KEEP_FIXTURES", "1", 1);
    FakeMac mac;
    products(mac);
    system(mac);
    std::cout << mac.root() << "\n";
    return 0;
}
