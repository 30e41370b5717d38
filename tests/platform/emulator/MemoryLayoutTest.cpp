/*
 * Checks that motor tables, shading slots and gamma tables are read from the right places in the
 * emulated chip's memory, and that clock codes decode into clock rates. The memory tests load data
 * as a host would: set the address registers, then push bytes through a bulk write port. They read
 * it back through the layout functions, so an address rule and its reader are tested together.
 * Each test that needs a chip makes its own, so no state passes between them.
 */
#include "emulator/MemoryLayout.h"
#include "emulator/Chip.h"
#include "emulator/ClockCode.h"

#include <gtest/gtest.h>

#include <vector>

using namespace fv::emulator;

namespace {

// The address registers must be set before the port write, which takes each word low byte first. A
// failed ASSERT leaves only this helper, so the calling test still runs on.
void WriteBuffer(Chip& chip, uint16_t address, const std::vector<uint16_t>& words) {
    chip.WriteRegister(kRegBufferAddressHigh, uint8_t(address >> 8));
    chip.WriteRegister(kRegBufferAddressLow, uint8_t(address));
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(uint8_t(w));
        bytes.push_back(uint8_t(w >> 8));
    }
    ASSERT_TRUE(chip.Port(kRegBufferWritePort)->Write(bytes));
}

} // namespace

TEST(EmulatorMemoryLayout, MotorTablesLiveWhereTheSensorModePutsThem) {
    struct Case {
        uint8_t mode;
        MotorTable table;
        int address;
    };
    // An address of -1 stands for an empty result: mode 0xC0 has no place for the table.
    const Case cases[] = {
        {0x00, MotorTable::Scan1, 0x0800}, {0x40, MotorTable::Scan3, 0x1040},
        {0x80, MotorTable::Fast1, 0x2060}, {0x80, MotorTable::Fast2, 0x2080},
        {0xC0, MotorTable::Scan1, -1},
    };
    for (const Case& c : cases) {
        auto address = MotorTableAddress(c.mode, c.table);
        EXPECT_EQ(address ? int(*address) : -1, c.address) << int(c.mode);
    }

    Chip chip;
    chip.WriteRegister(0x05, 0x80);
    WriteBuffer(chip, 0x2080, {3367, 2000, 1000, 669, 77});
    // 2 means four entries, so the fifth word, 77, must not come back.
    chip.WriteRegister(0x5F, 2); // half the entry count of fast table 2
    EXPECT_EQ(ReadMotorTable(chip, MotorTable::Fast2),
              (std::vector<uint16_t>{3367, 2000, 1000, 669}));
    EXPECT_TRUE(ReadMotorTable(chip, MotorTable::Scan1).empty());
}

// A slot is six words, a dark and gain pair per colour. 85 slots fill 510 words and the next block
// starts at 512, so slot 171 = 2 x 85 + 1 lies at 2 x 512 + 6 = 1030.
TEST(EmulatorMemoryLayout, ShadingSlotsFillBlocksOf510Words) {
    EXPECT_EQ(ShadingSlotWord(0), 0u);
    EXPECT_EQ(ShadingSlotWord(84), 504u);
    EXPECT_EQ(ShadingSlotWord(85), 512u);
    EXPECT_EQ(ShadingSlotWord(171), 1030u);

    Chip chip;
    std::vector<uint16_t> words(1024, 0);
    for (size_t c = 0; c < 3; ++c) {
        words[512 + 2 * c] = uint16_t(100 + c);      // slot 85 dark
        words[512 + 2 * c + 1] = uint16_t(8192 + c); // slot 85 gain
    }
    WriteBuffer(chip, 0, words);
    ShadingSlot slot = ReadShadingSlot(chip, 85);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(slot.dark[c], 100 + c);
        EXPECT_EQ(slot.gain[c], 8192 + c);
    }
}

TEST(EmulatorMemoryLayout, GammaTablesAtTheirSramAddresses) {
    Chip chip;
    chip.WriteRegister(kRegGammaAddressHigh, 0x01);
    chip.WriteRegister(kRegGammaAddressLow, 0x00);
    std::vector<uint8_t> bytes;
    // These 512 bytes fill exactly table 1, low byte first; tables 0 and 3 must stay zero.
    for (int v = 0; v < 256; ++v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 1));
    }
    ASSERT_TRUE(chip.Port(kRegGammaWritePort)->Write(bytes));
    auto green = ReadGammaTable(chip, 1);
    EXPECT_EQ(green[0], 0);
    EXPECT_EQ(green[255], uint16_t(255 | (127 << 8)));
    EXPECT_EQ(ReadGammaTable(chip, 0)[255], 0);
    EXPECT_EQ(ReadGammaTable(chip, 3)[255], 0);
}

TEST(EmulatorClockCode, CodesDecodeIntoClocks) {
    struct Case {
        uint8_t code;
        uint32_t usb, controller;
        bool crystal, valid;
    };
    const Case cases[] = {
        {0xD4, 0, 40, true, true},  {0x36, 48, 48, false, true}, {0xB6, 48, 48, true, true},
        {0x24, 0, 0, false, true},  {0x00, 12, 12, false, true}, {0x48, 60, 60, false, true},
        {0x01, 0, 0, false, false}, {0x60, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        ClockSetting clock = DecodeClockCode(c.code);
        EXPECT_EQ(clock.valid, c.valid) << int(c.code);
        // For an invalid code only the flag counts; the clock values are not checked.
        if (!c.valid)
            continue;
        EXPECT_EQ(clock.usbMHz, c.usb) << int(c.code);
        EXPECT_EQ(clock.controllerMHz, c.controller) << int(c.code);
        EXPECT_EQ(clock.externalCrystal, c.crystal) << int(c.code);
    }
    Chip chip;
    chip.WriteUsbRegister(kUsbRegClock, 0xD4);
    EXPECT_DOUBLE_EQ(ControllerTimeUnitMicros(ChipClock(chip)), 0.375);
    // Code 0x24 is valid with its clocks at 0, so the time unit must be 0 and not a division by
    // zero.
    EXPECT_DOUBLE_EQ(ControllerTimeUnitMicros(DecodeClockCode(0x24)), 0.0);
}
