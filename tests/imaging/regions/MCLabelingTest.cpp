#include "imaging/regions/MCLabeling.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// '#' object, '.' background.
struct SArt {
    MC_IMAGE_INFO info{};
    std::vector<uint8_t> binary;
};

SArt FromArt(const std::vector<std::string>& rows) {
    SArt a;
    a.info.width = uint16_t(rows[0].size());
    a.info.height = uint16_t(rows.size());
    for (const std::string& r : rows)
        for (char c : r)
            a.binary.push_back(c == '#' ? 0 : 255);
    return a;
}

SArt Blank(int w, int h) {
    SArt a;
    a.info.width = uint16_t(w);
    a.info.height = uint16_t(h);
    a.binary.assign(size_t(w) * h, 255);
    return a;
}

void Box(SArt& a, int x0, int y0, int x1, int y1) { // inclusive
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            a.binary[size_t(y) * a.info.width + x] = 0;
}

std::string Render(const MC_IMAGE_INFO& info, const int32_t* labels) {
    std::string s;
    for (int y = 0; y < info.height; ++y) {
        for (int x = 0; x < info.width; ++x) {
            const int32_t l = labels[y * info.width + x];
            s += l == 0 ? '.' : char('0' + l);
        }
        s += '\n';
    }
    return s;
}

TEST(MultiCropLabeling, FourConnectedRegionsInOrderOfTheirFirstPixel) {
    // The comb is one region although its teeth are met first as separate runs; the two
    // diagonal pixels are two.
    SArt a = FromArt({
        "#.#.#...#.",
        "#.#.#....#",
        "#####.....",
        "..........",
        "......##..",
    });
    int count = 0;
    auto labels = Labeling(&a.info, a.binary.data(), &count);
    ASSERT_TRUE(labels);
    EXPECT_EQ(count, 5); // four regions and the background
    EXPECT_EQ(Render(a.info, labels.Get()), "1.1.1...2.\n"
                                            "1.1.1....3\n"
                                            "11111.....\n"
                                            "..........\n"
                                            "......44..\n");
}

TEST(MultiCropLabeling, FillsMergesDropsNoiseAndGrowsBorderRegions) {
    // A U becomes solid and swallows the small region between its arms; a 39-pixel region is
    // noise at 40 while one of exactly 40 pixels stays.
    SArt a = Blank(60, 40);
    Box(a, 15, 15, 17, 30); // left arm
    Box(a, 25, 15, 27, 30); // right arm
    Box(a, 15, 31, 27, 33); // bottom
    Box(a, 20, 18, 21, 19); // inside, 4 pixels
    Box(a, 40, 15, 52, 17); // 39 pixels
    Box(a, 40, 25, 49, 28); // 40 pixels
    int count = 0;
    auto labels = Labeling(&a.info, a.binary.data(), &count);
    ASSERT_TRUE(labels);
    EXPECT_EQ(count, 5);
    ASSERT_EQ(AfterLabelingProcess(&a.info, labels, count, 40), 0);
    EXPECT_EQ(count, 3);
    const int32_t* L = labels.Get();
    EXPECT_EQ(L[20 * 60 + 22], 1); // the gap of the U
    EXPECT_EQ(L[18 * 60 + 20], 1); // the small region inside it
    EXPECT_EQ(L[16 * 60 + 45], 0); // the 39-pixel region
    EXPECT_EQ(L[26 * 60 + 45], 2);

    // A region that meets the top row right of column 10 and the left column below row 10
    // grows out to both sides: every row up to its right-most pixel in that row, every column
    // up to its lowest pixel in that column.
    SArt corner = Blank(60, 40);
    Box(corner, 0, 20, 5, 22); // along the left column
    Box(corner, 3, 5, 5, 22);  // up
    Box(corner, 3, 5, 20, 7);  // right
    Box(corner, 18, 0, 20, 7); // to the top row
    count = 0;
    labels = Labeling(&corner.info, corner.binary.data(), &count);
    ASSERT_TRUE(labels);
    ASSERT_EQ(AfterLabelingProcess(&corner.info, labels, count, 1), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(labels[0], 1);
    EXPECT_EQ(labels[0 * 60 + 17], 1);
    EXPECT_EQ(labels[12 * 60 + 1], 1);
    EXPECT_EQ(labels[12 * 60 + 10], 0);
    EXPECT_EQ(labels[23 * 60 + 0], 0);
    EXPECT_EQ(labels[0 * 60 + 21], 0);

    // A band across the bottom, met first from below on both sides, fills every column above.
    SArt band = Blank(60, 40);
    Box(band, 0, 35, 59, 37);
    count = 0;
    labels = Labeling(&band.info, band.binary.data(), &count);
    ASSERT_TRUE(labels);
    ASSERT_EQ(AfterLabelingProcess(&band.info, labels, count, 1), 0);
    EXPECT_EQ(labels[0], 1);
    EXPECT_EQ(labels[39 * 60 + 30], 0);
}

TEST(MultiCropLabeling, AWholeGlassOfBlobsAndAbsurdSizes) {
    // 75 dpi over the whole glass with 600 separate blobs.
    SArt a = Blank(638, 877);
    for (int i = 0; i < 600; ++i)
        Box(a, 15 + (i % 30) * 20, 20 + (i / 30) * 40, 15 + (i % 30) * 20 + 3,
            20 + (i / 30) * 40 + 3);
    int count = 0;
    auto labels = Labeling(&a.info, a.binary.data(), &count);
    ASSERT_TRUE(labels);
    EXPECT_EQ(count, 601);
    ASSERT_EQ(AfterLabelingProcess(&a.info, labels, count, 16), 0);
    EXPECT_EQ(count, 601);
    ASSERT_EQ(AfterLabelingProcess(&a.info, labels, count, 17), 0);
    EXPECT_EQ(count, 1);

    MC_IMAGE_INFO huge{};
    huge.width = huge.height = 65535;
    uint8_t dummy = 255;
    count = 0;
    EXPECT_FALSE(Labeling(&huge, &dummy, &count));

    // Memory running out while the regions are cleaned up releases the label image.
    labels = Labeling(&a.info, a.binary.data(), &count);
    ASSERT_TRUE(labels);
    fv::memory::SetTempFreeMemForTesting(0);
    fv::memory::FailNextAllocationsForTesting(1);
    EXPECT_EQ(AfterLabelingProcess(&a.info, labels, count, 1), 224);
    fv::memory::SetTempFreeMemForTesting(-1);
    EXPECT_FALSE(labels);
}

} // namespace

TEST(MultiCropLabeling, RowFillingGoesOnTwoPastTheEndOfEachFill) {
    // A label image made by hand, two labels side by side in the last row, which no merge
    // looks at (the row above is empty): after the fill of 1 ends at its last pixel, the pixel
    // right of it is never a start, so the gap of 2 stays open. No region meets two sides, so
    // no border fill runs either.
    MC_IMAGE_INFO info{};
    info.width = 40;
    info.height = 2;
    fv::regions::TWorkBlock<int32_t> labels(80);
    ASSERT_TRUE(labels);
    std::fill(labels.Get(), labels.Get() + 80, 0);
    const int32_t row[] = {1, 0, 1, 2, 0, 0, 2};
    std::copy(std::begin(row), std::end(row), labels.Get() + 40 + 15);
    int count = 3;
    ASSERT_EQ(AfterLabelingProcess(&info, labels, count, 1), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::vector<int32_t>(labels.Get() + 40 + 14, labels.Get() + 40 + 23),
              (std::vector<int32_t>{0, 1, 1, 1, 2, 0, 0, 2, 0}));
    EXPECT_TRUE(std::all_of(labels.Get(), labels.Get() + 40, [](int32_t l) { return l == 0; }));
}
