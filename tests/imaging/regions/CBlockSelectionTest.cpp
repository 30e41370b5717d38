#include "RegionTestSupport.h"

#include "core/support/CCommonRoutine.h"
#include "core/types/EColorMode.h"
#include "core/FrameworkFixture.h"
#include "imaging/regions/CBlockSelection.h"
#include "toolbox/Memory.h"

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// A glass of 8 x 10.7 inches at 75 dpi, RGB.
struct SPage {
    int32_t w = 600, h = 800;
    std::vector<uint8_t> rgb;
    SPage() : rgb(size_t(600 * 800 * 3)) {
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> noise(-2, 2);
        for (auto& v : rgb)
            v = uint8_t(236 + noise(rng));
    }
    void Photo(int x0, int y0, int x1, int y1) { // inclusive
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                fv::test::PhotoColour(x - x0, y - y0, &rgb[size_t(y * w + x) * 3]);
    }
    void Dark(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (int k = 0; k < 3; ++k)
                    rgb[size_t(y * w + x) * 3 + k] = 30;
    }
    // Lines of small glyphs, as body text looks at 75 dpi.
    void Text(int x0, int y0, int lines) {
        for (int l = 0; l < lines; ++l)
            for (int g = 0; g < 40; ++g)
                if (g % 6 != 5)
                    Dark(x0 + g * 5, y0 + l * 12, x0 + g * 5 + 2, y0 + l * 12 + 4);
    }
    SBlockSelectionParam Param() const {
        return SBlockSelectionParam{kColor8Mode, 75, uint32_t(w), uint32_t(h), rgb.data(), 1, 1,
                                    128,         0};
    }
};

std::vector<Rect> Blocks(const CBlockSelection& selection) {
    TArray<Rect> blocks;
    selection.GetBlockArea(&blocks);
    std::vector<Rect> out;
    for (ArrayIndexT i = 1; i <= ArrayIndexT(blocks.GetCount()); ++i)
        out.push_back(blocks[i]);
    return out;
}

class BlockSelection : public fv::test::FrameworkFixture {
protected:
    void InstallThresholds() {
        std::filesystem::create_directories(LocalPrefs());
        fv::test::WriteFile(LocalPrefs() + "/QVR7731 Binarization.txt",
                            "12\r30\r40\r150\r40\r4\r4\r4\r4\r");
    }
};

TEST_F(BlockSelection, PageWithTextAndAPicture) {
    SPage page;
    page.Photo(300, 100, 449, 249);
    page.Text(40, 400, 16);
    CBlockSelection selection(0, false);
    EXPECT_EQ(selection.ExecuteBlockSelection(page.Param()), -43); // no threshold file yet
    InstallThresholds();
    ASSERT_EQ(selection.ExecuteBlockSelection(page.Param()), 0);
    const auto blocks = Blocks(selection);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_NEAR(blocks[0].left, 300, 2);
    EXPECT_NEAR(blocks[0].top, 100, 2);
    EXPECT_NEAR(blocks[0].right, 449, 2);
    EXPECT_NEAR(blocks[0].bottom, 249, 2);
    Rect first{};
    selection.GetBlockArea(&first);
    EXPECT_EQ(first.left, blocks[0].left);

    SPage blank;
    EXPECT_EQ(selection.ExecuteBlockSelection(blank.Param()), -20015);
    EXPECT_TRUE(Blocks(selection).empty());
}

TEST_F(BlockSelection, MergingAndMemory) {
    InstallThresholds();
    SPage page;
    page.Photo(50, 60, 199, 199);
    page.Photo(300, 80, 500, 260);
    page.Photo(120, 400, 350, 600);
    CBlockSelection separate(0, false);
    ASSERT_EQ(separate.ExecuteBlockSelection(page.Param()), 0);
    EXPECT_EQ(Blocks(separate).size(), 3u);
    CBlockSelection merged(0, true);
    ASSERT_EQ(merged.ExecuteBlockSelection(page.Param()), 0);
    const auto all = Blocks(merged);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_NEAR(all[0].left, 50, 2);
    EXPECT_NEAR(all[0].top, 60, 2);
    EXPECT_NEAR(all[0].right, 500, 2);
    EXPECT_NEAR(all[0].bottom, 600, 2);

    SPage one;
    one.Photo(300, 80, 500, 260);
    ASSERT_EQ(merged.ExecuteBlockSelection(one.Param()), 0);
    EXPECT_NEAR(Blocks(merged).at(0).right, 500, 2);

    fv::memory::SetTempFreeMemForTesting(0);
    fv::memory::FailNextAllocationsForTesting(1);
    EXPECT_EQ(merged.ExecuteBlockSelection(one.Param()), -20013);
    fv::memory::FailNextAllocationsForTesting(0);
    fv::memory::SetTempFreeMemForTesting(-1);
}

TEST(BlockSelectionSteps, SizeAndShapeOfBlocks) {
    // At 254 dpi a centimetre is 100 pixels; sizes are right - left and bottom - top.
    const struct {
        int16_t w, h;
        bool kept;
    } cases[] = {{90, 500, false}, {200, 200, true},  {150, 600, true}, {150, 610, false},
                 {600, 150, true}, {610, 150, false}, {100, 100, true}, {99, 100, false}};
    for (const auto& c : cases) {
        TArray<Rect> blocks;
        blocks.AddItem(Rect{10, 10, int16_t(10 + c.h), int16_t(10 + c.w)});
        blocks.AddItem(Rect{0, 0, 300, 300});
        CBlockSelection::ExamineBlock(blocks, 254);
        EXPECT_EQ(blocks.GetCount(), c.kept ? 2u : 1u) << c.w << " x " << c.h;
    }
}

TEST(BlockSelectionSteps, EdgeBandsAndSampleBytes) {
    // 75 dpi: the left band is 3 bytes, cleared when pixels 19 to 22 are white.
    const uint32_t bytesPerRow = 8, width = 64, height = 30;
    std::vector<uint8_t> bits(bytesPerRow * height, 0xff);
    for (uint32_t y = 0; y < height; ++y)
        bits[y * bytesPerRow + 2] = 0xe1; // pixels 19 .. 22 white
    bits[5 * bytesPerRow + 2] = 0xe9;     // row 5: pixel 20 black
    for (uint32_t y = 0; y < height; ++y)
        CBlockSelection::DoRemoveBits(bits.data(), bytesPerRow, width, height, 75, 1, y);
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[2], 0);
    EXPECT_EQ(bits[3], 0xff);
    EXPECT_EQ(bits[5 * bytesPerRow], 0xff);

    // The top band of 24 rows keeps only what rows 19 to 22 hold in each byte column.
    std::vector<uint8_t> top(bytesPerRow * height, 0xff);
    for (uint32_t y = 19; y < 23; ++y)
        top[y * bytesPerRow + 1] = y == 20 ? 0x0f : 0;
    CBlockSelection::DoRemoveBits(top.data(), bytesPerRow, width, height, 75, 2, 0);
    EXPECT_EQ(top[0 * bytesPerRow + 1], 0x0f);
    EXPECT_EQ(top[23 * bytesPerRow + 1], 0x0f);
    EXPECT_EQ(top[24 * bytesPerRow + 1], 0xff);
    EXPECT_EQ(top[0], 0xff);

    // 16-bit samples give their most significant byte; a gray sample fills all three.
    const uint16_t deep[3] = {0x12ab, 0x3400, 0xffee};
    Pixel24* copy =
        fv::blockselection::MakePix24(reinterpret_cast<const uint8_t*>(deep), 1, 1, 3, 2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0].red, 0x12);
    EXPECT_EQ(copy[0].green, 0x34);
    EXPECT_EQ(copy[0].blue, 0xff);
    kDisposePtr(reinterpret_cast<char*>(copy));
    const uint8_t gray = 77;
    copy = fv::blockselection::MakePix24(&gray, 1, 1, 1, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0].blue, 77);
    kDisposePtr(reinterpret_cast<char*>(copy));
}

TEST(BlockSelectionSteps, LabelingKeepsOneObjectWhoseArmsMeetLate) {
    // Two arms (columns 3 and 15) and a bar that reaches the right arm first and the left arm
    // two rows later: the bar's label is joined to both, and the object stays whole (and big
    // enough) instead of losing its right arm.
    const uint32_t w = 20, h = 12;
    std::vector<Pixel24> copy(w * h, Pixel24{0, 255, 0});
    auto content = [&](uint32_t x, uint32_t y) { copy[y * w + x].green = 0; };
    for (uint32_t y = 2; y < 10; ++y) {
        content(3, y);
        content(15, y);
    }
    for (uint32_t x = 5; x <= 14; ++x)
        content(x, 6);
    content(5, 7);
    content(4, 8);
    content(5, 8);
    // 29 pixels in all, 8 in the right arm: a minimum size of 25 keeps only the whole.
    ASSERT_EQ(fv::blockselection::Labeling(copy.data(), w, h, 25, 0, 0, 0, 0), 0);
    EXPECT_EQ(copy[3 * w + 15].green, 0); // the right arm is kept with the rest
    EXPECT_EQ(copy[3 * w + 3].green, 0);
    EXPECT_EQ(copy[6 * w + 10].green, 0);
    EXPECT_EQ(copy[3 * w + 1].green, 255);
}

} // namespace
