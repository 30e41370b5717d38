/*
 * Tests the text branch, from a 256-bin histogram to shadow, middle, highlight and gamma, and on
 * to the finished table. The analysis needs parameters in the shared workspace and the builder
 * also needs a geometry, so the fixture sets both before each test. Some tests load another
 * contrast or change the geometry midway, and what they build afterwards follows the new setting.
 */
#include "AutoToneTestSupport.h"

#include "imaging/autotone/AdaptiveGammaText.h"

#include <gtest/gtest.h>

#include <random>

using namespace fv::autotone;
using namespace fv::autotone::test;

namespace {

struct TextResult {
    uint32_t code;
    double gamma;
    unsigned short highlight, middle, shadow;
};

class Text : public ::testing::Test {
public:
    void SetUp() override {
        buffers.SetGeometry(2, 65536, 1);
        Load(100);
    }

    // Replaces the workspace parameters, so tables built later use the new contrast while earlier
    // ones stay as they are. ASSERT_EQ requires a function returning void, and a failure leaves
    // Load, not the calling test.
    void Load(uint32_t contrast) {
        STADParameterBlock block = TestSTADBlock();
        block.ver10Parameters[8] = contrast;
        std::vector<uint8_t> f = FileWith(block);
        tagSTAD_IMAGE_INFO image{};
        image.DevType = 0x1080;
        ASSERT_EQ(LoadParameterOfSTAD(kProduct.c_str(), &image, &AutoTone().IPPforSTAD,
                                      uint32_t(f.size()), f.data()),
                  0);
    }

    TextResult Analyze(const std::vector<uint32_t>& h) {
        TextResult r{};
        r.code =
            AnalyzeGammaText(h.data(), Samples(h), &r.gamma, &r.highlight, &r.middle, &r.shadow);
        return r;
    }

    std::vector<uint16_t> Table(const std::vector<uint32_t>& h) {
        std::vector<uint16_t> t(65536);
        AdaptiveGammaText(h.data(), Samples(h), nullptr, nullptr, t.data());
        return t;
    }

    static uint32_t Samples(const std::vector<uint32_t>& h) {
        uint32_t n = 0;
        for (uint32_t c : h)
            n += c;
        return n;
    }

    static std::vector<uint32_t> Bins(int first, int last, uint32_t count) {
        std::vector<uint32_t> h(256, 0);
        for (int i = first; i <= last; ++i)
            h[i] = count;
        return h;
    }

    // Bins first..last occupied, the two end bins heavy enough to hold the clip volumes, so
    // that the analysed range is exactly first..last.
    static std::vector<uint32_t> HeavyEnds(int first, int last) {
        // Between first and last each bin holds 100 samples, against 5000 in each end bin.
        std::vector<uint32_t> h = Bins(first, last, 100);
        h[first] = h[last] = 5000;
        return h;
    }

    // The test framework makes a new fixture object for each test, so a geometry changed in one
    // does not reach the next.
    WorkingBuffers buffers;
};

} // namespace

TEST_F(Text, AnalysisOfSingleBins) {
    struct Case {
        int bin;
        unsigned short shadow, middle, highlight;
        double gamma;
    };
    // One bin has no width, so the range is opened to 127 levels: 98 to 225, 128 to 255, 0 to 127.
    for (Case c :
         {Case{100, 98, 99, 225, 2.8}, Case{255, 128, 254, 255, 1.0}, Case{0, 0, 0, 127, 1.0}}) {
        TextResult r = Analyze(Bins(c.bin, c.bin, 10000));
        EXPECT_EQ(r.shadow, c.shadow) << c.bin;
        EXPECT_EQ(r.middle, c.middle) << c.bin;
        EXPECT_EQ(r.highlight, c.highlight) << c.bin;
        EXPECT_DOUBLE_EQ(r.gamma, c.gamma) << c.bin;
        EXPECT_EQ(r.code, 0x1008u) << c.bin;
    }
}

TEST_F(Text, ClipLimitGivesWayOnTheLargerSide) {
    // The dark side clips far more than the light side, so the shadow moves down to 250 - 127 =
    // 123.
    EXPECT_EQ(Analyze(HeavyEnds(201, 250)).shadow, 123);
    // The shadow starts one below the first occupied bin, at 70, and 255 - 185 is 70 as well. The
    // shadow then drops to 185 - 127 = 58.
    TextResult equal = Analyze(HeavyEnds(71, 185));
    EXPECT_EQ(equal.shadow, 58) << "equal clips: the shadow side gives way";
    EXPECT_EQ(equal.highlight, 185);
    // 59 to 200 is already wider than 127 levels, so nothing is moved and the code stays 0x1000.
    TextResult narrow = Analyze(HeavyEnds(60, 200));
    EXPECT_EQ(narrow.code, 0x1000u);
    EXPECT_EQ(narrow.shadow, 59);
    EXPECT_EQ(narrow.highlight, 200);
}

TEST_F(Text, GammaStaysInsideTheLimit) {
    std::mt19937 rng(11);
    for (int n = 0; n < 20; ++n) {
        std::vector<uint32_t> h(256);
        // About a third of the bins are filled, leaving irregular gaps; the fixed seed repeats the
        // same 20 histograms on each run.
        for (uint32_t& c : h)
            c = rng() % 3 == 0 ? rng() % 5000 : 0;
        TextResult r = Analyze(h);
        EXPECT_GE(r.gamma, 1 / 2.8 - 1e-12);
        EXPECT_LE(r.gamma, 2.8);
        EXPECT_LT(r.shadow, r.highlight);
    }
}

TEST_F(Text, TableIsZeroBelowTheShadowAndFullAboveTheHighlight) {
    // A few dark samples and a heavy light band, like print on paper: 550 samples against 82000.
    std::vector<uint32_t> page = Bins(30, 40, 50);
    for (int i = 200; i <= 240; ++i)
        page[i] = 2000;
    TextResult r = Analyze(page);
    std::vector<uint16_t> t = Table(page);
    // Levels are byte values, so they are multiplied by 256 to index the 16-bit table; the byte
    // table below takes them directly.
    EXPECT_EQ(t[r.shadow * 256], 0);
    EXPECT_EQ(t[r.highlight * 256], 65535);
    EXPECT_EQ(t[65535], 65535);
    EXPECT_GT(t[r.middle * 256], 0);
    EXPECT_TRUE(NonDecreasing(t.data(), t.size()));

    buffers.SetGeometry(1, 256, 1);
    std::vector<uint8_t> bytes(256);
    AdaptiveGammaText(page.data(), Samples(page), nullptr, nullptr, bytes.data());
    EXPECT_EQ(bytes[r.shadow], 0);
    EXPECT_EQ(bytes[r.highlight], 255);
}

TEST_F(Text, ContrastValueShapesTheTable) {
    std::vector<uint32_t> page = Bins(30, 40, 50);
    for (int i = 200; i <= 240; ++i)
        page[i] = 2000;
    // Built with contrast 100 from SetUp, the reference for the other two.
    std::vector<uint16_t> neutral = Table(page);
    Load(50); // exponent 1.5
    std::vector<uint16_t> darker = Table(page);
    Load(150); // exponent 100 / 150
    std::vector<uint16_t> lighter = Table(page);
    bool differs = false;
    for (size_t i = 0; i < neutral.size(); ++i) {
        // On values from 0 to 1 a larger exponent gives less: 0.5 becomes 0.35 with 1.5 and 0.63
        // with 100 / 150.
        ASSERT_LE(darker[i], neutral[i]) << i;
        ASSERT_LE(neutral[i], lighter[i]) << i;
        differs = differs || darker[i] < neutral[i];
    }
    // Three equal tables would pass the comparisons above, so at least one entry must really be
    // darker.
    EXPECT_TRUE(differs);
}

TEST_F(Text, NoWeightAtAllGivesAStraightTable) {
    // Every bin holds one sample: log weights are all 0 and there is no half point.
    std::vector<uint32_t> sparse(256, 1);
    TextResult r = Analyze(sparse);
    EXPECT_EQ(r.shadow, 0);
    EXPECT_EQ(r.highlight, 255);
    EXPECT_EQ(r.gamma, 1.0);
    EXPECT_EQ(r.code, 0x1000u);
    std::vector<uint16_t> t = Table(sparse);
    EXPECT_TRUE(NonDecreasing(t.data(), t.size()));
    // A line reaching full value at 255 * 256 = 65280 gives 32896 at entry 32768, so a deviation
    // of 128 is expected and 700 leaves room for it.
    for (uint32_t i : {8192u, 32768u, 49152u})
        EXPECT_NEAR(t[i], i, 700.0) << i;
}
