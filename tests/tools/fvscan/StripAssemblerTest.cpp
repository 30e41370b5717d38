/*
 * Checks how TWAIN image descriptions become an ImageShape and how memory-transfer strips become
 * single rows. ShapeFromImageInfo either yields the row size, dimensions and resolutions or throws
 * ScanError; its shape then sets up a StripAssembler, which hands rows to a callback. The strips
 * are built by hand, so no scanner or data source takes part. The assembler keeps its place
 * between strips, so the order of Take calls within a test matters.
 */
#include "StripAssembler.h"

#include "ExitStatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using fv::scan::ExitCode;
using fv::scan::ImageShape;
using fv::scan::ScanError;
using fv::scan::ShapeFromImageInfo;
using fv::scan::StripAssembler;

namespace {

// Gives a consistent description that the refusal cases then spoil one field at a time.
// BitsPerPixel is derived, so 3 samples of 16 bits give 48.
TW_IMAGEINFO Info(TW_INT16 pixelType, TW_INT16 samples, TW_INT16 bits, TW_INT32 width = 10,
                  TW_INT32 length = 4) {
    TW_IMAGEINFO info{};
    info.XResolution = {300, 0};
    // TW_FIX32 counts its fraction in 65536ths: 0x8000 is 32768/65536, so this is 150.5 and shows
    // whether the fraction is kept.
    info.YResolution = {150, 0x8000};
    info.ImageWidth = width;
    info.ImageLength = length;
    info.SamplesPerPixel = samples;
    for (int i = 0; i < samples; ++i)
        info.BitsPerSample[i] = bits;
    info.BitsPerPixel = static_cast<TW_INT16>(samples * bits);
    info.PixelType = pixelType;
    info.Compression = TWCP_NONE;
    return info;
}

TEST(FvscanStripsTest, ShapeOfGoodImageInfo) {
    struct Case {
        TW_IMAGEINFO info;
        uint64_t rowBytes;
    } cases[] = {
        {Info(TWPT_BW, 1, 1, 10), 2}, // 10 bits in 2 bytes
        {Info(TWPT_GRAY, 1, 8, 10), 10}, {Info(TWPT_GRAY, 1, 16, 10), 20},
        {Info(TWPT_RGB, 3, 8, 10), 30},  {Info(TWPT_RGB, 3, 16, 10), 60},
    };
    for (const Case& c : cases) {
        const ImageShape shape = ShapeFromImageInfo(c.info);
        EXPECT_EQ(shape.rowBytes, c.rowBytes);
        EXPECT_EQ(shape.width, 10u);
        EXPECT_EQ(shape.length, 4u);
        EXPECT_DOUBLE_EQ(shape.xResolution, 300.0);
        EXPECT_DOUBLE_EQ(shape.yResolution, 150.5);
    }
}

TEST(FvscanStripsTest, RefusesImageInfoItCannotWrite) {
    std::vector<TW_IMAGEINFO> cases = {
        Info(TWPT_GRAY, 1, 8, 0), Info(TWPT_GRAY, 1, 8, 10, -1), Info(TWPT_GRAY, 1, 8, 1 << 21),
        Info(TWPT_BW, 1, 8),      Info(TWPT_GRAY, 1, 4),         Info(TWPT_RGB, 1, 8),
        Info(TWPT_CMYK, 4, 8),    Info(TWPT_GRAY, 3, 8),
    };
    TW_IMAGEINFO mixed = Info(TWPT_RGB, 3, 8);
    // BitsPerPixel stays 24 while the samples now add up to 32.
    mixed.BitsPerSample[2] = 16;
    cases.push_back(mixed);
    TW_IMAGEINFO badPixel = Info(TWPT_GRAY, 1, 8);
    badPixel.BitsPerPixel = 24;
    cases.push_back(badPixel);
    TW_IMAGEINFO compressed = Info(TWPT_GRAY, 1, 8);
    compressed.Compression = 5;
    cases.push_back(compressed);
    TW_IMAGEINFO planar = Info(TWPT_RGB, 3, 8);
    planar.Planar = 1;
    cases.push_back(planar);
    TW_IMAGEINFO noResolution = Info(TWPT_GRAY, 1, 8);
    // YResolution stays 150.5, so one zero resolution is enough to be refused.
    noResolution.XResolution = {0, 0};
    cases.push_back(noResolution);
    for (size_t i = 0; i < cases.size(); ++i) {
        try {
            ShapeFromImageInfo(cases[i]);
            // Reached only when nothing was thrown; the failure is recorded and the loop goes on
            // to the remaining cases.
            ADD_FAILURE() << "case " << i << " accepted";
        } catch (const ScanError& e) {
            EXPECT_EQ(e.Code(), ExitCode::kTransferError);
        }
    }
}

// A gray image of 3 x 4 pixels; rows in the buffer 4 bytes apart, each row's pixels y*10+x.
struct FvscanStripsFixtureTest : ::testing::Test {
    // Members are initialised in the order they are declared: shape must come before the assembler
    // built from it.
    ImageShape shape = ShapeFromImageInfo(Info(TWPT_GRAY, 1, 8, 3, 4));
    std::vector<std::vector<uint8_t>> rows;
    // The row number must equal the count of rows already kept, so a skipped, repeated or
    // reordered row fails here. Three bytes are copied out, leaving the fourth, the padding,
    // behind.
    StripAssembler assembler{shape, [this](const uint8_t* row, uint32_t y) {
                                 EXPECT_EQ(y, rows.size());
                                 rows.emplace_back(row, row + 3);
                             }};
    uint8_t buffer[16] = {};

    // Fills the shared buffer from its start whatever y is, so each call overwrites the pixels of
    // the one before. Count may be at most 4, as 4 rows of 4 bytes fill the 16.
    TW_IMAGEMEMXFER Strip(uint32_t y, uint32_t count) {
        for (uint32_t r = 0; r < count; ++r)
            for (uint32_t x = 0; x < 3; ++x)
                buffer[r * 4 + x] = static_cast<uint8_t>((y + r) * 10 + x);
        TW_IMAGEMEMXFER strip{};
        strip.BytesPerRow = 4;
        strip.Columns = 3;
        strip.Rows = count;
        strip.YOffset = y;
        strip.BytesWritten = count * 4;
        return strip;
    }

    // Turns the outcome of Take into a code: kSuccess means the strip was accepted, which a test
    // expecting a refusal sees as a mismatch.
    ExitCode Refusal(const TW_IMAGEMEMXFER& strip, uint64_t size = 16) {
        try {
            assembler.Take(strip, buffer, size);
        } catch (const ScanError& e) {
            return e.Code();
        }
        return ExitCode::kSuccess;
    }
};

TEST_F(FvscanStripsFixtureTest, RowsLeaveInOrderWithoutThePadding) {
    assembler.Take(Strip(0, 3), buffer, sizeof buffer);
    EXPECT_FALSE(assembler.Complete());
    // The last row's padding need not be written.
    TW_IMAGEMEMXFER last = Strip(3, 1);
    // One row of 3 pixels needs 3 bytes, though BytesPerRow still says 4.
    last.BytesWritten = 3;
    assembler.Take(last, buffer, sizeof buffer);
    ASSERT_TRUE(assembler.Complete());
    ASSERT_EQ(rows.size(), 4u);
    for (uint8_t y = 0; y < 4; ++y)
        EXPECT_EQ(rows[y], (std::vector<uint8_t>{uint8_t(y * 10), uint8_t(y * 10 + 1),
                                                 uint8_t(y * 10 + 2)}));
}

TEST_F(FvscanStripsFixtureTest, RefusesStripsOutOfOrderOrThatDoNotFit) {
    // Row 0 is taken first, so the next strip has to start at row 1; the strips below that start
    // there are wrong in some other way.
    assembler.Take(Strip(0, 1), buffer, sizeof buffer);
    TW_IMAGEMEMXFER skipped = Strip(2, 1);
    TW_IMAGEMEMXFER repeated = Strip(0, 1);
    TW_IMAGEMEMXFER beyond = Strip(1, 4); // rows 1..4 of a 4-row image
    TW_IMAGEMEMXFER overWritten = Strip(1, 2);
    overWritten.BytesWritten = 20; // more than the 16-byte buffer
    TW_IMAGEMEMXFER underWritten = Strip(1, 2);
    // Two rows need 4 + 3 = 7 bytes even without the last padding; 6 is one short.
    underWritten.BytesWritten = 6;
    TW_IMAGEMEMXFER narrowRows = Strip(1, 2);
    narrowRows.BytesPerRow = 2;
    TW_IMAGEMEMXFER tile = Strip(1, 1);
    tile.XOffset = 1;
    TW_IMAGEMEMXFER narrow = Strip(1, 1);
    narrow.Columns = 2;
    TW_IMAGEMEMXFER strideOverflow = Strip(1, 3);
    // The third row would start at 2 x 0x80000000 = 2^32, which wraps to 0 in 32-bit arithmetic.
    strideOverflow.BytesPerRow = 0x80000000u;
    strideOverflow.BytesWritten = 0xFFFFFFFFu;
    TW_IMAGEMEMXFER compressed = Strip(1, 1);
    compressed.Compression = 5;
    for (const TW_IMAGEMEMXFER& strip : {skipped, repeated, beyond, overWritten, underWritten,
                                         narrowRows, tile, narrow, strideOverflow, compressed})
        EXPECT_EQ(Refusal(strip), ExitCode::kTransferError) << "at row " << strip.YOffset;
    // A lent buffer smaller than the strip says.
    EXPECT_EQ(Refusal(Strip(1, 2), 7), ExitCode::kTransferError);
    // Still the one row from the start: a refused strip must not move the assembler on, or the
    // later refusals would be tested from another row.
    EXPECT_EQ(assembler.RowsDone(), 1u);
}

// The constructor's last argument, true, asks for inversion: eight 1-bit pixels in one byte, 0x0F,
// arrive at the callback as 0xF0.
TEST(FvscanStripsTest, InvertsForSourcesWhoseZeroIsWhite) {
    const ImageShape shape = ShapeFromImageInfo(Info(TWPT_BW, 1, 1, 8, 1));
    std::vector<uint8_t> got;
    StripAssembler assembler(
        shape, [&](const uint8_t* row, uint32_t) { got.assign(row, row + 1); }, true);
    const uint8_t buffer[1] = {0x0F};
    TW_IMAGEMEMXFER strip{};
    strip.BytesPerRow = 1;
    strip.Columns = 8;
    strip.Rows = 1;
    strip.BytesWritten = 1;
    assembler.Take(strip, buffer, 1);
    EXPECT_EQ(got, std::vector<uint8_t>{0xF0});
}

} // namespace
