// The surroundings of a preview on the emulated scanner: the framework's resources, the
// emulator as the USB backend, a configuration folder of the test's own for the driver's
// calibration, an open image cache, silenced alerts and simulated time; and a recorder of the
// preview's row messages.
#pragma once

#include "classlib/LEventDispatcher.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageHandler.h"
#include "core/runtime/CThread.h"
#include "emulator/EmulatorBus.h"
#include "pipeline/image/CImage.h"
#include "pipeline/threads/CPreviewThread.h"
#include "support/FrameworkResources.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Files.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fv::test {

using PreviewRows = std::pair<unsigned long, unsigned long>;

// Records the preview's row messages; `onBand` runs at each band message.
class PreviewRecorder : public CMessageHandler {
public:
    void HandleMessage(long code, unsigned long first, unsigned long last) override {
        if (code != kMsgPreviewRows)
            return;
        rows.emplace_back(first, last);
        if (last != 0 && onBand)
            onBand();
    }
    std::vector<PreviewRows> rows;
    std::function<void()> onBand;
};

class PreviewOnEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        scanner_ = fv::emulator::EmulatorBus::Instance().Plug();
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        ASSERT_EQ(fv::test::OpenFrameworkResources(&file_), noErr);
        UseResFile(file_);
        fv::messages::SetAlertsDisplayed(false);
        CThread::SetMainThreadID(0);
        int32_t dirID = 0;
        ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
    }
    void TearDown() override {
        CImage::ReleaseImageCache();
        CThread::CleanupThreads();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        CloseResFile(file_);
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        EXPECT_FALSE(fv::emulator::EmulatorBus::Instance().IsClaimed());
        fv::emulator::EmulatorBus::Instance().Plug();
    }

    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    TempDir tmp_;
    // The driver keeps its calibration files in the user's configuration folder.
    TempDir config_;
    TempDir cache_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path()};
    fv::clock::ScopedSimulatedTime time_;
    std::shared_ptr<fv::emulator::EmulatedScanner> scanner_;
    LEventDispatcher dispatcher_;
    ResFileRefNum file_ = kResFileNotOpened;
};

} // namespace fv::test
