// The model device with the real driver plug-in, loaded from the build tree's Plugins folder,
// and the transport bundle on the emulated scanner.
#include "pipeline/device/CFV101.h"
#include "pipeline/device/DriverBridge.h"

#include "classlib/LEventDispatcher.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CThread.h"
#include "emulator/EmulatorBus.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/FrameworkResources.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Files.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Resources.h"
#include "toolbox/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using fv::emulator::EmulatorBus;
using fv::emulator::FaultMoment;

size_t ProcessThreads() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

void Record(short step, void* user, unsigned char*) {
    static_cast<std::vector<short>*>(user)->push_back(step);
}

class CFV101OnEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        scanner = EmulatorBus::Instance().Plug();
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        ASSERT_EQ(fv::test::OpenFrameworkResources(&file_), noErr);
        UseResFile(file_);
        fv::messages::SetAlertsDisplayed(false);
        fv::messages::ResetLastShownCode();
        CThread::SetMainThreadID(0);
        threadsBefore = ProcessThreads();
    }
    void TearDown() override {
        CThread::CleanupThreads();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        CloseResFile(file_);
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        // Nothing is left behind: no window, no claim on the scanner, no thread, no file.
        EXPECT_EQ(GetWindowList(), nullptr);
        EXPECT_FALSE(EmulatorBus::Instance().IsClaimed());
        EXPECT_EQ(ProcessThreads(), threadsBefore);
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
        EmulatorBus::Instance().Plug();
    }

    // A preview request of 2 x 1 inches of colour at 150 dpi.
    static void Request(CFV101& d) {
        SScanParam r{};
        r.xResolution = r.yResolution = 150;
        r.area = TRect<double>(0, 0, 300, 150);
        r.scanClass = r.outputClass = 2;
        r.scanBits = r.outputBits = 24;
        r.dustRemoval = 3;
        d.SetScanParam(&r, true, 150, 150);
    }

    fv::test::ScopedEnv backend{"FV_USB_BACKEND", "emulator"};
    fv::test::TempDir tmp;
    // The driver keeps its calibration files in the user's configuration folder.
    fv::test::TempDir config;
    fv::test::ScopedEnv tmpEnv{"TMPDIR", tmp.path()};
    fv::test::ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
    fv::clock::ScopedSimulatedTime time;
    std::shared_ptr<fv::emulator::EmulatedScanner> scanner;
    LEventDispatcher dispatcher_;
    ResFileRefNum file_ = kResFileNotOpened;
    size_t threadsBefore = 0;
};

TEST_F(CFV101OnEmulatorTest, FindsOpensWarmsUpPreviewsAndCloses) {
    {
        CFV101 d;
        EXPECT_TRUE(d.Find(false));
        EXPECT_FALSE(EmulatorBus::Instance().IsClaimed());
        ASSERT_EQ(d.Initialize(), 0);
        unsigned long resolution = 0;
        TRect<uint32_t> glass;
        d.GetBookScanArea(&resolution, &glass);
        EXPECT_EQ(resolution, 2400u);
        EXPECT_EQ(glass.right, 20416u);
        EXPECT_EQ(glass.bottom, 28064u);
        EInterfaceMode mode = kInterfaceUSB11;
        EXPECT_EQ(d.GetInterfaceMode(mode), 0); // the open driver answers
        EXPECT_EQ(mode, kInterfaceUSB20);

        Request(d);
        std::vector<short> steps;
        d.SetScanCallbackProc(Record, &steps);
        const short status = d.StartPreview(true);
        ASSERT_GE(steps.size(), 2u);
        EXPECT_EQ(steps[1], 1); // the lamp is lit
        ASSERT_EQ(status, 0);
        EXPECT_EQ(steps.back(), 10);
        // No calibration file yet: the driver calibrated.
        EXPECT_NE(std::find(steps.begin(), steps.end(), 8), steps.end());
        SScanInfo info{};
        d.GetScanInfo(&info);
        std::vector<unsigned char> band(size_t(info.rowBytes) * 10);
        EXPECT_EQ(d.ContinueScan(10, band.data()), 0);
        EXPECT_EQ(d.GetLinesRead(), 10u);
        d.FinishScan();
        d.CloseDriver();
    }
}

TEST_F(CFV101OnEmulatorTest, TheWarmUpIsCancelledByAKey) {
    scanner->SetLamp({fv::emulator::LampFault::None, 0.2f, 60'000'000});
    CFV101 d;
    ASSERT_EQ(d.Initialize(), 0);
    Request(d);
    // The supply fails: the driver starts the lamp's warm-up over.
    scanner->InjectPowerLoss();
    fv::test::PostKeyDown(27); // Escape, answered by the warm-up dialog
    std::vector<short> steps;
    d.SetScanCallbackProc(Record, &steps);
    EXPECT_EQ(d.StartPreview(true), -128);
    EXPECT_EQ(steps, std::vector<short>{0});
    EXPECT_EQ(d.GetScanError(), -128);
    EXPECT_EQ(fv::messages::LastShownCode(), 0);
    d.CloseDriver();
}

TEST_F(CFV101OnEmulatorTest, AnUnpluggedScannerEndsEachPhaseWithTheDriversMessage) {
    struct Case {
        const char* phase;
        bool beforeOpening;
        uint64_t afterMicros; // into the warm-up
    };
    const Case cases[] = {{"open", true, 0}, {"warm-up", false, 500'000}};
    for (const Case& c : cases) {
        scanner = EmulatorBus::Instance().Plug();
        scanner->SetLamp({fv::emulator::LampFault::None, 0.2f, 60'000'000});
        fv::messages::ResetLastShownCode();
        CFV101 d;
        if (c.beforeOpening) {
            scanner->SetPlugged(false);
            EXPECT_FALSE(d.Find(false)) << c.phase;
            EXPECT_EQ(d.Initialize(), 1) << c.phase; // no scanner answers
            EXPECT_EQ(fv::messages::LastShownCode(), 1);
        } else {
            ASSERT_EQ(d.Initialize(), 0) << c.phase;
            Request(d);
            scanner->InjectPowerLoss(); // a warm-up from the start
            scanner->ScheduleUnplug(FaultMoment::AfterMicros(c.afterMicros));
            std::vector<short> steps;
            d.SetScanCallbackProc(Record, &steps);
            EXPECT_EQ(d.StartPreview(true), 155) << c.phase;
            EXPECT_EQ(steps, std::vector<short>{0}); // the lamp never got lit
            EXPECT_EQ(fv::messages::LastShownCode(), 155);
            EXPECT_FALSE(d.IsScanMode());
        }
        d.CloseDriver();
        // Plugged back in, the scanner is found again.
        scanner = EmulatorBus::Instance().Plug();
        EXPECT_TRUE(d.Find(false)) << c.phase;
    }
}

TEST_F(CFV101OnEmulatorTest, ACancelEndsTheDriversWaitAtOnce) {
    // Opening waits for the mark scan's data, which never comes: the driver would wait its
    // 51 s. A cancel from another thread two seconds into the opening ends it at the next poll.
    scanner->SetDataNeverComes(true);
    // The driver scans for the mark at its first opening in the process only: make this one
    // the first.
    ASSERT_EQ(load_library(), 0);
    void* plugIn = dlopen((DriverPlugInPath() + "/Contents/Linux/QVLR7731_Library.so").c_str(),
                          RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(plugIn, nullptr);
    auto* found = static_cast<int32_t*>(dlsym(plugIn, "_ZN9CBookScan15b_IsFindScannerE"));
    ASSERT_NE(found, nullptr);
    *found = 0;
    CFV101 d;
    std::atomic<bool> waiting{false};
    std::atomic<uint64_t> cancelledAt{0};
    std::thread canceller;
    short status = 0;
    uint64_t start = 0, end = 0;
    {
        // The driver's waits on this thread keep the time and the canceller's wait follows
        // them, so the cancel comes two seconds into the opening however the threads run.
        fv::clock::ScopedTimeKeeper keeper;
        start = fv::clock::NowMicros();
        canceller = std::thread([&] {
            waiting = true;
            fv::clock::WaitMicros(start + 2'000'000 - fv::clock::NowMicros());
            cancelledAt = fv::clock::NowMicros();
            d.SetScanError(-128);
        });
        while (!waiting)
            std::this_thread::yield();
        status = d.Initialize();
        end = fv::clock::NowMicros();
    }
    canceller.join();
    // The driver's "cancelled", which the user who asked for it is not shown.
    EXPECT_EQ(status, 187);
    EXPECT_EQ(fv::messages::LastShownCode(), 0);
    // The cancel came at its time, and the chip's stop and the carriage's settling follow it;
    // the wait itself would have run on for most of its 51 s.
    EXPECT_GE(cancelledAt, start + 2'000'000);
    EXPECT_LT(end - cancelledAt, 5'000'000u) << "the wait ran on after the cancel";
    d.CloseDriver();
    dlclose(plugIn);

    // The cancel is used up: the next opening waits for the scanner as it should and opens.
    scanner = EmulatorBus::Instance().Plug();
    fv::messages::ResetLastShownCode();
    CFV101 again;
    again.SetScanError(-128); // no driver operation under way: nothing to end
    again.ClearScanError();
    EXPECT_EQ(again.Initialize(), 0);
    again.CloseDriver();
}

} // namespace
