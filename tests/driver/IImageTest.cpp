/*
 * Checks the image side of the register model: scan format, window, gamma, shading and the gain
 * formula. The setters change a shadow copy of a register and send the result, so the tests plant
 * a shadow value, call the setter and compare what reached the emulated chip. Shading and gamma
 * tables travel as bulk data and are read back from the chip's buffer memory. The gain formula is
 * tested on its own, without a scanner.
 */
#include "AsicTestSupport.h"

#include <functional>

using fv::emulator::Chip;
using fv::emulator::TraceEntry;

namespace {

class IImageTest : public fv::test::AsicTest {
protected:
    // The base class has to provide the emulated scanner before the model can ask for its
    // features. The last call empties the trace, so a test sees only its own traffic.
    void SetUp() override {
        AsicTest::SetUp();
        ctrl->GetDeviceFeatures();
        ctrl->m_BulkSelector = 0x82;
        Trace();
    }

    // The index counts 16-bit words, low byte first: word 510 is made of bytes 1020 and 1021.
    uint16_t BufferWord(size_t word) {
        return OnChip([&](Chip& c) {
            auto memory = c.BufferMemory();
            return uint16_t(memory[2 * word] | (memory[2 * word + 1] << 8));
        });
    }

    std::unique_ptr<ScanCtrl> ctrl = std::make_unique<ScanCtrl>();
};

} // namespace

TEST_F(IImageTest, ColourDepthSetsFormatAndTiming) {
    struct Case {
        uint8_t depth, channel;
        uint8_t format, timing, bitsPerPixel;
    };
    // From shadows 0xFF: the kept bits are 0x33 of reg 0x04 and 0x1F of reg 0x06; timing 0xA0.
    const Case cases[] = {
        {1, 0, 0xBB, 0x9F, 1},   {8, 0, 0x37, 0xBF, 8},   {8, 2, 0x3F, 0xBF, 8},
        {8, 3, 0x33, 0xBF, 8},   {9, 1, 0x3B, 0x9F, 8},   {11, 0, 0x7B, 0x9F, 16},
        {16, 1, 0x7B, 0xBF, 16}, {16, 3, 0x33, 0xBF, 16}, {24, 0, 0x33, 0xBF, 24},
        {48, 2, 0x73, 0xBF, 48}, {42, 0, 0xFF, 0xFF, 48}, // an unknown depth changes nothing
    };
    // The format is the kept 0x33 plus the new bits. Depth 8 with channel 2 adds 0x0C and gives
    // 0x3F; depth 16 with channel 1 adds 0x08 for the channel and 0x40 for 16 bits and gives 0x7B;
    // channel 3 adds no channel bits. The order of the cases matters: the unknown depth 42 expects
    // 48 bits per pixel only because the case before it left that value.
    for (const Case& c : cases) {
        ctrl->m_Shadow[0x04].value = 0xFF;
        ctrl->m_Shadow[0x06].value = 0xFF;
        ASSERT_TRUE(ctrl->SetColorDepth(c.depth, c.channel));
        EXPECT_EQ(PairWrites(Trace()),
                  (std::vector<std::vector<uint8_t>>{{0x06, c.timing}, {0x04, c.format}}))
            << int(c.depth) << "/" << int(c.channel);
        EXPECT_EQ(ctrl->m_BitsPerPixel, c.bitsPerPixel) << int(c.depth);
    }
    struct Timing {
        uint16_t selector;
        uint8_t bits;
    };
    // The selector decides the upper timing bits while the low bits of the shadow survive:
    // selector 15 turns 0x05 into 0xA5. Selector 7 gives the same bits as 12.
    for (Timing t : {Timing{12, 0x00}, Timing{15, 0xA0}, Timing{18, 0xC0}, Timing{7, 0x00}}) {
        ctrl->m_TimingSelector = t.selector;
        ctrl->m_Shadow[0x06].value = 0x05;
        ASSERT_TRUE(ctrl->SetColorDepth(24, 0));
        EXPECT_EQ(Register(0x06), 0x05 + t.bits) << t.selector;
    }
}

TEST_F(IImageTest, WindowLengthResolutionAndEnables) {
    ctrl->m_PixelOffset = 10;
    // The pixel offset of 10 moves both edges. Values wider than a byte are split high byte first:
    // 310 is 0x0136 and goes out as 0x01 and 0x36, the length 0x012345 as three bytes.
    ASSERT_TRUE(ctrl->SetScanMargin(600, 101, 301));
    ASSERT_TRUE(ctrl->SetScanLength(0x012345));
    ASSERT_TRUE(ctrl->SetScanResolution(2400));
    ASSERT_TRUE(ctrl->SetWordPerLine(0x0ABCDE));
    const std::pair<uint8_t, uint8_t> expected[] = {
        {0x30, 0x00}, {0x31, 110},  {0x32, 0x01}, {0x33, 0x36}, // 110 and 310
        {0x25, 0x01}, {0x26, 0x23}, {0x27, 0x45}, {0x2C, 0x09},
        {0x2D, 0x60}, {0x35, 0x0A}, {0x36, 0xBC}, {0x37, 0xDE},
    };
    for (auto [reg, value] : expected)
        EXPECT_EQ(Register(reg), value) << int(reg);

    struct Case {
        const char* name;
        std::function<bool(ScanCtrl&)> call;
        uint8_t reg, before, after;
    };
    const Case cases[] = {
        {"gamma", [](ScanCtrl& s) { return s.EnableGamma(1); }, 0x05, 0x80, 0x88},
        {"shading", [](ScanCtrl& s) { return s.EnableShading(1); }, 0x01, 0x22, 0x22},
        {"no shading", [](ScanCtrl& s) { return s.EnableShading(0); }, 0x01, 0x22, 0x02},
        {"average", [](ScanCtrl& s) { return s.EnableAverage(1); }, 0x03, 0x9D, 0xDD},
        {"clear count", [](ScanCtrl& s) { return s.ClrScanCount(); }, 0x0D, 0x00, 0x01},
        {"pattern", [](ScanCtrl& s) { return s.EnablePattern(1); }, 0x06, 0xB7, 0xB2},
        {"no pattern", [](ScanCtrl& s) { return s.EnablePattern(0); }, 0x06, 0xB7, 0xB0},
    };
    for (const Case& c : cases) {
        // The setters start from the shadow and not from the chip, so planting it is enough to fix
        // the value before the call. Enabling the pattern replaces the low three bits: 0xB7
        // becomes 0xB2.
        ctrl->m_Shadow[c.reg].value = c.before;
        ASSERT_TRUE(c.call(*ctrl)) << c.name;
        EXPECT_EQ(Register(c.reg), c.after) << c.name;
    }
}

TEST_F(IImageTest, GammaModeBitsPerChannel) {
    struct Case {
        int mode;
        uint8_t channel;
        int enable, select;
        uint8_t before, after;
    };
    // Mode 1 clears bit 0x40, while 0 and -1 set it. Channel 2 with both flags gains 0x10 and
    // 0x02, which with the mode bit makes 0x52. Channels 0 and 4 change nothing but the mode bit.
    const Case cases[] = {
        {1, 1, 1, 0, 0x40, 0x20}, {-1, 2, 1, 1, 0x00, 0x52}, {1, 3, 0, 1, 0x3F, 0x37},
        {0, 4, 1, 1, 0x00, 0x40}, {1, 0, 1, 1, 0x7F, 0x3F},
    };
    for (const Case& c : cases) {
        ctrl->m_Shadow[0x08].value = c.before;
        ASSERT_TRUE(ctrl->SetGammaReg(c.mode, c.channel, c.enable, c.select));
        EXPECT_EQ(Register(0x08), c.after) << c.mode << " " << int(c.channel);
    }
}

TEST_F(IImageTest, DefaultShadingAndGammaAreUnity) {
    ctrl->m_OpticalResolution = 2400;
    ASSERT_TRUE(ctrl->SetDefaultShadding());
    auto trace = Trace();
    // Adds up the 32-bit lengths, low byte first, that the bulk setup commands announce. The sum
    // must be 21600 pixels x 3 colours x 4 bytes = 259200, however the data is split into blocks.
    uint32_t announced = 0;
    for (const TraceEntry& e : trace) {
        if (e.kind == TraceEntry::Kind::ControlOut && e.value == kUsbCmdBulkSetup)
            announced += e.data[4] | (e.data[5] << 8) | (e.data[6] << 16) | (e.data[7] << 24);
    }
    EXPECT_EQ(announced, 259200u);
    // Words 509 to 512 lie around a 512-word boundary. The default data runs straight across it,
    // unlike the area shading below, which leaves words 510 and 511 empty.
    for (size_t word : {0u, 1u, 509u, 510u, 511u, 512u, 129599u})
        EXPECT_EQ(BufferWord(word), word % 2 ? 8192 : 0) << word;
    EXPECT_EQ(BufferWord(129600), 0);
    EXPECT_EQ(ctrl->m_Gain[2][21599], 8192);
    EXPECT_EQ(ctrl->m_Gain[0][21600], 0);

    ASSERT_TRUE(ctrl->SetDefaultGamma());
    for (int table = 0; table < 3; ++table) {
        auto entries = OnChip([&](Chip& c) { return fv::emulator::ReadGammaTable(c, table); });
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(entries[size_t(v)], v * 256) << table;
    }
}

TEST_F(IImageTest, AreaShadingAveragesTheCalibrationForTheWindow) {
    for (int c = 0; c < 3; ++c) {
        // Each value tells its index and colour, so an average shows which entries went into it.
        for (size_t i = 0; i < IImage::kCalibrationPixels; ++i) {
            ctrl->m_Dark[c][i] = uint16_t(i + 1000 * c);
            ctrl->m_Gain[c][i] = uint16_t(8000 + 2 * i + c);
        }
    }
    ctrl->m_Shadow[0x01].value = 0x20;
    // 300 dpi from 2400-dpi pixel 17: calibration entries from 4, two per pixel.
    ASSERT_TRUE(ctrl->WriteAreaShadding(1, 300, 17, 100));
    // A slot holds 6 words and a block 512, so 85 pixels take 510 words. Pixel 84 is the last of
    // the first block and 85 the first of the second.
    for (size_t p : {0u, 1u, 84u, 85u, 101u}) {
        auto slot = OnChip([&](Chip& c) { return fv::emulator::ReadShadingSlot(c, p); });
        const size_t first = 4 + 2 * p;
        for (int c = 0; c < 3; ++c) {
            // For pixel 0 and colour 0, entries 4 and 5 average to 4, the half being dropped;
            // their gains 8008 and 8010 average to 8009.
            EXPECT_EQ(slot.dark[c], (2 * first + 1 + 2000 * c) / 2) << p;
            EXPECT_EQ(slot.gain[c], 8000 + 2 * first + 1 + c) << p;
        }
    }
    // The two words at the end of the first block stay empty.
    EXPECT_EQ(BufferWord(510), 0);
    EXPECT_EQ(BufferWord(511), 0);
    // The planted 0x20 is kept and the write adds 0x02.
    EXPECT_EQ(Register(0x01), 0x22);

    Trace();
    EXPECT_TRUE(ctrl->WriteAreaShadding(0, 300, 17, 100));
    EXPECT_TRUE(Trace().empty());
    // Resolutions above 600 dpi and windows beyond the calibration are refused unwritten.
    EXPECT_FALSE(ctrl->WriteAreaShadding(1, 1200, 0, 10));
    // 300 dpi takes two calibration entries per pixel, so 75 dpi takes eight, and 3000 pixels
    // would need 24000.
    EXPECT_FALSE(ctrl->WriteAreaShadding(1, 75, 0, 3000));
    EXPECT_EQ(Count(Trace(), TraceEntry::Kind::BulkOut), 0u);
}

TEST(ShadingGain, SaturatesInsteadOfWrapping) {
    struct Case {
        uint16_t white, dark, target, gain;
    };
    // The gain is target x 256 x 8192 / (white - dark), rounded down: 255 x 256 x 8192 / 65535
    // gives 8160. The order of the checks shows in the first case: a white of 0 gives unity
    // although it also lies below its dark value, which otherwise gives 0. Equal values would
    // divide by zero and take the largest gain instead.
    const Case cases[] = {
        {0, 500, 264, 8192},               // no reading: unity
        {250 * 256 + 100, 100, 250, 8192}, // the target exactly: 1.0
        {250 * 128 + 100, 100, 250, 16384},
        {300, 100, 264, 65535}, // 8 x 1.0 and more does not fit
        {100, 100, 264, 65535}, // no difference at all
        {99, 100, 264, 0},      // white below dark
        {65535, 0, 255, 8160},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IImage::ShadingGain(c.white, c.dark, c.target), c.gain)
            << c.white << "/" << c.dark;
}
