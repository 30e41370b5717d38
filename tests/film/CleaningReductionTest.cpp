#include "film/CleaningReduction.h"

#include "pipeline/imageops/UImage.h"
#include "support/TestEnvironment.h"
#include "toolbox/MacErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using fv::film::CleaningReduction;
using fv::film::LineCorrection;

// 16-bit RGB lines of 4 x 6 pixels reduced to 2 x 3. Each 2 x 2 block has an edge down its
// middle: its left pixels are darker than its right ones by 4000 (red), 8000 (green) or 12000
// (blue), its lower pixels lighter by 800; each block and colour has its own base, so that the
// mean of a block's light is the base + 2000 x (colour + 1) + 400, exactly.
constexpr uint32_t kSrcW = 4, kSrcH = 6, kDstW = 2, kDstH = 3;

uint16_t Base(uint32_t bx, uint32_t by, uint32_t c) {
    return uint16_t(6000 + 9000 * bx + 15000 * by + 1500 * c);
}

uint16_t Light(uint32_t x, uint32_t y, uint32_t c) {
    return uint16_t(Base(x / 2, y / 2, c) + (x % 2 ? 4000 * (c + 1) : 0) + (y % 2 ? 800 : 0));
}

// The tone curve of the test: the square of the light, on the 16-bit scale.
uint16_t Curve(uint32_t v) {
    return uint16_t(v * v >> 16);
}

void CurveLine(SImageParam& line) {
    auto* s = reinterpret_cast<uint16_t*>(line.data);
    for (uint32_t k = 0; k < line.width * 3; ++k)
        s[k] = Curve(s[k]);
}

class CleaningReductionTest : public ::testing::Test {
protected:
    // Sends the light of every line through `reduction`, writing the corrected lines to
    // `corrected` as the library gets them.
    void Feed(CleaningReduction& reduction, CBandFile& corrected,
              const LineCorrection& correct = CurveLine) {
        for (uint32_t y = 0; y < kSrcH; ++y) {
            std::vector<uint16_t> row(kSrcW * 3);
            for (uint32_t x = 0; x < kSrcW; ++x)
                for (uint32_t c = 0; c < 3; ++c)
                    row[x * 3 + c] = Light(x, y, c);
            SImageParam line{48, kSrcW, 1, kSrcW * 6, reinterpret_cast<unsigned char*>(row.data())};
            ASSERT_EQ(reduction.AddLine(line, correct), 0);
            ASSERT_EQ(corrected.Write(line.data, line.rowBytes), noErr);
        }
    }
    std::vector<uint16_t> ReadAll(CBandFile& file, size_t samples) {
        std::vector<uint16_t> all(samples);
        EXPECT_EQ(file.ReadAt(0, all.data(), samples * 2), noErr);
        return all;
    }

    fv::test::TempDir dir;
};

// On a frame the library left alone, each output pixel is the curve of its block's mean light
// (as a plain scan at the output resolution gives it), not the mean of the curve's values,
// which at these edges is 500 to 2500 higher.
TEST_F(CleaningReductionTest, AnUntouchedFrameIsTheCurveOfEachBlocksLight) {
    CleaningReduction reduction(kSrcW, kSrcH, kDstW, kDstH, 48, dir.path(), "kept");
    ASSERT_EQ(reduction.Open(), 0);
    CBandFile corrected, result;
    ASSERT_EQ(corrected.Create(dir.path(), "corrected"), noErr);
    ASSERT_EQ(result.Create(dir.path(), "result"), noErr);
    Feed(reduction, corrected);
    ASSERT_EQ(reduction.Merge(corrected, kSrcW * 6, result), 0);
    EXPECT_EQ(reduction.OutputBits(), 48u);
    EXPECT_EQ(reduction.OutputRowBytes(), kDstW * 6);
    uint64_t size = 0;
    ASSERT_EQ(result.GetSize(size), noErr);
    ASSERT_EQ(size, uint64_t(kDstW) * kDstH * 6);
    const std::vector<uint16_t> out = ReadAll(result, kDstW * kDstH * 3);
    for (uint32_t by = 0; by < kDstH; ++by)
        for (uint32_t bx = 0; bx < kDstW; ++bx)
            for (uint32_t c = 0; c < 3; ++c) {
                SCOPED_TRACE(testing::Message() << "block " << bx << "," << by << " colour " << c);
                const uint32_t mean = Base(bx, by, c) + 2000 * (c + 1) + 400;
                EXPECT_EQ(out[(by * kDstW + bx) * 3 + c], Curve(mean));
            }
}

// The library's repairs come through, reduced, in the blocks they touch; every other block
// stays the plain picture's.
TEST_F(CleaningReductionTest, RepairsComeThroughInTheirBlocksAlone) {
    CleaningReduction reduction(kSrcW, kSrcH, kDstW, kDstH, 48, dir.path(), "kept");
    ASSERT_EQ(reduction.Open(), 0);
    CBandFile corrected, result;
    ASSERT_EQ(corrected.Create(dir.path(), "corrected"), noErr);
    ASSERT_EQ(result.Create(dir.path(), "result"), noErr);
    Feed(reduction, corrected);
    // The library repairs pixel (3, 2), in block (1, 1), to 30000 in each colour.
    const uint16_t repair[3] = {30000, 30000, 30000};
    ASSERT_EQ(corrected.WriteAt((2 * kSrcW + 3) * 6, repair, sizeof repair), noErr);
    ASSERT_EQ(reduction.Merge(corrected, kSrcW * 6, result), 0);
    const std::vector<uint16_t> out = ReadAll(result, kDstW * kDstH * 3);
    for (uint32_t by = 0; by < kDstH; ++by)
        for (uint32_t bx = 0; bx < kDstW; ++bx)
            for (uint32_t c = 0; c < 3; ++c) {
                SCOPED_TRACE(testing::Message() << "block " << bx << "," << by << " colour " << c);
                const int got = out[(by * kDstW + bx) * 3 + c];
                if (bx == 1 && by == 1) {
                    // The mean of the block's corrected pixels with the repair in place of (3, 2).
                    const double mean = (Curve(Light(2, 2, c)) + Curve(Light(2, 3, c)) +
                                         Curve(Light(3, 3, c)) + 30000.0) /
                                        4;
                    EXPECT_LE(std::abs(got - mean), 1.0);
                } else {
                    EXPECT_EQ(got, Curve(Base(bx, by, c) + 2000 * (c + 1) + 400));
                }
            }
}

// A correction that makes colour gray: the kept pictures and the result are gray at the output
// size; the gray of a block is the gray of the curve of its light.
TEST_F(CleaningReductionTest, ACorrectionToGrayGivesGrayRows) {
    CleaningReduction reduction(kSrcW, kSrcH, kDstW, kDstH, 48, dir.path(), "kept");
    ASSERT_EQ(reduction.Open(), 0);
    CBandFile corrected, result;
    ASSERT_EQ(corrected.Create(dir.path(), "corrected"), noErr);
    ASSERT_EQ(result.Create(dir.path(), "result"), noErr);
    const LineCorrection gray = [](SImageParam& line) {
        CurveLine(line);
        UImage::DoColorToGray(line, true); // the green sample
    };
    Feed(reduction, corrected, gray);
    ASSERT_EQ(reduction.OutputBits(), 16u);
    ASSERT_EQ(reduction.Merge(corrected, kSrcW * 2, result), 0);
    const std::vector<uint16_t> out = ReadAll(result, kDstW * kDstH);
    for (uint32_t by = 0; by < kDstH; ++by)
        for (uint32_t bx = 0; bx < kDstW; ++bx)
            EXPECT_EQ(out[by * kDstW + bx], Curve(Base(bx, by, 1) + 4000 + 400))
                << "block " << bx << "," << by;
}

// Sizes and lines it cannot take are refused, nothing written past them.
TEST_F(CleaningReductionTest, RefusesWhatItCannotReduce) {
    // An output larger than the scan.
    CleaningReduction larger(kSrcW, kSrcH, kSrcW + 1, kDstH, 48, dir.path(), "a");
    EXPECT_EQ(larger.Open(), paramErr);
    CleaningReduction empty(kSrcW, kSrcH, 0, kDstH, 48, dir.path(), "b");
    EXPECT_EQ(empty.Open(), paramErr);

    CleaningReduction reduction(kSrcW, kSrcH, kDstW, kDstH, 48, dir.path(), "kept");
    ASSERT_EQ(reduction.Open(), 0);
    CBandFile result;
    ASSERT_EQ(result.Create(dir.path(), "result"), noErr);
    // Nothing merged before the lines came.
    EXPECT_EQ(reduction.Merge(result, kSrcW * 6, result), paramErr);
    std::vector<uint16_t> row(kSrcW * 3, 1000);
    auto* data = reinterpret_cast<unsigned char*>(row.data());
    // A line of another width or depth.
    SImageParam narrow{48, kSrcW - 1, 1, kSrcW * 6, data};
    EXPECT_EQ(reduction.AddLine(narrow, CurveLine), paramErr);
    SImageParam shallow{24, kSrcW, 1, kSrcW * 3, data};
    EXPECT_EQ(reduction.AddLine(shallow, CurveLine), paramErr);
    // A correction that changes the lines' format midway.
    SImageParam first{48, kSrcW, 1, kSrcW * 6, data};
    ASSERT_EQ(reduction.AddLine(first, CurveLine), 0);
    std::fill(row.begin(), row.end(), uint16_t(1000));
    SImageParam second{48, kSrcW, 1, kSrcW * 6, data};
    EXPECT_EQ(reduction.AddLine(second,
                                [](SImageParam& line) { UImage::DoColorToGray(line, true); }),
              paramErr);
}

} // namespace
