// Writes the generated seeds of the fuzz corpus: property lists in both
// forms, thin and universal Mach-O images, and panic reports in the format of
// macOS 11 and later (a JSON heading line, then a JSON body whose
// "panicString" holds the classic text), also as UTF-16; those of Intel and
// T2 Macs (the text under "macOSPanicString", a T2's with both strings); and
// process names cut to the kernel's 16 and 32 bytes.
// Usage: fuzz_make_seeds <corpus dir>.

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "MachOFixture.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Plist.h"

namespace platform = kelvarin::platform;
using kelvarin::test::buildThinMachO;
using kelvarin::test::buildUniversalMachO;

namespace {

// The seed lands in root/target/name, with one subfolder for each kind of input. A folder that
// could not be made shows up in the result: the stream then fails to open, the write does nothing
// and the stream converts to false.
bool put(const std::string& root, const std::string& target, const std::string& name,
         const std::string& bytes) {
    const std::string dir = platform::joinPath(root, target);
    platform::createDirectories(dir);
    // Binary mode and the explicit length below keep NUL and 0xff bytes as they are. Truncation
    // lets a repeated run replace the earlier seed.
    std::ofstream out(platform::joinPath(dir, name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A seed of the panic target: keywords, a NUL, then the report.
std::string panicSeed(const std::string& report) {
    // The NUL is added as a char, because one inside the literal would end the string there.
    // panic_fuzz.cpp splits at the first NUL, so the later ones of a UTF-16 report stay in the
    // report. The keywords are in lower case while the reports write VLLDaemon and
    // com.vandrell.Sarnet, so a match depends on ignoring case.
    return std::string("vandrell\ncom.vandrell.sarnet\nvlldaemon") + '\0' + report;
}

std::string currentPanic(const std::string& panicString) {
    const nlohmann::json heading = {{"bug_type", "210"},
                                    {"timestamp", "2024-01-01 10:00:00.00 +0000"},
                                    {"os_version", "macOS 14.2 (23C64)"}};
    const nlohmann::json body = {{"build", "macOS 14.2 (23C64)"},
                                 {"product", "MacBookPro18,3"},
                                 {"panicString", panicString}};
    // dump() without an indent gives one line and escapes the line breaks inside panicString as
    // \n. The first real newline therefore ends the heading, and the whole body is on the second
    // line.
    return heading.dump() + "\n" + body.dump() + "\n";
}

// An Intel Mac's report: the text under "macOSPanicString"; a T2 Mac's body
// is pretty-printed and also holds the bridge chip's "panicString".
std::string intelPanic(const std::string& macOSPanicString, const std::string& bridgeString = "") {
    nlohmann::json heading = {{"bug_type", "210"},
                              {"timestamp", "2023-02-20 10:00:00.00 +0100"},
                              {"macos_version", "Mac OS X 13.2.1 (22D68)"}};
    nlohmann::json body = {{"macOSProcessedStackshotData", "AAAA"},
                           {"macOSPanicString", macOSPanicString}};
    // An empty bridge string means no bridge chip: the body stays on one line and has no
    // "panicString" key at all, rather than an empty one.
    if (bridgeString.empty()) return heading.dump() + "\n" + body.dump() + "\n";
    heading["caused_by"] = "bridgeos";
    body["panicString"] = bridgeString;
    // The indent of 2 spreads the body over several lines, so a reader can't take the second line
    // alone as the body. The heading must still be on one line.
    return heading.dump() + "\n" + body.dump(2) + "\n";
}

// Starts with the little-endian byte order mark, then follows each byte with a zero: "A" becomes
// 41 00. This holds for ASCII input alone; a byte of a longer UTF-8 sequence would turn into an
// unrelated character.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xff\xfe";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    // One value of each kind, with a dictionary nested in an array, so that both writers and every
    // typed view in plist_fuzz.cpp have something to work on. Blob is given its length of 3
    // because its first byte is NUL and would otherwise end the string.
    platform::PlistValue info = platform::PlistValue::Dict{
        {"CFBundleIdentifier", "com.vandrell.KorvoGuard"},
        {"CFBundleShortVersionString", "4.2"},
        {"LSUIElement", true},
        {"Count", 7},
        {"Ratio", 0.5},
        {"Stamp", platform::PlistValue::Date{700000000.0}},
        {"Blob", platform::PlistValue::Data{std::string("\x00\x01\xff", 3)}},
        {"Items", platform::PlistValue::Array{"a", 1, platform::PlistValue::Dict{{"k", "v"}}}},
    };
    // Embedded in the Mach-O images below, so that macho_fuzz.cpp gets past parseMachO and on to
    // parsePlist.
    const std::string small = platform::toXmlPlist(platform::PlistValue::Dict{
        {"CFBundleIdentifier", "com.vandrell.Sarnet"}, {"CFBundleVersion", "1.0"}});
    // The && chains stop at the first failed write: later seeds are skipped and the program ends
    // with status 1.
    bool ok = put(root, "plist", "binary.plist", platform::toBinaryPlist(info)) &&
              put(root, "plist", "xml.plist", platform::toXmlPlist(info));

    const std::string thin64 = buildThinMachO({.codeSignature = true, .infoPlist = small});
    // Differs from thin64 in both word size and byte order; the universal image below then holds
    // two slices that must be read differently.
    const std::string thin32be =
        buildThinMachO({.is64 = false, .bigEndian = true, .infoPlist = small});
    ok = ok && put(root, "macho", "thin64.macho", thin64) &&
         put(root, "macho", "thin32be.macho", thin32be) &&
         put(root, "macho", "fat.macho", buildUniversalMachO({thin32be, thin64})) &&
         put(root, "macho", "fat64.macho", buildUniversalMachO({thin64}, true));

    const std::string top =
        "panic(cpu 4 caller 0xfffffe0017b3c8d4): Kernel data abort. at pc 0xfffffe0017a1c2f0\n"
        "Debugger message: panic\n";
    const std::string thread =
        "Panicked thread: 0xfffffe1670c64cc0, backtrace: 0xfffffe30b05bb3c0, tid: 4127\n"
        "\t\t  lr: 0xfffffe0017a4f1cc  fp: 0xfffffe30b05bb430\n";
    // Names the product's extension even in reports where another process and another driver are
    // involved, so a plain search for the keyword would hit all reports that include this part.
    const std::string loaded =
        "last started kext at 1364213735: com.vandrell.Sarnet\t1.0 (addr 0xfffffe001b3b0000)\n"
        "loaded kexts:\ncom.vandrell.Sarnet\t1.0\ncom.apple.filesystems.smbfs\t4.0\n";
    auto task = [](const std::string& name) {
        return "Panicked task 0xfffffe166d4f8e20: 191 pages, 8 threads: pid 512: " + name + "\n";
    };
    // The empty line at the end closes the section, so the list of loaded extensions appended
    // after it is not part of the backtrace.
    auto section = [](const std::string& kext) {
        return "      Kernel Extensions in backtrace:\n         " + kext +
               "(1.0)[1F5E]@0xfffffe0019210000->0xfffffe0019243fff\n"
               "            dependency: com.apple.iokit.IOPCIFamily(2.9)[AB12]@0xfffffe0019220000\n"
               "\n";
    };
    // Kept in a variable because it is also the source of the UTF-16 and the truncated seed.
    const std::string kernelTask =
        currentPanic(top + task("kernel_task") + thread + section("com.apple.driver.X") + loaded);
    ok = ok && put(root, "panic", "current_loaded_only", panicSeed(kernelTask)) &&
         put(root, "panic", "current_process",
             panicSeed(currentPanic(top + task("VLLDaemon") + thread +
                                    section("com.apple.driver.X") + loaded))) &&
         put(root, "panic", "current_kext",
             panicSeed(currentPanic(top + task("kernel_task") + thread +
                                    section("com.vandrell.Sarnet") + loaded))) &&
         put(root, "panic", "current_escapes",
             panicSeed("{\"bug_type\":\"210\"}\n{\"panicString\":\"\\\"Caf\\u00e9\\\" "
                       "\\ud83d\\ude00\\u000aPanicked task 0x1: pid 7: \\u0056LLDaemon\\n\"}\n")) &&
         put(root, "panic", "current_utf16", panicSeed(utf16le(kernelTask))) &&
         put(root, "panic", "current_truncated",
             panicSeed(kernelTask.substr(0, kernelTask.size() / 2)));

    const std::string intelTop =
        "panic(cpu 2 caller 0xffffff80176c1a3d): Kernel trap at 0xffffff7fb2a1c2f0, type 14\n";
    const std::string intelBacktrace =
        "Backtrace (CPU 2), panicked thread: 0xffffff94a5e7c540, Frame : Return Address\n"
        "0xffffffd0b1c3b9f0 : 0xffffff80176c1a3d mach_kernel : _handle_debugger_trap + 0x4ad\n";
    auto intelTask = [](const std::string& name) {
        return "Panicked task 0xffffff948b2f9b30: 4 threads: pid 512: " + name + "\n";
    };
    // With the address, the line repeats the task address that intelTask prints; without it, the
    // colon follows the words directly.
    auto intelProcess = [](const std::string& name, bool address) {
        return std::string("Process name corresponding to current thread") +
               (address ? " (0xffffff948b2f9b30)" : "") + ": " + name + "\n";
    };
    // Names kernel_task and nothing of the product, so in t2_both_strings the product can be found
    // only through "macOSPanicString".
    const std::string bridge =
        "panic(cpu 0 caller 0xfffffff0209e4f6c): macOS panic detected\n" + task("kernel_task");
    // Keywords of an edition whose names are longer than the kernel keeps.
    auto cutSeed = [](const std::string& report) {
        // The second keyword has 17 characters and the third 34. The reports below carry their
        // first 16 and 32, "com.example.agen" and "com.example.endpoint.networkfilt", so no whole
        // keyword occurs in them and a match has to accept a cut name.
        return std::string("orvanta\ncom.example.agent\ncom.example.endpoint.networkfilter") +
               '\0' + report;
    };
    // intel11_process has no "Panicked task" line, which leaves the "Process name" line as the one
    // place naming the process. t2_both_strings is the reverse: it has the task line but no
    // "Process name" line.
    ok = ok &&
         put(root, "panic", "intel_process",
             panicSeed(intelPanic(intelTop + intelTask("VLLDaemon") + intelBacktrace +
                                  intelProcess("VLLDaemon", true) + loaded))) &&
         put(root, "panic", "intel_loaded_only",
             panicSeed(intelPanic(intelTop + intelTask("kernel_task") + intelBacktrace +
                                  section("com.apple.driver.X") +
                                  intelProcess("kernel_task", true) + loaded))) &&
         put(root, "panic", "intel11_process",
             panicSeed(intelPanic(intelTop + intelBacktrace + intelProcess("VLLDaemon", false) +
                                  loaded))) &&
         put(root, "panic", "t2_both_strings",
             panicSeed(intelPanic(intelTop + intelTask("VLLDaemon") + intelBacktrace + loaded,
                                  bridge))) &&
         put(root, "panic", "cut16",
             cutSeed(currentPanic(top +
                                  "Panicked task 0xfffffe1b3a2c: 44594 pages, 26 threads: "
                                  "pid 2469: com.example.agen\n" +
                                  thread))) &&
         put(root, "panic", "cut32",
             cutSeed(currentPanic(top +
                                  "Panicked task 0xfffffe1b3a2c: 44594 pages, 26 threads: "
                                  "pid 2469: com.example.endpoint.networkfilt\n" +
                                  thread)));
    return ok ? 0 : 1;
}
