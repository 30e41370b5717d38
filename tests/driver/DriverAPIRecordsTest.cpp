/*
 * Pins down the byte layout of the records passed through the driver interface, and the rules for
 * accepting scan requests. The layout tests turn a struct of fields or plain values into a raw
 * block with a Write function, then check the bytes at fixed offsets, and several read the block
 * back with the matching Read function. The others run tables of cases through the resolution,
 * area and data size calculations. The tests share no state and need neither a scanner nor the
 * plug-in.
 */
#include "driver/plugin/DriverAPIRecords.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fv::driver;

namespace {

// Copies the bytes out instead of casting the pointer, so an offset need not be aligned for T.
// Nothing checks the range: offset plus the size of T must stay inside the record.
template <class T>
T ReadAt(const uint8_t* bytes, size_t offset) {
    T v{};
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

} // namespace

TEST(DriverAPIRecords, BlocksHaveTheirStatedSizes) {
    EXPECT_EQ(sizeof(SCANPARAMETER), 36u);
    EXPECT_EQ(sizeof(SCANNERABILITYEX), 148u);
    EXPECT_EQ(sizeof(tagTPUParameter), 14u);
    EXPECT_EQ(sizeof(tagDataStatus), 12u);
    EXPECT_EQ(sizeof(tagsAgParameter), 44u);
    EXPECT_EQ(sizeof(BUTTONINFO), 8u);
    EXPECT_EQ(sizeof(READBUTTONINDEX), 6u);
    EXPECT_EQ(sizeof(tagDirectionControl), 3u);
    EXPECT_EQ(sizeof(tagADFParameter), 1u);
}

// The positions and sizes have different high and low bytes, so a swapped field or a wrong byte
// order changes the result.
TEST(DriverAPIRecords, ScanParameterFieldsSitAtTheirOffsets) {
    ScanParameterFields f;
    f.xResolution = 2400;
    f.yResolution = 4800;
    f.left = 0x0102;
    f.top = 0x0304;
    f.width = 0x0506;
    f.height = 0x0708;
    f.colorMode = 4;
    f.source = 2;
    f.bitsPerPixel = 48;
    f.passThrough = 9;
    f.reloadShading = 1;
    f.filmFlag = 1;
    f.keepCarriage = 1;
    f.quietMode = 1;
    SCANPARAMETER record;
    // The 0xCC fill exposes each checked byte that the writer fails to set, including those that
    // must become zero.
    std::memset(record.bytes, 0xCC, sizeof record.bytes);
    WriteScanParameter(f, record);

    const uint8_t* b = record.bytes;
    EXPECT_EQ(ReadAt<uint16_t>(b, 0), 2400);
    EXPECT_EQ(ReadAt<uint16_t>(b, 2), 4800);
    EXPECT_EQ(ReadAt<uint16_t>(b, 4), 0x0102);
    EXPECT_EQ(ReadAt<uint16_t>(b, 10), 0x0708);
    // These 20 bytes cover the record from 16 to its end at 36. Colour mode, source and bits per
    // pixel come first, passThrough is the 9 at byte 30, and the four flags set to 1 follow at 31
    // to 34. The values not set above, such as the 255 at byte 23, are the defaults of
    // ScanParameterFields.
    const uint8_t expected[] = {4, 2, 48, 1, 0, 0, 1, 255, 0, 2, 0, 0, 0, 0, 9, 1, 1, 1, 1, 0};
    EXPECT_EQ(std::memcmp(b + 16, expected, sizeof expected), 0);
    EXPECT_EQ(ReadAt<uint32_t>(b, 12), 0u);

    ScanParameterFields back = ReadScanParameter(record);
    EXPECT_EQ(back.height, 0x0708);
    EXPECT_EQ(back.bitsPerPixel, 48);
    EXPECT_EQ(back.quietMode, 1);
    EXPECT_EQ(back.byte23, 255);
}

TEST(DriverAPIRecords, AbilityRecordHoldsTheScannersValues) {
    SCANNERABILITYEX record;
    std::memset(record.bytes, 0xCC, sizeof record.bytes);
    WriteScannerAbility(StandardScannerAbility(true), record);
    const uint8_t* b = record.bytes;
    const char* c = reinterpret_cast<const char*>(b);
    // Each text starts at a fixed slot, and the comparison also needs its closing zero, or it
    // would run on into the bytes behind it.
    EXPECT_STREQ(c + 0, "ORVIK");
    EXPECT_STREQ(c + 12, "QX-88015K");
    EXPECT_STREQ(c + 32, "1.0.5.0");
    EXPECT_STREQ(c + 40, "USB2.0");
    EXPECT_STREQ(c + 52, "UNKNOWN");
    EXPECT_STREQ(c + 60, "Toshiba2953");
    struct Word {
        size_t offset;
        uint16_t value;
    };
    // The bed size stands in the record twice, at 84 and 86 and again at 128 and 130. In units of
    // 1/2400 inch, 20416 is about 8.5 inches.
    for (Word w : {Word{84, 20416},
                   {86, 28064},
                   {88, 0},
                   {92, 2400},
                   {94, 2400},
                   {96, 4800},
                   {98, 2400},
                   {100, 4800},
                   {102, 160},
                   {104, 136},
                   {128, 20416},
                   {130, 28064},
                   {132, 2400},
                   {134, 4800},
                   {136, 142}})
        EXPECT_EQ(ReadAt<uint16_t>(b, w.offset), w.value) << w.offset;
    EXPECT_EQ(b[108], 0);
    EXPECT_EQ(b[109], 17);
    // Samples bytes outside the values checked above; they must have been cleared, not left at
    // 0xCC.
    for (size_t i : {72, 80, 106, 117, 127, 138, 147})
        EXPECT_EQ(b[i], 0) << i;

    WriteScannerAbility(StandardScannerAbility(false), record);
    EXPECT_EQ(ReadScannerAbility(record).connection, "USB1.1");
    EXPECT_EQ(ReadScannerAbility(record).opticalResolution, 2400);

    // Texts longer than their slot are cut and stay terminated.
    ScannerAbilityFields f;
    // The version slot runs from byte 32 to 39, so of ten characters seven are kept and byte 39
    // holds the zero.
    f.version = "1234567890";
    WriteScannerAbility(f, record);
    EXPECT_EQ(ReadScannerAbility(record).version, "1234567");
    EXPECT_EQ(b[39], 0);
}

TEST(DriverAPIRecords, ResolutionPairs) {
    struct Case {
        uint16_t x, y;
        bool ok;
    };
    // Besides equal pairs only 2400 x 4800 passes here, and the order counts: 4800 x 2400 is
    // refused.
    const Case cases[] = {
        {75, 75, true},      {150, 150, true},   {300, 300, true},   {600, 600, true},
        {1200, 1200, true},  {2400, 2400, true}, {2400, 4800, true}, {4800, 2400, false},
        {1200, 2400, false}, {300, 600, false},  {100, 100, false},  {0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSupportedResolutionPair(c.x, c.y), c.ok) << c.x << "x" << c.y;
}

TEST(DriverAPIRecords, AreaAndSizeLimits) {
    struct Case {
        const char* what;
        uint16_t xres, yres, left, top, width, height;
        uint8_t bitsPerPixel;
        bool ok;
    };
    // The bed is 20416 x 28064 units, and left plus width counts against it: 1 + 20416 is one too
    // many. 0xFFFF + 2 would wrap to 1 in 16 bits and seem to fit. At 2400 x 4800 the whole bed is
    // 20416 pixels by 56128 lines, about 3.4 billion bytes with 8-bit samples but 6.9 billion with
    // 16-bit ones, more than 32 bits can count.
    const Case cases[] = {
        {"whole bed", 300, 300, 0, 0, 20416, 28064, 24, true},
        {"one unit too wide", 300, 300, 0, 0, 20417, 28064, 24, false},
        {"one unit too high", 300, 300, 0, 0, 20416, 28065, 24, false},
        {"shifted past the edge", 300, 300, 1, 0, 20416, 100, 24, false},
        {"16-bit sums overflow", 300, 300, 0xFFFF, 0, 2, 2, 24, false},
        {"2400x4800 at 8 bits per sample", 2400, 4800, 0, 0, 20416, 28064, 24, true},
        {"2400x4800 at 16 bits per sample", 2400, 4800, 0, 0, 20416, 28064, 48, false},
    };
    for (const Case& c : cases) {
        // Converts 1/2400 inch units to pixels, rounding down: 20416 * 300 / 2400 gives 2552.
        uint32_t pixels = uint32_t(c.width) * c.xres / 2400;
        uint32_t lines = uint32_t(c.height) * c.yres / 2400;
        EXPECT_EQ(IsAcceptableScanRequest(c.xres, c.yres, c.left, c.top, c.width, c.height, pixels,
                                          lines, BytesPerSample(c.bitsPerPixel)),
                  c.ok)
            << c.what;
    }
}

TEST(DriverAPIRecords, DataStatus) {
    struct Case {
        uint8_t bits;
        uint32_t pixels, lines, perLine, total;
    };
    // A line takes pixels times whole bytes per pixel: 100 pixels at 48 bits give 600 bytes. One
    // bit divides down to zero bytes, so both sizes are 0 while the line count is still reported.
    // In the last row 393210 * 65535 exceeds 32 bits, and the total stops at the largest value
    // instead of wrapping.
    const Case cases[] = {
        {24, 100, 10, 300, 3000},
        {48, 100, 10, 600, 6000},
        {8, 7, 3, 7, 21},
        {1, 1000, 10, 0, 0}, // line art: below one byte per pixel
        {48, 65535, 65535, 393210, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        tagDataStatus record;
        WriteDataStatus(ComputeDataStatus(c.bits, c.pixels, c.lines), record);
        EXPECT_EQ(ReadAt<uint32_t>(record.bytes, 0), c.perLine);
        EXPECT_EQ(ReadAt<uint32_t>(record.bytes, 4), c.lines);
        EXPECT_EQ(ReadAt<uint32_t>(record.bytes, 8), c.total);
    }
}

TEST(DriverAPIRecords, SmallRecords) {
    AgValues start = StartAgValues();
    EXPECT_EQ(start[0], 4096);
    EXPECT_EQ(start[1], 65535);
    EXPECT_EQ(start[6], 4096);
    EXPECT_EQ(start[7], 30427);
    EXPECT_EQ(start[17], 61000);
    EXPECT_EQ(start[21], 4096);
    tagsAgParameter ag;
    WriteAgParameter(start, ag);
    // The values are packed as 16-bit words, so value 7 sits at byte 14 and value 21 ends the
    // 44-byte record.
    EXPECT_EQ(ReadAt<uint16_t>(ag.bytes, 14), 30427);
    EXPECT_EQ(ReadAgParameter(ag), start);

    BUTTONINFO info;
    WriteButtonInfo(info);
    EXPECT_EQ(ReadAt<uint32_t>(info.bytes, 0), 3u);
    EXPECT_EQ(ReadAt<uint16_t>(info.bytes, 4), 4);
    EXPECT_EQ(ReadAt<uint16_t>(info.bytes, 6), 4);

    READBUTTONINDEX index;
    std::memset(index.bytes, 0xCC, sizeof index.bytes);
    WriteButtonIndex(kNewButtonPress, 4, index);
    // The press marker comes first and the button number second; the other four bytes must be
    // cleared of the 0xCC fill.
    const uint8_t expected[6] = {0x80, 4, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(index.bytes, expected, 6), 0);

    tagTPUParameter tpu;
    WriteTPUParameter(TPUParameterFields{1, 1, 1, 5}, tpu);
    // The four fields land at bytes 0, 3, 5 and 8, with zeros between and after them.
    const uint8_t tpuBytes[14] = {1, 0, 0, 1, 0, 1, 0, 0, 5, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(tpu.bytes, tpuBytes, 14), 0);
    EXPECT_EQ(ReadTPUParameter(tpu).filmKind, 5);
}
