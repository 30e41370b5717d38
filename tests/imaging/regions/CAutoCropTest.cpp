/*
 * Checks automatic cropping on small images painted in memory. FakeImage supplies the size and
 * pixel calls the cropping code needs; a test paints a border and a picture, lets AutoCrop set a
 * rectangle, and compares the edges. Rectangles are written top, left, bottom, right, and the
 * edges AutoCrop returns are inclusive.
 */
#include "imaging/regions/CAutoCrop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Red goes to bits 8-15, green to 16-23 and blue to 24-31. The casts come before the shifts
// because 200 << 24 would overflow a signed int.
constexpr unsigned long Word(int r, int g, int b) {
    return (unsigned long)(r) << 8 | (unsigned long)(g) << 16 | (unsigned long)(b) << 24;
}

// A preview image answering displayed colours, as the image object does.
class FakeImage {
public:
    FakeImage(long w, long h, unsigned long fill) : mW(w), mH(h), mWords(size_t(w * h), fill) {}
    unsigned long GetWidth() const { return (unsigned long)mW; }
    unsigned long GetHeight() const { return (unsigned long)mH; }
    unsigned long GetPixel(unsigned long x, unsigned long y, unsigned long, unsigned long) {
        EXPECT_LT(long(x), mW);
        EXPECT_LT(long(y), mH);
        ++reads;
        return mWords[y * mW + x];
    }
    void Set(long x, long y, unsigned long word) { mWords[size_t(y * mW + x)] = word; }
    void Fill(long x0, long y0, long x1, long y1, unsigned long word) { // inclusive
        for (long y = y0; y <= y1; ++y)
            for (long x = x0; x <= x1; ++x)
                Set(x, y, word);
    }
    long reads = 0;

private:
    long mW, mH;
    std::vector<unsigned long> mWords;
};

constexpr unsigned long kRed = Word(200, 30, 30);
constexpr unsigned long kBlue = Word(20, 20, 200);

TEST(AutoCrop, NearColoursByteByByte) {
    // Each channel may differ by up to 95, as 195 and 5 do from 100; one channel 96 away, such as
    // 196 or 4, is enough to fail.
    EXPECT_TRUE(IsNearColor(Word(100, 100, 100), Word(195, 5, 100)));
    EXPECT_FALSE(IsNearColor(Word(100, 100, 100), Word(196, 100, 100)));
    EXPECT_FALSE(IsNearColor(Word(100, 100, 100), Word(100, 100, 4)));
    EXPECT_TRUE(IsNearColor(Word(1, 2, 3) | 0xff, Word(1, 2, 3))); // bits 0-7 never count
}

TEST(AutoCrop, PictureInAColouredBorder) {
    FakeImage image(40, 30, kRed);
    image.Fill(10, 8, 29, 21, kBlue);
    image.Set(3, 15, kBlue); // isolated: passed over
    Rect rect{0, 0, 0, 0};
    ASSERT_EQ(CAutoCrop::AutoCrop(&image, rect), 0);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 8);
    EXPECT_EQ(rect.right, 29);
    EXPECT_EQ(rect.bottom, 21);

    // A pixel with two differing neighbours stops the left side there.
    image.Fill(4, 15, 4, 16, kBlue);
    // Emptied again because the first call left its crop here, and an empty rectangle stands for
    // the whole image. Now (3,15) touches blue at (4,15) and (4,16), while pixels in column 2
    // touch only (3,15).
    rect = Rect{0, 0, 0, 0};
    ASSERT_EQ(CAutoCrop::AutoCrop(&image, rect), 0);
    EXPECT_EQ(rect.left, 3);
}

TEST(AutoCrop, BorderColourNeighboursAndSmallImages) {
    FakeImage uniform(20, 10, kRed);
    Rect rect{0, 0, 0, 0};
    ASSERT_EQ(CAutoCrop::AutoCrop(&uniform, rect), 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.bottom, 9);
    EXPECT_EQ(rect.right, 19);

    // Two lines summed, divided by two more than the pixels summed: 200 x 40 / 42.
    unsigned long border = 0;
    const Rect whole{0, 0, 10, 20};
    ASSERT_EQ(CAutoCrop::FindBorderColor(&uniform, kSideTop, &border, whole), 0);
    // Two rows of 20 pixels: 8000 / 42 gives 190 and 1200 / 42 gives 28, rounded down.
    EXPECT_EQ(border, Word(190, 28, 28));
    ASSERT_EQ(CAutoCrop::FindBorderColor(&uniform, kSideLeft, &border, whole), 0);
    EXPECT_EQ(border, Word(200 * 20 / 22, 30 * 20 / 22, 30 * 20 / 22));

    // Column 0 and row 0 are never neighbours.
    FakeImage edges(10, 10, kRed);
    edges.Fill(0, 0, 9, 0, kBlue);
    edges.Fill(0, 0, 0, 9, kBlue);
    edges.Set(2, 2, kBlue);
    // Five blue pixels around (1,1) lie in row 0 or column 0 and are skipped, which leaves (2,2).
    EXPECT_EQ(CAutoCrop::NumberofNonBorderNeighbors(&edges, kRed, 1, 1), 1);

    FakeImage tiny(3, 8, kRed);
    border = 77;
    EXPECT_EQ(CAutoCrop::FindBorderColor(&tiny, kSideTop, &border, whole), -1);
    EXPECT_EQ(border, 77u);
    rect = Rect{0, 0, 0, 0};
    ASSERT_EQ(CAutoCrop::AutoCrop(&tiny, rect), 0);
    EXPECT_EQ(rect.bottom, 7);
    EXPECT_EQ(rect.right, 2);
    // Covers both calls above: an image 3 pixels wide is turned down before any pixel is read, yet
    // AutoCrop still succeeds with the full image.
    EXPECT_EQ(tiny.reads, 0);

    Rect outside{0, 0, 10, 25};
    EXPECT_EQ(CAutoCrop::AutoCrop(&uniform, outside), paramErr);
    EXPECT_EQ(outside.right, 25);
    EXPECT_EQ(CAutoCrop::AutoCrop(static_cast<FakeImage*>(nullptr), outside), 0);
}

} // namespace
