/*
 * Checks how facts are read from Mach-O images and how versions of signed items are derived from
 * them. Fixture builders produce valid thin and universal images in memory; the malformed ones
 * come mostly from patching single fields or cutting bytes off. The parser is tested on byte
 * strings first, then through the file reader, and last through bundles on disk, where the
 * signature decides whether a version is reported and the information list supplies it.
 */
#include "platform/MachO.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "MachOFixture.h"
#include "ScopedTempDir.h"
#include "core/Utils.h"
#include "platform/CodeSigning.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Plist.h"

namespace kelvarin {
namespace {

using platform::MachOFacts;
using platform::parseMachO;
using platform::PlistValue;
using test::buildThinMachO;
using test::buildUniversalMachO;
using test::MachOLayout;
using test::MachOOptions;
using test::putU32;
using test::putU64;

// Embedded in test images and later compared byte for byte with what the parser returns.
const std::string kPlist = platform::toXmlPlist(PlistValue(PlistValue::Dict{
    {"CFBundleIdentifier", "com.vandrell.tool"}, {"CFBundleShortVersionString", "4.2"}}));

// Builds an image for one architecture; without a plist it has no embedded information list.
std::string thin(bool is64, bool bigEndian, bool sig, std::optional<std::string> plist) {
    return buildThinMachO(
        {.is64 = is64, .bigEndian = bigEndian, .codeSignature = sig, .infoPlist = plist});
}

// Takes the bytes by value, so the patch changes a copy and the image shared by the other cases
// stays whole.
std::string patched(std::string b, const std::function<void(std::string&)>& f) {
    f(b);
    return b;
}

struct GoodCase {
    const char* name;
    std::string bytes;
    bool signedImage;
    std::optional<std::string> plist;
};

// In a universal image the signature counts if one slice has it, while the information list comes
// from the first slice that has one. The two facts can therefore come from different slices.
TEST(MachOParse, WellFormedImagesGiveSignatureAndEmbeddedPlist) {
    // Differs from kPlist, so the result shows which slice the list was taken from.
    const std::string other = R"(<?xml version="1.0"?><plist><dict/></plist>)";
    // The oversized list has 1048577 bytes, one more than 1 MiB. It is dropped, yet the signature
    // of the same image is still reported.
    const std::vector<GoodCase> cases = {
        {"thin64 little-endian, bare", thin(true, false, false, std::nullopt), false, std::nullopt},
        {"thin64 little-endian, signed with plist", thin(true, false, true, kPlist), true, kPlist},
        {"thin64 big-endian", thin(true, true, true, kPlist), true, kPlist},
        {"thin32 little-endian", thin(false, false, false, kPlist), false, kPlist},
        {"thin32 big-endian", thin(false, true, true, kPlist), true, kPlist},
        {"universal: signature in one slice, plist in the other",
         buildUniversalMachO(
             {thin(true, false, false, std::nullopt), thin(true, false, true, kPlist)}),
         true, kPlist},
        {"universal: the first embedded plist wins",
         buildUniversalMachO({thin(true, false, false, kPlist), thin(false, true, false, other)}),
         false, kPlist},
        {"universal fat64",
         buildUniversalMachO({thin(true, false, true, kPlist), thin(true, true, true, kPlist)},
                             true),
         true, kPlist},
        {"plist above the cap is left out, the image stays valid",
         thin(true, false, true, std::string((1u << 20) + 1, 'x')), true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto facts = parseMachO(c.bytes);
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->hasCodeSignature, c.signedImage);
        EXPECT_EQ(facts->infoPlist, c.plist);
    }
}

TEST(MachOParse, MalformedInputIsRejectedWithoutReadingOutOfBounds) {
    // Both base images parse when left alone, so a rejection below comes from the change made to
    // them.
    const std::string good64 = thin(true, false, true, kPlist);
    const std::string good32be = thin(false, true, true, kPlist);
    // Offset of the first load command. The patches use its size field at + 4 and, as it is a
    // 64-bit segment, its section count at + 64.
    const size_t cmd64 = MachOLayout::firstCommand(true);
    // A Java class file starts with the same four bytes as a universal image. Its next four, the
    // class version, would read as 0x34 = 52 slices, which need a table of 8 + 52 * 20 = 1048
    // bytes, while this text has 87. The lengths are given because the literals contain NUL bytes.
    std::string java("\xca\xfe\xba\xbe\x00\x00\x00\x34", 8);
    java += std::string("\x00\x1d\x0a\x00\x06\x00\x0f\x09\x00\x10\x00\x11\x08\x00\x12", 15) +
            std::string(64, '\x01');
    // The header takes 8 bytes and each slice entry 20, with the offset at + 8 and the size at +
    // 12, all big-endian. So 8 + 20 + 8 = 36 is the offset of the second slice, and the table ends
    // at 8 + 2 * 20 = 48, beyond the 30 bytes of the cut case.
    const std::string fat = buildUniversalMachO({good64, good32be});

    // One bad slice is enough to reject the whole image, even if the slice before it is valid.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"three bytes of magic", std::string("\xcf\xfa\xed", 3)},
        {"plain text", "hello, this is not an executable at all"},
        {"truncated header", good64.substr(0, 20)},
        {"header only, commands cut off", good64.substr(0, MachOLayout::headerSize(true) + 8)},
        {"ncmds huge",
         patched(good64, [](std::string& b) { putU32(b, MachOLayout::kNcmds, 0xffffffffu); })},
        {"ncmds above what sizeofcmds holds",
         patched(good64, [](std::string& b) { putU32(b, MachOLayout::kNcmds, 3); })},
        {"sizeofcmds past the end",
         patched(good64, [](std::string& b) { putU32(b, MachOLayout::kSizeofcmds, 0x7ffffff0u); })},
        {"sizeofcmds wraps",
         patched(good64, [](std::string& b) { putU32(b, MachOLayout::kSizeofcmds, 0xffffffffu); })},
        {"cmdsize 0", patched(good64, [&](std::string& b) { putU32(b, cmd64 + 4, 0); })},
        {"cmdsize below 8", patched(good64, [&](std::string& b) { putU32(b, cmd64 + 4, 4); })},
        {"cmdsize not aligned",
         patched(good64, [&](std::string& b) { putU32(b, cmd64 + 4, 154); })},
        {"cmdsize past the end",
         patched(good64, [&](std::string& b) { putU32(b, cmd64 + 4, 0x100000); })},
        {"nsects more than the segment holds",
         patched(good64, [&](std::string& b) { putU32(b, cmd64 + 64, 0x10000000); })},
        {"section offset past the end",
         patched(good64,
                 [](std::string& b) {
                     putU32(b, MachOLayout::plistSectionOffsetField(true), 0x7fff0000);
                 })},
        {"section size wraps around",
         patched(good64,
                 [](std::string& b) {
                     // The 64-bit size field lies 8 bytes before the offset field. The value is 16
                     // below 2^64, so offset plus size wraps to offset - 16, which would pass a
                     // plain comparison with the file's end.
                     putU64(b, MachOLayout::plistSectionOffsetField(true) - 8,
                            0xfffffffffffffff0ull);
                 })},
        {"section past the end, 32-bit big-endian",
         patched(good32be,
                 [](std::string& b) {
                     // The last argument writes the value in big-endian order, to suit the image
                     // it patches.
                     putU32(b, MachOLayout::plistSectionOffsetField(false), 0x10000, true);
                 })},
        {"fat header pointing past the end",
         patched(fat, [](std::string& b) { putU32(b, 8 + 20 + 8, 0x7fffff00u, true); })},
        {"fat slice size past the end",
         patched(fat, [](std::string& b) { putU32(b, 8 + 12, 0x7fffff00u, true); })},
        {"fat slice overlapping its own header",
         patched(fat, [](std::string& b) { putU32(b, 8 + 8, 0, true); })},
        {"fat with absurd nfat_arch",
         patched(fat, [](std::string& b) { putU32(b, 4, 1000, true); })},
        {"fat with no slices", patched(fat, [](std::string& b) { putU32(b, 4, 0, true); })},
        {"fat table cut off", fat.substr(0, 30)},
        {"fat slice that is no image", buildUniversalMachO({good64, std::string(64, 'z')})},
        {"fat nested in fat", buildUniversalMachO({buildUniversalMachO({good64})})},
        {"fat64 offset beyond 4 GiB",
         patched(buildUniversalMachO({good64}, true),
                 [](std::string& b) { putU64(b, 8 + 8, 0x100000000ull, true); })},
        {"Java class file", java},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parseMachO(bytes).has_value());
    }
}

// A temporary folder with helpers to fill it by relative path.
class TempDir {
  public:
    const std::string& path() const { return dir_.path; }
    std::string operator/(std::string_view rel) const { return dir_ / rel; }

    // Creates the folders on the way, so bundles can be written file by file. A failed ASSERT
    // leaves only this helper: the failure is recorded, but the calling test goes on.
    void write(std::string_view rel, const std::string& bytes) const {
        std::string p = *this / rel;
        ASSERT_TRUE(platform::createDirectories(platform::parentPath(p)));
        ASSERT_TRUE(platform::writeFileAtomically(p, bytes, 0755));
    }
    void mkdir(std::string_view rel) const {
        ASSERT_TRUE(platform::createDirectories(*this / rel));
    }

  private:
    kelvarin::test::ScopedTempDir dir_{"kelvarin-macho"};
};

TEST(MachOFile, ReadsOnlyRegularFiles) {
    TempDir dir;
    // Stops before files are written under an empty base path.
    ASSERT_FALSE(dir.path().empty());
    const std::string image =
        buildUniversalMachO({thin(true, false, true, kPlist), thin(true, false, true, kPlist)});
    dir.write("tool", image);
    auto facts = platform::readMachOFile(dir / "tool");
    ASSERT_TRUE(facts.has_value());
    EXPECT_TRUE(facts->hasCodeSignature);
    EXPECT_EQ(facts->infoPlist, kPlist);

    // A file cut short after the load commands no longer holds its section.
    dir.write("cut", image.substr(0, image.size() - 10));
    EXPECT_FALSE(platform::readMachOFile(dir / "cut").has_value());

    // A FIFO must not block the reader; folders and missing paths are no images.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    EXPECT_FALSE(platform::readMachOFile(dir / "fifo").has_value());
    EXPECT_FALSE(platform::readMachOFile(dir.path()).has_value());
    EXPECT_FALSE(platform::readMachOFile(dir / "missing").has_value());
    // A file of zero bytes is a regular file but has no magic number to read.
    dir.write("empty", "");
    EXPECT_FALSE(platform::readMachOFile(dir / "empty").has_value());
}

std::string infoPlist(PlistValue::Dict d) { return platform::toXmlPlist(PlistValue(std::move(d))); }

// Lays out bundles and plain files that each differ in where the signature and the information
// list are found, then checks the version reported for each. Items without a signature give no
// version, even if a list with one is at hand.
TEST(CodeSigning, VersionsOfSignedItemsComeFromTheirInformationList) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // Holds both version keys with different values, so a result of 7.1.3 shows that
    // CFBundleVersion is preferred over the short version.
    const std::string embedded =
        infoPlist({{"CFBundleVersion", "7.1.3"}, {"CFBundleShortVersionString", "7.1"}});

    // Signed by its resource seal; no CFBundleVersion, so the short version.
    dir.write("Sealed.app/Contents/Info.plist",
              infoPlist({{"CFBundleExecutable", "Sealed"}, {"CFBundleShortVersionString", "3.4"}}));
    dir.write("Sealed.app/Contents/_CodeSignature/CodeResources", infoPlist({}));
    // A script is no Mach-O image, so the signature can only come from the seal.
    dir.write("Sealed.app/Contents/MacOS/Sealed", "#!/bin/sh\n");

    // Not signed at all, though it has an information list.
    dir.write("Plain.app/Contents/Info.plist", infoPlist({{"CFBundleVersion", "1.0"}}));
    // The unsigned executable has version 4.2 embedded and the bundle's list says 1.0; neither may
    // be reported.
    dir.write("Plain.app/Contents/MacOS/Plain", thin(true, false, false, kPlist));

    // Signed only through its executable; the bundle's list still wins.
    dir.write("ExeSigned.app/Contents/Info.plist",
              infoPlist({{"CFBundleExecutable", "Main"}, {"CFBundleVersion", "9"}}));
    // The executable carries 7.1.3 and the bundle 9, so the expected 9 shows which list is used.
    dir.write("ExeSigned.app/Contents/MacOS/Main", thin(true, false, true, embedded));

    // No Info.plist: the single executable's embedded list is used.
    dir.write(
        "Bare.app/Contents/MacOS/whatever",
        buildUniversalMachO({thin(true, false, true, embedded), thin(true, true, true, embedded)}));

    // An executable name that leaves Contents/MacOS is not followed.
    dir.write("Escape.app/Contents/Info.plist",
              infoPlist({{"CFBundleExecutable", "../outside"}, {"CFBundleVersion", "6"}}));
    // A signed image lies exactly where the name leads. Following it would make the bundle count
    // as signed and give version 6.
    dir.write("Escape.app/Contents/outside", thin(true, false, true, embedded));
    // The folder exists but stays empty, so there is no single executable to fall back on either.
    dir.mkdir("Escape.app/Contents/MacOS");

    // Universal images as plain files.
    dir.write("fat-signed", buildUniversalMachO({thin(true, false, true, embedded),
                                                 thin(false, true, true, embedded)}));
    // Has a readable list with versions but no signature, which is the only thing that sets it
    // apart from a file that gives 7.1.3.
    dir.write("fat-unsigned", buildUniversalMachO({thin(true, false, false, embedded)}));
    dir.write("signed-no-plist", thin(true, false, true, std::nullopt));
    // The signature is found, but the embedded text cannot be read as a property list, so there is
    // no version to give.
    dir.write("signed-bad-plist", thin(true, false, true, std::string("not a plist")));
    dir.write("text", "just text\n");

    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"Sealed.app", "3.4"},
        {"Plain.app", std::nullopt},
        {"ExeSigned.app", "9"},
        {"Bare.app", "7.1.3"},
        {"Escape.app", std::nullopt},
        {"fat-signed", "7.1.3"},
        {"fat-unsigned", std::nullopt},
        {"signed-no-plist", std::nullopt},
        {"signed-bad-plist", std::nullopt},
        {"text", std::nullopt},
        {"missing.app", std::nullopt},
    };
    for (const auto& [name, version] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Utils::getVersionFromItem(dir / name), version);
    }
    // Without a signature there is no dictionary at all, rather than an empty one.
    EXPECT_FALSE(platform::signedInfoDictionary(dir / "Plain.app").has_value());
    auto info = platform::signedInfoDictionary(dir / "Bare.app");
    ASSERT_TRUE(info.has_value());
    // The dictionary is the embedded list itself, so the short version is there too, although the
    // version lookup above did not use it.
    EXPECT_EQ(info->stringFor("CFBundleShortVersionString"), "7.1");
}

}  // namespace
}  // namespace kelvarin
