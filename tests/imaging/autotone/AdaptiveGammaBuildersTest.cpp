/*
 * Runs the adaptive gamma builders on made-up histograms and checks the 16-bit tone tables and
 * status values they produce. The fixture loads a parameter block into the shared AutoTone()
 * workspace, and Build then passes a histogram with its sample total to a builder, which fills up
 * to three tables. Parameters and base tables stay in that workspace between calls, so a test that
 * needs others must load them before it builds. The last test checks the table copying routine by
 * itself, without the fixture.
 */
#include "AutoToneTestSupport.h"

#include "imaging/autotone/AdaptiveGammaCalulate.h"
#include "imaging/autotone/AdaptiveGammaPhoto.h"
#include "imaging/autotone/AdaptiveGammaThru.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fv::autotone;
using namespace fv::autotone::test;

namespace {

using Builder = uint32_t (*)(const uint32_t*, uint32_t, unsigned char, const tagSTAD_IMAGE_INFO*,
                             tagSTAD_GAMMA_INFO*, void*, void*, void*);

// Working buffers, the test block's parameters and three 16-bit tables of 65536 entries.
class Builders : public ::testing::Test {
public:
    // Each test starts with three-table geometry, the standard block and tables filled with
    // 0xABCD, a mark that shows which entries a builder left alone.
    void SetUp() override {
        LoadBlock(TestSTADBlock());
        buffers.SetGeometry(2, 65536, 3);
        tables.assign(3 * 65536, 0xABCD);
        // A wave with a step down after 200, so that the counts are uneven but never zero: entry 0
        // is 50 + 0 + 30 = 80, entry 220 is 50 - 39 + 0 = 11.
        for (int i = 0; i < 256; ++i)
            histogram[i] = uint32_t(50 + int(40 * std::sin(i / 20.0)) + (i > 200 ? 0 : 30));
        // Each of the 256 counts is repeated 256 times, so both histograms have the same shape and
        // samples2 is 256 times samples.
        for (uint32_t i = 0; i < 65536; ++i)
            histogram2[i] = histogram[i >> 8];
        samples = samples2 = 0;
        for (uint32_t c : histogram)
            samples += c;
        for (uint32_t c : histogram2)
            samples2 += c;
    }

    // Replaces the parameters loaded before, so a test can call it again with a changed block; the
    // next Build uses the new values.
    void LoadBlock(const STADParameterBlock& block) {
        std::vector<uint8_t> f = FileWith(block);
        tagSTAD_IMAGE_INFO image{};
        image.DevType = 0x1080;
        ASSERT_EQ(LoadParameterOfSTAD(kProduct.c_str(), &image, &AutoTone().IPPforSTAD,
                                      uint32_t(f.size()), f.data()),
                  0);
    }

    // Base tables R = j/2 + 1000, G = j/2 + 3000, B = j/2 with a spike of 50000 at 65407.
    void SetBaseTables() {
        AutoToneWorkspace& w = AutoTone();
        w.pBaseGammaR = w.BaseGamma;
        w.pBaseGammaG = w.BaseGamma + 65536;
        w.pBaseGammaB = w.BaseGamma + 2 * 65536;
        // The fourth pointer shares the red table's storage.
        w.pBaseGammaM = w.BaseGamma;
        for (uint32_t j = 0; j < 65536; ++j) {
            w.pBaseGammaR[j] = uint16_t(j / 2 + 1000);
            w.pBaseGammaG[j] = uint16_t(j / 2 + 3000);
            w.pBaseGammaB[j] = uint16_t(j / 2);
        }
        // The spike lies before the end, so the greatest value of the three tables is not in any
        // last entry. The last entries are 33767, 35767 and 32767, and taking the maximum from
        // them would miss 50000.
        w.pBaseGammaB[65407] = 50000;
    }

    // large must suit the builder: the ver11 builders get 65536 counts, the ver10 ones 256, each
    // with its own total. The result is the builder's status value.
    uint32_t Build(Builder builder, unsigned char switchValue, bool large) {
        return builder(large ? histogram2.data() : histogram.data(), large ? samples2 : samples,
                       switchValue, nullptr, nullptr, R(), G(), B());
    }

    uint16_t* R() { return tables.data(); }
    uint16_t* G() { return tables.data() + 65536; }
    uint16_t* B() { return tables.data() + 2 * 65536; }
    bool SameThree() {
        return std::equal(R(), R() + 65536, G()) && std::equal(R(), R() + 65536, B());
    }

    WorkingBuffers buffers;
    std::vector<uint16_t> tables;
    std::vector<uint32_t> histogram = std::vector<uint32_t>(256);
    std::vector<uint32_t> histogram2 = std::vector<uint32_t>(65536);
    uint32_t samples = 0, samples2 = 0;
};

struct NamedBuilder {
    const char* name;
    Builder builder;
    bool large;
};

const NamedBuilder kBuilders[] = {
    {"photo ver10", AdaptiveGammaPhoto_ver10, false},
    {"photo ver11", AdaptiveGammaPhoto_ver11, true},
    {"illustration ver10", AdaptiveGammaIllustration_ver10, false},
    {"illustration ver11", AdaptiveGammaIllustration_ver11, true},
    {"through ver10", AdaptiveGammaThru_ver10, false},
    {"through ver11", AdaptiveGammaThru_ver11, true},
};

} // namespace

TEST_F(Builders, WithoutSecondBaseTheThreeTablesAreEqualAndRising) {
    for (const NamedBuilder& b : kBuilders) {
        // Filling the tables again keeps the result of the previous builder from passing for this
        // one's.
        tables.assign(tables.size(), 0xABCD);
        Build(b.builder, 0x33, b.large);
        EXPECT_TRUE(SameThree()) << b.name;
        EXPECT_TRUE(NonDecreasing(R(), 65536)) << b.name;
        EXPECT_EQ(R()[0], 0) << b.name;
        EXPECT_EQ(R()[65535], 65535) << b.name;
    }
}

TEST_F(Builders, OneTableWritesOnlyTheFirst) {
    // The geometry now asks for one table, so the mark must survive in the other two.
    buffers.SetGeometry(2, 65536, 1);
    SetBaseTables();
    for (const NamedBuilder& b : kBuilders) {
        tables.assign(tables.size(), 0xABCD);
        Build(b.builder, 0x11, b.large);
        EXPECT_NE(R()[40000], 0xABCD) << b.name;
        EXPECT_EQ(G()[40000], 0xABCD) << b.name;
        EXPECT_EQ(B()[0], 0xABCD) << b.name;
    }
}

TEST_F(Builders, Ver10ThroughTheBaseGammaSharesTheWidestInterval) {
    SetBaseTables();
    // Forced full range: the photograph levels are 0 and 255, like the fixed through levels.
    STADParameterBlock block = TestSTADBlock();
    block.ver10Parameters[2] = 7;
    block.ver10Parameters[3] = block.ver10Parameters[4] = 0; // gamma effect 0: gamma 1.0
    LoadBlock(block);
    for (Builder builder : {AdaptiveGammaPhoto_ver10, AdaptiveGammaThru_ver10}) {
        Build(builder, 0x22, false);
        // Common interval 0 .. 50000: the least minimum (blue) and greatest maximum (the
        // blue entry at 65407).
        EXPECT_EQ(R()[0], uint16_t(1000.0 / 50000 * 65535)) << "photo, then through";
        // Stretched by itself, each table would begin at 0. With the shared interval red begins at
        // 1310 and green at 3932, fractions cut off, and red ends at 44258.
        EXPECT_EQ(G()[0], uint16_t(3000.0 / 50000 * 65535));
        EXPECT_EQ(B()[0], 0);
        EXPECT_EQ(R()[65535], uint16_t(33767.0 / 50000 * 65535));
    }
    EXPECT_EQ(Build(AdaptiveGammaThru_ver10, 0x22, false), 128u);
}

TEST_F(Builders, ThroughVer10WithoutBaseIsTheFixedLine) {
    std::vector<uint16_t> expected(65536);
    AdaptiveGammaThruCalulateType1(255, 0, expected.data());
    // A flat histogram in place of the wave must still give the line computed from the fixed
    // levels 255 and 0.
    for (uint32_t& c : histogram)
        c = 1;
    EXPECT_EQ(Build(AdaptiveGammaThru_ver10, 0x33, false), 128u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), R()));
}

TEST_F(Builders, IllustrationVer10AlwaysTakesTheFirstFixedClass) {
    STADParameterBlock block = TestSTADBlock();
    block.ver10Parameters[2] = 7; // the photograph's class selector does not apply
    LoadBlock(block);
    // The mask drops bit 3 of the status, so 0x3010 and 0x3018 both pass; the photograph's status
    // below must match exactly.
    EXPECT_EQ(Build(AdaptiveGammaIllustration_ver10, 0x33, false) & 0xFFF7, 0x3010u);
    EXPECT_EQ(Build(AdaptiveGammaPhoto_ver10, 0x33, false), 0x3090u);
}

TEST_F(Builders, UnreadParameterWordsDoNotMatter) {
    Build(AdaptiveGammaPhoto_ver11, 0x33, true);
    // Both results are copied out, because the next Build overwrites the same tables.
    std::vector<uint16_t> before(R(), R() + 65536);
    Build(AdaptiveGammaThru_ver11, 0x33, true);
    std::vector<uint16_t> thruBefore(R(), R() + 65536);
    STADParameterBlock block = TestSTADBlock();
    // Both words change in one load. A builder that read its word could give a different table
    // from the one kept above.
    block.photoVer11[17] = 123456;
    block.thruVer11[13] = 654321;
    LoadBlock(block);
    Build(AdaptiveGammaPhoto_ver11, 0x33, true);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), R()));
    Build(AdaptiveGammaThru_ver11, 0x33, true);
    EXPECT_TRUE(std::equal(thruBefore.begin(), thruBefore.end(), R()));
}

TEST_F(Builders, Ver11ThroughAndColourManagedAreStraightInTheMidtones) {
    // The colour managed builder takes no switch value and so does not fit Builder. The plus signs
    // turn both lambdas into plain function pointers of one type, which the loop's list needs.
    for (auto build : {+[](Builders* t) { t->Build(AdaptiveGammaThru_ver11, 0x33, true); },
                       +[](Builders* t) {
                           AdaptiveGammaCMM_ver11(t->histogram2.data(), t->samples2, nullptr,
                                                  nullptr, t->R(), t->G(), t->B());
                       }}) {
        build(this);
        // Three equally spaced midtone entries lie on a straight line (gamma 1.0).
        const int a = R()[28000], b = R()[32000], c = R()[36000];
        // The two steps may differ by 2, which leaves room for rounding to whole table entries.
        EXPECT_NEAR(b - a, c - b, 2);
        EXPECT_TRUE(NonDecreasing(R(), 65536));
    }
    // With the second base gamma on, the through table does not depend on the base tables.
    SetBaseTables();
    Build(AdaptiveGammaThru_ver11, 0x11, true);
    std::vector<uint16_t> first(R(), R() + 65536);
    // All three base tables now fall from 65535 to 0, the opposite of the rising ones used for the
    // first build.
    for (uint32_t j = 0; j < 3 * 65536; ++j)
        AutoTone().BaseGamma[j] = uint16_t(65535 - (j & 0xFFFF));
    Build(AdaptiveGammaThru_ver11, 0x11, true);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), R()));
}

TEST(TriplexToneMap, CopiesTheSourceIntoTheOtherTwo) {
    std::vector<uint16_t> t(3 * 4096);
    for (uint32_t i = 0; i < 4096; ++i)
        t[i] = uint16_t(i * 3);
    std::vector<uint16_t> source(t.begin(), t.begin() + 4096);
    // The first argument is the entry size in bytes and the second the number of entries: here
    // 4096 entries of 2 bytes, below 3 entries of 1 byte.
    TriplexToneMap(2, 4096, t.data(), t.data() + 4096, t.data() + 8192);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), t.begin()));
    EXPECT_TRUE(std::equal(source.begin(), source.end(), t.begin() + 4096));
    EXPECT_TRUE(std::equal(source.begin(), source.end(), t.begin() + 8192));

    // The three groups hold different values, so a copy, or the lack of one, shows in the bytes.
    std::vector<uint8_t> bytes = {1, 2, 3, 9, 9, 9, 8, 8, 8};
    TriplexToneMap(1, 0, bytes.data(), bytes.data() + 3, bytes.data() + 6);
    EXPECT_EQ(bytes[3], 9) << "no entries, nothing copied";
    TriplexToneMap(1, 3, bytes.data(), bytes.data() + 3, bytes.data() + 6);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
}
