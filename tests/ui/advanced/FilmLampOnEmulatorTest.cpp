// The page on the emulated scanner, through the driver plug-in and on simulated time: the film
// adapter's source lights and warms the transparency lamp, the flatbed's source brings its own
// lamp back, and the calibration command calibrates the scanner on its own thread.
#include "PageFixture.h"

#include "../../support/TestEnvironment.h"
#include "core/runtime/CThread.h"
#include "emulator/EmulatedScanner.h"
#include "emulator/EmulatorBus.h"
#include "pipeline/device/CFV101.h"
#include "toolbox/Clock.h"
#include "toolbox/Timer.h"
#include "ui/advanced/image/CAdvImage.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace fv::test;

class FilmLampOnEmulator : public PageFixture {
protected:
    void Configure() override {
        emulated_ = fv::emulator::EmulatorBus::Instance().Plug();
        emulated_->SetFilmAdapterAttached(true);
        CThread::SetMainThreadID(0);
        device_ = std::make_unique<CFV101>();
        ASSERT_TRUE(device_->Find(false));
        ASSERT_EQ(device_->Initialize(), 0);
        ASSERT_TRUE(device_->IsEnableFAU());
        host_.scanner = device_.get();
    }
    void TearDown() override {
        if (device_) {
            device_->CloseDriver();
            device_.reset();
        }
        PageFixture::TearDown();
        CThread::CleanupThreads();
        fv::emulator::EmulatorBus::Instance().Plug();
    }
    // Lets simulated time pass while the main thread idles.
    static void Wait(UInt32 ticks) {
        const UInt32 until = TickCount() + ticks;
        while (TickCount() < until)
            Delay(6, nullptr);
    }

    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    TempDir tmp_;
    TempDir config_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path()};
    fv::clock::ScopedSimulatedTime time_;
    std::shared_ptr<fv::emulator::EmulatedScanner> emulated_;
    std::unique_ptr<CFV101> device_;
};

TEST_F(FilmLampOnEmulator, TheFilmSourceWarmsTheTransparencyLampAndTheFlatbedTakesItBack) {
    Put(ICAP_LIGHTPATH, 0);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(emulated_->TransparencyLampLight(), 0.0f);

    long film = 2; // colour negative film
    Panel().ListenToMessage(CAdvMain::msg_ImageSource, &film);
    ASSERT_EQ(Get(ICAP_LIGHTPATH), 1u);
    EXPECT_EQ(Get(kCapFilmType), 0u);
    EXPECT_EQ(ValueOf('aIms'), 2);
    // The switch returns once the lamp is steady.
    EXPECT_GT(emulated_->TransparencyLampLight(), 0.9f) << "warmed up on the film source";
    // And it stays lit while the page waits for the user.
    Wait(60 * 10);
    EXPECT_GT(emulated_->TransparencyLampLight(), 0.9f);

    long flatbed = 1;
    Panel().ListenToMessage(CAdvMain::msg_ImageSource, &flatbed);
    ASSERT_EQ(Get(ICAP_LIGHTPATH), 0u);
    EXPECT_EQ(emulated_->TransparencyLampLight(), 0.0f);
    EXPECT_GT(emulated_->LampLight(), 0.0f);
}

} // namespace

namespace {

size_t FilesUnder(const std::string& folder) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file())
            ++n;
    return n;
}

TEST_F(FilmLampOnEmulator, TheCalibrationCommandCalibratesTheScannerOnItsOwnThread) {
    Put(ICAP_LIGHTPATH, 0);
    ASSERT_NE(Open(), nullptr);
    const uint64_t scansBefore = emulated_->ScansStarted();
    const size_t filesBefore = FilesUnder(config_.path());
    fv::messages::ResetLastShownCode();
    CIop::sExitDriverFlag = false;
    CAdvImage* image = page_->GetAdvImage();
    image->ListenToMessage(CAdvImage::msg_Calibrate, nullptr);
    ASSERT_TRUE(image->IsCalibrationActive());
    // The main window's idle task: polls without waiting on the run, while simulated time
    // passes (bounded in real time, however busy the machine is).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (image->IsCalibrating() && std::chrono::steady_clock::now() < deadline) {
        Delay(6, nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_FALSE(image->IsCalibrating());
    image->EndCalibration();
    EXPECT_EQ(fv::messages::LastShownCode(), 0);
    EXPECT_FALSE(CIop::sExitDriverFlag);
    EXPECT_GT(emulated_->ScansStarted(), scansBefore) << "the calibration reads the scanner";
    EXPECT_GT(FilesUnder(config_.path()), filesBefore) << "new calibration files";
}

} // namespace
