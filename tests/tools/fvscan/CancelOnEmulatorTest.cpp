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

class FvscanCancelOnEmulator : public ::testing::Test, protected fv::test::InstalledFvscan {};

} // namespace

TEST_F(FvscanCancelOnEmulator, TheCancelEndsALargeScanAtOnceAndTheSourceScansAgain) {
    // The progress bar goes through a pipe; a watcher raises the flag once the scanner's
    // progress has passed 1 %, in the middle of a full-glass 600 dpi colour scan.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::FILE* messages = fdopen(pipeEnds[1], "w");
    ASSERT_NE(messages, nullptr);
    std::chrono::steady_clock::time_point raisedAt{};
    uint64_t raisedMicros = 0;
    std::string seen;
    std::thread watcher([&] {
        char chunk[512];
        ssize_t n = 0;
        bool raised = false;
        while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
            seen.append(chunk, size_t(n));
            if (!raised && seen.find("  2%") != std::string::npos) {
                raised = true;
                raisedAt = std::chrono::steady_clock::now();
                raisedMicros = fv::clock::NowMicros();
                fv::scan::RequestCancel();
            }
        }
    });
    const std::string image = out / "full.tif";
    ScanEnvironment environment{messages, stdout};
    const ExitCode code =
        RunCommand({"--resolution", "600", "--mode", "Color", "--progress", "-o", image},
                   environment);
    const auto endedAt = std::chrono::steady_clock::now();
    const uint64_t endedMicros = fv::clock::NowMicros();
    std::fclose(messages);
    watcher.join();
    close(pipeEnds[0]);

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
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::FILE* messages = fdopen(pipeEnds[1], "w");
    ASSERT_NE(messages, nullptr);
    std::chrono::steady_clock::time_point lostAt{};
    std::string seen;
    std::thread watcher([&] {
        char chunk[512];
        ssize_t n = 0;
        bool lost = false;
        while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
            seen.append(chunk, size_t(n));
            if (!lost && seen.find("  2%") != std::string::npos) {
                lost = true;
                lostAt = std::chrono::steady_clock::now();
                if (auto device = fv::emulator::EmulatorBus::Instance().Device())
                    device->InjectPowerLoss();
            }
        }
    });
    const std::string image = out / "full.tif";
    // The source's alert goes to standard error, as a host without the window has it.
    testing::internal::CaptureStderr();
    const ExitCode code =
        RunCommand({"--resolution", "300", "--mode", "Color", "--progress", "-o", image},
                   ScanEnvironment{messages, stdout});
    const auto endedAt = std::chrono::steady_clock::now();
    const std::string alerts = testing::internal::GetCapturedStderr();
    std::fclose(messages);
    watcher.join();
    close(pipeEnds[0]);

    ASSERT_NE(lostAt, std::chrono::steady_clock::time_point{}) << "never under way: " << seen;
    EXPECT_EQ(code, ExitCode::kTransferError) << seen;
    EXPECT_NE(alerts.find("The scanner lost its power"), std::string::npos) << alerts;
    EXPECT_LT(std::chrono::duration<double>(endedAt - lostAt).count(), 60.0);
    EXPECT_EQ(FilesUnder({out.path(), tmp.path()}), std::vector<std::string>{});
    fv::emulator::EmulatorBus::Instance().Plug();
}
