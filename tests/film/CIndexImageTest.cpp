#include "film/CIndexImage.h"

#include "film/CFImage.h"
#include "pipeline/image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

using fv::test::ImageCacheTest;
using URect = CIndexImage::URect;

void ExpectRect(const URect& r, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
                const char* what) {
    EXPECT_EQ(r.left, left) << what;
    EXPECT_EQ(r.top, top) << what;
    EXPECT_EQ(r.right, right) << what;
    EXPECT_EQ(r.bottom, bottom) << what;
}

TEST(CIndexImageLayout, TwelveFramesOnAFourBySixGrid) {
    CIndexImage sheet;
    sheet.InitializeCellData(12);
    ASSERT_EQ(sheet.GetCells().size(), 12u);
    EXPECT_EQ(sheet.GetColumns(), 4u);
    const auto& c = sheet.GetCells();
    // The top-left cell reaches the sheet's corner; its box stays at 81 + 39, 66 + 42.
    ExpectRect(c[0].cell, 0, 0, 81 + 357, 66 + 310, "cell 1");
    ExpectRect(c[0].imageBox, 120, 108, 120 + 279, 108 + 179, "box 1");
    ExpectRect(c[0].labelBox, 81, 108 + 179 + 16, 81 + 357, 66 + 310 - 16, "label 1");
    // The top-right cell ends at the sheet's right edge.
    ExpectRect(c[3].cell, 81 + 3 * 357, 0, 1590, 66 + 310, "cell 4");
    // Cell 6: row 2, column 2, inside the grid.
    ExpectRect(c[5].cell, 81 + 357, 66 + 310, 81 + 2 * 357, 66 + 2 * 310, "cell 6");
    ExpectRect(c[5].imageBox, 81 + 357 + 39, 66 + 310 + 42, 81 + 357 + 39 + 279,
               66 + 310 + 42 + 179, "box 6");
    // Frames fill rows 1 to 3; the largest cell is a corner one.
    EXPECT_EQ(c[11].cell.bottom, 66 + 3u * 310);
    ExpectRect(sheet.GetOffscreenSize(), 0, 0, 81 + 357, 66 + 310, "offscreen");
}

TEST(CIndexImageLayout, TwentyFourAndTwentyFiveFrames) {
    CIndexImage sheet;
    sheet.InitializeCellData(24);
    EXPECT_EQ(sheet.GetColumns(), 4u);
    EXPECT_EQ(sheet.GetCells()[23].cell.bottom, 1992u); // the last grid row reaches the bottom
    EXPECT_EQ(sheet.GetCells()[20].cell.top, 66u + 5 * 310);

    sheet.InitializeCellData(25);
    EXPECT_EQ(sheet.GetColumns(), 5u);
    ExpectRect(sheet.GetPrintableArea(), 81, 196, 81 + 1428, 196 + 1599, "area");
    const auto& c = sheet.GetCells();
    ExpectRect(c[6].cell, 81 + 285, 196 + 319, 81 + 2 * 285, 196 + 2 * 319, "cell 7");
    // Boxes of 70/75 by 45/56 of the cell at its top, centred: (285 - 266) / 2 = 9.
    ExpectRect(c[6].imageBox, 81 + 285 + 9, 196 + 319, 81 + 285 + 9 + 266, 196 + 319 + 256,
               "box 7");
    ExpectRect(c[6].labelBox, 81 + 285, 196 + 319 + 256, 81 + 2 * 285, 196 + 2 * 319, "label 7");
    ExpectRect(c[24].cell, 81 + 4 * 285, 196 + 4 * 319, 1590, 1992, "cell 25");
    ExpectRect(c[0].cell, 0, 0, 81 + 285, 196 + 319, "cell 1");
}

TEST(CIndexImageLayout, FontSizeFitsThreeQuartersOfTheBox) {
    CIndexImage sheet;
    // Before the table exists the target itself is the size.
    EXPECT_EQ(sheet.GetFitFontSize(URect(0, 0, 357, 40)), 30);
}

class CIndexImageTest : public ImageCacheTest {
protected:
    // A colour (or gray) film frame of one colour, 8 bits, wider than high.
    CFImage* Frame(uint8_t r, uint8_t g, uint8_t b, bool colour = true) {
        auto image = std::make_unique<CFImage>(false, Rect{0, 0, 40, 60}, 75, 8, colour ? 3 : 1, 0,
                                               kImageClassFilm, 0, 0, 0, 0);
        std::vector<uint8_t> px;
        for (int i = 0; i < 40 * 60; ++i) {
            if (colour)
                px.insert(px.end(), {r, g, b});
            else
                px.push_back(g);
        }
        EXPECT_EQ(noErr, image->SetRawData(0, 40, px.data()));
        frames.push_back(std::move(image));
        return frames.back().get();
    }
    // A 16-bit colour film frame of one colour (as film previews are), wider than high; a
    // negative's film base is full light.
    void WideFrame(uint16_t r, uint16_t g, uint16_t b, bool negative) {
        const uint32_t base = negative ? 65535 : 0;
        auto image = std::make_unique<CFImage>(negative, Rect{0, 0, 40, 60}, 75, 16, 3, 0,
                                               kImageClassFilm, base, base, base, 0);
        std::vector<uint16_t> px;
        for (int i = 0; i < 40 * 60; ++i)
            px.insert(px.end(), {r, g, b});
        EXPECT_EQ(noErr,
                  image->SetRawData(0, 40, reinterpret_cast<const unsigned char*>(px.data())));
        frames.push_back(std::move(image));
    }
    void Fill(TArray<CImage*>& list) {
        for (auto& f : frames)
            list.AddItem(f.get());
    }
    short Build(CIndexImage& sheet, CIndexImage::ProgressProc progress = nullptr) {
        TArray<CImage*> list;
        Fill(list);
        return sheet.CreateIndexImage(list, progress);
    }
    std::vector<std::unique_ptr<CFImage>> frames;
};

TEST_F(CIndexImageTest, SheetReadsBackWithFramesLabelsAndWhite) {
    Frame(200, 40, 40);
    Frame(40, 200, 40);
    Frame(40, 40, 200);
    Frame(40, 40, 200);
    Frame(200, 200, 40);
    CIndexImage sheet;
    ASSERT_EQ(0, Build(sheet));
    EXPECT_EQ(sheet.GetFrameCount(), 5u);
    SIndexData data{};
    sheet.GetIndexInfo(data);
    EXPECT_EQ(data.resolution, 200u);
    EXPECT_EQ(data.width, 1590u);
    EXPECT_EQ(data.height, 1992u);
    EXPECT_EQ(data.colorMode, uint32_t(kColor8Mode));
    EXPECT_EQ(data.image, &sheet);
    struct stat st {};
    ASSERT_EQ(0, ::lstat(sheet.GetIndexFilePath().c_str(), &st));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const size_t rowBytes = 1590 * 3;
    std::vector<uint8_t> page(rowBytes * 1992);
    // Two bands of unequal height.
    ASSERT_EQ(0, sheet.ReadIndexFile(700, rowBytes, page.data()));
    ASSERT_EQ(0, sheet.ReadIndexFile(1292, rowBytes, page.data() + 700 * rowBytes));
    auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &page[y * rowBytes + x * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The centre of each frame's box shows its colour, more of its own channel than the others.
    const int dominant[5] = {0, 1, 2, 2, 0};
    for (int i = 0; i < 5; ++i) {
        const int col = i % 4, row = i / 4;
        const auto p = at(81 + 357 * col + 39 + 140, 66 + 310 * row + 42 + 90);
        for (int c = 0; c < 3; ++c) {
            if (c != dominant[i] && !(i == 4 && c == 1)) {
                EXPECT_GT(p[dominant[i]], p[c] + 60) << "frame " << i + 1 << " channel " << c;
            }
        }
    }
    // Page corner, margins between boxes, the right part of the second row and below: white.
    for (auto [x, y] : {std::pair{0u, 0u}, {100u, 80u}, {81u + 357 + 10, 200u},
                        {81u + 357 + 50, 66u + 310 + 100}, {800u, 1500u}, {1589u, 1991u}})
        EXPECT_EQ(at(x, y), (std::array<int, 3>{255, 255, 255})) << x << "," << y;
    // The label under frame 1 has dark pixels.
    int dark = 0;
    for (uint32_t y = 108 + 179 + 16; y < 66 + 310 - 16; ++y)
        for (uint32_t x = 81; x < 81 + 357; ++x)
            dark += at(x, y)[0] < 100;
    EXPECT_GT(dark, 20);
}

// A frame the exposure cannot read (a positive with no light at all in red) is drawn as the
// film holds it, whatever the frame before it: after a negative, whose exposure turns its
// light film dark, the positive's light green and blue (51400 of 65535) stay light.
TEST_F(CIndexImageTest, AFrameTheExposureCannotReadKeepsItsOwnLight) {
    WideFrame(51400, 51400, 51400, true);
    WideFrame(0, 51400, 51400, false);
    CIndexImage sheet;
    ASSERT_EQ(0, Build(sheet));
    const size_t rowBytes = 1590 * 3;
    std::vector<uint8_t> page(rowBytes * 1992);
    ASSERT_EQ(0, sheet.ReadIndexFile(1992, rowBytes, page.data()));
    auto at = [&](uint32_t x, uint32_t y, int c) { return int(page[y * rowBytes + x * 3 + c]); };
    const uint32_t y = 66 + 42 + 90;
    // The negative's cell: its thin film prints dark.
    EXPECT_LT(at(81 + 39 + 140, y, 1), 100);
    for (int c : {1, 2})
        EXPECT_GT(at(81 + 357 + 39 + 140, y, c), 150) << "channel " << c;
    EXPECT_LT(at(81 + 357 + 39 + 140, y, 0), 30);
}

TEST_F(CIndexImageTest, GrayFirstFrameMakesAGraySheet) {
    Frame(0, 90, 0, false);
    Frame(200, 40, 40);
    CIndexImage sheet;
    ASSERT_EQ(0, Build(sheet));
    EXPECT_EQ(sheet.GetColorMode(), kGray8Mode);
    std::vector<uint8_t> page(1590 * 1992);
    ASSERT_EQ(0, sheet.ReadIndexFile(1992, 1590, page.data()));
    EXPECT_LT(page[size_t(66 + 42 + 90) * 1590 + 81 + 39 + 140], 200);
    EXPECT_EQ(page[0], 255);
}

unsigned long sCalls = 0;
unsigned char CancelAfterThree(unsigned long done, unsigned long) {
    ++sCalls;
    return done == 3;
}

TEST_F(CIndexImageTest, CancelAfterTheThirdFrameKeepsThree) {
    for (int i = 0; i < 10; ++i)
        Frame(uint8_t(20 * i), 100, 100);
    std::string path;
    {
        CIndexImage sheet;
        sCalls = 0;
        EXPECT_EQ(-128, Build(sheet, CancelAfterThree));
        EXPECT_EQ(sheet.GetFrameCount(), 3u);
        EXPECT_EQ(sCalls, 4u);
        path = sheet.GetIndexFilePath();
        struct stat st {};
        EXPECT_EQ(0, ::lstat(path.c_str(), &st));
    }
    struct stat st {};
    EXPECT_NE(0, ::lstat(path.c_str(), &st)); // removed with the index image
}

TEST_F(CIndexImageTest, AFrameThatIsNotFilmStopsTheSheet) {
    Frame(1, 2, 3);
    CImage plain(Rect{0, 0, 10, 10}, 75, 8, 3, 0, kImageClassFilm, 0);
    TArray<CImage*> list;
    Fill(list);
    list.AddItem(&plain);
    CIndexImage sheet;
    EXPECT_EQ(memFullErr, sheet.CreateIndexImage(list, nullptr));
    EXPECT_EQ(sheet.GetFrameCount(), 0u);
}

} // namespace
