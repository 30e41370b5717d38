// The scan path end to end: fvscan's own code drives the data source from the build tree's
// TWAIN folder on the emulated scanner (on simulated time), and each file it writes must open
// in libtiff with the asked size, samples, bits and resolution, with the chart's edges where
// the chart puts them, within a pixel.
//
// A cross-section that stays cheap under the sanitizers: a small window over the black patch's
// corner and the gray ramp's dark end at every resolution, each mode and depth, each quarter
// turn once, and the whole glass once. tools/acceptance runs the whole matrix.
#include "emulator/EmulatorBus.h"
#include "support/ChartScan.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace cs = fv::test::chartscan;
using cs::Mode;
using fv::test::ScopedEnv;
using fv::test::TempDir;

namespace {

class FvscanChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        fv::emulator::EmulatorBus::Instance().Plug();
        ForgetTheFoundScanner();
    }
    void TearDown() override {
        EXPECT_FALSE(fv::emulator::EmulatorBus::Instance().IsClaimed());
        fv::emulator::EmulatorBus::Instance().Plug();
    }

    // The driver plug-in looks for the transport lock and the calibration mark only until it
    // has found the mark once, and remembers the find for the life of the process. A scan in
    // an earlier test of this process left the plug-in loaded with the mark found: every test
    // starts as the first scan in a process does.
    static void ForgetTheFoundScanner() {
        void* plugIn = dlopen(FV_DRIVER_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        if (!plugIn)
            return; // not loaded yet: the first opening is still to come
        auto* found = static_cast<int32_t*>(dlsym(plugIn, "_ZN9CBookScan15b_IsFindScannerE"));
        EXPECT_NE(found, nullptr);
        if (found)
            *found = 0;
        dlclose(plugIn);
    }

    void Check(const cs::Case& c) {
        SCOPED_TRACE(cs::Describe(c));
        const cs::Result r = cs::ScanAndCheck(c, out_ / "scan.tiff");
        ASSERT_EQ(r.exitCode, 0) << r.messages;
        for (const std::string& fault : r.check.faults)
            ADD_FAILURE() << fault;
        std::printf("%-40s %zu edges, largest error %.2f px, mean %+.2f %+.2f\n",
                    cs::Describe(c).c_str(), r.check.edges.measured, r.check.edges.maxError,
                    r.check.edges.meanErrorX, r.check.edges.meanErrorY);
    }

    TempDir home_;
    TempDir out_;
    ScopedEnv homeEnv_{"HOME", home_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", home_ / "config"};
    ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", home_.path()};
    ScopedEnv twainEnv_{"FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR};
    ScopedEnv managerEnv_{"FV_TWAIN_DSM", FV_DSM_LIBRARY};
    ScopedEnv prefsEnv_{"FV_LOCAL_PREFERENCES_DIR", FV_DRIVER_DATA_DIR};
    ScopedEnv profilesEnv_{"FV_LOCAL_PROFILES_DIR", FV_PROFILES_BUILD_DIR};
    ScopedEnv backendEnv_{"FV_USB_BACKEND", "emulator"};
    fv::clock::ScopedSimulatedTime time_;
};

// Every resolution once, each mode and depth among them.
TEST_F(FvscanChartTest, AWindowAtEveryResolutionInEveryModeAndDepth) {
    const cs::Case cases[] = {
        {75, Mode::kColor, 8, 0, false},  {150, Mode::kLineart, 1, 0, false},
        {300, Mode::kGray, 16, 0, false}, {600, Mode::kColor, 16, 0, false},
        {1200, Mode::kGray, 8, 0, false}, {2400, Mode::kColor, 8, 0, false},
    };
    for (const cs::Case& c : cases)
        Check(c);
}

// Each direction at its own resolution (--y-resolution apart from --resolution): the chart lies
// where each axis's resolution puts it, also when a quarter turn swaps the two.
TEST_F(FvscanChartTest, EachDirectionAtItsOwnResolution) {
    const cs::Case cases[] = {
        {150, Mode::kColor, 8, 0, false, 300},
        {300, Mode::kGray, 8, 0, false, 75},
        {600, Mode::kColor, 8, 90, false, 150},
    };
    for (const cs::Case& c : cases)
        Check(c);
}

// The memory transfer turns the image by every quarter turn; the chart turns with it.
TEST_F(FvscanChartTest, EveryQuarterTurnPutsTheChartWhereItTurns) {
    const cs::Case cases[] = {
        {300, Mode::kColor, 8, 90, false},
        {150, Mode::kLineart, 1, 180, false},
        {600, Mode::kGray, 8, 270, false},
    };
    for (const cs::Case& c : cases)
        Check(c);
}

// The whole glass: every dark patch and the ramp, from the glass's corner on.
TEST_F(FvscanChartTest, TheWholeGlassHoldsTheWholeChart) {
    Check({75, Mode::kGray, 8, 0, true});
}

// The source declines a scan as it starts when the scanner cannot start it: here the
// carriage's transport lock is closed. The enable fails and leaves the source enabled until the
// host disables it: fvscan does, closes it cleanly, and once the lock is open the next scan in
// the same process opens it again.
TEST_F(FvscanChartTest, AScanDeclinedAsItStartsLeavesTheSourceClosed) {
    const std::shared_ptr<fv::emulator::EmulatedScanner> scanner =
        fv::emulator::EmulatorBus::Instance().Device();
    ASSERT_TRUE(scanner);
    scanner->SetCarriageLocked(true);
    const cs::Result declined = cs::ScanAndCheck({75, Mode::kGray, 8, 0, false}, out_ / "x.tiff");
    EXPECT_EQ(declined.exitCode, 7) << declined.messages; // the transfer failed
    EXPECT_NE(declined.messages.find("does not start the scan"), std::string::npos)
        << declined.messages;
    scanner->SetCarriageLocked(false);
    Check({75, Mode::kGray, 8, 0, false});
}

} // namespace
