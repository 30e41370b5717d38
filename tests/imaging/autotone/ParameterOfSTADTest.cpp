/*
 * Checks how a parameter block is found in a file image, decoded into tagSTAD_PARAMS and narrowed
 * to one resolution. Blocks are built as bytes, wrapped in a parameter file and passed through
 * LoadParameterOfSTAD; SelectParameterOfSTAD then works on the loaded params, so a load has to
 * come before a select. Gamma results also land in the shared workspace behind AutoTone(), which
 * the assertions read after the call.
 */
#include "AutoToneTestSupport.h"

#include "imaging/autotone/ParameterOfSTAD.h"

#include <gtest/gtest.h>

using namespace fv::autotone;
using namespace fv::autotone::test;

namespace {

struct LoadResult {
    int code;
    tagSTAD_PARAMS params{};
};

LoadResult Load(const std::vector<uint8_t>& file, uint16_t device = 0x1080) {
    LoadResult r;
    tagSTAD_IMAGE_INFO image{};
    image.DevType = device;
    r.code = LoadParameterOfSTAD(kProduct.c_str(), &image, &r.params, uint32_t(file.size()),
                                 file.data());
    return r;
}

// The file entry carries the same product and device that Load asks for by default, so the search
// succeeds and the code returned depends on the block's own bytes.
LoadResult LoadBlock(const std::vector<uint8_t>& sub) {
    return Load(BuildParameterFile({{0x10500, {{kProduct, 0x1080, sub}}}}));
}

int Select(tagSTAD_PARAMS& params, uint32_t resolution) {
    tagSTAD_IMAGE_INFO image{};
    image.ResolutionX = resolution;
    return SelectParameterOfSTAD(&image, &params);
}

// With fraction base 1000 the clip depth numerator 3500 loads as 3.5. Row thresholds are divided
// by the same base, so -100 becomes -0.1.
STADParameterBlock LargeBlock(std::vector<STADCriteriaRow> rows) {
    STADParameterBlock b = TestSTADBlock();
    b.large = true;
    b.fractionBase = 1000;
    b.clipDepthNumerator = 3500;
    b.criteriaRows = std::move(rows);
    return b;
}

void PutLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    WriteLE32(b, at, v);
}

} // namespace

TEST(ParameterOfSTAD, FieldsAreReadFromTheirOffsets) {
    // Bytes are placed by hand instead of through Serialize, so a wrong offset in the shared
    // builder can't hide the same mistake in the loader. The length of 768 comes back as Format.
    std::vector<uint8_t> b(768, 0);
    PutLE32(b, 0, 3);
    // Eight numerator and denominator pairs start at byte 8, giving (k + 1) / 4. Ratio 1 becomes
    // ClipDepth, ratios 2 to 6 the five criteria (2/4 = 0.5 up to 6/4 = 1.5), and the last two
    // Ratio7 and Ratio8.
    for (int k = 0; k < 8; ++k) {
        PutLE32(b, 8 + 8 * k, uint32_t(k + 1));
        PutLE32(b, 12 + 8 * k, 4);
    }
    PutLE32(b, 8, uint32_t(-7)); // ratio 1 numerator is signed
    b[72] = 0x92;
    b[73] = 0x33;
    b[74] = 0xA1;
    b[75] = 0x80;
    for (int i = 0; i < 15; ++i)
        PutLE32(b, 76 + 4 * i, 1000 + i);
    b[140] = 1;
    b[141] = 2;
    b[142] = 3;
    b[143] = 4;
    PutLE32(b, 144, 3);
    PutLE32(b, 148, 10000);
    for (int i = 0; i < 28; ++i) {
        PutLE32(b, 160 + 4 * i, 2000 + i);
        PutLE32(b, 272 + 4 * i, 3000 + i);
    }
    for (int i = 0; i < 22; ++i) {
        PutLE32(b, 432 + 4 * i, 4000 + i);
        PutLE32(b, 528 + 4 * i, 5000 + i);
    }
    LoadResult r = LoadBlock(b);
    ASSERT_EQ(r.code, 0);
    const tagSTAD_PARAMS& p = r.params;
    EXPECT_EQ(p.Format, 768u);
    EXPECT_FLOAT_EQ(p.ClipDepth, -1.75f);
    EXPECT_FLOAT_EQ(p.Criteria[0], 0.5f);
    EXPECT_FLOAT_EQ(p.Criteria[4], 1.5f);
    EXPECT_FLOAT_EQ(p.Ratio7, 1.75f);
    EXPECT_FLOAT_EQ(p.Ratio8, 2.0f);
    // Four bytes are stored for five entries: 0x92 gives switch 0x11 with select 2, and 0xA1 gives
    // 0x22 with select 1. The fifth entry reads 0x33 instead of repeating the fourth raw byte,
    // 0x80.
    const uint8_t switches[5] = {0x11, 0x33, 0x22, 0x33, 0x33};
    const uint8_t selects[5] = {2, 0, 1, 0, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(p.SecondBaseGammaSwitch[k], switches[k]) << k;
        EXPECT_EQ(p.SecondBaseGammaSelect[k], selects[k]) << k;
    }
    EXPECT_EQ(p.SecondBaseGammaConfig[4], 0x33);
    EXPECT_EQ(p.Ver10Parameters[2], 1002u); // the word at +84
    EXPECT_EQ(p.GammaAlgorithm[4], 4) << "colour-managed copies the through selector";
    const AutoToneWorkspace& w = AutoTone();
    EXPECT_EQ(w.GammaAlgorithmPhoto, 1);
    EXPECT_EQ(w.GammaAlgorithmText, 2);
    EXPECT_EQ(w.GammaAlgorithmOther, 3);
    EXPECT_EQ(w.GammaAlgorithmThru, 4);
    EXPECT_EQ(w.GammaAlgorithmCMM, 4);
    EXPECT_DOUBLE_EQ(p.Ver11Unit, 0.0003);
    EXPECT_EQ(p.PhotoVer11Parameters[27], 2027u);
    EXPECT_EQ(p.IllustrationVer11Parameters[0], 3000u);
    EXPECT_EQ(p.ThruVer11Parameters[21], 4021u);
    EXPECT_EQ(p.CmmVer11Parameters[1], 5001u);
    // A 768-byte block yields a single row made from its ratios, valid from 50 to 9600;
    // Thresholds[1] is ratio 3, so 3/4.
    EXPECT_EQ(p.NumberOfCriteria, 1);
    EXPECT_EQ(p.FracBase, 4u);
    EXPECT_EQ(p.CriteriaRows[0].LowestResolution, 50);
    EXPECT_EQ(p.CriteriaRows[0].HighestResolution, 9600);
    EXPECT_FLOAT_EQ(p.CriteriaRows[0].Thresholds[1], 0.75f);
}

TEST(ParameterOfSTAD, RatiosAreDividedInSinglePrecision) {
    STADParameterBlock b = TestSTADBlock();
    b.ratios[6] = {1, 3};
    b.ratios[7] = {16777217, 1}; // not representable in single precision
    LoadResult r = LoadBlock(b.Serialize());
    ASSERT_EQ(r.code, 0);
    // The comparison is exact because EXPECT_FLOAT_EQ would accept a result a few units in the
    // last place away. 16777217 is 2^24 + 1 and rounds to 2^24.
    EXPECT_EQ(r.params.Ratio7, 1.0f / 3.0f);
    EXPECT_EQ(r.params.Ratio8, 16777216.0f);
}

TEST(ParameterOfSTAD, LargeBlockCriteriaRowsSelectByResolution) {
    LoadResult r = LoadBlock(
        LargeBlock({{50, 300, {-100, -200, -300, -400, -500}}, {300, 9600, {-1, -2, -3, -4, -5}}})
            .Serialize());
    ASSERT_EQ(r.code, 0);
    tagSTAD_PARAMS& p = r.params;
    EXPECT_EQ(p.Format, 769u);
    EXPECT_EQ(p.NumberOfCriteria, 2);
    EXPECT_EQ(p.FracBase, 1000u);
    EXPECT_FLOAT_EQ(p.CommonClipDepth, 3.5f);
    // Clearing ClipDepth first shows that the select itself writes it, with the value held in
    // CommonClipDepth.
    p.ClipDepth = 0;
    ASSERT_EQ(Select(p, 300), 0);
    EXPECT_FLOAT_EQ(p.ClipDepth, 3.5f);
    EXPECT_FLOAT_EQ(p.Criteria[0], -0.1f) << "the first matching row wins";
    EXPECT_EQ(p.Criteria[4], -500.0f / 1000.0f);
    ASSERT_EQ(Select(p, 301), 0);
    EXPECT_FLOAT_EQ(p.Criteria[1], -0.002f);

    LoadResult gap = LoadBlock(
        LargeBlock({{50, 300, {1, 2, 3, 4, 5}}, {600, 9600, {6, 7, 8, 9, 10}}}).Serialize());
    ASSERT_EQ(gap.code, 0);
    // Resolution 400 falls between 300 and 600, so no row matches. The 42 is a marker that would
    // be lost if a failed select still copied thresholds.
    gap.params.Criteria[2] = 42.0f;
    EXPECT_EQ(Select(gap.params, 400), 82);
    EXPECT_EQ(gap.params.Criteria[2], 42.0f) << "thresholds keep their values";
}

TEST(ParameterOfSTAD, SmallBlockCoversFiftyToNinetySixHundred) {
    LoadResult r = LoadBlock(TestSTADBlock().Serialize());
    ASSERT_EQ(r.code, 0);
    for (uint32_t res : {50u, 9600u})
        EXPECT_EQ(Select(r.params, res), 0) << res;
    for (uint32_t res : {49u, 9601u, 20u, 0x80000000u})
        EXPECT_EQ(Select(r.params, res), 82) << res;
    EXPECT_FLOAT_EQ(r.params.Criteria[1], -1.6f);
}

TEST(ParameterOfSTAD, RefusedBlocksAnswer216) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t format;
    };
    // Each change starts from a valid large block and spoils one thing, so the 216 has a single
    // cause.
    auto with = [](auto change) {
        STADParameterBlock b = LargeBlock({{50, 9600, {1, 2, 3, 4, 5}}});
        change(b);
        return b.Serialize();
    };
    std::vector<uint8_t> wrongFormat = TestSTADBlock().Serialize();
    wrongFormat[0] = 4;
    std::vector<uint8_t> oddSize = TestSTADBlock().Serialize();
    oddSize.resize(800);
    std::vector<uint8_t> tiny(2, 3);
    // Format shows how far the load got: 15 when the format word or the block size is refused, 769
    // when a large block was recognised and a later field was turned down.
    const Case cases[] = {
        {"format", wrongFormat, 15},
        {"size 800", oddSize, 15},
        {"size 2", tiny, 15},
        {"ratio 3 divisor", with([](STADParameterBlock& b) { b.ratios[2].denominator = 0; }), 769},
        {"ratio 8 divisor", with([](STADParameterBlock& b) { b.ratios[7].denominator = 0; }), 769},
        {"ver11 divisor", with([](STADParameterBlock& b) { b.ver11Unit.denominator = 0; }), 769},
        {"criteria version", with([](STADParameterBlock& b) { b.criteriaVersion = 2; }), 769},
        {"no rows", with([](STADParameterBlock& b) { b.criteriaRows.clear(); }), 769},
        {"seven rows", with([](STADParameterBlock& b) { b.criteriaRows.resize(7); }), 769},
        {"fraction base", with([](STADParameterBlock& b) { b.fractionBase = 0; }), 769},
    };
    for (const Case& c : cases) {
        LoadResult r = LoadBlock(c.bytes);
        EXPECT_EQ(r.code, 216) << c.what;
        EXPECT_EQ(r.params.Format, c.format) << c.what;
    }
}

TEST(ParameterOfSTAD, SearchCodesPassThrough) {
    std::vector<uint8_t> f = FileWith(TestSTADBlock());
    EXPECT_EQ(Load(f, 0x3100).code, 214);
    f[0] = 'X';
    LoadResult r = Load(f);
    EXPECT_EQ(r.code, 209);
    EXPECT_EQ(r.params.Format, 14u);
}

TEST(ParameterOfSTAD, ConfigurationBytesDecode) {
    struct Case {
        uint8_t byte;
        uint8_t switchValue;
        uint8_t select;
        int code;
    };
    // A high digit of 9, A or 8 gives switch 0x11, 0x22 or 0x33, and the low digit, 0 to 3, is the
    // select value. A low digit above 3 answers 240 but keeps the switch, as 0x94 does; a byte of
    // no known form falls back to 0x33 with select 0.
    const Case cases[] = {
        {0x11, 0x11, 0, 0},   {0x22, 0x22, 0, 0},   {0x33, 0x33, 0, 0},   {0x90, 0x11, 0, 0},
        {0x92, 0x11, 2, 0},   {0xA3, 0x22, 3, 0},   {0x81, 0x33, 1, 0},   {0x94, 0x11, 0, 240},
        {0xAF, 0x22, 0, 240}, {0x84, 0x33, 0, 240}, {0x00, 0x33, 0, 240}, {0xFF, 0x33, 0, 240},
        {0x12, 0x33, 0, 240},
    };
    for (const Case& c : cases) {
        unsigned char raw = 0, s = 0, sel = 9;
        EXPECT_EQ(ConfigParameterForSecondBaseGamma(c.byte, &raw, &s, &sel), c.code) << int(c.byte);
        EXPECT_EQ(raw, c.byte);
        EXPECT_EQ(s, c.switchValue) << int(c.byte);
        EXPECT_EQ(sel, c.select) << int(c.byte);
    }
    STADParameterBlock b = TestSTADBlock();
    b.secondBaseGammaConfig[2] = 0x94;
    EXPECT_EQ(LoadBlock(b.Serialize()).code, 240);
}

TEST(ParameterOfSTAD, SecondBaseGammaForTheCall) {
    WorkingBuffers buffers;
    AutoToneWorkspace& w = AutoTone();
    std::vector<uint32_t> table = IdentityTable();
    // An identity table holds 1 here, so 77 tells a table read from the file from a straight one.
    table[1] = 77;
    std::vector<uint8_t> f = FileWith(TestSTADBlock(), CommonTables(table));
    tagSTAD_IMAGE_INFO image{};
    image.DevType = 0x1080;
    image.Colors = 1;
    image.ColorOrder = 1;
    w.SecondBaseGammaSelected = 0;
    ASSERT_EQ(LoadSecondBaseGammaForSTAD(kProduct.c_str(), &image, uint32_t(f.size()), f.data()),
              0);
    // One table is 65536 entries of two bytes, 0x20000 bytes, shared by the channel pointers for a
    // single colour. Three colours take 0x60000, with the tables 0x10000 entries apart.
    EXPECT_EQ(w.BaseGammaSize, 0x20000u);
    EXPECT_EQ(w.pBaseGammaR, w.pBaseGammaG);
    EXPECT_EQ(w.pBaseGammaB, w.pBaseGammaM);
    EXPECT_EQ(w.pBaseGammaR[1], 77);

    image.Colors = 3;
    w.SecondBaseGammaSelected = 2; // no table of its own: the common one, silently
    ASSERT_EQ(LoadSecondBaseGammaForSTAD(kProduct.c_str(), &image, uint32_t(f.size()), f.data()),
              0);
    EXPECT_EQ(w.BaseGammaSize, 0x60000u);
    EXPECT_EQ(w.pBaseGammaG - w.pBaseGammaR, 0x10000);
    EXPECT_EQ(w.pBaseGammaB[1], 77);

    // With no gamma table in the file the call answers 211 but still fills identity tables, so
    // entry 1 reads 1.
    std::vector<uint8_t> without = FileWith(TestSTADBlock());
    EXPECT_EQ(LoadSecondBaseGammaForSTAD(kProduct.c_str(), &image, uint32_t(without.size()),
                                         without.data()),
              211);
    EXPECT_EQ(w.BaseGammaSize, 0x60000u) << "straight tables count as loaded";
    EXPECT_EQ(w.pBaseGammaB[1], 1);

    // A colour count of 2 is refused and the size drops to 0, so the tables of the previous call
    // no longer count as loaded.
    image.Colors = 2;
    EXPECT_EQ(LoadSecondBaseGammaForSTAD(kProduct.c_str(), &image, uint32_t(f.size()), f.data()),
              81);
    EXPECT_EQ(w.BaseGammaSize, 0u);
}
