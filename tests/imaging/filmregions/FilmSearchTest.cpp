/*
 * Runs the film frame search and the scan area selection on synthetic previews and compares
 * rectangles, film types and return codes with known answers. The settings live in one global
 * record, so the fixture resets it around each test and loads the synthetic settings before the
 * body runs. Most checks go through a shared helper that draws a case, searches it and compares
 * frame by frame; the others call the library directly to pin down error codes, area modes and the
 * debug rectangles.
 */
#include "FilmPreview.h"

#include "imaging/regions/film/CapsParameter.h"
#include "imaging/regions/film/CapsSearch.h"
#include "imaging/regions/film/CapsSelectScanArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using fv::test::EFrame;
using fv::test::EHolder;
using fv::test::SPreviewCase;

// Applied to each edge separately, so a width or height may be off by up to 6 when both edges err
// outwards. That is still far below the 190 rows from one frame to the next.
constexpr int kFilmEdgeTolerance = 3; // pixels

class FilmSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing first keeps values left by an earlier test out of this one. If the load then
        // fails, the fatal assertion keeps the test body from running.
        CAPS2_GetParam() = CapsParameter{};
        ASSERT_EQ(fv::test::LoadFilmSettings(fv::test::FilmSearchSettings()), 0);
    }
    void TearDown() override { CAPS2_GetParam() = CapsParameter{}; }

    // Searches the preview and checks every expected frame, in order, with its edges within
    // the tolerance and its film type and format.
    void ExpectFrames(const SPreviewCase& c, int mode, const std::string& name) {
        fv::test::SFilmPreview p = fv::test::MakeFilmPreview(c);
        // A fresh result for each case, so frames from the previous case cannot satisfy the
        // checks.
        result_ = std::make_unique<CAPS2_SEARCH_RESULT>();
        ASSERT_EQ(CAPS2_SearchOnPreview(&p.info, p.pixels.data(), result_.get(), mode), 0) << name;
        // Has to be fatal, since the loop indexes the result by the expected count. It leaves only
        // this helper, so a caller's loop goes on with the next case. For an empty holder both
        // counts are 0 and the search must still return 0.
        ASSERT_EQ(result_->count, p.frames.size()) << name;
        for (size_t i = 0; i < p.frames.size(); ++i) {
            const auto& want = p.frames[i];
            const CAPS2_FRAME_INFO& got = result_->frame[i];
            SCOPED_TRACE(name + " frame " + std::to_string(i));
            EXPECT_EQ(got.number, i + 1);
            EXPECT_LE(std::abs(got.frameLeft - want.left), kFilmEdgeTolerance);
            EXPECT_LE(std::abs(got.frameTop - want.top), kFilmEdgeTolerance);
            // The expected edges are inclusive, hence the -1: a frame at column 80 with width 120
            // ends at 80 + 120 - 1 = 199.
            EXPECT_LE(std::abs(got.frameLeft + got.frameWidth - 1 - want.right), kFilmEdgeTolerance);
            EXPECT_LE(std::abs(got.frameTop + got.frameHeight - 1 - want.bottom), kFilmEdgeTolerance);
            EXPECT_EQ(got.filmType, want.filmType);
            EXPECT_EQ(got.filmFormat, want.filmFormat);
            // Straight after a search the scan area is still the whole frame; CAPS2_SelectScanArea
            // narrows it later.
            EXPECT_EQ(got.areaLeft, got.frameLeft);
            EXPECT_EQ(got.areaWidth, got.frameWidth);
        }
    }
    std::unique_ptr<CAPS2_SEARCH_RESULT> result_;
};

std::vector<EFrame> Normal(int n) {
    return std::vector<EFrame>(size_t(n), EFrame::Normal);
}

TEST_F(FilmSearch, FindsEveryFrameOfStripsAndMounts) {
    using S = fv::test::SStripLayout;
    // Marks the gap below the third frame, so the search has to split frames three and four
    // without a clear divider.
    const std::vector<bool> faint = {false, false, true, false, false, false};
    // The initializers give holder, negative, strips, slots, noise and seed. A blank frame lowers
    // the expected count, so the negative case expects 5 + 6 = 11 frames. The panorama stays in
    // the list at 70 columns wide, and the slides case has six occupied slots.
    const struct {
        const char* name;
        SPreviewCase c;
    } cases[] = {
        {"negative strips",
         {EHolder::Sleeve35, true, {S{Normal(6), {}}, S{Normal(6), {}}}, {}, 200, 1}},
        {"positive strips",
         {EHolder::Sleeve35, false, {S{Normal(6), {}}, S{Normal(6), {}}}, {}, 200, 2}},
        {"one strip", {EHolder::Sleeve35, true, {S{Normal(6), {}}}, {}, 200, 3}},
        {"negative blank frame",
         {EHolder::Sleeve35,
          true,
          {S{{EFrame::Normal, EFrame::Normal, EFrame::Blank, EFrame::Normal, EFrame::Normal,
              EFrame::Normal},
             {}},
           S{Normal(6), {}}},
          {},
          200,
          4}},
        {"positive blank frame",
         {EHolder::Sleeve35,
          false,
          {S{{EFrame::Normal, EFrame::Blank, EFrame::Normal, EFrame::Normal, EFrame::Normal,
              EFrame::Normal},
             {}}},
          {},
          200,
          5}},
        {"negative faint divider",
         {EHolder::Sleeve35, true, {S{Normal(6), faint}, S{Normal(6), {}}}, {}, 200, 6}},
        {"positive faint divider", {EHolder::Sleeve35, false, {S{Normal(6), faint}}, {}, 200, 7}},
        {"panorama",
         {EHolder::Sleeve35,
          true,
          {S{{EFrame::Normal, EFrame::Normal, EFrame::Panorama, EFrame::Normal, EFrame::Normal,
              EFrame::Normal},
             {}}},
          {},
          200,
          8}},
        {"slides",
         {EHolder::Mount,
          false,
          {},
          {{true, false},
           {true, true},
           {false, false},
           {true, false},
           {true, true},
           {true, true},
           {false, false},
           {true, false}},
          200,
          9}},
        {"empty strip holder", {EHolder::Sleeve35, true, {}, {}, 200, 10}},
        {"empty slide holder", {EHolder::Mount, false, {}, {}, 200, 11}},
    };
    // Mode 3 accepts both film types, so the search has to tell negative from positive by itself.
    for (const auto& c : cases)
        ExpectFrames(c.c, 3, c.name);
}

TEST_F(FilmSearch, ModeChoosesTheFilmTypeOfStrips) {
    using S = fv::test::SStripLayout;
    const SPreviewCase negative{EHolder::Sleeve35, true, {S{Normal(6), {}}}, {}, 200, 21};
    const SPreviewCase positive{EHolder::Sleeve35, false, {S{Normal(6), {}}}, {}, 200, 22};
    // Mode 2 has to find negatives and mode 1 positives, each with the same frames and type that
    // mode 3 would be held to.
    ExpectFrames(negative, 2, "negative, negative only");
    ExpectFrames(positive, 1, "positive, positive only");
}

TEST_F(FilmSearch, NoHolderClearsTheResultAndBadPreviewsWriteNothing) {
    fv::test::SFilmPreview light =
        fv::test::MakeFilmPreview({EHolder::None, true, {}, {}, 200, 30});
    auto result = std::make_unique<CAPS2_SEARCH_RESULT>();
    // A nonzero count shows whether the call touched the result: 225, for no holder, must clear it
    // to 0.
    result->count = 7;
    EXPECT_EQ(CAPS2_SearchOnPreview(&light.info, light.pixels.data(), result.get(), 3), 225);
    EXPECT_EQ(result->count, 0);

    // Set again because the search above cleared it. The two rejected calls below must leave the 7
    // alone.
    result->count = 7;
    CAPS2_IMAGE_INFO narrow = light.info;
    // 5 bytes per pixel gives 2560, less than the 3072 that 512 pixels of three 16-bit channels
    // need, so the call is refused with 3. The next call has a good record but mode 0, which gives
    // 4.
    narrow.bytesPerLine = uint16_t(5 * narrow.width);
    EXPECT_EQ(CAPS2_SearchOnPreview(&narrow, light.pixels.data(), result.get(), 3), 3);
    EXPECT_EQ(CAPS2_SearchOnPreview(&light.info, light.pixels.data(), result.get(), 0), 4);
    EXPECT_EQ(result->count, 7);
}

TEST_F(FilmSearch, ScanAreaOfFoundFramesInEachMode) {
    using S = fv::test::SStripLayout;
    fv::test::SFilmPreview p =
        fv::test::MakeFilmPreview({EHolder::Sleeve35, true, {S{Normal(6), {}}}, {}, 200, 40});
    auto result = std::make_unique<CAPS2_SEARCH_RESULT>();
    ASSERT_EQ(CAPS2_SearchOnPreview(&p.info, p.pixels.data(), result.get(), 3), 0);
    ASSERT_EQ(result->count, 6);
    for (int i = 0; i < result->count; ++i) {
        // A copy, so the search result stays as found. The calls below all work on this one copy,
        // and their expected values show that each starts from the frame and not from the area the
        // previous call left.
        CAPS2_FRAME_INFO f = result->frame[i];
        // Height comes before width in the calls below. Asking for h - 4 and w - 4 takes 2 pixels
        // off each side.
        const int w = f.frameWidth, h = f.frameHeight;
        // As the film adapter asks: 2 pixels inside the frame on every side.
        ASSERT_EQ(CAPS2_SelectScanArea(&f, 3, h - 4, w - 4), 0);
        EXPECT_EQ(f.areaLeft, f.frameLeft + 2);
        EXPECT_EQ(f.areaTop, f.frameTop + 2);
        EXPECT_EQ(f.areaWidth, w - 4);
        EXPECT_EQ(f.areaHeight, h - 4);
        // Growing: the refined sides sit on strong steps, which never grow.
        ASSERT_EQ(CAPS2_SelectScanArea(&f, 3, h + 10, w + 10), 0);
        EXPECT_EQ(f.areaLeft, f.frameLeft);
        EXPECT_EQ(f.areaWidth, w);
        EXPECT_EQ(f.leftDiff, kCapsNoEdge);
        // Mode 1 is called without a size and sets the area back to the whole frame.
        ASSERT_EQ(CAPS2_SelectScanArea(&f, 1), 0);
        EXPECT_EQ(f.areaWidth, w);
        EXPECT_EQ(f.areaHeight, h);
        // 3:2 inside a 120 x 170 frame: the full width, height 180 does not fit, so the
        // height is cut to 1.5 times the width only when the width allows it.
        ASSERT_EQ(CAPS2_SelectScanArea(&f, 2, double(h - h % 5) / double(w - w % 5)), 0);
        // The ratio is height over width, both cut to multiples of 5: a frame 121 wide and 172
        // high asks for 170 / 120 and must get a height of 170.
        EXPECT_EQ(f.areaHeight, h - h % 5);
        // Mode 4 takes the size as given, 100 high and 80 wide, which fits inside the frame.
        ASSERT_EQ(CAPS2_SelectScanArea(&f, 4, 100, 80), 0);
        EXPECT_EQ(f.areaWidth, 80);
        EXPECT_EQ(f.areaHeight, 100);
    }
}

TEST_F(FilmSearch, DebugRectanglesComeBackTransposedForTheTransposedModel) {
    // Replaces the settings loaded by the fixture. The right and bottom values are inclusive, so
    // the first rectangle is 100 wide and 40 high, and the second 5 by 10.
    ASSERT_EQ(fv::test::LoadFilmSettings(
                  "Debug_flag = 1\nScanner = 2\nDebugNumber = 2\n"
                  "DebugRect.x = 10\nDebugRect.y = 20\nDebugRect.r = 109\nDebugRect.b = 59\n"
                  "DebugType1 = 3\nDebugType3 = 256\n"
                  "DebugRect.x = 0\nDebugRect.y = 0\nDebugRect.r = 4\nDebugRect.b = 9\n"
                  "DebugType1 = 9\nDebugType3 = 0\n"),
              0);
    // 300 x 200: the search sees the transposed 200 x 300 preview.
    std::vector<uint8_t> pixels(300 * 200 * 6, 0);
    CAPS2_IMAGE_INFO info{300, 200, 600, 600, 300 * 6};
    const CAPS2_IMAGE_INFO asGiven = info;
    auto result = std::make_unique<CAPS2_SEARCH_RESULT>();
    ASSERT_EQ(CAPS2_SearchOnPreview(&info, pixels.data(), result.get(), 3), 0);
    EXPECT_EQ(std::memcmp(&info, &asGiven, sizeof info),
              0); // the caller's record still fits its buffer
    // The pixels are all zero, so both frames can only come from the settings.
    ASSERT_EQ(result->count, 2);
    const CAPS2_FRAME_INFO& f = result->frame[0];
    EXPECT_EQ(f.number, 1);
    // x and y change places, and so do the sizes: 10, 20 with 100 x 40 comes back as left 20, top
    // 10, width 40, height 100.
    EXPECT_EQ(f.frameLeft, 20);
    EXPECT_EQ(f.frameTop, 10);
    EXPECT_EQ(f.frameWidth, 40);
    EXPECT_EQ(f.frameHeight, 100);
    EXPECT_EQ(f.areaHeight, 100);
    EXPECT_EQ(f.filmFormat, 3);
    EXPECT_EQ(f.filmType, 256);
    // The rectangles were not measured in the image, so their sides carry no edge strength.
    EXPECT_EQ(f.leftDiff, kCapsNoEdge);
    EXPECT_EQ(f.bottomDiff, kCapsNoEdge);
    EXPECT_EQ(result->frame[1].number, 2);
    EXPECT_EQ(result->frame[1].frameWidth, 10);
    EXPECT_EQ(result->frame[1].frameHeight, 5);

    // The next file without Debug_flag searches the preview again: all light, no holder.
    ASSERT_EQ(fv::test::LoadFilmSettings("Scanner = 0\n"), 0);
    std::fill(pixels.begin(), pixels.end(), uint8_t(0xff));
    EXPECT_EQ(CAPS2_SearchOnPreview(&info, pixels.data(), result.get(), 3), 225);
}

} // namespace
