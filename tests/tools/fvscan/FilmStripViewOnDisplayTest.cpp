// fvscan --ui on an X display (Xvfb) with the emulated film adapter and its negative strip, the
// user's clicks played through XTest on the advanced page: colour negative film, Preview (the
// frames come as thumbnails), the view tool once (the strip, as one picture, with the frames in
// their colours: not a blank strip) and once more (the frames again, made from the same preview,
// with no second preview asked for).
#include "FvscanOnDisplay.h"

#include "support/TestEnvironment.h"
#include "tools/fvscan/ScreenPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {
namespace film_strip_view_on_display_test {

using fv::test::Clock;
using fv::test::WaitFor;
using fv::test::kAdvancedTabH;
using fv::test::kAdvancedTabV;
using fv::test::kPageH;
using fv::test::kPageSize;
using fv::test::kPageV;
using fv::test::kPreviewH;
using fv::test::kPreviewV;

// Places in the scanning window's content (layout 128, advanced page): the image-source
// pop-up, the paper/film size row under it, the view tool at the right of the tool bar, and
// the area where the preview is shown.
constexpr int kSourceH = 815, kSourceV = 55;
constexpr int kSizeRowH = 610, kSizeRowV = 95, kSizeRowWidth = 300, kSizeRowHeight = 18;
constexpr int kViewToolH = 334, kViewToolV = 22;
constexpr int kFrameH = 10, kFrameV = 43, kFrameWidth = 580, kFrameHeight = 560;

// Pixels of an area that are clearly coloured: the strip's subjects and the brown, blue, green
// and orange of its frames; the window's greys, white and black are not.
size_t Coloured(const std::vector<uint32_t>& pixels) {
    return size_t(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        return std::max({r, g, b}) - std::min({r, g, b}) > 60;
    }));
}

class FilmStripViewOnDisplayTest : public fv::test::FvscanOnDisplay {
protected:
    std::vector<uint32_t> Frame() {
        return probe->Pixels(window, kFrameH, kFrameV, kFrameWidth, kFrameHeight);
    }
    // The preview area, once it holds still for a second with at least `least` coloured
    // pixels; what it showed last otherwise.
    std::vector<uint32_t> SettledFrame(size_t least, std::chrono::seconds bound) {
        std::vector<uint32_t> seen;
        Settle([&] { return Frame(); }, seen, bound, std::chrono::seconds(1),
               [&](const std::vector<uint32_t>& p) { return Coloured(p) >= least; });
        return seen;
    }
    // Clicks a point of the window's content until the preview area changes from `before`
    // (a click that lands while the window is busy is lost, and the user clicks again).
    bool ClickUntilFrameChanges(int h, int v, const std::vector<uint32_t>& before,
                                std::chrono::seconds bound) {
        return ClickUntil(x + h, y + v, [&] { return Frame() != before; }, bound,
                          std::chrono::seconds(20));
    }
};

TEST_F(FilmStripViewOnDisplayTest, TheStripShowsItsFramesAndTheFramesComeBackWithoutAPreview) {
    fv::test::ScopedEnv adapter("FV_EMULATOR_ADAPTER", "attached");
    ASSERT_NO_FATAL_FAILURE(OpenScanningWindow(out / "film.tif"));

    // The advanced page, and colour negative film from its image-source pop-up (the second
    // item); the film size takes the paper size's row once the adapter's lamp is in use.
    std::vector<uint32_t> page = probe->Pixels(window, kPageH, kPageV, kPageSize, kPageSize);
    ASSERT_TRUE(ClickUntil(
        x + kAdvancedTabH, y + kAdvancedTabV,
        [&] { return probe->Pixels(window, kPageH, kPageV, kPageSize, kPageSize) != page; },
        std::chrono::seconds(60)));
    std::vector<uint32_t> sizeRow;
    ASSERT_TRUE(Settle(
        [&] { return probe->Pixels(window, kSizeRowH, kSizeRowV, kSizeRowWidth, kSizeRowHeight); },
        sizeRow, std::chrono::seconds(60)));
    auto menuOpen = [&] {
        for (uint32_t w : probe->Stacking())
            if (w != window && probe->Viewable(w) && probe->OverrideRedirect(w))
                return true;
        return false;
    };
    ASSERT_TRUE(ClickUntil(x + kSourceH, y + kSourceV, menuOpen, std::chrono::seconds(60)));
    // The hand leaves the menu, so that no item is highlighted: the first Down takes the
    // first item.
    probe->MovePointer(x + 4, y + height / 2);
    probe->Type("Down");
    probe->Type("Down");
    probe->Type("Return");
    ASSERT_TRUE(WaitFor(
        [&] {
            return Ended() || probe->Pixels(window, kSizeRowH, kSizeRowV, kSizeRowWidth,
                                            kSizeRowHeight) != sizeRow;
        },
        std::chrono::seconds(180)))
        << "the page never turned to film";
    ASSERT_FALSE(Ended()) << "fvscan ended with " << fvscan->Poll();
    std::vector<uint32_t> empty;
    ASSERT_TRUE(Settle([&] { return Frame(); }, empty, std::chrono::seconds(60),
                       std::chrono::seconds(2)));

    // Preview: the frames as thumbnails, in their colours.
    // Started once its progress shows in a window of its own or the area changes (the
    // button then stops the preview: it is clicked again only while nothing started).
    auto started = [&] {
        if (Frame() != empty)
            return true;
        for (uint32_t w : probe->Stacking())
            if (w != window && probe->Viewable(w) && !probe->OverrideRedirect(w))
                return true;
        return false;
    };
    ASSERT_TRUE(ClickUntil(x + kPreviewH, y + kPreviewV, started, std::chrono::seconds(120),
                           std::chrono::seconds(20)))
        << "the preview never started";
    const std::vector<uint32_t> frames = SettledFrame(2000, std::chrono::seconds(400));
    ASSERT_FALSE(Ended()) << "fvscan ended with " << fvscan->Poll();
    ASSERT_GE(Coloured(frames), 2000u) << "no thumbnails after the preview";

    // The strip: one picture of the whole strip, its frames in their colours (the orange
    // subject of the second frame alone covers some 400 pixels); a strip that was never drawn
    // shows white.
    ASSERT_TRUE(ClickUntilFrameChanges(kViewToolH, kViewToolV, frames, std::chrono::seconds(120)))
        << "the view tool did nothing";
    // The strip may show for a moment before its picture is drawn.
    const std::vector<uint32_t> strip = SettledFrame(500, std::chrono::seconds(120));
    fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/main-window-film-strip.png",
                           probe->Pixels(window, 0, 0, width, height), width, height);
    EXPECT_GE(Coloured(strip), 500u) << "the strip is drawn without its frames";

    // The frames again, from the same preview: no Preview is clicked.
    ASSERT_TRUE(ClickUntilFrameChanges(kViewToolH, kViewToolV, strip, std::chrono::seconds(120)))
        << "the view tool did nothing";
    const std::vector<uint32_t> again = SettledFrame(2000, std::chrono::seconds(240));
    ASSERT_FALSE(Ended()) << "fvscan ended with " << fvscan->Poll();
    EXPECT_GE(Coloured(again), 2000u) << "the frames did not come back";
}

} // namespace film_strip_view_on_display_test
} // namespace
