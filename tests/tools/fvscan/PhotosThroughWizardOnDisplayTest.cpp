// fvscan --ui on an X display (Xvfb) with the emulated glass carrying three tilted prints: a
// user's clicks played through XTest open the multi-photo wizard from the simple page (the
// scanning window steps aside for it), choose 75 dpi and start; the host receives the three
// prints, each upright and without the lid around it, and fvscan ends as a successful scan.
#include "FvscanOnDisplay.h"
#include "PhotoChecks.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::test::Drawn;
using fv::test::FindViewable;
using fv::test::WaitFor;

// Points in the scanning window's content (layout 128): the simple page's multi-photo button
// (the page lies in the tab control's panel view, 610 + 10 across and 42 down).
constexpr int kMultiPhotoH = 700, kMultiPhotoV = 267;
using fv::test::kPageH;
using fv::test::kPageSize;
using fv::test::kPageV;
// Points in the wizard's content (layout 201): the 75 dpi button's circle, the resolution
// group, and Start.
constexpr int kRes75H = 140, kRes75V = 101;
constexpr int kGroupH = 132, kGroupV = 88, kGroupWidth = 232, kGroupHeight = 24;
constexpr int kStartH = 324, kStartV = 177;
using fv::test::kExitSuccess;

using FvscanPhotosThroughWizardOnDisplay = fv::test::FvscanOnDisplay;

} // namespace

TEST_F(FvscanPhotosThroughWizardOnDisplay, TheWizardHandsTheHostEachPhotoUpright) {
    const fv::test::ScopedEnv scene{"FV_EMULATOR_SCENE", "photographs"};
    ASSERT_TRUE(Start({"--ui", "-o", out / "photo-%d.tiff"}));

    const uint32_t window = WaitForWindow("Quelmora 7100K", std::chrono::seconds(120));
    ASSERT_NE(window, 0u) << "no scanning window; fvscan ended with " << fvscan->Poll();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    // The simple page is drawn and has held still for a second before the user acts.
    std::vector<uint32_t> page;
    ASSERT_TRUE(Settle([&] { return probe->Pixels(window, kPageH, kPageV, kPageSize, kPageSize); },
                       page, std::chrono::seconds(60)));
    ASSERT_EQ(fvscan->Poll(), -1) << "fvscan ended before the window was drawn";

    // A click that the source keeps out while it has queued work is repeated, as a user would.
    auto clickUntil = [&](int h, int v, const std::function<bool()>& done) {
        return ClickUntil(h, v, done, std::chrono::seconds(40));
    };
    uint32_t wizard = 0;
    ASSERT_TRUE(clickUntil(x + kMultiPhotoH, y + kMultiPhotoV, [&] {
        wizard = FindViewable(*probe, "Scan Several Photos");
        return wizard != 0;
    }));
    ASSERT_NE(wizard, 0u) << "the wizard never showed; fvscan ended with " << fvscan->Poll();
    // The scanning window has stepped aside for the wizard.
    EXPECT_FALSE(probe->Viewable(window));

    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(probe->Geometry(wizard, &wx, &wy, &ww, &wh));
    auto group = [&] { return probe->Pixels(wizard, kGroupH, kGroupV, kGroupWidth, kGroupHeight); };
    std::vector<uint32_t> at300;
    ASSERT_TRUE(WaitFor(
        [&] {
            at300 = group();
            return Drawn(at300);
        },
        std::chrono::seconds(30)));
    // 75 dpi keeps the scans short; the button shows the choice once taken.
    EXPECT_TRUE(clickUntil(wx + kRes75H, wy + kRes75V, [&] { return group() != at300; }))
        << "the 75 dpi button never took the click";
    ASSERT_TRUE(clickUntil(wx + kStartH, wy + kStartV, [&] { return !probe->Viewable(wizard); }));

    ASSERT_TRUE(WaitFor([&] { return Ended(); }, std::chrono::seconds(240)))
        << "the photos never all arrived";
    EXPECT_EQ(fvscan->Poll(), kExitSuccess);
    fv::test::photos::ExpectThePrints(
        {out / "photo-1.tiff", out / "photo-2.tiff", out / "photo-3.tiff"}, 75, "");
    EXPECT_FALSE(fs::exists(out / "photo-4.tiff"));
    // The source's temporary files are gone with the run.
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path()))
        EXPECT_EQ(entry.path().filename().string().find("~FVMulti"), std::string::npos)
            << entry.path();
}
