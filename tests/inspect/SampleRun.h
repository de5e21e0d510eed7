/*
 * Builds, in memory, the entries that writeZip turns into an archive and runRecordFor into its
 * run.json. Each call returns a new vector, so a test can change, drop or add entries without
 * touching another test's data. The record is not among the entries: it has to be made from them
 * after any change whose size and hash it should match, and then added.
 */
#pragma once

// A run's folder as the collector leaves it, small but with something in
// every part of the triage: a Mac, two installed products with processes,
// launch items, a loaded extension, grants, log errors, crash and panic
// reports, browser extensions and an adware finding.
#include <string>
#include <vector>

#include "TestArchive.h"

namespace kelvarin::test {

// Also the `top` to pass to runRecordFor, which leaves out entries whose names don't begin with
// this and a slash.
inline const std::string kTop = "0F8E2C1A-4B7D-4E55-9C3B-2A6D1E0F9B21";

inline std::vector<TestEntry> sampleRun() {
    // Marked as listed, so runRecordFor records the path below kTop with the size and SHA-256 of
    // `data`.
    auto f = [](std::string rel, std::string data) {
        return TestEntry{kTop + "/" + rel, std::move(data), TestEntry::File, true};
    };
    // The closing slash marks a folder in a zip; runRecordFor takes it off again, so "system" is
    // recorded without it.
    auto d = [](std::string rel) {
        return TestEntry{kTop + "/" + rel + "/", "", TestEntry::Directory, true};
    };
    // Several texts hold a near miss beside the hit: Mail among the product's processes, a grant
    // of 0 beside those of 2, one ERROR between two ordinary log lines, and a Safari extension
    // marked "-" after one marked "+". The storage text gives 9.1 GB free for the Data volume and
    // 182.37 GB for the one mounted at "/", so a test can tell which was read. Report names come
    // in two forms, with the date after an underscore and a host at the end, or after a hyphen
    // without one. A test that checks counts or values depends on these texts.
    return {
        d("system"),
        d("apps"),
        d("apps/diagnostics"),
        d("apps/diagnostics/system"),
        d("apps/applogs"),
        d("browsers"),
        f("tool.log", "26/12/16 18:16:49 [info] [init(rebrandData:)] Version: 1.0.0\n"),
        f("system/SPHardwareDataType.txt",
          "/usr/sbin/system_profiler SPHardwareDataType\nHardware:\n\n    Hardware Overview:\n\n"
          "      Model Name: MacBook Pro\n      Model Identifier: MacBookPro18,3\n"
          "      Chip: Apple M1 Pro\n"),
        f("system/SPSoftwareDataType.txt",
          "/usr/sbin/system_profiler SPSoftwareDataType\nSoftware:\n\n    System Software "
          "Overview:\n\n"
          "      System Version: macOS 14.2.1 (23C71)\n      Kernel Version: Darwin 23.2.0\n"
          "      Time since boot: 3 days, 2 hours, 4 minutes\n"),
        f("system/SPStorageDataType.txt",
          "/usr/sbin/system_profiler SPStorageDataType\nStorage:\n\n    Data:\n\n"
          "      Free: 9.1 GB (9,103,233,024 bytes)\n      Mount Point: /System/Volumes/Data\n\n"
          "    Macintosh HD:\n\n      Free: 182.37 GB (182,370,000,000 bytes)\n"
          "      Mount Point: /\n"),
        f("system/ps.txt",
          "/bin/ps aux\nUSER PID %CPU %MEM VSZ RSS TT STAT STARTED TIME COMMAND\n"
          "root 412 1.2 0.3 1 1 ?? Ss 9:00 0:01.00 "
          "/Library/Vandrell/ZOR/antivirus.bundle/VLLDaemon\n"
          "root 413 0.0 0.1 1 1 ?? Ss 9:00 0:00.10 /Library/Vandrell/agent/vlagentd\n"
          "demo 700 0.0 0.1 1 1 ?? S 9:01 0:00.20 "
          "/System/Applications/Mail.app/Contents/MacOS/Mail\n"),
        f("system/launchplists.txt",
          "/bin/ls -l /Library/LaunchDaemons/\n-rw-r--r-- 1 root wheel 512 Dec 1 "
          "com.vandrell.VLUpdDaemon.plist\n"),
        f("system/kextstat.txt",
          "/usr/sbin/kextstat -s\n  180  0 0xffffff7f 0x4000 0x4000 com.vandrell.Quillon (8.2.1) "
          "<7 5 4 3>\n"),
        f("system/systemextensionsctl.txt", "/usr/bin/systemextensionsctl list\n0 extension(s)\n"),
        f("system/fulldiskaccess.txt",
          "/usr/bin/sqlite3 TCC.db select\n2|com.vandrell.VLLDaemon\n2|com.vandrell.vlagentd\n"
          "0|com.example.other\n"),
        f("system/malware.txt",
          "Files:\n/Library/LaunchAgents/com.pcv.hlpramc.plist\n\nDirectories:\n"),
        f("apps/appvers.txt",
          "/Library/Vandrell/ZOR/KorvoGuard.app: 8.2.1\n/Library/Vandrell/agent/vlagentd.app: "
          "3.4.0\n\n"),
        f("apps/diagnostics/system/VLLDaemon_2026-11-03-091500_host1.crash", "crash\n"),
        f("apps/diagnostics/system/VLLDaemon-2026-12-01-141203.ips",
          "{\"app_name\":\"VLLDaemon\"}\n"),
        f("apps/diagnostics/system/vlagentd_2026-12-10-080000_host1.hang", "hang\n"),
        f("apps/diagnostics/system/Kernel-2026-12-14-220512.panic",
          "panic(cpu 0 caller 0xfffffe00): watchdog timeout\nKernel Extensions in backtrace:\n"
          "   com.vandrell.Quillon(8.2.1)[1234]@0xfffffe\n"),
        f("apps/applogs/korvo.log",
          "2026-12-16 09:00:01 scan started\n2026-12-16 09:00:02 ERROR update server unreachable\n"
          "2026-12-16 09:00:03 scan finished\n"),
        f("browsers/chrome.txt",
          "Version: 120.0.6099.109\nChrome extensions:\n"
          "cjpalhdlnbpafiamejdnhcphjbkeiagm: uBlock Origin - 1.54.0\n"
          "aapbdbdomjkkjkaonfhkkikfgjllcleb: Google Translate - 2.0.13\n\n"),
        f("browsers/safari.txt",
          "Safari extensions:\n/usr/bin/pluginkit -mAvvv -p com.apple.Safari.extension\n"
          "+    com.example.blocker.ext(2.1)\n-    com.example.old.ext(1.0)\n"),
    };
}

}  // namespace kelvarin::test
