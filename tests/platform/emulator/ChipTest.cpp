/*
 * Drives the emulated chip directly through its registers and bulk ports, with no USB requests in
 * between. Each test starts from a fresh chip, sets an address through a high and a low register
 * where one is needed, moves bytes through the port named by a register number, then checks the
 * chip's memories or what the port returns. The transfer address is state of the chip that
 * successive transfers share, so the order of register writes and transfers matters.
 */
#include "emulator/Chip.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <numeric>
#include <vector>

using fv::emulator::BulkDirection;
using fv::emulator::Chip;

TEST(EmulatorChip, RegistersReadBackExceptTheComputedStatus) {
    Chip chip;
    for (uint8_t reg : {0x00, 0x01, 0x38, 0x39, 0x6C, 0x9F, 0xFF}) {
        chip.WriteRegister(reg, uint8_t(reg ^ 0x5A));
        EXPECT_EQ(chip.ReadRegister(reg), uint8_t(reg ^ 0x5A)) << int(reg);
    }
    // The written 0 must not stick: status is worked out on each read, and here only the powered
    // bit is set.
    chip.WriteRegister(kRegStatus, 0x00);
    EXPECT_EQ(chip.ReadRegister(kRegStatus), kStatusPowered);
}

TEST(EmulatorChip, PowerLossForgetsEverythingUntilTheHostWritesAgain) {
    Chip chip;
    chip.WriteRegister(0x10, 0x77);
    chip.WriteUsbRegister(0x10, 0xD4);
    std::array<uint8_t, 4> bytes{1, 2, 3, 4};
    chip.Port(kRegBufferWritePort)->Write(bytes);

    chip.PowerLoss();
    EXPECT_EQ(chip.ReadRegister(kRegStatus) & kStatusPowered, 0);
    EXPECT_EQ(chip.ReadRegister(0x10), 0);
    EXPECT_EQ(chip.UsbRegister(0x10), 0xD4); // the interface is powered from the bus
    EXPECT_EQ(chip.BufferMemory()[0], 0);

    // A write to an ordinary register is enough to set the powered bit again; the status register
    // itself is not touched.
    chip.WriteRegister(0x10, 0x77);
    EXPECT_EQ(chip.ReadRegister(kRegStatus), kStatusPowered);
}

TEST(EmulatorChip, FrontEndRegisterIsCommittedByTheLowDataByte) {
    Chip chip;
    chip.WriteRegister(kRegAfeAddress, 0x28);
    chip.WriteRegister(kRegAfeDataHigh, 0x01);
    // Address and high byte alone change nothing, so the low byte has to come last: 0x01 then 0x80
    // gives 0x0180.
    EXPECT_EQ(chip.AfeRegister(0x28), 0);
    chip.WriteRegister(kRegAfeDataLow, 0x80);
    EXPECT_EQ(chip.AfeRegister(0x28), 0x0180);
}

TEST(EmulatorChip, BufferMemoryIsAddressedInUnitsAndRunsOnAcrossTransfers) {
    Chip chip;
    chip.WriteRegister(kRegBufferAddressHigh, 0x01);
    chip.WriteRegister(kRegBufferAddressLow, 0x02);
    auto port = chip.Port(kRegBufferWritePort);
    std::vector<uint8_t> first{1, 2, 3};
    std::vector<uint8_t> second{4, 5};
    ASSERT_TRUE(port->Write(first));
    ASSERT_TRUE(port->Write(second));
    // The registers hold 0x0102 units, not bytes. The second write sets no address and must land
    // at base + 3.
    size_t base = 0x0102 * Chip::kBufferAddressUnit;
    EXPECT_EQ(std::vector<uint8_t>(chip.BufferMemory().begin() + base,
                                   chip.BufferMemory().begin() + base + 5),
              (std::vector<uint8_t>{1, 2, 3, 4, 5}));

    // Read back through the data port from the same address.
    chip.WriteRegister(kRegBufferAddressLow, 0x02);
    // The high address byte is still 0x01, so rewriting the low one alone has moved the address
    // back to base.
    auto data = chip.Port(kRegDataReadPort);
    data->Announce(BulkDirection::ToHost, 5);
    std::vector<uint8_t> back(5);
    ASSERT_TRUE(data->Read(back));
    EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(EmulatorChip, QueuedImageDataTakePrecedenceOnTheDataPort) {
    Chip chip;
    std::vector<uint8_t> line{9, 8, 7};
    chip.QueueImageData(line);
    auto data = chip.Port(kRegDataReadPort);
    data->Announce(BulkDirection::ToHost, 3);
    std::vector<uint8_t> back(2);
    ASSERT_TRUE(data->Read(back));
    EXPECT_EQ(back, (std::vector<uint8_t>{9, 8}));
    back.assign(2, 0);
    EXPECT_FALSE(data->Read(back)); // only one byte left: data that never come
}

TEST(EmulatorChip, GammaWordsAreLittleEndianAtTheirWordAddress) {
    Chip chip;
    chip.WriteRegister(kRegGammaAddressHigh, 0x01);
    chip.WriteRegister(kRegGammaAddressLow, 0x00);
    std::vector<uint8_t> words{0x34, 0x12, 0xFF, 0x00};
    ASSERT_TRUE(chip.Port(kRegGammaWritePort)->Write(words));
    // Addresses count words: four bytes from 0x100 fill 0x100 and 0x101, and 0xFF before them
    // stays 0.
    EXPECT_EQ(chip.GammaWord(0x100), 0x1234);
    EXPECT_EQ(chip.GammaWord(0x101), 0x00FF);
    EXPECT_EQ(chip.GammaWord(0xFF), 0);
}

TEST(EmulatorChip, MemoryPortsRefuseTransfersPastTheEnd) {
    Chip chip;
    chip.WriteRegister(kRegBufferAddressHigh, 0xFF);
    chip.WriteRegister(kRegBufferAddressLow, 0xFF);
    std::vector<uint8_t> fits(Chip::kBufferAddressUnit);
    std::vector<uint8_t> tooMany(Chip::kBufferAddressUnit + 1);
    // 0xFFFF is the last unit, so exactly one unit fits. The refused write must not move the
    // address, because the next one relies on it unchanged.
    EXPECT_FALSE(chip.Port(kRegBufferWritePort)->Write(tooMany));
    EXPECT_TRUE(chip.Port(kRegBufferWritePort)->Write(fits));
    EXPECT_EQ(chip.Port(0x24), nullptr);
}
