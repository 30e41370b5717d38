/*
 * Checks how the gaps between frames on a film strip are found and how the window around a strip
 * is set. The divider tests paint a strip with dark gaps for positive film or bright ones for
 * negative film, then compare the returned rows and film base colour. The last test covers windows
 * where no search result is expected.
 */
#include "TestImage.h"

#include "imaging/regions/film/CapsSleeve.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using fv::test::STestImage;

const DividerParameter kPositive{0.0, 10.0, 5000, 5000};

// A 20 x 200 positive strip in rows 10 to 189: frames at 40000 with dark rows where asked.
STestImage PositiveStrip(const std::vector<std::pair<int32_t, int32_t>>& darkRows,
                         uint16_t dark = 1000) {
    STestImage img(20, 200, 0);
    // STestImage ranges are half-open, while the reported gaps include their last row: dark rows
    // given as {80, 100} come back as 80 to 99.
    img.Gray(0, 10, 20, 190, 40000);
    for (auto [from, to] : darkRows)
        img.Gray(0, from, 20, to, dark);
    return img;
}

TEST(FilmDividers, GapsOfAPositiveStrip) {
    const CapsRect strip{0, 10, 20, 190, 0, 0, 0, 0};
    struct SCase {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> dark;
        int32_t difference;
        std::vector<std::pair<int32_t, int32_t>> gaps; // inner gaps
    };
    // The step between frame and gap is 40000 - 1000 = 39000. It must be larger than Difference,
    // so 39000 finds nothing and 38999 finds the gap.
    const SCase cases[] = {
        {"one gap", {{80, 100}}, 5000, {{80, 99}}},
        {"two gaps", {{60, 75}, {120, 140}}, 5000, {{60, 74}, {120, 139}}},
        {"no dark rows", {}, 5000, {}},
        {"one dark row is smoothed away", {{80, 81}}, 5000, {}},
        {"a step of exactly Difference", {{80, 100}}, 39000, {}},
        {"a step just above Difference", {{80, 100}}, 38999, {{80, 99}}},
    };
    for (const SCase& c : cases) {
        STestImage img = PositiveStrip(c.dark);
        DividerParameter p = kPositive;
        p.Difference = c.difference;
        auto d = GetSleeveDivider(&img.info, img.Pixels(), &strip, 0, &p);
        ASSERT_TRUE(d);
        // Two outer entries are always added around the inner gaps: one from row 0 to the strip's
        // top at 10, one from its last row, 189, to the preview's last row, 199. Inner gaps
        // therefore start at index 1.
        ASSERT_EQ(d->count, int32_t(c.gaps.size()) + 2) << c.name;
        EXPECT_EQ(d->start[0], 0);
        EXPECT_EQ(d->end[0], 10);
        for (size_t k = 0; k < c.gaps.size(); ++k) {
            EXPECT_EQ(d->start[k + 1], c.gaps[k].first) << c.name;
            EXPECT_EQ(d->end[k + 1], c.gaps[k].second) << c.name;
        }
        EXPECT_EQ(d->start[d->count - 1], 189);
        EXPECT_EQ(d->end[d->count - 1], 199);
        if (!c.gaps.empty()) {
            // The film base: the gap rows' colour (the last gap row is not measured).
            EXPECT_EQ(d->base_max, (CapsColour{1000, 1000, 1000, 1000})) << c.name;
            EXPECT_EQ(d->base_min, (CapsColour{1000, 1000, 1000, 1000})) << c.name;
        } else {
            // Without an inner gap there are no rows to measure, and the base stays zero.
            EXPECT_EQ(d->base_max, (CapsColour{0, 0, 0, 0})) << c.name;
        }
    }
}

TEST(FilmDividers, GapsOfANegativeStripAreBright) {
    STestImage img(20, 200, 0);
    img.Gray(0, 10, 20, 190, 8000);
    img.Gray(0, 90, 20, 110, 35000);
    // The threshold is the dimmest of the bright rows, and only rows above it are gap rows.
    img.Gray(0, 90, 20, 91, 34000);
    const CapsRect strip{0, 10, 20, 190, 0, 0, 0, 0};
    const DividerParameter p{0.9, 0.05, 20000, 5000};
    auto d = GetSleeveDivider(&img.info, img.Pixels(), &strip, 1, &p);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->count, 3);
    // Row 90, at 34000, sets the threshold and is not above it, so the gap starts at 91. The 1
    // passed to the call selects negative film.
    EXPECT_EQ(d->start[1], 91);
    EXPECT_EQ(d->end[1], 109);
}

TEST(FilmStrips, WindowsTooShortOrAtFixedHeights) {
    STestImage img(60, 150, 62000);
    auto p = std::make_unique<CapsParameter>();
    CapsRect window{0, 0, 60, 80, 0, 0, 0, 0};
    // A window of 80 rows is too short to search: the call returns 0 and leaves the window's
    // bottom as it was.
    EXPECT_EQ(DetectSleeveFilmGuide(img.Pixels(), &img.info, &window, p.get(), 0), 0);
    EXPECT_EQ(window.bottom, 80);

    STestImage tall(60, 540, 100);
    const CapsRect area{5, 7, 50, 300, 0, 0, 0, 0};
    // Only the columns, 5 to 50, come from the area. Its rows, 7 to 300, are replaced by 0 to 540,
    // here the full height of the preview.
    const CapsRect w = DetectSleeveFilmGuidePavlet(tall.Pixels(), &tall.info, &area, p.get());
    EXPECT_EQ(w.left, 5);
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.right, 50);
    EXPECT_EQ(w.bottom, 540);
}

} // namespace
