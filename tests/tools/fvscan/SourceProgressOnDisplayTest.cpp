// fvscan --source-progress on an X display (Xvfb): the data source shows its scan progress
// window during a real scan of the emulated scanner, and a click on its Cancel button, played
// through XTest, ends the scan as cancelled at the scanner, with nothing left behind. The
// window's picture goes to the build tree's screens/.
#include "support/TestEnvironment.h"
#include "tools/fvscan/FvscanOnDisplay.h"
#include "tools/fvscan/ScreenPicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using fv::test::FilesUnder;
using fv::test::WaitFor;
using fv::test::WritePicture;

// The Cancel button 'Halt' of layout 200, in the window's content.
constexpr int kCancelH = 240 + 40;
constexpr int kCancelV = 80 + 10;
// A point inside the left end of the bar 'Prog' (20, 40, 250 x 14).
constexpr int kBarH = 23;
constexpr int kBarV = 47;

using FvscanSourceProgressOnDisplay = fv::test::FvscanOnDisplay;

} // namespace

TEST_F(FvscanSourceProgressOnDisplay, TheSourcesWindowShowsTheScanAndItsCancelEndsIt) {
    // A full-glass colour scan at 300 dpi takes the emulated scanner minutes.
    ASSERT_TRUE(Start(
        {"--source-progress", "--resolution", "300", "--mode", "Color", "-o", out / "scan.tif"}));

    const uint32_t window = WaitForWindow("Scanning", std::chrono::seconds(120));
    ASSERT_NE(window, 0u) << "no progress window; fvscan ended with " << fvscan->Poll();

    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    EXPECT_EQ(width, 340);
    EXPECT_EQ(height, 112);
    // The scanner gets under way (its preparation keeps the source busy): the bar's first
    // pixels fill once the first lines have come.
    const std::vector<uint32_t> empty = probe->Pixels(window, kBarH, kBarV, 1, 1);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(
        WaitFor([&] { return Ended() || probe->Pixels(window, kBarH, kBarV, 1, 1) != empty; },
                std::chrono::seconds(120)))
        << "the bar never moved";
    const std::vector<uint32_t> pixels = probe->Pixels(window, 0, 0, width, height);
    ASSERT_EQ(pixels.size(), size_t(width) * size_t(height));
    WritePicture(std::string(FV_SCREENS_DIR) + "/scan-progress-on-display.png", pixels, width,
                 height);
    ASSERT_EQ(fvscan->Poll(), -1) << "the scan ended before the user could cancel it";

    const auto clicked = Clock::now();
    probe->Click(x + kCancelH, y + kCancelV);
    const bool closed =
        WaitFor([&] { return Ended() || !probe->Viewable(window); }, std::chrono::seconds(60));
    const double toClose = std::chrono::duration<double>(Clock::now() - clicked).count();
    ASSERT_TRUE(WaitFor([&] { return Ended(); }, std::chrono::seconds(60)));
    const double toExit = std::chrono::duration<double>(Clock::now() - clicked).count();
    std::printf("[ Cancel to the window's close: %.3f s; to fvscan's exit: %.3f s ]\n", toClose,
                toExit);
    EXPECT_TRUE(closed);
    // 6: cancelled. The full scan would have taken minutes more.
    EXPECT_EQ(fvscan->Poll(), 6);
    // Between two strips of the transfer the source takes the click; the scanner stops within
    // a second. The bound only tells a click that ends the scan from one that is ignored.
    EXPECT_LT(toClose, 10.0);
    EXPECT_EQ(FilesUnder(out.path()), std::vector<std::string>{});
    EXPECT_EQ(FilesUnder(tmp.path()), std::vector<std::string>{});
}
