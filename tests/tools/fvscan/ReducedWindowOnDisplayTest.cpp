// fvscan --ui --source negative on an X display (Xvfb) with the emulated scanner: the data
// source previews the negative strip without showing a window, then shows its small film
// window with one thumbnail per frame found, the first one checked. A user's click on Scan
// (played through XTest) scans exactly that frame: fvscan writes one image and ends well. The
// window's picture goes to the build tree's screens/.
#include "support/TestEnvironment.h"
#include "tools/fvscan/FvscanOnDisplay.h"
#include "tools/fvscan/ScreenPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using fv::test::Clock;
using fv::test::FilesUnder;
using fv::test::WaitFor;
using fv::test::WritePicture;

constexpr const char* kFilmTitle = "Quelmora 7100K - Film";
using fv::test::kExitSuccess;

using FvscanReducedFilmWindow = fv::test::FvscanOnDisplay;

} // namespace

TEST_F(FvscanReducedFilmWindow, TheFirstFrameIsCheckedAndScanGivesTheHostExactlyThatFrame) {
    // The film adapter with the negative strip in its holder.
    const fv::test::ScopedEnv adapter{"FV_EMULATOR_ADAPTER", "attached"};
    ASSERT_TRUE(
        Start({"--ui", "--source", "negative", "--resolution", "75", "-o", out / "frame.tif"}));

    // The window appears only once the preview is done and the frames are found.
    const uint32_t window = WaitForWindow(kFilmTitle, std::chrono::seconds(240));
    ASSERT_NE(window, 0u) << "no film window; fvscan ended with " << fvscan->Poll();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    // 90 % of the screen's height at the layout's proportions.
    EXPECT_GT(height, 520);
    EXPECT_GT(width, 620);

    // Drawn and held still for two seconds with nothing else of the source's in sight (the
    // progress of the thumbnails has gone): the thumbnails are in. The Scan button's outline at
    // the bottom right shows the window was drawn at its new size.
    auto othersShown = [&] {
        for (uint32_t w : probe->Stacking())
            if (w != window && probe->Viewable(w) && !probe->Title(w).empty())
                return true;
        return false;
    };
    auto buttonDrawn = [&] {
        const std::vector<uint32_t> button =
            probe->Pixels(window, width - 100, height - 36, 86, 24);
        return std::any_of(button.begin(), button.end(),
                           [](uint32_t p) { return ((p >> 16) & 0xFF) < 0x60; });
    };
    std::vector<uint32_t> seen;
    ASSERT_TRUE(Settle([&] { return probe->Pixels(window, 0, 0, width, height); }, seen,
                       std::chrono::seconds(180), std::chrono::seconds(2),
                       [&](const std::vector<uint32_t>& now) {
                           return fv::test::Drawn(now) && buttonDrawn() && !othersShown();
                       }));
    ASSERT_EQ(fvscan->Poll(), -1) << "fvscan ended before the window was drawn";
    WritePicture(std::string(FV_SCREENS_DIR) + "/reduced-film-window.png", seen, width, height);

    // Scan, at the bottom right.
    auto lastClick = Clock::now() - std::chrono::seconds(10);
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Ended())
                return true;
            if (Clock::now() - lastClick > std::chrono::seconds(5) && probe->Viewable(window)) {
                probe->Click(x + width - 57, y + height - 24);
                lastClick = Clock::now();
            }
            return false;
        },
        std::chrono::seconds(240)));
    EXPECT_EQ(fvscan->Poll(), kExitSuccess);
    EXPECT_EQ(FilesUnder(out.path()), std::vector<std::string>{out / "frame.tif"});
}
