// Final scans of the emulated scanner through the model device (calibrating before its first
// scan), the real driver plug-in and the scan thread into the line buffer, drained as the
// memory transfer drains it.
#include "ScanThreadSupport.h"

#include "classlib/LEventDispatcher.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "emulator/EmulatorBus.h"
#include "pipeline/device/CScanFlow.h"
#include "toolbox/Clock.h"
#include "toolbox/EventLoopTimers.h"
#include "toolbox/EventQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

using namespace fv::test;

namespace {

using fv::emulator::EmulatorBus;

class ScanThreadOnEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        scanner = EmulatorBus::Instance().Plug();
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        fv::messages::SetAlertsDisplayed(false);
        CThread::SetMainThreadID(0);
    }
    void TearDown() override {
        CThread::CleanupThreads();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        EXPECT_FALSE(EmulatorBus::Instance().IsClaimed());
        EXPECT_TRUE(FilesIn(PrivateTemp()).empty());
        EmulatorBus::Instance().Plug();
    }

    // `width` x `height` pixels at `resolution`, an inch from the glass's top left corner, in
    // the colour mode of the scan-flow flag: the device scans in the row's format.
    void Request(CScanner& d, uint32_t resolution, uint32_t width, uint32_t height,
                 uint32_t flowFlag) {
        // The table has no flatbed row for gray 16: the device then scans it as it is, with
        // no corrections.
        const SScanFlow* row = CScanFlow::GetScanFlow()->Change(SFlowHeader{6, 0, flowFlag});
        const uint32_t format = row ? row->deviceFormat : 3;
        static const uint8_t kDeviceClass[] = {2, 2, 1, 1, 0};
        static const uint8_t kDeviceBits[] = {24, 48, 8, 16, 1};
        SScanParam r{};
        r.xResolution = r.yResolution = float(resolution);
        r.area = TRect<double>(resolution, resolution, resolution + width, resolution + height);
        r.scanClass = kDeviceClass[format];
        r.scanBits = kDeviceBits[format];
        r.outputClass = flowFlag == kFlowBlackWhite ? 0 : flowFlag >= kFlowGray8 ? 1 : 2;
        r.outputBits = flowFlag == kFlowBlackWhite ? 1
                       : flowFlag == kFlowGray8    ? 8
                       : flowFlag == kFlowGray16   ? 16
                       : flowFlag == kFlowColor24  ? 24
                                                   : 48;
        r.dustRemoval = 3;
        r.threshold = 128;
        d.SetScanParam(&r, false, 0, 0);
    }

    fv::test::ScopedEnv backend{"FV_USB_BACKEND", "emulator"};
    // The calibration the device runs before its first scan keeps its files here.
    TempDir config;
    fv::test::ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
    // The controller of the environment makes the scan-flow table.
    ScanEnvironment env{FilterParamFile(true)};
    TempDir temp;
    TempFolderIop iop{temp.path()};
    fv::clock::ScopedSimulatedTime time;
    std::shared_ptr<fv::emulator::EmulatedScanner> scanner;
    LEventDispatcher dispatcher_;
};

TEST_F(ScanThreadOnEmulatorTest, FinalScansReachTheLineBufferWithTheirGeometry) {
    struct Case {
        const char* name;
        uint32_t resolution;
        uint32_t flowFlag;
        uint32_t rowBytes; // for 123 pixels
    };
    // 100 dpi is no optical resolution: the device scans finer and the thread resamples.
    const Case cases[] = {
        {"colour 24", 150, kFlowColor24, 369}, {"colour 48", 300, kFlowColor48, 738},
        {"gray 8", 100, kFlowGray8, 123},      {"gray 16", 150, kFlowGray16, 246},
        {"line art", 300, kFlowBlackWhite, 16}, {"colour 24 resampled", 100, kFlowColor24, 369},
        {"line art resampled", 100, kFlowBlackWhite, 16},
    };
    CFV101 d;
    ASSERT_TRUE(d.Find(false));
    ASSERT_EQ(d.Initialize(), 0);
    for (const Case& c : cases) {
        Request(d, c.resolution, 123, 77, c.flowFlag);
        const DrainResult r = ScanAndDrain(d);
        ASSERT_EQ(r.error, 0) << c.name;
        EXPECT_EQ(r.rowBytes, c.rowBytes) << c.name;
        EXPECT_EQ(r.RowCount(), 77u) << c.name;
        const SImageInfo& final = d.GetScanThread()->GetFinalInfo();
        EXPECT_EQ(final.width, 123u) << c.name;
        EXPECT_EQ(final.height, 77u) << c.name;
        EXPECT_EQ(final.xResolution, c.resolution) << c.name;
        // The glass's chart is no flat field.
        const auto [lo, hi] = std::minmax_element(r.rows.begin(), r.rows.end());
        EXPECT_LT(int(*lo) + (c.flowFlag == kFlowBlackWhite ? 0 : 32), int(*hi)) << c.name;
        if (::testing::Test::HasFailure())
            break;
        EXPECT_FALSE(d.IsScanMode()) << c.name;
    }
    d.CloseDriver();
    // The first scan calibrated, and its results went to the test's own folder.
    size_t calibrationFiles = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(config.path()))
        calibrationFiles += entry.is_regular_file() ? 1 : 0;
    EXPECT_GT(calibrationFiles, 0u);
}

TEST_F(ScanThreadOnEmulatorTest, ACancelMidScanEndsWithinABandAndLeavesNoFiles) {
    CFV101 d;
    ASSERT_TRUE(d.Find(false));
    ASSERT_EQ(d.Initialize(), 0);
    // 2 MiB of line buffer hold 640 rows of 1092 bytes; the scan has 1200.
    Request(d, 300, 364, 1200, kFlowColor24);
    uint64_t atCancel = 0;
    const DrainResult r = ScanAndDrain(d, [&](uint64_t rows) {
        if (atCancel == 0) {
            atCancel = rows + d.GetImageBuffer()->GetCurrentPos();
            d.SetScanError(-128);
        }
    });
    EXPECT_EQ(r.error, -128);
    EXPECT_GT(atCancel, 0u);
    EXPECT_LT(r.RowCount(), atCancel + 64);
    EXPECT_FALSE(d.IsScanMode());
    d.CloseDriver();
}

// A cancel from the scan dialog while the lamp warms up (it sets the scan's error while the
// main thread stands still, from the events the warm-up hands out) ends the scan within a
// second, as a cancel, with nothing shown and no files left.
TEST_F(ScanThreadOnEmulatorTest, ACancelDuringWarmUpEndsTheScanWithinASecond) {
    // A slow lamp, lit from cold after a power loss.
    scanner->SetLamp({fv::emulator::LampFault::None, 0.2f, 60'000'000});
    CFV101 d;
    ASSERT_TRUE(d.Find(false));
    ASSERT_EQ(d.Initialize(), 0);
    Request(d, 300, 364, 300, kFlowColor24);
    scanner->InjectPowerLoss();
    fv::messages::ResetLastShownCode();
    struct Seen {
        CFV101* device;
        uint64_t cancelledAt = 0;
    } seen{&d};
    d.SetScanPhaseProc(
        [](uint32_t phase, void* user) {
            auto* s = static_cast<Seen*>(user);
            if (phase == kScanPhaseWarmingUp && s->cancelledAt == 0) {
                s->cancelledAt = fv::clock::NowMicros();
                s->device->SetScanError(-128);
            }
        },
        &seen);
    const DrainResult r = ScanAndDrain(d);
    const uint64_t end = fv::clock::NowMicros();
    ASSERT_NE(seen.cancelledAt, 0u) << "the lamp was warm already";
    EXPECT_EQ(r.error, -128);
    EXPECT_EQ(r.RowCount(), 0u);
    EXPECT_LT(end - seen.cancelledAt, 1'000'000u) << "the warm-up ran on after the cancel";
    EXPECT_EQ(fv::messages::LastShownCode(), 0);
    EXPECT_FALSE(d.IsScanMode());
    d.CloseDriver();
}

size_t FilesUnder(const std::string& folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        n += entry.is_regular_file() ? 1 : 0;
    return n;
}

// Image bytes the host read in these requests.
uint64_t BytesRead(const std::vector<fv::emulator::TraceEntry>& trace) {
    uint64_t n = 0;
    for (const auto& entry : trace) {
        if (entry.kind == fv::emulator::TraceEntry::Kind::BulkIn &&
            entry.result == fv::emulator::Result::Ok)
            n += entry.data.size();
    }
    return n;
}

// The scan dialog's cancel while the driver calibrates before the first scan: the click comes
// through the events the scanning thread serves while the calibration runs on a thread of its
// own (an event-loop timer stands for it here, handled where the click would be). The
// calibration stops at once: after the cancel the host reads no more than the one piece of
// image data the driver had asked for (at most 64512 bytes), and short of what a whole
// calibration reads. The scan ends as a cancel, with no row, no calibration file and nothing
// shown, and the next scan calibrates and scans.
//
// What the scan does after the cancel is counted, not timed: the calibration thread keeps the
// simulated time and runs on while the scanning thread waits for a processor, so the clock's
// reading at the cancel depends on the machine's load.
TEST_F(ScanThreadOnEmulatorTest, ACancelDuringCalibrationStopsItAtOnce) {
    const auto started = std::chrono::steady_clock::now();
    CFV101 d;
    ASSERT_TRUE(d.Find(false));
    ASSERT_EQ(d.Initialize(), 0);
    Request(d, 300, 364, 300, kFlowColor24);
    fv::messages::ResetLastShownCode();
    struct Seen {
        CFV101* device;
        fv::emulator::EmulatedScanner* scanner;
        EventLoopTimerRef timer = nullptr;
        bool cancelled = false;
        uint64_t readBeforeCancel = 0;
        uint64_t wholeCalibration = 0; // read by the next scan's calibration
    } seen{&d, scanner.get()};
    scanner->SetTracing(true);
    d.SetScanPhaseProc(
        [](uint32_t phase, void* user) {
            auto* s = static_cast<Seen*>(user);
            if (phase != kScanPhaseCalibrating || s->timer)
                return;
            // The calibration's data so far is no part of the count.
            s->scanner->TakeTrace();
            InstallEventLoopTimer(
                GetMainEventLoop(), 0.8, 0,
                [](EventLoopTimerRef, void* data) {
                    auto* seen = static_cast<Seen*>(data);
                    seen->cancelled = true;
                    seen->device->SetScanError(-128);
                    seen->readBeforeCancel = BytesRead(seen->scanner->TakeTrace());
                },
                s, &s->timer);
        },
        &seen);
    const DrainResult r = ScanAndDrain(d);
    const uint64_t readAfterCancel = BytesRead(scanner->TakeTrace());
    if (seen.timer)
        RemoveEventLoopTimer(seen.timer);
    ASSERT_TRUE(seen.cancelled) << "the cancel came after the calibration";
    EXPECT_EQ(r.error, -128);
    EXPECT_EQ(r.RowCount(), 0u);
    // The calibration was reading its stripes when the cancel came.
    EXPECT_GT(seen.readBeforeCancel, 0u);
    EXPECT_LE(readAfterCancel, 64512u) << "the calibration ran on after the cancel";
    EXPECT_EQ(fv::messages::LastShownCode(), 0);
    EXPECT_FALSE(d.IsScanMode());
    EXPECT_EQ(FilesUnder(config.path()), 0u) << "a cancelled calibration left its file";

    // The next scan calibrates whole: what it reads until it starts scanning.
    d.SetScanPhaseProc(
        [](uint32_t phase, void* user) {
            auto* s = static_cast<Seen*>(user);
            if (phase == kScanPhaseCalibrating)
                s->scanner->TakeTrace();
            else if (phase == kScanPhaseScanning)
                s->wholeCalibration = BytesRead(s->scanner->TakeTrace());
        },
        &seen);
    Request(d, 300, 364, 300, kFlowColor24);
    const DrainResult again = ScanAndDrain(d, {}, false);
    scanner->SetTracing(false);
    EXPECT_EQ(again.error, 0);
    EXPECT_EQ(again.RowCount(), 300u);
    EXPECT_GT(FilesUnder(config.path()), 0u);
    EXPECT_LT(seen.readBeforeCancel + readAfterCancel, seen.wholeCalibration)
        << "the cancelled calibration read it all";
    d.CloseDriver();
    // Only against a hang: the whole test takes seconds even on a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(2));
}

} // namespace
