#include "emulator/EmulatedScanner.h"
#include "emulator/EmulatorBus.h"

#include "toolbox/Clock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace fv::emulator;

namespace {

Result WriteRegister(EmulatedScanner& s, uint8_t reg, uint8_t value) {
    uint8_t pair[2] = {reg, value};
    return s.Control({kRequestTypeOut, 0, command::kRegisterSelectOrWrite, 0, 2}, pair);
}

uint8_t InterfaceStatus(EmulatedScanner& s) {
    uint8_t status = 0xFF;
    EXPECT_EQ(s.Control({kRequestTypeIn, 0, command::kInterfaceStatus, 0x20, 1}, &status),
              Result::Ok);
    return status;
}

} // namespace

TEST(EmulatedScanner, UnconfirmedWritesTakeEffectButLeaveTheDoneBitClear) {
    EmulatedScanner scanner;
    scanner.FailWriteConfirmations(2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(WriteRegister(scanner, 0x10, uint8_t(i)), Result::Ok);
        EXPECT_EQ(InterfaceStatus(scanner) & kInterfaceWriteDone, 0) << i;
    }
    ASSERT_EQ(WriteRegister(scanner, 0x10, 7), Result::Ok);
    EXPECT_EQ(InterfaceStatus(scanner) & kInterfaceWriteDone, kInterfaceWriteDone);
    EXPECT_EQ(scanner.WithChip([](Chip& c) { return c.ReadRegister(0x10); }), 7);
}

TEST(EmulatedScanner, FailingBulkReadsAndUnpluggingAreSeenByTheHost) {
    EmulatedScanner scanner;
    scanner.WithChip([](Chip& c) { c.QueueImageData(std::vector<uint8_t>(8, 3)); });
    uint8_t select = Chip::kRegDataReadPort;
    ASSERT_EQ(scanner.Control({kRequestTypeOut, 0, command::kRegisterSelectOrWrite, 0, 1}, &select),
              Result::Ok);
    uint8_t setup[8] = {0, 0, 0x82, 0, 8, 0, 0, 0};
    ASSERT_EQ(scanner.Control({kRequestTypeOut, 0, command::kBulkSetup, 0, 8}, setup), Result::Ok);

    std::vector<uint8_t> buffer(8);
    scanner.FailBulkReads(1);
    EXPECT_EQ(scanner.BulkRead(buffer), Result::IoError);
    EXPECT_EQ(scanner.BulkRead(buffer), Result::Ok); // the failure did not consume the data

    scanner.SetPlugged(false);
    uint8_t status = 0;
    EXPECT_EQ(scanner.Control({kRequestTypeIn, 0, command::kInterfaceStatus, 0, 1}, &status),
              Result::NoDevice);
    EXPECT_EQ(scanner.BulkWrite(buffer), Result::NoDevice);
}

TEST(EmulatedScanner, TraceRecordsRequestsWithTheirData) {
    EmulatedScanner scanner;
    scanner.SetTracing(true);
    ASSERT_EQ(WriteRegister(scanner, 0x2C, 0x12), Result::Ok);
    InterfaceStatus(scanner);
    auto trace = scanner.TakeTrace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].kind, TraceEntry::Kind::ControlOut);
    EXPECT_EQ(trace[0].value, command::kRegisterSelectOrWrite);
    EXPECT_EQ(trace[0].data, (std::vector<uint8_t>{0x2C, 0x12}));
    EXPECT_EQ(trace[1].kind, TraceEntry::Kind::ControlIn);
    EXPECT_EQ(trace[1].index, 0x20);
    EXPECT_EQ(trace[1].data, (std::vector<uint8_t>{kInterfaceWriteDone}));
    EXPECT_TRUE(scanner.TakeTrace().empty());
}

TEST(EmulatedScanner, PowerLossClearsTheConfiguredBit) {
    EmulatedScanner scanner;
    ASSERT_EQ(WriteRegister(scanner, 0x05, 0x80), Result::Ok);
    scanner.InjectPowerLoss();
    EXPECT_EQ(scanner.WithChip([](Chip& c) { return c.ReadRegister(Chip::kRegStatus); }) &
                  Chip::kStatusPowered,
              0);
    EXPECT_EQ(scanner.WithChip([](Chip& c) { return c.ReadRegister(0x05); }), 0);
}

TEST(EmulatorBus, ClaimsAreExclusiveAndFollowThePlug) {
    EmulatorBus& bus = EmulatorBus::Instance();
    auto device = bus.Plug();
    const uint16_t vid = EmulatedScanner::kVendorId;
    const uint16_t pid = EmulatedScanner::kProductId;

    EXPECT_EQ(bus.Claim(vid, uint16_t(pid + 1)), nullptr);
    auto claimed = bus.Claim(vid, pid);
    EXPECT_EQ(claimed, device);
    EXPECT_EQ(bus.Claim(vid, pid), nullptr); // held by the first link
    bus.Release(claimed);
    EXPECT_NE(bus.Claim(vid, pid), nullptr);

    bus.Unplug();
    EXPECT_FALSE(device->Plugged());
    EXPECT_EQ(bus.Claim(vid, pid), nullptr);

    auto fresh = bus.Plug();
    EXPECT_NE(fresh, device);
    EXPECT_NE(bus.Claim(vid, pid), nullptr);
    bus.Plug(); // leave a fresh, unclaimed scanner behind
}

// A stationary scan over the USB requests: the image arrives through the data port in pieces,
// and the host's cancel request drops what waits to be read.
TEST(EmulatedScanner, ScanDataComesThroughTheDataPortAndCancelFlushesIt) {
    fv::clock::ScopedSimulatedTime time(0);
    EmulatedScanner scanner;
    scanner.SetLamp({LampFault::None, 0.6f, 0});
    const std::pair<uint8_t, uint8_t> setup[] = {
        {0x05, 0x80}, {0x04, 0x00}, {0x34, 10},   {0x2C, 0x09}, {0x2D, 0x60}, // DPISET 2400
        {0x30, 0x03}, {0x31, 0xF2}, {0x32, 0x04}, {0x33, 0x06},               // 20 pixels
        {0x38, 0x03}, {0x39, 0xE8}, {0x25, 0x00}, {0x26, 0x00}, {0x27, 100},  // 100 lines
        {0x02, 0x00}, {0x03, 0x10}, {0x01, 0x01}, {0x0F, 0xFF}};
    uint8_t clockCode = 0x50; // controller at 40 MHz: time unit 0.375 us
    ASSERT_EQ(
        scanner.Control({kRequestTypeOut, 0, command::kUsbRegisterWrite, 0x10, 1}, &clockCode),
        Result::Ok);
    for (auto [reg, value] : setup)
        ASSERT_EQ(WriteRegister(scanner, reg, value), Result::Ok);
    fv::clock::Advance(10'000); // 26 lines of 60 bytes at 375 us

    uint8_t select = Chip::kRegDataReadPort;
    ASSERT_EQ(scanner.Control({kRequestTypeOut, 0, command::kRegisterSelectOrWrite, 0, 1}, &select),
              Result::Ok);
    uint8_t block[8] = {0, 0, 0x82, 0, 120, 0, 0, 0};
    ASSERT_EQ(scanner.Control({kRequestTypeOut, 0, command::kBulkSetup, 0, 8}, block), Result::Ok);
    std::vector<uint8_t> piece(64); // a packet-rounded read of the 120 announced bytes
    ASSERT_EQ(scanner.BulkRead(piece), Result::Ok);
    ASSERT_EQ(scanner.BulkRead(piece), Result::Ok);
    EXPECT_EQ(piece[0], uint8_t(208.0 / 283.0 * 38500.0 / 256.0)); // the white strip

    auto dataCount = [&] {
        return scanner.WithChip(
            [](Chip& c) { return c.ReadRegister(0x43) << 8 | c.ReadRegister(0x44); });
    };
    EXPECT_EQ(scanner.WithChip([](Chip& c) { return c.ReadRegister(0x4D); }), 26);
    EXPECT_EQ(dataCount(), (26 - 2) * 60 / 2);
    uint8_t one = 1;
    ASSERT_EQ(scanner.Control({kRequestTypeOut, 0, command::kCancelBulkRead, 0, 1}, &one),
              Result::Ok);
    EXPECT_EQ(dataCount(), 0);
}

TEST(EmulatedScanner, LockedCarriageStaysHome) {
    fv::clock::ScopedSimulatedTime time(0);
    EmulatedScanner scanner;
    scanner.SetCarriageLocked(true);
    const std::pair<uint8_t, uint8_t> move[] = {{0x3D, 0x00}, {0x3E, 0x03}, {0x3F, 0xE8},
                                                {0x01, 0x00}, {0x02, 0x10}, {0x0F, 0xFF}};
    for (auto [reg, value] : move)
        ASSERT_EQ(WriteRegister(scanner, reg, value), Result::Ok);
    fv::clock::Advance(10'000'000);
    EXPECT_DOUBLE_EQ(scanner.CarriagePosition(), 0.0);
    EXPECT_TRUE(scanner.WithChip([](Chip& c) { return c.ReadRegister(Chip::kRegStatus); }) &
                ScannerModel::kStatusHome);
    scanner.SetCarriageLocked(false);
    ASSERT_EQ(WriteRegister(scanner, 0x0F, 0xFF), Result::Ok);
    fv::clock::Advance(10'000'000);
    EXPECT_GT(scanner.CarriagePosition(), 0.0);
}
