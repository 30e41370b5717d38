// The GL841 chip object: its connection guard, the carriage waits and the CCD power state.
#include "AsicTestSupport.h"

#include "driver/asic/GL841Operations.h"
#include "driver/engine/CGenesys841.h"
#include "toolbox/Timer.h"

#include <functional>

using fv::emulator::Chip;
using fv::emulator::TraceEntry;

namespace {

class CGenesys841Test : public fv::test::AsicTest {
protected:
    void SetUp() override {
        AsicTest::SetUp();
        Uapi_Ret = 0;
        Be_Init = 0;
        gMotorPosition = 0;
        ASSERT_EQ(chip.CheckScannerLinked(transport.c_str()), 1);
        ASSERT_EQ(chip.GetConnectStatus(), 1);
        chip.InitiateAsic();
        ASSERT_EQ(chip.GetConnectStatus(), 1);
        Trace();
    }
    void TearDown() override {
        Uapi_Ret = 0;
        Be_Init = 0;
        gMotorPosition = 0;
        AsicTest::TearDown();
    }

    CGenesys841 chip;
};

} // namespace

TEST_F(CGenesys841Test, AfterAFailureGuardedOperationsAnswerTheirDefaults) {
    scanner->SetPlugged(false);
    EXPECT_EQ(chip.GetMotorStatus(), 0);
    EXPECT_EQ(chip.GetConnectStatus(), 0);
    scanner->SetPlugged(true);
    Trace();
    struct Case {
        const char* name;
        std::function<int()> call;
        int fallback;
    };
    const Case cases[] = {
        {"device", [&] { return int(chip.GetDeviceStatus(1)); }, 1},
        {"home", [&] { return int(chip.GetHomeSensorStatus()); }, 1},
        {"lamp", [&] { return int(chip.GetLampStatus(0)); }, 1},
        {"buttons", [&] { return int(chip.GetButtonStatus()); }, 0},
        {"motor", [&] { return int(chip.GetMotorStatus()); }, 0},
        {"watchdog", [&] { return int(chip.GetWatchDogStatus()); }, 0},
        {"position", [&] { return int(chip.GetMotorPosition()); }, 0},
        {"read", [&] {
             uint8_t line[8];
             return int(chip.ReadScanData(1, line, 0));
         }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.fallback) << c.name;
    // A move still ends (its wait sees a still motor) and touches nothing.
    chip.AutoRunMotor(0.01, 5000);
    EXPECT_EQ(chip.WaitForMotorStill(1), 1);
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(gMotorPosition, 0);

    // Finding the scanner again restores the connection.
    EXPECT_EQ(chip.CheckScannerLinked(transport.c_str()), 1);
    EXPECT_EQ(chip.GetConnectStatus(), 1);
    Trace();
    EXPECT_EQ(chip.GetHomeSensorStatus(), 1); // read from the chip: the carriage is at home
    EXPECT_FALSE(Trace().empty());
}

TEST_F(CGenesys841Test, CCDPowerSwitchesOnlyOnAChange) {
    auto switches = [&] {
        size_t n = 0;
        for (const auto& pairs : PairWrites(Trace()))
            n += pairs.size() >= 2 && pairs[0] == 0x6C;
        return n;
    };
    const UInt32 start = TickCount();
    chip.SwitchCCDPower(0);
    chip.SwitchCCDPower(0);
    EXPECT_EQ(switches(), 1u);
    EXPECT_GE(TickCount() - start, 15u); // 250 ms once
    EXPECT_EQ(chip.m_CCDActive, 1);
    chip.SwitchCCDPower(1);
    chip.SwitchCCDPower(1);
    EXPECT_EQ(switches(), 1u);
    EXPECT_EQ(Register(0x6C) & 0x40, 0x40);
    EXPECT_EQ(chip.m_CCDActive, 0);
}

TEST_F(CGenesys841Test, MovesWaitForTheCarriageAndEndWithoutMotorPower) {
    chip.AutoRunMotor(10.0, 100);
    EXPECT_EQ(chip.GetConnectStatus(), 1);
    EXPECT_EQ(chip.GetMotorPosition(), 100);
    EXPECT_EQ(Register(0x02) & 0x10, 0); // motor power off at the end

    // Without a return home pending, nothing is waited for or moved.
    Trace();
    EXPECT_EQ(chip.CheckCanAutoGoHome(), 1);
    EXPECT_TRUE(Trace().empty());

    // A motor that never stops: the waits end on the simulated clock.
    fv::clock::UseSimulatedTime(0, 100'000);
    OnChip([](Chip& c) { c.Motor().RunForever(); });
    const long start = FVClock();
    EXPECT_EQ(chip.WaitForMotorStill(2), 0);
    EXPECT_GT(FVClock() - start, 200);
    // The return home cannot start behind a running motor: the scanner counts as lost, and the
    // pending return is dropped without waiting.
    chip.StartAutoGoHome(0.01);
    EXPECT_EQ(chip.m_GoHomePending, 1);
    EXPECT_EQ(chip.GetConnectStatus(), 0);
    EXPECT_EQ(chip.CheckCanAutoGoHome(), 1);
    EXPECT_EQ(chip.m_GoHomePending, 0);
    EXPECT_EQ(gMotorPosition, 100);
}
