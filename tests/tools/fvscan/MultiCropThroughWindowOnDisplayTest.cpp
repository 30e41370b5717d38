// fvscan --ui on an X display (Xvfb) with the emulated glass carrying three tilted prints: a
// user's clicks and keys played through XTest switch the scanning window to its advanced page,
// type 75 dpi, preview the glass, start multiple crop (a frame on each print) and scan; the host
// receives the three prints, each upright and without the lid around it, and fvscan ends as a
// successful scan. The window in multiple crop goes to the build tree's screens/. Multiple
// crop's Reset brings the page back to one crop frame: its size fields filled, its output size
// and scale enabled again.
#include "FvscanOnDisplay.h"
#include "PhotoChecks.h"

#include "support/TestEnvironment.h"
#include "tools/fvscan/ScreenPicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::test::Clock;
using fv::test::WaitFor;

// Points in the scanning window's content (layout 128; the page lies in the tab control's
// panel view, 610 across and 42 down): the advanced tab, the page's typed resolution and its
// resolution menu, the window's Preview and Scan, the page's multiple crop Start and its Reset
// (enabled only while multiple crop is on).
using fv::test::kAdvancedTabH;
using fv::test::kAdvancedTabV;
using fv::test::kPageH;
using fv::test::kPageSize;
using fv::test::kPageV;
constexpr int kResolutionFieldH = 610 + 249, kResolutionFieldV = 42 + 86;
constexpr int kResMenuH = 610 + 120, kResMenuV = 42 + 76, kResMenuWidth = 100, kResMenuHeight = 20;
using fv::test::kPreviewH;
using fv::test::kPreviewV;
using fv::test::kScanH;
using fv::test::kScanV;
constexpr int kMultiCropH = 610 + 160, kMultiCropV = 42 + 237;
constexpr int kResetH = 610 + 206, kResetV = 42 + 227, kResetWidth = 60, kResetHeight = 20;
using fv::test::kExitSuccess;
// The insides of the Input width and height fields, the output-size pop-up, the scale field
// and the upper arrow beside it.
constexpr int kInputWH = 610 + 71, kInputHH = 610 + 149, kInputV = 42 + 152;
constexpr int kFieldW = 56, kFieldHeight = 16;
constexpr int kOutputSizeH = 610 + 120, kOutputSizeV = 42 + 100, kOutputSizeW = 172;
constexpr int kOutputSizeHeight = 20;
constexpr int kScaleH = 610 + 71, kScaleV = 42 + 204, kScaleW = 40;
constexpr int kScaleUpH = 610 + 124, kScaleUpV = 42 + 205;

using FvscanMultiCropThroughWindowOnDisplay = fv::test::FvscanOnDisplay;

} // namespace

TEST_F(FvscanMultiCropThroughWindowOnDisplay, TheAdvancedPageHandsTheHostEachPrintUpright) {
    const fv::test::ScopedEnv scene{"FV_EMULATOR_SCENE", "photographs"};
    ASSERT_TRUE(Start({"--ui", "-o", out / "photo-%d.tiff"}));

    const uint32_t window = WaitForWindow("Quelmora 7100K", std::chrono::seconds(120));
    ASSERT_NE(window, 0u) << "no scanning window; fvscan ended with " << fvscan->Poll();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    auto pixels = [&](int h, int v, int w, int ht) { return probe->Pixels(window, h, v, w, ht); };
    // An area is settled once drawn and unchanged for a second.
    auto settle = [&](int h, int v, int w, int ht, std::vector<uint32_t>& seen) {
        return Settle([&] { return pixels(h, v, w, ht); }, seen, std::chrono::seconds(90));
    };
    std::vector<uint32_t> simple;
    ASSERT_TRUE(settle(kPageH, kPageV, kPageSize, kPageSize, simple));
    ASSERT_EQ(fvscan->Poll(), -1) << "fvscan ended before the window was drawn";

    // A click that the source keeps out while it has queued work is repeated, as a user would.
    auto clickUntil = [&](int h, int v, const std::function<bool()>& done) {
        return ClickUntil(x + h, y + v, done, std::chrono::seconds(120));
    };
    ASSERT_TRUE(clickUntil(kAdvancedTabH, kAdvancedTabV, [&] {
        return pixels(kPageH, kPageV, kPageSize, kPageSize) != simple;
    })) << "the advanced page never showed";
    std::vector<uint32_t> advanced;
    ASSERT_TRUE(settle(kPageH, kPageV, kPageSize, kPageSize, advanced));

    // 75 dpi keeps the scans short: typed over the resolution, confirmed with Return; the
    // resolution menu beside the field shows the new resolution once the page has taken it.
    std::vector<uint32_t> menu300;
    ASSERT_TRUE(settle(kResMenuH, kResMenuV, kResMenuWidth, kResMenuHeight, menu300));
    auto menuChanged = [&] {
        return pixels(kResMenuH, kResMenuV, kResMenuWidth, kResMenuHeight) != menu300;
    };
    auto lastTry = Clock::now() - std::chrono::seconds(10);
    EXPECT_TRUE(WaitFor(
        [&] {
            if (Ended() || menuChanged())
                return true;
            if (Clock::now() - lastTry > std::chrono::seconds(3)) {
                probe->Click(x + kResolutionFieldH, y + kResolutionFieldV);
                probe->Type("End");
                for (int i = 0; i < 4; ++i)
                    probe->Type("BackSpace");
                probe->Type("7");
                probe->Type("5");
                probe->Type("Return");
                lastTry = Clock::now();
            }
            return false;
        },
        std::chrono::seconds(60)))
        << "the page never took the typed resolution";

    // Preview; multiple crop can start once the preview is there, and Reset comes on with it.
    std::vector<uint32_t> resetOff;
    ASSERT_TRUE(settle(kResetH, kResetV, kResetWidth, kResetHeight, resetOff));
    auto lastPreview = Clock::now() - std::chrono::seconds(200);
    auto resetOn = [&] { return pixels(kResetH, kResetV, kResetWidth, kResetHeight) != resetOff; };
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Ended() || resetOn())
                return true;
            // One preview, asked again only if the first click was kept out.
            if (Clock::now() - lastPreview > std::chrono::seconds(60)) {
                probe->Click(x + kPreviewH, y + kPreviewV);
                lastPreview = Clock::now();
            } else {
                probe->Click(x + kMultiCropH, y + kMultiCropV);
            }
            std::this_thread::sleep_for(std::chrono::seconds(2));
            return false;
        },
        std::chrono::seconds(240)))
        << "multiple crop never started";
    ASSERT_EQ(fvscan->Poll(), -1) << "fvscan ended before the scan";
    std::vector<uint32_t> multi;
    ASSERT_TRUE(settle(0, 0, width, height, multi));
    fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/multi-crop-window.png", multi, width,
                           height);

    // Scan: one click, repeated only while nothing has begun (the window still takes clicks
    // and no image has arrived). The sign that it has begun is looked for down to the buttons'
    // row and not below it: a help tag, which may come below the Scan button while the pointer
    // rests on it, is no sign of a scan.
    const int above = kScanV + 10;
    const std::vector<uint32_t> before = pixels(0, 0, width, above);
    ASSERT_TRUE(clickUntil(kScanH, kScanV, [&] {
        return fs::exists(out / "photo-1.tiff") || !probe->Viewable(window) ||
               pixels(0, 0, width, above) != before;
    }));
    const bool ended = WaitFor([&] { return Ended(); }, std::chrono::seconds(240));
    if (!ended && probe->Viewable(window))
        fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/multi-crop-scan-unfinished.png",
                               pixels(0, 0, width, height), width, height);
    ASSERT_TRUE(ended) << "the prints never all arrived";
    EXPECT_EQ(fvscan->Poll(), kExitSuccess);
    fv::test::photos::ExpectThePrints(
        {out / "photo-1.tiff", out / "photo-2.tiff", out / "photo-3.tiff"}, 75, "");
    EXPECT_FALSE(fs::exists(out / "photo-4.tiff"));
}

// Multiple crop and then Reset, after a preview: the page is back in single-crop mode. Input
// holds a size again (two different sides), the output-size pop-up is drawn as before multiple
// crop (enabled, the same choice), and the scale's up arrow changes the scale.
TEST_F(FvscanMultiCropThroughWindowOnDisplay, ResetLeavesMultipleCropForOneFrameAgain) {
    const fv::test::ScopedEnv scene{"FV_EMULATOR_SCENE", "photographs"};
    ASSERT_TRUE(Start({"--ui", "-o", out / "photo.tiff"}));
    const uint32_t window = WaitForWindow("Quelmora 7100K", std::chrono::seconds(120));
    ASSERT_NE(window, 0u) << "no scanning window; fvscan ended with " << fvscan->Poll();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    auto pixels = [&](int h, int v, int w, int ht) { return probe->Pixels(window, h, v, w, ht); };
    auto settle = [&](int h, int v, int w, int ht, std::vector<uint32_t>& seen) {
        return Settle([&] { return pixels(h, v, w, ht); }, seen, std::chrono::seconds(90));
    };
    auto clickUntil = [&](int h, int v, const std::function<bool()>& done) {
        return ClickUntil(x + h, y + v, done, std::chrono::seconds(240), std::chrono::seconds(20));
    };
    std::vector<uint32_t> simple;
    ASSERT_TRUE(settle(kPageH, kPageV, kPageSize, kPageSize, simple));
    ASSERT_TRUE(clickUntil(kAdvancedTabH, kAdvancedTabV, [&] {
        return pixels(kPageH, kPageV, kPageSize, kPageSize) != simple;
    })) << "the advanced page never showed";
    std::vector<uint32_t> seen;
    ASSERT_TRUE(settle(kPageH, kPageV, kPageSize, kPageSize, seen));

    const std::vector<uint32_t> blank(size_t(kFieldW) * kFieldHeight, 0xFFFFFF);
    auto field = [&](int h) { return pixels(h, kInputV, kFieldW, kFieldHeight); };
    std::vector<uint32_t> resetOff;
    ASSERT_TRUE(settle(kResetH, kResetV, kResetWidth, kResetHeight, resetOff));
    auto resetOn = [&] { return pixels(kResetH, kResetV, kResetWidth, kResetHeight) != resetOff; };
    // The output size as it is before multiple crop (the free crop, enabled).
    const std::vector<uint32_t> outputSize =
        pixels(kOutputSizeH, kOutputSizeV, kOutputSizeW, kOutputSizeHeight);
    // Preview; multiple crop can start once the preview is there, and Reset comes on with it.
    auto lastPreview = Clock::now() - std::chrono::seconds(200);
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Ended() || resetOn())
                return true;
            // One preview, asked again only if the first click was kept out.
            if (Clock::now() - lastPreview > std::chrono::seconds(60)) {
                probe->Click(x + kPreviewH, y + kPreviewV);
                lastPreview = Clock::now();
            } else {
                probe->Click(x + kMultiCropH, y + kMultiCropV);
            }
            std::this_thread::sleep_for(std::chrono::seconds(2));
            return false;
        },
        std::chrono::seconds(240)))
        << "multiple crop never started";
    ASSERT_TRUE(settle(0, 0, width, height, seen));
    ASSERT_EQ(fvscan->Poll(), -1);
    EXPECT_EQ(field(kInputWH), blank) << "Input is filled in multiple crop";
    ASSERT_TRUE(clickUntil(kResetH + kResetWidth / 2, kResetV + kResetHeight / 2,
                           [&] { return !resetOn(); }))
        << "Reset never ended multiple crop";
    ASSERT_TRUE(settle(0, 0, width, height, seen));
    fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/multi-crop-reset.png", seen, width,
                           height);
    ASSERT_EQ(fvscan->Poll(), -1);
    EXPECT_NE(field(kInputWH), blank) << "Input width is empty after Reset";
    EXPECT_NE(field(kInputHH), blank) << "Input height is empty after Reset";
    EXPECT_NE(field(kInputWH), field(kInputHH));
    EXPECT_EQ(pixels(kOutputSizeH, kOutputSizeV, kOutputSizeW, kOutputSizeHeight), outputSize)
        << "the output size is not as before multiple crop";
    const std::vector<uint32_t> scale = pixels(kScaleH, kScaleV, kScaleW, kFieldHeight);
    EXPECT_TRUE(clickUntil(kScaleUpH, kScaleUpV,
                           [&] { return pixels(kScaleH, kScaleV, kScaleW, kFieldHeight) != scale; }))
        << "the scale's up arrow changes nothing";
    EXPECT_EQ(fvscan->Poll(), -1);
}
