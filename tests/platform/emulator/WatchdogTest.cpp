/*
 * Checks the motor's busy bits and the watchdog that resets the chip after the host has been
 * silent too long. Simulated time stands in for waiting: it is set up before the chip, and Advance
 * moves the clock on at once. The table test calls Watchdog::Service by hand, while the last one
 * reaches the watchdog through the requests of EmulatedScanner.
 */
#include "emulator/Watchdog.h"
#include "emulator/Chip.h"
#include "emulator/EmulatedScanner.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

using namespace fv::emulator;

namespace {

// The simulated clock counts microseconds.
constexpr uint64_t kSecond = 1'000'000;

// Goes through the scanner's requests instead of reading the chip directly, because the watchdog
// is checked with requests.
uint8_t ReadStatus(EmulatedScanner& scanner, uint8_t reg) {
    uint8_t select[1] = {reg};
    ControlRequest out{kRequestTypeOut, 0, command::kRegisterSelectOrWrite, 0, 1};
    EXPECT_EQ(scanner.Control(out, select), Result::Ok);
    uint8_t value = 0;
    ControlRequest in{kRequestTypeIn, 0, command::kRegisterRead, 0, 1};
    EXPECT_EQ(scanner.Control(in, &value), Result::Ok);
    return value;
}

} // namespace

TEST(EmulatorMotor, StatusReportsTheRunningMotorUntilItStops) {
    fv::clock::ScopedSimulatedTime time;
    Chip chip;
    chip.WriteRegister(kRegMotorStatus, 0x10);
    EXPECT_EQ(chip.ReadRegister(kRegStatus), kStatusPowered);
    EXPECT_EQ(chip.ReadRegister(kRegMotorStatus), 0x10);

    chip.Motor().RunFor(50'000);
    EXPECT_EQ(chip.ReadRegister(kRegStatus), kStatusPowered | kStatusMotorBusy);
    // The busy bit is added on reading; the written 0x10 stays and is read alone once the motor
    // stops.
    EXPECT_EQ(chip.ReadRegister(kRegMotorStatus), 0x10 | kMotorStatusBusy);
    // The end is exact: after 50,000 of 50,000 microseconds the motor is no longer busy.
    fv::clock::Advance(50'000);
    EXPECT_EQ(chip.ReadRegister(kRegStatus), kStatusPowered);
    EXPECT_EQ(chip.ReadRegister(kRegMotorStatus), 0x10);

    chip.Motor().RunForever();
    fv::clock::Advance(1000 * kSecond);
    EXPECT_TRUE(chip.Motor().Busy());
    chip.Motor().Stop();
    EXPECT_FALSE(chip.Motor().Busy());
}

TEST(EmulatorWatchdog, ASilentHostFindsTheChipResetOnlyWhileTheWatchdogIsOn) {
    struct Case {
        uint8_t enable;
        uint8_t time;
        uint64_t silence;
        bool fires;
    };
    // The upper four bits of the time count steps of 30 seconds: 0xA0 gives 10 * 30 = 300, 0x1F
    // gives 30.
    const Case cases[] = {
        {0x40, 0xA0, 301 * kSecond, true},                                      // 300 seconds
        {0x40, 0xA0, 299 * kSecond, false}, {0x00, 0xA0, 900 * kSecond, false}, // switched off
        {0x40, 0x00, 900 * kSecond, false},                                     // no time set
        {0x40, 0x1F, 31 * kSecond, true}, // 30 seconds, dummy lines kept in the low bits
    };
    for (const Case& c : cases) {
        fv::clock::ScopedSimulatedTime time;
        Chip chip;
        Watchdog watchdog;
        chip.WriteRegister(kRegScanControl, c.enable);
        chip.WriteRegister(kRegWatchTime, c.time);
        // An ordinary register serves as a witness: a reset clears its 0x55 to 0.
        chip.WriteRegister(0x38, 0x55);
        EXPECT_FALSE(watchdog.Service(chip));
        fv::clock::Advance(c.silence);
        EXPECT_EQ(watchdog.Service(chip), c.fires) << int(c.time);
        EXPECT_EQ(chip.Powered(), !c.fires);
        EXPECT_EQ(chip.ReadRegister(0x38), c.fires ? 0x00 : 0x55);
    }
}

TEST(EmulatorWatchdog, TheScannerChecksItWithEveryRequest) {
    fv::clock::ScopedSimulatedTime time;
    EmulatedScanner scanner;
    scanner.WithChip([](Chip& c) {
        c.WriteRegister(kRegScanControl, kWatchdogEnable);
        c.WriteRegister(kRegWatchTime, 0x10);
    });
    EXPECT_EQ(ReadStatus(scanner, kRegStatus) & kStatusPowered, kStatusPowered);
    fv::clock::Advance(29 * kSecond);
    EXPECT_EQ(ReadStatus(scanner, kRegStatus) & kStatusPowered, kStatusPowered);
    // 31 seconds after the last request the limit of 30 has passed, so this very request already
    // finds the power bit gone.
    fv::clock::Advance(31 * kSecond);
    EXPECT_EQ(ReadStatus(scanner, kRegStatus) & kStatusPowered, 0);
}
