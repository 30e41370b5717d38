#include "emulator/Lamp.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fv::emulator;

namespace {

constexpr uint64_t kSecond = 1'000'000;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint8_t kOn = kLampPower;
constexpr uint8_t kTimer = Lamp::kTimerBit;

// A lamp switched on at time `at`, warming from 60 % with a time constant of 2 s.
Lamp LitAt(uint64_t at, uint8_t lampRegister = kOn, uint8_t rangeRegister = 0) {
    Lamp lamp;
    lamp.SetOptions({LampFault::None, 0.6f, 2 * kSecond});
    lamp.RegistersWritten(lampRegister, rangeRegister, at);
    return lamp;
}

} // namespace

// light = 0.6 + 0.4 x (1 - e^(-t / 2 s)) after a cold start.
TEST(EmulatorLamp, LightRisesFromColdToSteady) {
    const struct {
        uint64_t after;
        float light;
    } cases[] = {
        {0, 0.6f},
        {2 * kSecond, 0.6f + 0.4f * (1.0f - 0.36788f)},  // one time constant: 0.8528
        {4 * kSecond, 0.6f + 0.4f * (1.0f - 0.13534f)},  // two: 0.9459
        {20 * kSecond, 0.6f + 0.4f * (1.0f - 4.54e-5f)}, // steady within 2e-5
    };
    const Lamp lamp = LitAt(1000);
    for (const auto& c : cases)
        EXPECT_NEAR(lamp.Light(1000 + c.after), c.light, 1e-4) << c.after;
    EXPECT_FLOAT_EQ(lamp.Light(999), 0.6f); // the light is never read before the switch
    EXPECT_FALSE(Lamp().Lit(0));
    EXPECT_EQ(Lamp().Light(5 * kSecond), 0.0f);

    // A new lamp: from 30 % with 250 ms, 0.3 + 0.7 x (1 - e^-1) after 250 ms, 0.9937 after 1.2 s.
    Lamp fresh;
    fresh.RegistersWritten(kOn, 0, 0);
    EXPECT_NEAR(fresh.Light(0), 0.3f, 1e-6);
    EXPECT_NEAR(fresh.Light(250'000), 0.3f + 0.7f * (1.0f - 0.36788f), 1e-4);
    EXPECT_NEAR(fresh.Light(1'200'000), 0.3f + 0.7f * (1.0f - 0.0082297f), 1e-4);
}

// A warm tube holds its heat for 5 s in the dark: switched off for a moment, or for the whole
// 5 s, it comes back exactly as bright as it was, so that a scan right after the driver's dark
// measurement sees the same light whatever the host's timing. Off for 7 s it has cooled for 2 s
// (a quarter of the cooling time constant of 8 s) and keeps e^(-1/4) of its warmth:
// 0.6 + 0.4 x 0.7788. A tube without warm-up is steady.
TEST(EmulatorLamp, ADarkTubeHoldsItsHeatThenCoolsSlowlyAndAnInstantOneIsSteadyAtOnce) {
    const struct {
        uint64_t offMicros;
        float light;
    } cases[] = {
        {700'000, 1.0f},
        {5 * kSecond, 1.0f},
        {7 * kSecond, 0.6f + 0.4f * 0.77880f},
    };
    for (const auto& c : cases) {
        Lamp lamp = LitAt(0);
        lamp.RegistersWritten(0, 0, 60 * kSecond); // fully warm by then
        EXPECT_FALSE(lamp.Lit(60 * kSecond));
        EXPECT_EQ(lamp.Light(60 * kSecond + c.offMicros / 2), 0.0f);
        lamp.RegistersWritten(kOn, 0, 60 * kSecond + c.offMicros);
        EXPECT_NEAR(lamp.Light(60 * kSecond + c.offMicros), c.light, 1e-4) << c.offMicros;
    }

    Lamp instant;
    instant.SetOptions({LampFault::None, 0.6f, 0});
    instant.RegistersWritten(kOn, 0, 7);
    EXPECT_EQ(instant.Light(7), 1.0f);
}

// The timer's time is count x 2^range minutes: the host's own choices for 10, 20, 40 and 200
// minutes (count 10 range 0, count 10 range 1, count 10 range 2, count 15 range 2) give back 10,
// 20, 40 and 60 minutes; 13 minutes is what the host's start-up image asks for.
TEST(EmulatorLamp, TimerSwitchesTheLampOffAfterItsTime) {
    const struct {
        uint8_t count;
        uint8_t range;
        uint64_t minutes;
    } cases[] = {{10, 0, 10}, {10, 1, 20}, {10, 2, 40}, {15, 2, 60}, {13, 0, 13}};
    for (const auto& c : cases) {
        const Lamp lamp = LitAt(5, uint8_t(kTimer | kOn | c.count), uint8_t(0x80 | c.range << 4));
        uint64_t end = 0;
        ASSERT_TRUE(lamp.TimerEnd(end));
        EXPECT_EQ(end, 5 + c.minutes * kMinute) << int(c.count);
        EXPECT_TRUE(lamp.Lit(end - 1));
        EXPECT_FALSE(lamp.Lit(end));
        EXPECT_EQ(lamp.Light(end), 0.0f);
    }
    // Without bit 7, or with a count of 0, the timer never runs.
    for (uint8_t reg : {uint8_t(kOn | 3), uint8_t(kOn | kTimer)}) {
        const Lamp lamp = LitAt(0, reg);
        uint64_t end = 0;
        EXPECT_FALSE(lamp.TimerEnd(end));
        EXPECT_TRUE(lamp.Lit(1000 * kMinute));
    }
}

TEST(EmulatorLamp, TimerRestartsWithUseAndWhenArmedAgain) {
    const uint8_t armed = kTimer | kOn | 1; // one minute
    {
        Lamp lamp = LitAt(0, armed);
        lamp.InUse(50 * kSecond); // a scan: the minute counts from here
        EXPECT_TRUE(lamp.Lit(kMinute + 49 * kSecond));
        EXPECT_FALSE(lamp.Lit(kMinute + 50 * kSecond));
        lamp.InUse(2 * kMinute); // too late: use does not light a lamp the timer switched off
        EXPECT_FALSE(lamp.Lit(2 * kMinute));
        lamp.RegistersWritten(armed, 0, 3 * kMinute); // the power bit again lights it
        EXPECT_TRUE(lamp.Lit(3 * kMinute));
        EXPECT_TRUE(lamp.Lit(4 * kMinute - 1));
        EXPECT_FALSE(lamp.Lit(4 * kMinute));
    }
    {
        // The host re-arms the timer by clearing bit 7 and setting it again.
        Lamp lamp = LitAt(0, armed);
        lamp.RegistersWritten(kOn | 1, 0, 30 * kSecond);
        lamp.RegistersWritten(armed, 0, 40 * kSecond);
        EXPECT_TRUE(lamp.Lit(kMinute + 39 * kSecond));
        EXPECT_FALSE(lamp.Lit(kMinute + 40 * kSecond));
    }
    {
        // Cleared bit 7 stops the timer; the lamp stays lit.
        Lamp lamp = LitAt(0, armed);
        lamp.RegistersWritten(kOn | 1, 0, 30 * kSecond);
        EXPECT_TRUE(lamp.Lit(10 * kMinute));
    }
}

TEST(EmulatorLamp, FaultsAndPowerLoss) {
    Lamp dead;
    dead.SetOptions({LampFault::NeverLights, 0.6f, 0});
    dead.RegistersWritten(kOn, 0, 0);
    EXPECT_TRUE(dead.Lit(kMinute)); // the chip drives it
    EXPECT_EQ(dead.Light(kMinute), 0.0f);

    Lamp flickering;
    flickering.SetOptions({LampFault::Flickers, 0.6f, 0});
    flickering.RegistersWritten(kOn, 0, 0);
    EXPECT_EQ(flickering.ExposureLight(0.9f, 6), 0.9f);
    EXPECT_FLOAT_EQ(flickering.ExposureLight(0.9f, 7), 0.72f);
    EXPECT_EQ(Lamp().ExposureLight(0.9f, 7), 0.9f);

    Lamp lamp = LitAt(0, kTimer | kOn | 1);
    lamp.PowerLoss(10 * kSecond);
    EXPECT_FALSE(lamp.Lit(10 * kSecond));
    uint64_t end = 0;
    lamp.RegistersWritten(kOn, 0, 16 * kSecond); // lit again, without the forgotten timer
    EXPECT_FALSE(lamp.TimerEnd(end));
    // It had warmed for 10 s, held its heat for 5 s and cooled for 1 s:
    // 0.6 + 0.4 x (1 - e^-5) x e^(-1/8).
    EXPECT_NEAR(lamp.Light(16 * kSecond), 0.6f + 0.4f * (1.0f - 0.006738f) * 0.882497f, 1e-4);
}
