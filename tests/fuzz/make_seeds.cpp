// Writes the binary seeds of the fuzz corpus: property lists in both forms
// and thin and universal Mach-O images. Usage: fuzz_make_seeds <corpus dir>.

#include <cstdio>
#include <fstream>
#include <string>

#include "MachOFixture.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Plist.h"

namespace platform = kelvarin::platform;
using kelvarin::test::buildThinMachO;
using kelvarin::test::buildUniversalMachO;

namespace {

bool put(const std::string& root, const std::string& target, const std::string& name,
         const std::string& bytes) {
    const std::string dir = platform::joinPath(root, target);
    platform::createDirectories(dir);
    std::ofstream out(platform::joinPath(dir, name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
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
    const std::string small = platform::toXmlPlist(platform::PlistValue::Dict{
        {"CFBundleIdentifier", "com.vandrell.Sarnet"}, {"CFBundleVersion", "1.0"}});
    bool ok = put(root, "plist", "binary.plist", platform::toBinaryPlist(info)) &&
              put(root, "plist", "xml.plist", platform::toXmlPlist(info));

    const std::string thin64 = buildThinMachO({.codeSignature = true, .infoPlist = small});
    const std::string thin32be =
        buildThinMachO({.is64 = false, .bigEndian = true, .infoPlist = small});
    ok = ok && put(root, "macho", "thin64.macho", thin64) &&
         put(root, "macho", "thin32be.macho", thin32be) &&
         put(root, "macho", "fat.macho", buildUniversalMachO({thin32be, thin64})) &&
         put(root, "macho", "fat64.macho", buildUniversalMachO({thin64}, true));
    return ok ? 0 : 1;
}
