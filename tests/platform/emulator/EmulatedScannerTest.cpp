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

// One byte from a device-to-host request (register read, chip status, GPIO read).
uint8_t ReadByte(EmulatedScanner& s, uint16_t command, Result expected = Result::Ok) {
    uint8_t value = 0xEE;
    EXPECT_EQ(s.Control({kRequestTypeIn, 0, command, 0, 1}, &value), expected);
    return value;
}

uint8_t ReadRegister(EmulatedScanner& s, uint8_t reg) {
    EXPECT_EQ(s.Control({kRequestTypeOut, 0, command::kRegisterSelectOrWrite, 0, 1}, &reg),
              Result::Ok);
    return ReadByte(s, command::kRegisterRead);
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
    uint8_t select = kRegDataReadPort;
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
    EXPECT_EQ(scanner.WithChip([](Chip& c) { return c.ReadRegister(kRegStatus); }) &
                  kStatusPowered,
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

    uint8_t select = kRegDataReadPort;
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
    EXPECT_TRUE(scanner.WithChip([](Chip& c) { return c.ReadRegister(kRegStatus); }) &
                kStatusHome);
    scanner.SetCarriageLocked(false);
    ASSERT_EQ(WriteRegister(scanner, 0x0F, 0xFF), Result::Ok);
    fv::clock::Advance(10'000'000);
    EXPECT_GT(scanner.CarriagePosition(), 0.0);
}

// Buttons pull their lines (reg 0x6D bits 0 to 3) low while held; the host reads them with the
// GPIO request. A line the host makes an output (reg 0x6F) and lines 4 to 7 read the written value.
TEST(EmulatedScanner, ButtonsPullTheirLinesLowWhileHeld) {
    fv::clock::ScopedSimulatedTime time(0);
    EmulatedScanner scanner;
    EXPECT_EQ(ReadByte(scanner, command::kGpioRead), 0x0F);

    scanner.PressButtons(0x05, 1'000'000);
    EXPECT_EQ(ReadByte(scanner, command::kGpioRead), 0x0A);
    fv::clock::Advance(999'999);
    EXPECT_EQ(ReadByte(scanner, command::kGpioRead), 0x0A);
    fv::clock::Advance(1);
    EXPECT_EQ(ReadByte(scanner, command::kGpioRead), 0x0F);

    // Button 1 for 100 ms; button 4 from 50 ms on for 100 ms.
    scanner.ScriptButtons({{0x01, 0, 100'000}, {0x08, 50'000, 100'000}});
    const struct {
        uint64_t advance;
        uint8_t lines;
    } script[] = {{0, 0x0E}, {50'000, 0x06}, {50'000, 0x07}, {50'000, 0x0F}};
    for (const auto& step : script) {
        fv::clock::Advance(step.advance);
        EXPECT_EQ(ReadByte(scanner, command::kGpioRead), step.lines) << fv::clock::NowMicros();
    }

    scanner.PressButtons(0x02); // held until released
    fv::clock::Advance(3'600'000'000);
    ASSERT_EQ(WriteRegister(scanner, 0x6D, 0xA0), Result::Ok);
    EXPECT_EQ(ReadRegister(scanner, 0x6D), 0xAD);
    ASSERT_EQ(WriteRegister(scanner, 0x6F, 0x03), Result::Ok); // lines 0 and 1 outputs
    EXPECT_EQ(ReadRegister(scanner, 0x6D), 0xAC);
    ASSERT_EQ(WriteRegister(scanner, 0x6F, 0x00), Result::Ok);
    scanner.ReleaseButtons();
    EXPECT_EQ(ReadRegister(scanner, 0x6D), 0xAF);
}

// A power loss planned for the third request, or for one second from now, strikes just before
// that request: the configured bit, the registers and the lamp are gone; the host's next write
// configures the chip again, and the fault does not strike twice.
TEST(EmulatedScanner, ScheduledPowerLossStrikesAtItsRequestOrItsTime) {
    fv::clock::ScopedSimulatedTime time(0);
    for (bool byRequest : {true, false}) {
        EmulatedScanner scanner;
        scanner.SetLamp({LampFault::None, 0.6f, 0});
        ASSERT_EQ(WriteRegister(scanner, 0x03, 0x10), Result::Ok);
        scanner.SchedulePowerLoss(byRequest ? FaultMoment::AtRequest(3)
                                            : FaultMoment::AfterMicros(1'000'000));
        const uint8_t powered = kStatusPowered | kStatusLampLit;
        EXPECT_EQ(ReadByte(scanner, command::kChipStatus) & powered, powered);
        fv::clock::Advance(byRequest ? 0 : 999'999);
        EXPECT_EQ(ReadByte(scanner, command::kChipStatus) & powered, powered);
        fv::clock::Advance(byRequest ? 0 : 1);
        EXPECT_EQ(ReadByte(scanner, command::kChipStatus) & powered, 0) << byRequest;
        EXPECT_EQ(ReadRegister(scanner, 0x03), 0);
        EXPECT_EQ(scanner.LampLight(), 0.0f);

        ASSERT_EQ(WriteRegister(scanner, 0x03, 0x10), Result::Ok);
        fv::clock::Advance(2'000'000);
        EXPECT_EQ(ReadByte(scanner, command::kChipStatus) & powered, powered);
        EXPECT_EQ(scanner.LampLight(), 1.0f);
    }
}

// An unplug planned for the second request: from then on every transfer fails as for a vanished
// device and nothing can be claimed. Plugged in again it is a new device: free to claim, while the
// claim of the first plug-in counts no more.
TEST(EmulatedScanner, ScheduledUnplugAndReplug) {
    EmulatorBus& bus = EmulatorBus::Instance();
    auto device = bus.Plug();
    const uint16_t vid = EmulatedScanner::kVendorId;
    const uint16_t pid = EmulatedScanner::kProductId;
    uint32_t firstPlug = 0;
    ASSERT_EQ(bus.Claim(vid, pid, &firstPlug), device);
    EXPECT_EQ(firstPlug, device->PlugCount());

    device->ScheduleUnplug(FaultMoment::AtRequest(2));
    InterfaceStatus(*device);
    ReadByte(*device, command::kInterfaceStatus, Result::NoDevice);
    std::vector<uint8_t> buffer(8);
    EXPECT_EQ(device->BulkRead(buffer), Result::NoDevice);
    EXPECT_EQ(device->BulkWrite(buffer), Result::NoDevice);
    EXPECT_FALSE(device->Plugged());
    EXPECT_FALSE(bus.IsClaimed());
    EXPECT_EQ(bus.Claim(vid, pid), nullptr);

    device->SetPlugged(true);
    EXPECT_EQ(device->PlugCount(), firstPlug + 1);
    InterfaceStatus(*device);
    uint32_t secondPlug = 0;
    ASSERT_EQ(bus.Claim(vid, pid, &secondPlug), device);
    EXPECT_EQ(secondPlug, firstPlug + 1);
    bus.Release(device, firstPlug); // the old link closing: no effect on the new claim
    EXPECT_TRUE(bus.IsClaimed());
    EXPECT_EQ(bus.Claim(vid, pid), nullptr);
    bus.Release(device, secondPlug);
    EXPECT_FALSE(bus.IsClaimed());
    bus.Plug(); // leave a fresh, unclaimed scanner behind
}

// A new device has no film adapter: its line (reg 0x6C bit 5, an input) reads high.
TEST(EmulatedScanner, FilmAdapterIsAbsentUnlessAttached) {
    EmulatedScanner scanner;
    EXPECT_EQ(ReadRegister(scanner, 0x6C), 0x20);
    scanner.SetFilmAdapterAttached(true);
    EXPECT_EQ(ReadRegister(scanner, 0x6C), 0x00);
}
