#include "emulator/ChipSettings.h"

#include "ChipWrites.h"
#include "emulator/Chip.h"

#include <gtest/gtest.h>

#include <vector>

using namespace fv::emulator;

namespace {

using fv::test::WritePair;
using fv::test::WriteTable;

} // namespace

// The window as the host programs it: speed S, DPISET = min(S x res, 2400), start pixel
// (offset + left / S) with bit 0 cleared, end = start + width x (2400 / res) / S.
TEST(EmulatorChipSettings, WindowDecodesToTheRequestedPixelsAndPlace) {
    struct Case {
        uint32_t dpi;
        uint32_t speed;
        uint32_t left; // 1/2400 inch
        uint32_t width;
    };
    const Case cases[] = {{2400, 1, 1000, 640}, {1200, 2, 1000, 320}, {600, 4, 1000, 160},
                          {300, 4, 1024, 80},   {150, 4, 1024, 40},   {75, 4, 1024, 20}};
    for (const Case& c : cases) {
        Chip chip;
        chip.WriteRegister(0x05, 0x80); // optical 2400
        chip.WriteRegister(0x18, uint8_t(c.speed - 1));
        chip.WriteRegister(0x34, 10);
        WritePair(chip, 0x2C, std::min(c.speed * c.dpi, 2400u));
        const uint32_t start = (10 + c.left / c.speed) & ~1u;
        WritePair(chip, 0x30, start);
        WritePair(chip, 0x32, start + c.width * (2400 / c.dpi) / c.speed);
        const ImageSettings s = DecodeImageSettings(chip);
        EXPECT_EQ(s.pixels, c.width) << c.dpi;
        EXPECT_EQ(s.pitchX, int32_t(2400 / c.dpi)) << c.dpi;
        EXPECT_EQ(s.firstX, int32_t(c.left)) << c.dpi;
        EXPECT_EQ(s.staggered, c.dpi == 2400) << c.dpi;
    }
}

TEST(EmulatorChipSettings, DepthRegisterGivesChannelsAndSampleSize) {
    struct Case {
        uint8_t depth;
        uint32_t channels;
        int channel;
        uint32_t sampleBytes;
        bool lineArt;
        uint32_t bytesFor10Pixels;
    };
    const Case cases[] = {
        {0x00, 3, 1, 1, false, 30}, {0x40, 3, 1, 2, false, 60}, {0x04, 1, 0, 1, false, 10},
        {0x08, 1, 1, 1, false, 10}, {0x4C, 1, 2, 2, false, 20}, {0x88, 1, 1, 1, true, 2},
    };
    for (const Case& c : cases) {
        Chip chip;
        chip.WriteRegister(0x04, c.depth);
        ImageSettings s = DecodeImageSettings(chip);
        s.pixels = 10;
        EXPECT_EQ(s.channels, c.channels) << int(c.depth);
        if (c.channels == 1) {
            EXPECT_EQ(s.channel, c.channel) << int(c.depth);
        }
        EXPECT_EQ(s.sampleBytes, c.sampleBytes) << int(c.depth);
        EXPECT_EQ(s.lineArt, c.lineArt) << int(c.depth);
        EXPECT_EQ(s.BytesPerLine(), c.bytesFor10Pixels) << int(c.depth);
    }
}

// 300 dpi: line period 9488, K = 1, U1 = 2 and a scan table ending in 593 give 8/2400 inch.
TEST(EmulatorChipSettings, LinePitchInvertsTheLinePeriodAndTheTable) {
    struct Case {
        uint32_t period;
        uint8_t dummy;
        uint8_t unit; // reg 0x67
        uint16_t last;
        double pitch;
    };
    const Case cases[] = {{9488, 0, 0x40, 593, 8.0},
                          {9488, 1, 0x40, 593, 16.0},
                          {1186, 0, 0x40, 593, 1.0},
                          {593, 0, 0x40, 593, 0.5},
                          {18976, 0, 0x00, 593, 32.0}};
    for (const Case& c : cases) {
        Chip chip;
        chip.WriteRegister(0x05, 0x80);
        chip.WriteRegister(0x02, 0x10); // motor power
        chip.WriteRegister(0x1E, c.dummy);
        chip.WriteRegister(0x67, c.unit);
        chip.WriteRegister(0x21, 2); // four entries
        WritePair(chip, 0x38, c.period);
        WriteTable(chip, 0x2000, {900, 800, 700, c.last});
        EXPECT_DOUBLE_EQ(DecodeMotorSettings(chip).LinePitch(), c.pitch) << c.period;
    }
}

TEST(EmulatorChipSettings, ScanTopInvertsTheFeedSplit) {
    struct Case {
        uint8_t motor;    // reg 0x02
        uint8_t depth;    // reg 0x04
        uint32_t feed;    // FEEDL
        uint8_t fastHalf; // reg 0x5F
        double top;
    };
    // Scan table of 8 entries at U1 = 2 gives a = 4; the fast table of 2 x fastHalf entries at
    // U2 = 1 gives f = 2 x fastHalf.
    const Case cases[] = {
        {0x18, 0x00, 101, 5, 101 - 1 + 4 + 20}, // fast feed, 24-bit
        {0x18, 0x40, 100, 5, 100 + 4 + 20},     // 48-bit feeds one step less
        {0x10, 0x00, 2, 5, 4},                  // no fast feed: FEEDL / U1 - 1 + a
        {0x00, 0x00, 101, 5, 0},                // the carriage stays
    };
    for (const Case& c : cases) {
        Chip chip;
        chip.WriteRegister(0x05, 0x80);
        chip.WriteRegister(0x02, c.motor);
        chip.WriteRegister(0x04, c.depth);
        chip.WriteRegister(0x67, 0x40);
        chip.WriteRegister(0x68, 0x00);
        chip.WriteRegister(0x21, 4);
        chip.WriteRegister(0x5F, c.fastHalf);
        chip.WriteRegister(0x3D, uint8_t(c.feed >> 16));
        WritePair(chip, 0x3E, c.feed & 0xFFFF);
        EXPECT_DOUBLE_EQ(DecodeMotorSettings(chip).ScanTop(), c.top) << int(c.motor);
    }
}
