// fvscan --source-progress on an X display (Xvfb): the data source shows its scan progress
// window during a real scan of the emulated scanner, and a click on its Cancel button, played
// through XTest, ends the scan as cancelled at the scanner, with nothing left behind. The
// window's picture goes to the build tree's screens/.
#include "ImageWriter.h"
#include "OutputFile.h"

#include "core/InstalledSource.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"
#include "tools/fvscan/ScreenPicture.h"
#include "tools/fvscan/UiFvscanProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fv::test::TempDir;
using fv::test::XProbe;
using fv::test::UiFvscan;
using fv::test::WaitFor;
using fv::test::WritePicture;
using fv::test::XvfbServer;

// The Cancel button 'Halt' of layout 200, in the window's content.
constexpr int kCancelH = 240 + 40;
constexpr int kCancelV = 80 + 10;
// A point inside the left end of the bar 'Prog' (20, 40, 250 x 14).
constexpr int kBarH = 23;
constexpr int kBarV = 47;

std::vector<std::string> FilesUnder(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    return files;
}

} // namespace

TEST(FvscanSourceProgressOnDisplay, TheSourcesWindowShowsTheScanAndItsCancelEndsIt) {
    if (!XvfbServer::Installed())
        GTEST_SKIP() << "Xvfb is not installed: the window is not tried on a display";
    std::string why;
    auto server = XvfbServer::Start(&why);
    ASSERT_NE(server, nullptr) << why;
    auto probe = XProbe::Open(server->DisplayName());
    ASSERT_NE(probe, nullptr);

    fv::test::InstalledSource installed;
    TempDir out, tmp;
    fv::test::ScopedEnv tmpEnv{"TMPDIR", tmp.path()};
    fv::test::ScopedEnv twain{"FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR};
    fv::test::ScopedEnv manager{"FV_TWAIN_DSM", FV_DSM_LIBRARY};
    const std::string image = out / "scan.tif";
    // A full-glass colour scan at 300 dpi takes the emulated scanner minutes.
    UiFvscan fvscan({"--source-progress", "--resolution", "300", "--mode", "Color", "-o",
                          image},
                         server->DisplayName());
    ASSERT_TRUE(fvscan.Started());

    uint32_t window = 0;
    const bool shown = WaitFor(
        [&] {
            if (fvscan.Poll() >= 0)
                return true;
            for (uint32_t w : probe->Stacking())
                if (probe->Title(w) == "Scanning" && probe->Viewable(w))
                    window = w;
            return window != 0;
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(shown && window != 0) << "no progress window; fvscan ended with " << fvscan.Poll();

    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    EXPECT_EQ(width, 340);
    EXPECT_EQ(height, 112);
    // The scanner gets under way (its preparation keeps the source busy): the bar's first
    // pixels fill once the first lines have come.
    const std::vector<uint32_t> empty = probe->Pixels(window, kBarH, kBarV, 1, 1);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(WaitFor(
        [&] {
            return fvscan.Poll() >= 0 || probe->Pixels(window, kBarH, kBarV, 1, 1) != empty;
        },
        std::chrono::seconds(120)))
        << "the bar never moved";
    const std::vector<uint32_t> pixels = probe->Pixels(window, 0, 0, width, height);
    ASSERT_EQ(pixels.size(), size_t(width) * size_t(height));
    WritePicture(std::string(FV_SCREENS_DIR) + "/scan-progress-on-display.png", pixels, width,
                 height);
    ASSERT_EQ(fvscan.Poll(), -1) << "the scan ended before the user could cancel it";

    const auto clicked = Clock::now();
    probe->Click(x + kCancelH, y + kCancelV);
    const bool closed = WaitFor(
        [&] { return fvscan.Poll() >= 0 || !probe->Viewable(window); },
        std::chrono::seconds(60));
    const double toClose = std::chrono::duration<double>(Clock::now() - clicked).count();
    ASSERT_TRUE(WaitFor([&] { return fvscan.Poll() >= 0; }, std::chrono::seconds(60)));
    const double toExit = std::chrono::duration<double>(Clock::now() - clicked).count();
    std::printf("[ Cancel to the window's close: %.3f s; to fvscan's exit: %.3f s ]\n", toClose,
                toExit);
    EXPECT_TRUE(closed);
    // 6: cancelled. The full scan would have taken minutes more.
    EXPECT_EQ(fvscan.Poll(), 6);
    // Between two strips of the transfer the source takes the click; the scanner stops within
    // a second. The bound only tells a click that ends the scan from one that is ignored.
    EXPECT_LT(toClose, 10.0);
    EXPECT_EQ(FilesUnder(out.path()), std::vector<std::string>{});
    EXPECT_EQ(FilesUnder(tmp.path()), std::vector<std::string>{});
}
