// fvscan's cancel against the installed data source on the emulated scanner: the cancel flag
// rises (as Ctrl-C raises it) once the scanner is under way in a large scan; fvscan ends with
// its "cancelled" code at once, leaves no file behind, and the source scans again afterwards.
// The same large scan ends as cleanly when the scanner's supply fails in its middle.
#include "CancelSignal.h"
#include "InstalledFvscan.h"
#include "Scan.h"

#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::scan::ExitCode;
using fv::scan::RunCommand;
using fv::scan::ScanEnvironment;

// Every file left under the folders, by name.
std::vector<std::string> FilesUnder(const std::vector<std::string>& roots) {
    std::vector<std::string> files;
    for (const std::string& root : roots)
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
    return files;
}

// fvscan's progress bar read through a pipe as it comes: `act` runs once, on the watcher's
// thread, when the scanner's progress has passed 1 %.
class ProgressWatch {
public:
    explicit ProgressWatch(std::function<void()> act) : act_(std::move(act)) {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        readEnd_ = ends[0];
        messages_ = fdopen(ends[1], "w");
        if (!messages_) {
            close(ends[1]);
            return;
        }
        watcher_ = std::thread([this] {
            char chunk[512];
            ssize_t n = 0;
            bool acted = false;
            while ((n = read(readEnd_, chunk, sizeof chunk)) > 0) {
                seen_.append(chunk, size_t(n));
                if (!acted && seen_.find("  2%") != std::string::npos) {
                    acted = true;
                    act_();
                }
            }
        });
    }
    ~ProgressWatch() {
        Finish();
        if (readEnd_ >= 0)
            close(readEnd_);
    }
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;

    // fvscan's end of the pipe (null when there is none).
    std::FILE* Messages() const { return messages_; }
    // Closes fvscan's end and waits for the watcher to read the rest: all it read.
    const std::string& Finish() {
        if (messages_) {
            std::fclose(messages_);
            messages_ = nullptr;
        }
        if (watcher_.joinable())
            watcher_.join();
        return seen_;
    }

private:
    std::function<void()> act_;
    int readEnd_ = -1;
    std::FILE* messages_ = nullptr;
    std::thread watcher_;
    std::string seen_;
};

class FvscanCancelOnEmulator : public ::testing::Test, protected fv::test::InstalledFvscan {};

} // namespace

TEST_F(FvscanCancelOnEmulator, TheCancelEndsALargeScanAtOnceAndTheSourceScansAgain) {
    // The flag rises in the middle of a full-glass 600 dpi colour scan.
    std::chrono::steady_clock::time_point raisedAt{};
    uint64_t raisedMicros = 0;
    ProgressWatch watch([&] {
        raisedAt = std::chrono::steady_clock::now();
        raisedMicros = fv::clock::NowMicros();
        fv::scan::RequestCancel();
    });
    ASSERT_NE(watch.Messages(), nullptr);
    const std::string image = out / "full.tif";
    ScanEnvironment environment{watch.Messages(), stdout};
    const ExitCode code =
        RunCommand({"--resolution", "600", "--mode", "Color", "--progress", "-o", image},
                   environment);
    const auto endedAt = std::chrono::steady_clock::now();
    const uint64_t endedMicros = fv::clock::NowMicros();
    const std::string& seen = watch.Finish();

    EXPECT_EQ(code, ExitCode::kCancelled) << seen;
    ASSERT_NE(raisedMicros, 0u) << "the scan never got under way: " << seen;
    const double wall = std::chrono::duration<double>(endedAt - raisedAt).count();
    const double scanner = double(endedMicros - raisedMicros) / 1e6;
    std::printf("[ cancel to the end of fvscan's work: %.3f s wall, %.3f s of the scanner's "
                "time ]\n",
                wall, scanner);
    // The whole scan takes the scanner minutes; stopping it, the chip's stop and half a second
    // of settling, then the driver's second of rest as the source closes.
    EXPECT_LT(scanner, 5.0);
    EXPECT_LT(wall, 30.0);
    EXPECT_EQ(FilesUnder({out.path(), tmp.path()}), std::vector<std::string>{});
    for (const std::string& file : FilesUnder({installed.home.path()}))
        EXPECT_FALSE(fs::path(file).filename().string().starts_with("~")) << file;

    // A new session with the same source scans whole.
    std::FILE* quiet = std::tmpfile();
    const std::string small = out / "small.tif";
    ASSERT_EQ(RunCommand({"--resolution", "75", "-x", "20", "-y", "10", "-o", small},
                         ScanEnvironment{quiet, stdout}),
              ExitCode::kSuccess);
    std::fclose(quiet);
    TIFF* tiff = TIFFOpen(small.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t width = 0, length = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    TIFFClose(tiff);
    // 20 by 10 mm at 75 dpi.
    EXPECT_NEAR(width, 59, 1);
    EXPECT_NEAR(length, 30, 1);
}

// The scanner's supply fails in the middle of a large scan: the command ends with a transfer
// error and the source's message that names the power, in bounded time, and leaves no file
// behind.
TEST_F(FvscanCancelOnEmulator, APowerLossMidScanEndsWithAClearErrorAndNoFile) {
    fv::emulator::EmulatorBus::Instance().Plug();
    std::chrono::steady_clock::time_point lostAt{};
    ProgressWatch watch([&] {
        lostAt = std::chrono::steady_clock::now();
        if (auto device = fv::emulator::EmulatorBus::Instance().Device())
            device->InjectPowerLoss();
    });
    ASSERT_NE(watch.Messages(), nullptr);
    const std::string image = out / "full.tif";
    // The source's alert goes to standard error, as a host without the window has it.
    testing::internal::CaptureStderr();
    const ExitCode code =
        RunCommand({"--resolution", "300", "--mode", "Color", "--progress", "-o", image},
                   ScanEnvironment{watch.Messages(), stdout});
    const auto endedAt = std::chrono::steady_clock::now();
    const std::string alerts = testing::internal::GetCapturedStderr();
    const std::string& seen = watch.Finish();

    ASSERT_NE(lostAt, std::chrono::steady_clock::time_point{}) << "never under way: " << seen;
    EXPECT_EQ(code, ExitCode::kTransferError) << seen;
    EXPECT_NE(alerts.find("The scanner lost its power"), std::string::npos) << alerts;
    EXPECT_LT(std::chrono::duration<double>(endedAt - lostAt).count(), 60.0);
    EXPECT_EQ(FilesUnder({out.path(), tmp.path()}), std::vector<std::string>{});
    fv::emulator::EmulatorBus::Instance().Plug();
}
