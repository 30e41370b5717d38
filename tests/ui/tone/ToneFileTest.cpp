// The tone record's stored bytes, its checks, and tone files on disk.
#include "ui/tone/toneinfo/SToneInfo.h"
#include "ui/tone/toneinfo/ToneFile.h"

#include "core/support/ReplaceFile.h"
#include "support/FrameworkResources.h"
#include "support/TestEnvironment.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using fv::test::ReadFile;
using fv::test::TempDir;
using fv::test::WriteFile;

std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    // Room for a space, two digits and the closing zero. The first byte has no space before it, so
    // the text compares directly with the literals below.
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    return s;
}

// Takes the record by value, so the caller's own stays in host order.
SToneInfo Stored(SToneInfo info) {
    GetToneInfoSwapHostToBig(&info);
    return info;
}

// The default record with changes that show up in the bytes: toneState has four different bytes,
// so a swap would be visible, and red gets four points. The count must be raised along with them,
// since points past it are not read.
SToneInfo MadeRecord(EColorMode mode) {
    SToneInfo info;
    MakeDefaultToneInfo(info, mode);
    info.toneState = 0x01020304;
    info.brightness[2] = 140;
    info.curvePoints[1][2] = Point{200, 100};
    info.curvePoints[1][1] = Point{130, 60};
    info.curvePoints[1][0] = Point{0, 0};
    info.curvePoints[1][3] = Point{255, 255};
    info.curvePointCount[1] = 4;
    return info;
}

// On a big-endian machine held and stored order would be the same, and the checks on the two
// unswapped fields would prove nothing.
static_assert(std::endian::native == std::endian::little, "the host-order checks assume x86");

TEST(SToneInfo, StoredBytesAreBigEndianExceptTheTwoHostOrderFields) {
    const SToneInfo info = Stored(MadeRecord(kColor8Mode));
    const auto* b = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_EQ("43 6F 6C 4F", Hex(b + 0, 4));  // 'ColO'
    EXPECT_EQ("00 00 00 10", Hex(b + 4, 4));  // version 16
    // 0x01020304 appears lowest byte first, which shows that this field is left unswapped.
    EXPECT_EQ("04 03 02 01", Hex(b + 8, 4));  // toneState as held
    EXPECT_EQ("00 00 00 80", Hex(b + 16, 4)); // master brightness
    // 140 is 0x8C. Each channel's brightness takes four bytes from offset 16, so channel 2 is at
    // 24.
    EXPECT_EQ("00 00 00 8C", Hex(b + 24, 4)); // green brightness
    // The big-endian double 1.8. It starts at 52, which is no multiple of 8, so the record must
    // stay packed; padding here would shift every later offset.
    EXPECT_EQ("3F FC CC CC CC CC CC CD", Hex(b + 52, 8));
    EXPECT_EQ("3F F0 00 00 00 00 00 00", Hex(b + 60, 8));
    EXPECT_EQ("00 00 00 FF", Hex(b + 120, 4)); // master white
    // Red's second point: v 130 then h 60.
    EXPECT_EQ("00 82 00 3C", Hex(b + 160 + 60 + 4, 4));
    // The counts follow the point table: 160 + 4 channels × 15 points × 4 bytes = 400. Red's is
    // the second, 4.
    EXPECT_EQ("00 02 00 04 00 02 00 02", Hex(b + 400, 8));
    EXPECT_EQ("00 01", Hex(b + 408, 2));
    double reciprocal = 0;
    // The second unswapped field. It is compared as a number, copied out because the byte pointer
    // should not be read as a double; four of them from 416 end the record at 448.
    std::memcpy(&reciprocal, b + 416, 8);
    EXPECT_EQ(1.0 / 1.8, reciprocal);
}

TEST(SToneInfo, ConvertingToFileOrderAndBackRestoresEveryByte) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 gen(448);
    SToneInfo info;
    auto* bytes = reinterpret_cast<uint8_t*>(&info);
    for (size_t i = 0; i < sizeof info; ++i)
        bytes[i] = uint8_t(gen());
    SToneInfo copy = info;
    GetToneInfoSwapHostToBig(&copy);
    // Guards against a conversion that does nothing, which would pass the round trip below.
    EXPECT_NE(0, std::memcmp(&copy, &info, sizeof info));
    SetToneInfoSwapBigToHost(&copy);
    // Compared as bytes, because random doubles may be NaN and would then not equal themselves.
    EXPECT_EQ(0, std::memcmp(&copy, &info, sizeof info));
}

TEST(SToneInfo, FitsOnlyASoundRecordOfTheColourMode) {
    struct Case {
        OSType kind;
        uint32_t version;
        EColorMode mode;
        bool fits;
    };
    // The kind is matched with the family of the mode, not with its depth: a colour record fits 8
    // and 16 bits alike, and a gray one also fits black and white. The version must be 16 exactly.
    const Case cases[] = {
        {kToneKindColor, 16, kColor8Mode, true},   {kToneKindColor, 16, kColor16Mode, true},
        {kToneKindColor, 16, kColor8AltMode, true}, {kToneKindColor, 16, kGray8Mode, false},
        {kToneKindGray, 16, kGray16Mode, true},    {kToneKindGray, 16, kBlackWhiteMode, true},
        {kToneKindGray, 16, kColor8Mode, false},   {kToneKindColor, 15, kColor8Mode, false},
        {FourCC("RGB "), 16, kColor8Mode, false},
    };
    for (const Case& c : cases) {
        SToneInfo info;
        // Starts from a sound record, so kind and version are the only things that differ between
        // cases.
        MakeDefaultToneInfo(info, kColor8Mode);
        info.kind = c.kind;
        info.version = c.version;
        EXPECT_EQ(c.fits, ToneInfoFits(info, c.mode)) << c.version << " mode " << int(c.mode);
    }
}

TEST(SToneInfo, RefusesARecordWithAnyFieldOutOfItsRange) {
    using Change = void (*)(SToneInfo&);
    // Each entry breaks one rule: at most 15 points and no negative count, levels from 0 to 255,
    // gammas that are numbers above zero, a reciprocal of sensible size, a channel from 0 to 3 and
    // a curve kind other than 0.
    const Change changes[] = {
        [](SToneInfo& i) { i.curvePointCount[3] = 16; },
        [](SToneInfo& i) { i.curvePointCount[0] = -1; },
        [](SToneInfo& i) { i.curvePointCount[2] = 32767; },
        [](SToneInfo& i) { i.curvePoints[1][1].h = 256; },
        [](SToneInfo& i) { i.curvePoints[1][0].v = -100; },
        [](SToneInfo& i) { i.brightness[1] = 256; },
        [](SToneInfo& i) { i.white[0] = -1; },
        [](SToneInfo& i) { i.gamma[2] = std::nan(""); },
        [](SToneInfo& i) { i.gamma[0] = 0.0; },
        [](SToneInfo& i) { i.gammaReciprocal[3] = 1e300; },
        [](SToneInfo& i) { i.curveChannel = 4; },
        [](SToneInfo& i) { i.curveKind[0] = 0; },
    };
    SToneInfo info;
    MakeDefaultToneInfo(info, kGray8Mode);
    // The untouched record must pass first, or the refusals below could have another cause.
    ASSERT_TRUE(CheckToneInfo(info));
    // Points past the count are not read, whatever they hold.
    info.curvePoints[0][5] = Point{-5000, 9999};
    EXPECT_TRUE(CheckToneInfo(info));
    for (size_t n = 0; n < std::size(changes); ++n) {
        // A fresh copy for each change, so a refusal comes from that change alone.
        SToneInfo bad = info;
        changes[n](bad);
        EXPECT_FALSE(CheckToneInfo(bad)) << "change " << n;
    }
}

TEST(ToneFile, ParsingRefusesDamagedAndForeignRecords) {
    const SToneInfo good = Stored(MadeRecord(kColor8Mode));
    const auto* goodBytes = reinterpret_cast<const uint8_t*>(&good);
    std::string bytes(reinterpret_cast<const char*>(goodBytes), sizeof good);
    SToneInfo out{};
    // The sound bytes are read first, which shows that the cases below fail because of their
    // damage.
    ASSERT_EQ(noErr, ParseToneFile(goodBytes, sizeof good, kColor8Mode, out));
    EXPECT_EQ(0, std::memcmp(&out, &static_cast<const SToneInfo&>(MadeRecord(kColor8Mode)),
                             sizeof out));

    struct Case {
        const char* what;
        std::string bytes;
        EColorMode mode;
        short expected;
    };
    std::string tooMany = bytes;
    // Red's count is the second 16-bit number from offset 400, high byte first, so 00 10 is 16,
    // one more than the table holds.
    tooMany[400 + 2] = 0x00, tooMany[400 + 3] = 0x10; // red: 16 points
    std::string version = bytes;
    // Byte 7 is the low byte of the big-endian version, which turns 16 into 15.
    version[7] = 0x0F;
    std::string kind = bytes;
    kind[0] = 'X';
    // Two kinds of refusal are told apart. A wrong length, an impossible field or an unknown kind
    // is a bad file; a readable record of another version or colour family is a mismatch.
    const Case cases[] = {
        {"short", bytes.substr(0, 447), kColor8Mode, kToneFileErr},
        {"long", bytes + '\0', kColor8Mode, kToneFileErr},
        {"empty", std::string(), kColor8Mode, kToneFileErr},
        {"16 points", tooMany, kColor8Mode, kToneFileErr},
        {"unknown kind", kind, kColor8Mode, kToneFileErr},
        {"version 15", version, kColor8Mode, kToneMismatchErr},
        {"colour file in gray", bytes, kGray8Mode, kToneMismatchErr},
    };
    for (const Case& c : cases) {
        SToneInfo untouched{};
        // A marker that must survive: a refused file may not leave a half-filled record with the
        // caller.
        untouched.kind = 0x12345678;
        EXPECT_EQ(c.expected,
                  ParseToneFile(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                c.mode, untouched))
            << c.what;
        EXPECT_EQ(0x12345678u, untouched.kind) << c.what;
    }
}

class ToneFileOnDisk : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running without the resources.
    void SetUp() override { ASSERT_EQ(noErr, fv::test::OpenFrameworkResources(&res_)); }
    void TearDown() override { CloseResFile(res_); }

    FSSpec Spec(const std::string& name) {
        FSSpec spec{};
        const OSErr err = fv::files::PathToSpec(dir / name, spec);
        // A file about to be written does not exist yet, so "not found" is accepted along with
        // success.
        EXPECT_TRUE(err == noErr || err == fnfErr);
        return spec;
    }

    TempDir dir;
    ResFileRefNum res_ = 0;
};

TEST_F(ToneFileOnDisk, AGrayFileIsTyped448BytesWithItsIconAndRefusedInColour) {
    const FSSpec spec = Spec("Tone Settings.adg");
    const SToneInfo gray = MadeRecord(kGray16Mode);
    ASSERT_EQ(noErr, WriteToneFile(spec, gray));

    const std::string bytes = ReadFile(dir / "Tone Settings.adg");
    ASSERT_EQ(448u, bytes.size());
    EXPECT_EQ("GraY", bytes.substr(0, 4));
    FInfo finder{};
    ASSERT_EQ(noErr, FSpGetFInfo(&spec, &finder));
    EXPECT_EQ(kToneKindGray, finder.fdType);
    EXPECT_EQ(FourCC("????"), finder.fdCreator);
    EXPECT_TRUE(finder.fdFlags & kHasCustomIcon);
    // Nothing of the write is left beside it.
    size_t items = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++items;
    EXPECT_EQ(2u, items); // the file and its sidecar

    SToneInfo read{};
    EXPECT_EQ(kToneMismatchErr, ReadToneFile(spec, kColor8Mode, read));
    // Written from a 16-bit gray record and read for 8-bit gray: the depth does not matter, only
    // gray against colour.
    ASSERT_EQ(noErr, ReadToneFile(spec, kGray8Mode, read));
    EXPECT_EQ(0, std::memcmp(&read, &gray, sizeof read));
}

TEST_F(ToneFileOnDisk, SavingOverAFileReplacesItWhole) {
    const FSSpec spec = Spec("old.adc");
    // Longer than the 448 bytes of a record, so writing over it in place would leave a tail of x
    // behind and fail the size check.
    WriteFile(dir / "old.adc", std::string(1000, 'x'));
    SToneInfo colour = MadeRecord(kColor8Mode);
    ASSERT_EQ(noErr, WriteToneFile(spec, colour));
    const std::string bytes = ReadFile(dir / "old.adc");
    ASSERT_EQ(448u, bytes.size());
    SToneInfo read{};
    ASSERT_EQ(noErr, ReadToneFile(spec, kColor8Mode, read));
    EXPECT_EQ(0, std::memcmp(&read, &colour, sizeof read));
    // A missing file reads as an error, not as a record.
    EXPECT_EQ(kToneFileErr, ReadToneFile(Spec("missing.adc"), kColor8Mode, read));
}

TEST(ReplaceFileWhole, AFailureKeepsTheOldFileAndLeavesNothingBehind) {
    TempDir dir;
    const std::string path = dir / "keep.adc";
    WriteFile(path, "old contents");
    const std::string data(448, 'n');
    // The callback makes the replacement fail after the new data has been handed over. Its error
    // comes back to the caller, and the old file must still be whole.
    EXPECT_EQ(ioErr, ReplaceFileWhole(path, data.data(), data.size(),
                                      [](const std::string&) { return OSErr(ioErr); }));
    EXPECT_EQ("old contents", ReadFile(path));
    size_t items = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++items;
    // Only keep.adc itself; a leftover temporary file would make it two.
    EXPECT_EQ(1u, items);
    // A missing folder fails before anything is written.
    EXPECT_NE(noErr, ReplaceFileWhole(dir / "no/such.adc", data.data(), data.size()));
}

TEST(ToneFileFilter, ListsByTypeOrExactExtension) {
    struct Case {
        SToneFileItem item;
        short mode;
        bool shown;
    };
    const OSType colo = kToneKindColor;
    // A file is listed when its type matches or its name ends in a dot and the exact extension.
    // Capitals do not match, only the last extension counts, and a bare "adc" has no dot. Folders
    // and volumes are listed whatever their type, and mode 3 lets even sky.txt through.
    const Case cases[] = {
        {{true, false, FourCC("TEXT"), "sky.adc"}, kToneFilterBrowser, true},
        {{true, false, colo, "no extension"}, kToneFilterBrowser, true},
        {{true, false, FourCC("TEXT"), "sky.ADC"}, kToneFilterBrowser, false},
        {{true, false, FourCC("TEXT"), "sky.adg"}, kToneFilterFavorites, false},
        {{true, false, FourCC("TEXT"), "sky.adc.bak"}, kToneFilterRecents, false},
        {{true, false, FourCC("TEXT"), "old.bak.adc"}, kToneFilterRecents, true},
        {{true, false, FourCC("TEXT"), "adc"}, kToneFilterBrowser, false},
        {{true, false, kToneKindGray, "gray"}, kToneFilterBrowser, false},
        {{true, true, 0, "Folder"}, kToneFilterBrowser, true},
        {{false, false, 0, "a volume"}, kToneFilterBrowser, true},
        {{true, false, FourCC("TEXT"), "sky.txt"}, 3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, ToneFileFilter(c.item, c.mode, colo, "adc")) << c.item.name;
}

} // namespace
