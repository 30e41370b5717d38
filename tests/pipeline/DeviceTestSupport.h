// The device on the scripted driver, with the framework's resources and classes at hand as
// while the data source runs, on simulated time, alerts answered without a display.
#pragma once

#include "FakeDriver.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CThread.h"
#include "pipeline/device/CFV101.h"
#include "support/FrameworkResources.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Files.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace fv::test {

// The model device with its scan state in view.
class TestDevice : public CFV101 {
public:
    SScanInfo& Info() { return mScanInfo; }
    bool Previewing() const { return mPreview; }
    void SetPreviewFlag(bool preview) { mPreview = preview; }
    uint8_t& CalibrateEveryScan() { return mCalibrateEveryScan; }
    using CDevScanner::ReportStep;
};

// A scan request of `width` x `height` device pixels at `resolution` on both axes.
inline SScanParam Request(uint32_t resolution, double width, double height, uint8_t scanClass,
                          uint8_t bits) {
    SScanParam r{};
    r.xResolution = r.yResolution = float(resolution);
    r.area = TRect<double>(0, 0, width, height);
    r.scanClass = r.outputClass = scanClass;
    r.scanBits = r.outputBits = bits;
    r.dustRemoval = 3;
    r.threshold = 128;
    return r;
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        ASSERT_EQ(fv::test::OpenFrameworkResources(&file_), noErr);
        UseResFile(file_);
        fv::messages::SetAlertsDisplayed(false);
        fv::messages::ResetLastShownCode();
        CThread::SetMainThreadID(0);
        Fake().Reset();
    }
    void TearDown() override {
        CThread::CleanupThreads();
        unload_library();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        CloseResFile(file_);
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        EXPECT_EQ(GetWindowList(), nullptr);
    }

public:
    // Steps reported to the device's callback, in order.
    static void Record(short step, void* user, unsigned char*) {
        static_cast<std::vector<short>*>(user)->push_back(step);
    }

protected:
    clock::ScopedSimulatedTime time_{0};
    LEventDispatcher dispatcher_;
    ResFileRefNum file_ = kResFileNotOpened;
};

} // namespace fv::test
