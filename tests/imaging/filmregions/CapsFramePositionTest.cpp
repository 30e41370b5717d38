/*
 * Checks how film frames are located on a preview strip: from the gaps between them, by filling
 * the space around known frames, or from the strip's size alone. It then covers sorting, merging
 * the positive and negative lists of each strip, and the block test that accepts or refuses a
 * frame. The finders append to a FilmPosition list and mark its source, while the Divider supplies
 * the gaps and film base colours and takes back the wide-gap result.
 */
#include "TestImage.h"

#include "imaging/regions/film/CapsFramePosition.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using fv::test::STestImage;

// No block fits a frame with DetectLength 0, so every candidate looks like film.
struct SFixture {
    STestImage img{60, 1400, 20000};
    std::unique_ptr<CapsParameter> p = std::make_unique<CapsParameter>();
    std::unique_ptr<Divider> d = std::make_unique<Divider>();
    std::unique_ptr<FilmPosition> list = std::make_unique<FilmPosition>();

    // The frame is appended as given, without sorting, so a case lists its frames from top to
    // bottom.
    void Frame(int32_t top, int32_t bottom) {
        list->frame[list->count] = {0, top, 50, bottom, 0, 0, 0, 0};
        ++list->count;
    }
    std::vector<std::pair<int32_t, int32_t>> Rows() const {
        std::vector<std::pair<int32_t, int32_t>> rows;
        for (int i = 0; i < list->count; ++i)
            rows.push_back({list->frame[i].top, list->frame[i].bottom});
        return rows;
    }
};

TEST(FilmFrames, PiecesBetweenGapsWithinExclusiveLimits) {
    SFixture f;
    f.d->count = 2;
    // Gap limits are preview rows, not offsets into the strip: the first gap ends at 100 and the
    // next starts at 400, which leaves one piece of 300 rows.
    f.d->start[0] = 0;
    f.d->end[0] = 100;
    f.d->start[1] = 400;
    f.d->end[1] = 499;
    f.d->base_max = {1, 2, 3, 2};
    const CapsRect strip{0, 100, 50, 500, 0, 0, 0, 0};
    struct SCase {
        int32_t min, max;
        int count;
    };
    // The piece is exactly 300 rows long, so a limit equal to 300 on either side has to reject it.
    for (const SCase& c : {SCase{250, 320, 1}, SCase{250, 300, 0}, SCase{300, 320, 0}}) {
        GetFilmPositionSleeveEx(f.list.get(), f.img.Pixels(), &f.img.info, f.d.get(), strip,
                                FilmLength{c.min, c.max, 300, kFormat35Half}, 0, f.p.get());
        ASSERT_EQ(f.list->count, c.count) << c.max;
        if (c.count) {
            EXPECT_EQ(f.list->frame[0].top, 100);
            EXPECT_EQ(f.list->frame[0].bottom, 400);
            EXPECT_EQ(f.list->film_format[0], kFormat35Half);
            EXPECT_EQ(f.list->base[0], f.d->base_max);
        }
    }
}

TEST(FilmFrames, InterpolationAboveBetweenAndBelow) {
    const FilmLength length{50, 150, 100, kFormat35Full};
    // The bottom is replaced in each case, because the room below the last frame decides how many
    // frames are added there. The cases aimed at the space above or between frames leave only 50
    // rows below, half a film length, so nothing is added at that end.
    const CapsRect strip{0, 0, 50, 1000, 0, 0, 0, 0};
    struct SCase {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> frames;
        int32_t stripBottom;
        bool mylar;
        std::vector<std::pair<int32_t, int32_t>> expected;
    };
    const SCase cases[] = {
        // 1.95 lengths above the first frame: the fraction is above 0.9, nothing is added.
        {"above 1.95", {{195, 295}}, 345, false, {{195, 295}}},
        // 1.5 lengths: one frame, g = trunc(50 / 1.5) = 33.
        {"above 1.5", {{150, 250}}, 300, false, {{17, 117}, {150, 250}}},
        // 2.3 lengths between two frames: two frames with the remaining 30 rows split in three.
        {"between",
         {{0, 100}, {330, 430}},
         480,
         false,
         {{0, 100}, {110, 210}, {220, 320}, {330, 430}}},
        // 2.5 lengths below: two frames after gaps of (250 - 200) / 2 = 25 rows, 10 with mylar.
        {"below", {{0, 100}}, 350, false, {{0, 100}, {125, 225}, {250, 350}}},
        {"below, mylar", {{0, 100}}, 350, true, {{0, 100}, {110, 210}, {220, 320}}},
        // 2.7 lengths below: g = trunc((270 - 100 x 0.95 x 2.7) / (0.95 x 2.7)) = 5.
        {"below, long rest", {{0, 100}}, 370, false, {{0, 100}, {105, 205}, {210, 310}}},
    };
    for (const SCase& c : cases) {
        SFixture f;
        f.d->count = 2;
        // Index 3 matches the last argument of the call below; a flag at another index would not
        // reach this strip.
        f.p->BlackMylar[3] = c.mylar ? 1 : 0;
        for (auto [t, b] : c.frames)
            f.Frame(t, b);
        CapsRect s = strip;
        s.bottom = c.stripBottom;
        const int count =
            GetFilmPositionInterpolate(f.img.Pixels(), &f.img.info, f.list.get(), f.d.get(), &s,
                                       f.p.get(), kSelectPositive, length, 3);
        EXPECT_EQ(count, int(c.expected.size())) << c.name;
        // The rows are compared in order, so a frame added above or between the given ones must
        // end up in its place by top row, not at the end of the list.
        EXPECT_EQ(f.Rows(), c.expected) << c.name;
        if (c.expected.size() > c.frames.size()) {
            EXPECT_EQ(f.list->source, kSourceInterpolated) << c.name;
        }
    }
}

TEST(FilmFrames, EstimatesFromTheStripAlone) {
    struct SCase {
        const char* name;
        bool rollFilm;
        int32_t height;
        bool written;
        int count;
        int32_t length;
    };
    // A frame can be written without being counted. At exactly 170 rows the 35 mm estimate fills
    // frame[0] and the source but leaves the count at 0, and 171 rows make it count. Roll film of
    // 620 rows behaves the same way because its frame is 660 long, while heights of 399 and 1336
    // write nothing.
    const SCase cases[] = {
        {"35 mm, exactly the length", false, 170, true, 0, 170},
        {"35 mm, longer", false, 171, true, 1, 170},
        {"35 mm, shorter", false, 169, false, 0, 0},
        {"roll film 700", true, 700, true, 1, 660},
        {"roll film 620 shorter than its frame", true, 620, true, 0, 660},
        {"roll film 1336", true, 1336, false, 0, 0},
        {"roll film 399", true, 399, false, 0, 0},
    };
    for (const SCase& c : cases) {
        SFixture f;
        f.p->EstimateWidth = 120;
        f.p->EstimateLength = 170;
        auto negative = std::make_unique<FilmPosition>();
        const CapsRect strip{100, 10, 300, 10 + c.height, 0, 0, 0, 0};
        if (c.rollFilm)
            GetFilmPositionEstimateBlowne(f.img.Pixels(), &f.img.info, f.list.get(), negative.get(),
                                          &strip, f.p.get(), 1);
        else
            GetFilmPositionEstimate(f.img.Pixels(), &f.img.info, f.list.get(), negative.get(),
                                    &strip, f.p.get(), 1);
        EXPECT_EQ(f.list->count, c.count) << c.name;
        // Only the first list may be filled by these calls, so the other one keeps its source of
        // 0.
        EXPECT_EQ(negative->source, 0) << c.name;
        EXPECT_EQ(f.list->source == kSourceEstimated, c.written) << c.name;
        if (!c.written)
            continue;
        // The frame is centred on the strip's middle column, (100 + 300) / 2 = 200. The roll film
        // frame is 640 wide and starts at -120, so the estimate is not clipped to the strip or the
        // preview.
        const int32_t half = c.rollFilm ? 320 : 60;
        EXPECT_EQ(f.list->frame[0].left, 200 - half) << c.name;
        EXPECT_EQ(f.list->frame[0].right, 200 + half) << c.name;
        EXPECT_EQ(f.list->frame[0].top, 10) << c.name;
        EXPECT_EQ(f.list->frame[0].bottom, 10 + c.length) << c.name;
    }
}

TEST(FilmFrames, SortingAndMergingStripByStrip) {
    auto list = std::make_unique<FilmPosition>();
    // Two frames share top 300, and the expected order 3, 1, 0, 2 keeps frame 0 before frame 2:
    // equal tops must stay in their original order.
    const int32_t tops[] = {300, 100, 300, 50};
    for (int i = 0; i < 4; ++i) {
        list->frame[i].top = tops[i];
        list->frame[i].left = i; // tells equal tops apart
        list->base[i] = {uint16_t(i), 0, 0, 0};
        list->film_format[i] = 10 + i;
    }
    list->count = 4;
    EXPECT_EQ(SortFrame(list.get()), 4);
    const int32_t order[] = {3, 1, 0, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list->frame[i].left, order[i]);
        EXPECT_EQ(list->base[i].red, order[i]); // the base colour moves with its frame
        EXPECT_EQ(list->film_format[i], 10 + order[i]);
    }

    // Strip 0: 3 positive, 3 negative frames; strip 1: 2 positive, 1 negative; strip 2: none.
    auto pos = std::make_unique<FilmPosition[]>(3);
    auto neg = std::make_unique<FilmPosition[]>(3);
    pos[0].count = neg[0].count = 3;
    pos[1].count = 2;
    neg[1].count = 1;
    // Three frames are filled in every list, more than some counts allow, so a merge that ignored
    // the count would show up as an extra top such as 102.
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 3; ++i) {
            pos[s].frame[i].top = 100 * s + i;
            neg[s].frame[i].top = 1000 + 100 * s + i;
        }
    struct SCase {
        int mode;
        std::vector<std::pair<int32_t, int32_t>> frames; // top, film type
    };
    // Mode 3 chooses for each strip the list with more frames, and the negative one on a tie:
    // strip 0 has 3 against 3 and gives negatives, strip 1 has 2 against 1 and gives positives.
    // Modes 1 and 2 take only positives or only negatives. Film type 256 marks a negative.
    const SCase cases[] = {
        {3, {{1000, 256}, {1001, 256}, {1002, 256}, {100, 0}, {101, 0}}},
        {1, {{0, 0}, {1, 0}, {2, 0}, {100, 0}, {101, 0}}},
        {2, {{1000, 256}, {1001, 256}, {1002, 256}, {1100, 256}}},
    };
    for (const SCase& c : cases) {
        auto merged = GetFilmPositionFinal(pos.get(), neg.get(), 3, c.mode);
        ASSERT_TRUE(merged);
        std::vector<std::pair<int32_t, int32_t>> got;
        for (int i = 0; i < merged->count; ++i)
            got.push_back({merged->frame[i].top, merged->film_type[i]});
        EXPECT_EQ(got, c.frames) << c.mode;
        // The last frame comes from strip 1 in each mode, as strip 2 is empty, so sleeve holds the
        // strip's index.
        EXPECT_EQ(merged->sleeve[merged->count - 1], 1);
    }

    // At most 60 frames.
    auto many = std::make_unique<FilmPosition[]>(2);
    // Two strips of 40 would give 80 frames; the merged list stops at 60 instead of failing.
    many[0].count = many[1].count = 40;
    auto none = std::make_unique<FilmPosition[]>(2);
    auto merged = GetFilmPositionFinal(many.get(), none.get(), 2, 1);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->count, 60);
}

TEST(FilmFrames, DetectFilmCountsBlocks) {
    // 100 x 100 frame of flat film: every 20 x 20 block is flat.
    STestImage img(120, 120, 20000);
    auto p = std::make_unique<CapsParameter>();
    p->DetectLength = 20;
    p->DetectP_Diff = 500;
    p->DetectP_Min = 60000;
    p->DetectP_Ratio1 = 0.9;
    p->DetectP_Ratio2 = 1.0;
    p->DetectP_Ratio3 = 1.0;
    auto d = std::make_unique<Divider>();
    d->count = 2;
    const CapsRect frame{0, 0, 100, 100, 0, 0, 0, 0};
    // A result of 1 refuses the frame and 0 lets it pass, so completely flat film is not taken for
    // a picture.
    EXPECT_EQ(DetectFilm(img.Pixels(), &img.info, frame, d.get(), p.get(), kSelectPositive), 1);
    // Texture in the frame: no block is flat any more.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; x += 2)
            img.Gray(x, y, x + 1, y + 1, 25000);
    EXPECT_EQ(DetectFilm(img.Pixels(), &img.info, frame, d.get(), p.get(), kSelectPositive), 0);
    // A positive chosen over a negative needs a dark film base, unless gaps are wide.
    d->base_min = {4000, 100, 100, 1300};
    EXPECT_EQ(
        DetectFilm(img.Pixels(), &img.info, frame, d.get(), p.get(), kSelectPositiveOverNegative),
        1);
    // Only entries 1 and 2 are given rows here, each 100 long and so twice the film length of 50
    // set below. That makes the gaps wide, and the frame passes although the film base is the one
    // just refused.
    d->count = 4;
    d->start[1] = 0;
    d->end[1] = 100;
    d->start[2] = 200;
    d->end[2] = 300;
    p->Sleeve35Half.film_length = 50;
    EXPECT_EQ(
        DetectFilm(img.Pixels(), &img.info, frame, d.get(), p.get(), kSelectPositiveOverNegative),
        0);
    // DetectFilm also writes to the Divider it is given, so a caller that reuses one carries this
    // mark along.
    EXPECT_EQ(d->wide_gaps, 1);
}

} // namespace
