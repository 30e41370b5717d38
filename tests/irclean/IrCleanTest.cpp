// The whole library on synthetic film frames: dust and a scratch in the visible scan, dark
// only in its shifted, slightly scaled infrared twin.
#include "IrFixture.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace fv::irtest {
namespace {

struct CallbackLog {
    int calls = 0;
    int cancelAt = -1; // answer 1 at this call
    uint8_t last = 0;
    bool monotonic = true;
};
CallbackLog gLog;

uint8_t Progress(uint8_t percent) {
    if (percent < gLog.last)
        gLog.monotonic = false;
    gLog.last = percent;
    return gLog.calls++ == gLog.cancelAt ? 1 : 0;
}

struct RunResult {
    uint8_t code;
    std::vector<uint8_t> image;
};

RunResult Clean(const SyntheticFrame& f, uint32_t budget, const std::vector<uint8_t>& params,
                uint16_t level = 1) {
    test::TempDir dir;
    const FSSpec vis = WriteSpec(dir / "~VisFile.tmp", f.dirty);
    const FSSpec ir = WriteSpec(dir / "~IrFile.tmp", f.infrared);
    const uint8_t rc = Dera1Execute(&vis, &f.vis, &ir, &f.ir, budget, params.data(),
                                    uint32_t(params.size()), kProduct, level, 10, &Progress);
    return {rc, ReadBytes(dir / "~VisFile.tmp")};
}

class IrClean : public ::testing::TestWithParam<uint8_t> {
protected:
    void SetUp() override { gLog = {}; }
};

// Defects gone, everything away from them untouched; 8 and 16 bits per sample.
TEST_P(IrClean, RemovesDustAndScratchAndLeavesTheRestAlone) {
    FrameSpec spec;
    spec.bits = GetParam();
    const SyntheticFrame f = MakeFrame(spec);
    const RunResult r = Clean(f, 64 << 20, ShippedParamFile());
    ASSERT_EQ(r.code, kDera1Ok);
    ASSERT_EQ(r.image.size(), f.dirty.size());

    auto inDefect = [&](uint32_t x, uint32_t y) { return f.defect[y * f.vis.dwWidth + x] != 0; };
    const double before = MeanError(f, f.dirty, inDefect);
    const double after = MeanError(f, r.image, inDefect);
    EXPECT_GT(before, 60.0);
    EXPECT_LT(after, 12.0) << "before " << before;

    const std::vector<uint32_t> dist = DefectDistance(f, 8);
    uint64_t changed = 0;
    for (uint32_t y = 0; y < f.vis.dwHeight; ++y)
        for (uint32_t x = 0; x < f.vis.dwWidth; ++x)
            if (dist[y * f.vis.dwWidth + x] >= 8)
                for (uint32_t k = 0; k < 3; ++k)
                    changed += Sample(f.vis, r.image, x, y, k) != Sample(f.vis, f.dirty, x, y, k);
    EXPECT_EQ(changed, 0u);
    EXPECT_GT(gLog.calls, 10);
    EXPECT_TRUE(gLog.monotonic);
}

INSTANTIATE_TEST_SUITE_P(Bits, IrClean, ::testing::Values(uint8_t(8), uint8_t(16)));

// On a negative the dust comes at full scale in every channel; it is covered all through, not
// only where its rim is a little darker.
TEST(IrCleanNegative, CoversDustAtFullScale) {
    for (uint8_t bits : {uint8_t(8), uint8_t(16)}) {
        FrameSpec spec;
        spec.bits = bits;
        spec.negative = true;
        const SyntheticFrame f = MakeFrame(spec);
        const RunResult r = Clean(f, 64 << 20, ShippedParamFile());
        ASSERT_EQ(r.code, kDera1Ok) << int(bits);
        auto inDefect = [&](uint32_t x, uint32_t y) { return f.defect[y * f.vis.dwWidth + x] != 0; };
        EXPECT_GT(MeanError(f, f.dirty, inDefect), 80.0) << int(bits);
        EXPECT_LT(MeanError(f, r.image, inDefect), 12.0) << int(bits);
    }
}

TEST(IrCleanRegistration, RecoversTheShiftOfTheInfraredPass) {
    struct Case {
        int dx, dy;
    };
    for (const Case c : {Case{2, -1}, Case{-3, 2}, Case{0, 0}}) {
        FrameSpec spec;
        spec.shiftX = c.dx;
        spec.shiftY = c.dy;
        const SyntheticFrame f = MakeFrame(spec);
        tagDERA1_CORRECT_PARAM p = ToParam(ShippedRow(0, 1200, 1));
        tagDERA1_SCALE_PARAM scale{3e-4, 0, 0, 0, 5100};
        tagDERA1_IMAGE_INFO resc = Gray8(f.vis.dwWidth, f.vis.dwHeight, 1200);
        resc.dwPosX = f.vis.dwPosX;
        std::vector<uint8_t> rescaled(f.vis.dwWidth * f.vis.dwHeight);
        ASSERT_EQ(
            IrScaleDown(f.infrared.data(), &f.ir, rescaled.data(), &resc, &scale, 10, nullptr),
            kDera1Ok);
        tagDERA1_WORK work;
        ResetParams(&work, &p);
        gwBandNo = gwBandCnt = 1;
        ASSERT_EQ(SlideWithBlkdiv(f.dirty.data(), &f.vis, rescaled.data(), &resc, work.dwHistogram,
                                  work.dwSlideSums, &work.cSlideY, &work.cSlideX, work.dThrCoef, &p,
                                  10, nullptr),
                  kDera1Ok);
        EXPECT_EQ(work.cSlideX, c.dx);
        EXPECT_EQ(work.cSlideY, c.dy);
    }
}

// The shift is where the visible scan shows the infrared defects darker than the film around
// them, not where its darkest pixels lie: a speck (a disc of radius 5, visible level 30 on a
// positive at 150) with a black picture area (level 0) beside it, up and left, within the
// search range. Only the darkest pixels would take the shift that moves the speck's runs onto
// the black area; the speck's own place is the registration, with its true shift when the
// infrared pass is moved, and no shift when the scans are in register.
TEST(IrCleanRegistration, ADarkPictureBesideTheDustDoesNotPullTheShift) {
    constexpr uint32_t W = 150, H = 110;
    for (const int dx : {0, 2}) {
        for (const int dy : {0, -1}) {
            SCOPED_TRACE(testing::Message() << "infrared moved by " << dx << ", " << dy);
            tagDERA1_IMAGE_INFO vis = Colour(W, H, 1200, 8);
            vis.dwPosX = 5100;
            std::vector<uint8_t> visible(size_t(W) * H * 3, 150);
            auto put = [&](int x, int y, uint8_t v) {
                for (int k = 0; k < 3; ++k)
                    visible[(size_t(y) * W + size_t(x)) * 3 + size_t(k)] = v;
            };
            // The speck at (70, 57); the black area reaches from above and left of it to
            // 3 pixels inside its bounding box.
            auto inSpeck = [](int x, int y) {
                return (x - 70) * (x - 70) + (y - 57) * (y - 57) <= 25;
            };
            for (int y = 0; y < int(H); ++y)
                for (int x = 0; x < int(W); ++x) {
                    if (inSpeck(x, y))
                        put(x, y, 30);
                    else if (x >= 40 && x < 68 && y >= 30 && y < 55)
                        put(x, y, 0);
                }
            tagDERA1_IMAGE_INFO ir = Gray8(W + 120, H, 1200);
            ir.dwPosX = vis.dwPosX - 60;
            std::vector<uint8_t> infrared(size_t(ir.dwWidth) * H, 200);
            // Visible = infrared + shift.
            for (int y = 0; y < int(H); ++y)
                for (int x = 0; x < int(W); ++x)
                    if (inSpeck(x + dx, y + dy))
                        infrared[size_t(y) * ir.dwWidth + size_t(x) + 60] = 0;
            tagDERA1_CORRECT_PARAM p = ToParam(ShippedRow(0, 1200, 0));
            tagDERA1_SCALE_PARAM scale{0, 0, 0, 0, 5100};
            tagDERA1_IMAGE_INFO resc = Gray8(W, H, 1200);
            resc.dwPosX = vis.dwPosX;
            std::vector<uint8_t> rescaled(size_t(W) * H);
            ASSERT_EQ(
                IrScaleDown(infrared.data(), &ir, rescaled.data(), &resc, &scale, 10, nullptr),
                kDera1Ok);
            tagDERA1_WORK work;
            ResetParams(&work, &p);
            gwBandNo = gwBandCnt = 1;
            ASSERT_EQ(SlideWithBlkdiv(visible.data(), &vis, rescaled.data(), &resc,
                                      work.dwHistogram, work.dwSlideSums, &work.cSlideY,
                                      &work.cSlideX, work.dThrCoef, &p, 10, nullptr),
                      kDera1Ok);
            EXPECT_EQ(work.cSlideX, dx);
            EXPECT_EQ(work.cSlideY, dy);
        }
    }
}

// A short last band without defects reuses the shift of an earlier band of the same run.
TEST(IrCleanRegistration, ShortLastBandReusesAnEarlierShift) {
    FrameSpec spec;
    spec.shiftX = -2;
    spec.shiftY = 1;
    const SyntheticFrame dusty = MakeFrame(spec);
    spec.defects = false;
    const SyntheticFrame clean = MakeFrame(spec);
    tagDERA1_CORRECT_PARAM p = ToParam(ShippedRow(0, 1200, 1)); // at least 64 rows
    tagDERA1_SCALE_PARAM scale{3e-4, 0, 0, 0, 5100};
    auto slide = [&](const SyntheticFrame& f, uint32_t rows, uint16_t band, int8_t& y, int8_t& x) {
        tagDERA1_IMAGE_INFO vis = f.vis, ir = f.ir;
        vis.dwHeight = ir.dwHeight = rows;
        tagDERA1_IMAGE_INFO resc = Gray8(vis.dwWidth, rows, 1200);
        resc.dwPosX = vis.dwPosX;
        std::vector<uint8_t> rescaled(vis.dwWidth * rows);
        EXPECT_EQ(IrScaleDown(f.infrared.data(), &ir, rescaled.data(), &resc, &scale, 10, nullptr),
                  kDera1Ok);
        tagDERA1_WORK work;
        ResetParams(&work, &p);
        gwBandNo = band;
        gwBandCnt = 3;
        const uint8_t rc =
            SlideWithBlkdiv(f.dirty.data(), &vis, rescaled.data(), &resc, work.dwHistogram,
                            work.dwSlideSums, &y, &x, work.dThrCoef, &p, 10, nullptr);
        return rc;
    };
    int8_t y = 0, x = 0;
    ASSERT_EQ(slide(dusty, 300, 1, y, x), kDera1Ok);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, 1);
    y = x = 0;
    EXPECT_NE(slide(clean, 100, 3, y, x), kDera1Ok); // not short: nothing to measure
    EXPECT_EQ(x, 0);
    EXPECT_EQ(slide(clean, 60, 2, y, x), kDera1NothingFound); // short but not the last
    EXPECT_EQ(slide(clean, 60, 3, y, x), kDera1Ok);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, 1);
    EXPECT_NE(slide(clean, 60, 1, y, x), kDera1Ok); // a new run forgets
}

uint8_t NoProgress(uint8_t) {
    return 0;
}

// One band of a banded run: `rows` rows read from the file at `first`, of which rows
// [from, to) are kept.
struct Band {
    uint64_t first, rows, from, to;
};

// The banded run built by hand: each band cleaned on its own from the file as it was, keeping
// the rows it owns.
std::vector<uint8_t> BandsByHand(const SyntheticFrame& f, const std::vector<uint8_t>& params,
                                 const std::vector<Band>& bands) {
    tagDERA1_CORRECT_PARAM param{};
    tagDERA1_SCALE_PARAM scale{};
    EXPECT_EQ(Set_Correct_Param(params.data(), uint32_t(params.size()), &f.vis, &param, &scale,
                                kProduct, 1),
              kDera1Ok);
    const uint64_t V = f.vis.dwRowBytes, I = f.ir.dwRowBytes;
    const uint64_t S = uint64_t(f.vis.dwWidth) * f.ir.cChannels * f.ir.cBits / 8;
    std::vector<uint8_t> out = f.dirty;
    for (const Band& b : bands) {
        std::vector<uint8_t> vis(f.dirty.begin() + ptrdiff_t(b.first * V),
                                 f.dirty.begin() + ptrdiff_t((b.first + b.rows) * V));
        std::vector<uint8_t> ir(f.infrared.begin() + ptrdiff_t(b.first * I),
                                f.infrared.begin() + ptrdiff_t((b.first + b.rows) * I));
        std::vector<uint8_t> rescaled(b.rows * S);
        tagDERA1_IMAGE_INFO visBand = f.vis, irBand = f.ir;
        visBand.dwHeight = irBand.dwHeight = uint32_t(b.rows);
        const uint8_t rc = Band_division(&visBand, vis.data(), &irBand, ir.data(), &param, &scale,
                                         rescaled.data(), 10, &NoProgress);
        EXPECT_TRUE(rc == kDera1Ok || rc == kDera1NothingFound) << b.first << ": " << int(rc);
        std::copy(vis.begin() + ptrdiff_t(b.from * V), vis.begin() + ptrdiff_t(b.to * V),
                  out.begin() + ptrdiff_t((b.first + b.from) * V));
    }
    return out;
}

// Many bands under a small budget give what one band gives, up to the bands' own thresholds.
// 1000 x 2000 at 1200 dpi, O = 24, M = 5, budget 4,000,000: J = 706, three bands writing rows
// 0-734, 735-1440 and 1441-1999, with dust in each.
TEST(IrCleanBanding, ManyBandsMatchOneBand) {
    gLog = {};
    FrameSpec spec;
    spec.width = 1000;
    spec.height = 2000;
    const SyntheticFrame f = MakeFrame(spec);
    irclean::IrParameterBlock block = irclean::ShippedIrParameters();
    for (auto& row : block.rows) {
        row.patternMaxRun = 20;
        row.octagonReach = 16;
        row.diagonalReach = 10;
        row.shiftRangeY = 5;
    }
    const std::vector<uint8_t> params = ParamFile(block);
    const RunResult one = Clean(f, 64 << 20, params);
    ASSERT_EQ(one.code, kDera1Ok);
    ASSERT_EQ(gwBandCnt, 1);
    const RunResult many = Clean(f, 4000000, params);
    ASSERT_EQ(many.code, kDera1Ok);
    EXPECT_EQ(gwBandCnt, 3);

    auto inDefect = [&](uint32_t x, uint32_t y) { return f.defect[y * f.vis.dwWidth + x] != 0; };
    EXPECT_LT(MeanError(f, many.image, inDefect), 12.0);
    uint64_t differing = 0;
    for (size_t i = 0; i < one.image.size(); ++i)
        differing += one.image[i] != many.image[i];
    EXPECT_LT(double(differing) / double(one.image.size()), 0.002);

    // Exactly: every band reads its context as the file held it, not as the band before left
    // it (rows 706-734 and 1412-1440 were corrected by the band above; the scratch crosses
    // them). Context 29 rows: bands of 764, 764 and 588 rows from rows 0, 706 and 1412.
    const std::vector<uint8_t> byHand =
        BandsByHand(f, params, {{0, 764, 0, 735}, {706, 764, 29, 735}, {1412, 588, 29, 588}});
    ASSERT_EQ(many.image.size(), byHand.size());
    differing = 0;
    for (size_t i = 0; i < byHand.size(); ++i)
        differing += many.image[i] != byHand[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_NE(byHand, f.dirty);
}

// A cancel ends the run at once with 1; the progress relay is not asked again.
TEST(IrCleanBanding, CancelMidwayIsReportedAsCancel) {
    const SyntheticFrame f = MakeFrame(FrameSpec{});
    const std::vector<uint8_t> params = ShippedParamFile();
    const uint32_t rowBytes = f.vis.dwRowBytes + f.ir.dwRowBytes + f.vis.dwWidth;
    for (int at : {0, 5, 40}) {
        gLog = {};
        gLog.cancelAt = at;
        const RunResult r = Clean(f, rowBytes * 120, params);
        EXPECT_EQ(r.code, kDera1Cancelled) << at;
        EXPECT_EQ(gLog.calls, at + 1) << at;
    }
}

} // namespace
} // namespace fv::irtest
