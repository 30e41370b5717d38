/*
 * Runs table generation and document type recognition from an image record, its pixels and a
 * parameter file built in memory through to return code, result word and tables. Several tests pin
 * the order of the steps by which code wins when more than one failure is possible: product and
 * row lookup come before the argument check. A failed lookup or allocation leaves the caller's
 * tables untouched, while a refused record of known geometry and an unrecognisable area still get
 * straight tables. The remaining tests vary kind, generation and second base table and compare the
 * resulting curves.
 */
#include "AutoToneTestSupport.h"

#include "core/support/CCommonRoutine.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace fv::autotone;
using namespace fv::autotone::test;

namespace {

// Marks entries that were not written. A straight 16-bit table holds this value itself at index
// 43981, so tests look at the whole buffer or at an entry where a table would hold something else.
constexpr uint16_t kSentinel = 0xABCD;

// Holds what one generation call returned. The buffer has room for three tables of 65536 16-bit
// entries, one after the other, so table k starts at 65536 * k. The vector is built with
// parentheses because braces would be taken as a list of two elements.
struct Generated {
    int code;
    tagSTAD_GAMMA_INFO gamma{};
    std::vector<uint16_t> tables = std::vector<uint16_t>(3 * 65536, kSentinel);
};

// Passes the image record by address, so the image is not const here. The tables go into the
// result's own buffer, which lets a test keep several results and compare them after the parameter
// file is gone.
Generated Generate(TestImage& image, const std::vector<uint8_t>& file, unsigned char kind = 0,
                   const std::string& product = kProduct) {
    Generated g;
    g.code = AdaptiveGammaGenerate(&kind, product.c_str(), &image.info, image.pixels.data(),
                                   &g.gamma, g.tables.data(), uint32_t(file.size()), file.data());
    return g;
}

struct Recognized {
    int code;
    unsigned short type = 0;
};

// The type starts at 0, so a test that finds 0xF000 knows the call stored it even though it
// failed.
Recognized Recognize(TestImage& image, const std::vector<uint8_t>& file, unsigned char kind = 0) {
    Recognized r;
    r.code = DocumentTypeRecognize(kind, kProduct.c_str(), &image.info, image.pixels.data(),
                                   &r.type, uint32_t(file.size()), file.data());
    return r;
}

// A block whose only criteria row takes every resolution, so that the resolution checks of
// the argument check are reached.
std::vector<uint8_t> OpenFile() {
    STADParameterBlock b = TestSTADBlock();
    b.large = true;
    b.fractionBase = 10;
    b.clipDepthNumerator = 40;
    b.criteriaRows = {{0, 1000000, {-6, -16, -24, -30, -50}}};
    // Rows for a device code the argument check refuses, so that the check is reached.
    std::vector<uint8_t> secondBase = SerializeSecondBaseGamma(CommonTables(IdentityTable()));
    return BuildParameterFile(
        {{0x10500, {{kProduct, 0x1080, b.Serialize()}, {kProduct, 0x1081, b.Serialize()}}},
         {0x10700, {{kProduct, 0x1080, secondBase}, {kProduct, 0x1081, secondBase}}}});
}

// A base table that clearly differs from the identity yet rises throughout and keeps both ends:
// entry 0 is 0, entry 65535 is 65535, and entry 16384 is about 9600. Tables remapped through it
// can therefore still be expected to rise and to run from 0 to 65535.
std::vector<uint32_t> SCurve() {
    std::vector<uint32_t> t(65536);
    for (uint32_t i = 0; i < t.size(); ++i)
        t[i] = uint32_t(std::lround(65535 * (0.5 - 0.5 * std::cos(M_PI * i / 65535.0))));
    return t;
}

// Looks at as many tables as the call reported, since a one-colour image fills just the first.
// With a count of 0 the answer is true, so callers check the return code as well.
bool TablesRise(const Generated& g) {
    for (uint32_t k = 0; k < g.gamma.NumberOfGammaTable; ++k)
        if (!NonDecreasing(&g.tables[65536 * k], 65536))
            return false;
    return true;
}

// Reads 65536 entries, so it suits 16-bit tables of full size.
bool IsIdentity(const uint16_t* t) {
    for (uint32_t i = 0; i < 65536; ++i)
        if (t[i] != i)
            return false;
    return true;
}

} // namespace

TEST(AdaptiveGammaGenerate, ArgumentChecksInTheirOrder) {
    const std::vector<uint8_t> file = OpenFile();
    struct Case {
        const char* what;
        std::function<void(tagSTAD_IMAGE_INFO&, unsigned char&)> change;
        int code;
    };
    // Each entry spoils a valid 60 x 60 colour record and names the code it must give. Values sit
    // just past a limit where there is one: 49 for a width whose minimum is 50, or 61 area pixels
    // in a 60 pixel image.
    const Case cases[] = {
        {"device", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.DevType = 0x1081; }, 34},
        {"colours", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.Colors = 2; }, 16},
        {"bits", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.BitsPerSample = 12; }, 17},
        {"byte order of an 8-bit image",
         [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.ByteOrder16 = 0; }, 35},
        {"colour order before width",
         [](tagSTAD_IMAGE_INFO& i, unsigned char&) {
             // Two faults at once: code 31 must win over the 18 that the width alone would give.
             i.ColorOrder = 7;
             i.ImageWidth = 10;
         },
         31},
        {"width", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.ImageWidth = 49; }, 18},
        {"line four bytes long", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.BytesPerLine += 4; },
         19},
        {"line short", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.BytesPerLine -= 1; }, 19},
        {"length", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.ImageLength = 16801; }, 20},
        {"resolution x", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.ResolutionX = 9601; }, 21},
        {"resolution y", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.ResolutionY = 49; }, 22},
        {"first pixel", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.AreaPixelStart = 60; }, 24},
        {"first line", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.AreaLineStart = 60; }, 25},
        {"area pixels", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.AreaPixels = 49; }, 26},
        {"area wider than the image",
         [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.AreaPixels = 61; }, 26},
        {"area lines", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.AreaLines = 49; }, 27},
        {"right edge",
         [](tagSTAD_IMAGE_INFO& i, unsigned char&) {
             // Start and size are each acceptable, but 11 + 50 = 61 passes the edge at 60. Code 33
             // is for the sum, 24 to 27 are for the single values.
             i.AreaPixelStart = 11;
             i.AreaPixels = 50;
         },
         33},
        {"bottom edge",
         [](tagSTAD_IMAGE_INFO& i, unsigned char&) {
             i.AreaLineStart = 11;
             i.AreaLines = 50;
         },
         33},
        {"kind", [](tagSTAD_IMAGE_INFO&, unsigned char& k) { k = 5; }, 30},
        {"kind 13", [](tagSTAD_IMAGE_INFO&, unsigned char& k) { k = 13; }, 30},
        {"input bits", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.GammaInputBits = 10; }, 28},
        {"output bits", [](tagSTAD_IMAGE_INFO& i, unsigned char&) { i.GammaOutputBits = 9; }, 29},
    };
    for (const Case& c : cases) {
        // A fresh image and kind for each case, so that one change does not carry over into the
        // next.
        TestImage image = MakeImage(60, 60, 3, 8);
        unsigned char kind = 0;
        c.change(image.info, kind);
        Recognized r = Recognize(image, file, kind);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.type, 0xF000) << c.what;
        // Both entry points must refuse with the same code, and generation reports the failure in
        // its result word too.
        Generated g = Generate(image, file, kind);
        EXPECT_EQ(g.code, c.code) << c.what;
        EXPECT_EQ(g.gamma.GammaResult, 0xF000) << c.what;
    }
}

TEST(AdaptiveGammaGenerate, RefusedRecordsGetStraightTablesOfTheirGeometry) {
    const std::vector<uint8_t> file = OpenFile();
    TestImage image = MakeImage(60, 60, 3, 8);
    // The line length does not affect the size of the tables, so their geometry is known although
    // the record is refused.
    image.info.BytesPerLine += 4;
    Generated g = Generate(image, file);
    EXPECT_EQ(g.code, 19);
    EXPECT_EQ(g.gamma.NumberOfGammaTable, 3u);
    EXPECT_TRUE(IsIdentity(&g.tables[0]) && IsIdentity(&g.tables[2 * 65536]));

    // Refused for the colour count or a table width: no known geometry, nothing written.
    for (auto change : {+[](tagSTAD_IMAGE_INFO& i) { i.Colors = 4; },
                        +[](tagSTAD_IMAGE_INFO& i) { i.GammaInputBits = 20; },
                        +[](tagSTAD_IMAGE_INFO& i) { i.GammaOutputBits = 32; }}) {
        TestImage refused = MakeImage(60, 60, 3, 8);
        // The unary plus made each lambda a plain function pointer; three different closure types
        // could not share one braced list.
        change(refused.info);
        Generated r = Generate(refused, file);
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(r.gamma.GammaTableSize, 0u);
        // All 196608 entries must still hold the mark, because without a geometry even a straight
        // table might not fit the caller's buffer.
        EXPECT_EQ(std::count(r.tables.begin(), r.tables.end(), kSentinel), 3 * 65536);
    }
}

TEST(AdaptiveGammaGenerate, AreaOfFiftyByFiftyAtTheImageEdges) {
    const std::vector<uint8_t> file = OpenFile();
    TestImage image = Photograph(100, 80, 5);
    // 50 + 50 = 100 and 30 + 50 = 80, so the smallest allowed area touches the right and bottom
    // edges exactly.
    image.info.AreaPixelStart = 50;
    image.info.AreaLineStart = 30;
    image.info.AreaPixels = 50;
    image.info.AreaLines = 50;
    EXPECT_EQ(Recognize(image, file, 3).code, 0);
    image.info.BytesPerLine += 3;
    // The buffer has to grow with the line length, or the last lines would be read past its end.
    image.pixels.resize(size_t(image.info.BytesPerLine) * 80);
    EXPECT_EQ(Recognize(image, file, 3).code, 0) << "three spare bytes per line are accepted";
    // 51 + 50 = 101 is one pixel beyond the width of 100.
    image.info.AreaPixelStart = 51;
    EXPECT_EQ(Recognize(image, file, 3).code, 33);
}

TEST(AdaptiveGammaGenerate, StraightTables) {
    WorkingBuffers buffers;
    struct Case {
        int unitSize;
        uint32_t entries;
    };
    for (Case c : {Case{2, 65536}, Case{1, 256}, Case{1, 65536}, Case{2, 4096}}) {
        buffers.SetGeometry(c.unitSize, c.entries, 1);
        std::vector<uint8_t> t(size_t(c.entries) * c.unitSize);
        // The output pointer has no type; entry size and count come from the geometry set above.
        MakeThroughToneMap(nullptr, nullptr, t.data());
        const double range = c.unitSize == 1 ? 255 : 65535;
        for (uint32_t i = 0; i < c.entries; i += 97) {
            // Rounds to the nearest value, unlike the curve builders, which cut. Entry 194 of a
            // 65536-entry byte table is 194 * 255 / 65535 = 0.75 and gives 1.
            uint32_t expected = uint32_t(0.5 + double(i) * range / (c.entries - 1));
            uint32_t got = c.unitSize == 1 ? t[i] : reinterpret_cast<uint16_t*>(t.data())[i];
            ASSERT_EQ(got, expected) << c.entries << " " << i;
        }
    }
}

TEST(AdaptiveGammaGenerate, OneColourWritesOneTable) {
    std::vector<uint8_t> file = FileWith(TestSTADBlock(), CommonTables(IdentityTable()));
    TestImage gray = ToGray16(Photograph(80, 60, 2));
    Generated g = Generate(gray, file, 3);
    ASSERT_EQ(g.code, 0);
    EXPECT_EQ(g.gamma.NumberOfGammaTable, 1u);
    EXPECT_EQ(g.gamma.GammaTableSize, 65536u);
    EXPECT_EQ(g.gamma.GammaUnitSize, 2u);
    // Entry 100 of a second table would hold a curve value; the mark shows that writing stopped
    // after the first.
    EXPECT_EQ(g.tables[65536 + 100], kSentinel);
    EXPECT_EQ(g.tables[65535], 65535);
}

TEST(AdaptiveGammaGenerate, ResultWordTellsTheGeneration) {
    STADParameterBlock ver10 = TestSTADBlock();
    ver10.algorithmSelectors = {1, 1, 1, 1};
    STADParameterBlock ver11 = TestSTADBlock();
    ver11.algorithmSelectors = {2, 2, 2, 2};
    TestImage photo = Photograph(80, 60, 4);
    struct Case {
        const STADParameterBlock* block;
        unsigned char kind;
        uint16_t mask, expected;
    };
    // The high byte carries document type and generation, with 0x0100 set for the second. Where
    // the low byte depends on the analysis, the mask drops it; for kind 1 the mask 0xFE00 leaves
    // the generation bit open too.
    const Case cases[] = {
        {&ver10, 8, 0xFFFF, 0x0080}, // the through builder's 128
        {&ver11, 8, 0xFF00, 0x0100}, {&ver10, 12, 0xFFFF, 0x0080}, {&ver11, 12, 0xFF00, 0x0100},
        {&ver10, 4, 0xFF00, 0x3100}, // kind 4 always takes the second generation
        {&ver11, 3, 0xFF00, 0x3000}, // kind 3 the first
        {&ver10, 2, 0xFF00, 0x2000}, {&ver11, 2, 0xFF00, 0x2100},  {&ver11, 1, 0xFE00, 0x1000},
    };
    for (const Case& c : cases) {
        Generated g = Generate(photo, FileWith(*c.block, CommonTables(IdentityTable())), c.kind);
        ASSERT_EQ(g.code, 0) << int(c.kind);
        EXPECT_EQ(g.gamma.GammaResult & c.mask, c.expected) << int(c.kind);
    }
}

TEST(AdaptiveGammaGenerate, FailuresBeforeTheTablesWriteNothing) {
    std::vector<uint8_t> file = FileWith(TestSTADBlock(), CommonTables(IdentityTable()));
    TestImage image = Photograph(80, 60, 1);
    Generated unknown = Generate(image, file, 0, "QX-00000A       ");
    EXPECT_EQ(unknown.code, 214);
    image.info.ResolutionX = 20;
    // No temporary memory, and one failure armed for the next allocation. If the call below asked
    // for a buffer, it would use that failure up.
    fv::memory::SetTempFreeMemForTesting(0);
    fv::memory::FailNextAllocationsForTesting(1);
    Generated noRow = Generate(image, file);
    // A resolution of 20 would also fail the argument check with 21, so 82 shows which step ran
    // first.
    EXPECT_EQ(noRow.code, 82) << "row selection comes before the argument check";
    // The armed failure must still be there for this request. It returns null, which uses the
    // failure up and leaves nothing to free.
    char* probe = kNewPtr(16);
    EXPECT_EQ(probe, nullptr) << "no buffer was asked for";
    // A resolution that has a criteria row, so the call gets as far as its buffers.
    image.info.ResolutionX = 150;
    fv::memory::FailNextAllocationsForTesting(1);
    Generated noMemory = Generate(image, file);
    EXPECT_EQ(noMemory.code, 224);
    // The hooks outlive this test, so both are set back before anything else allocates.
    fv::memory::FailNextAllocationsForTesting(0);
    fv::memory::SetTempFreeMemForTesting(-1);
    for (const Generated* g : {&unknown, &noRow, &noMemory})
        EXPECT_EQ(std::count(g->tables.begin(), g->tables.end(), kSentinel), 3 * 65536);
}

TEST(AdaptiveGammaGenerate, UnrecognisableAreaGetsStraightTablesAnd240) {
    std::vector<uint8_t> file = FileWith(TestSTADBlock(), CommonTables(IdentityTable()));
    TestImage blank = MakeImage(60, 60, 3, 8);
    // A single value in every channel gives no structure to judge, although the record itself is
    // valid.
    std::fill(blank.pixels.begin(), blank.pixels.end(), 230);
    Generated g = Generate(blank, file);
    EXPECT_EQ(g.code, 240);
    EXPECT_EQ(g.gamma.GammaResult, 0xF000);
    EXPECT_TRUE(IsIdentity(&g.tables[0]) && IsIdentity(&g.tables[65536]) &&
                IsIdentity(&g.tables[2 * 65536]));
}

TEST(AdaptiveGammaGenerate, MissingSecondBaseGammaStillBuildsTheTables) {
    // No common tables are passed, so the second base is missing from the file.
    std::vector<uint8_t> file = FileWith(TestSTADBlock());
    TestImage photo = Photograph(80, 60, 3);
    Generated g = Generate(photo, file, 4);
    // 211 is reported but does not stop the work: the result word and a real curve are there,
    // unlike after a failed lookup.
    EXPECT_EQ(g.code, 211);
    EXPECT_EQ(g.gamma.GammaResult & 0xFF00, 0x3100);
    EXPECT_TRUE(TablesRise(g));
    EXPECT_FALSE(IsIdentity(&g.tables[0]));
}

TEST(AdaptiveGammaGenerate, TellsATextPageFromAPhotograph) {
    std::vector<uint8_t> file = FileWith(TestSTADBlock());
    for (unsigned seed : {1u, 2u, 3u}) {
        TestImage text = TextPage(300, 200, seed);
        TestImage photo = Photograph(300, 200, seed);
        Recognized t = Recognize(text, file);
        Recognized p = Recognize(photo, file);
        EXPECT_EQ(t.code, 0);
        // Compares the top digit alone, since the low bits tell the pure from the ordinary form,
        // as 0x1001 from 0x1000.
        EXPECT_EQ(t.type & 0xF000, 0x1000) << seed;
        EXPECT_EQ(p.type & 0xF000, 0x3000) << seed;
        // The same scenes as one 16-bit channel take the other counting and conclusion path and
        // must agree with the colour result.
        TestImage text16 = ToGray16(text);
        TestImage photo16 = ToGray16(photo);
        EXPECT_EQ(Recognize(text16, file).type & 0xF000, 0x1000) << seed;
        EXPECT_EQ(Recognize(photo16, file).type & 0xF000, 0x3000) << seed;
    }
}

TEST(AdaptiveGammaGenerate, TablesRiseForEveryKindGenerationAndSecondBase) {
    struct Variant {
        const char* name;
        uint8_t selector;
        uint8_t config;
        bool secondBase;
    };
    const Variant variants[] = {
        {"first generation", 1, 0x33, false},    {"second generation", 2, 0x33, false},
        {"first, remapped", 1, 0x90, true},      {"second, remapped", 2, 0x90, true},
        {"first, built through", 1, 0xA0, true}, {"second, built through", 2, 0xA0, true},
    };
    TestImage images[] = {TextPage(160, 120, 7), Photograph(160, 120, 7),
                          ToGray16(Photograph(160, 120, 8))};
    for (const Variant& v : variants) {
        STADParameterBlock block = TestSTADBlock();
        // The second slot keeps selector 1 and config 0x33 in every variant; the others follow the
        // variant.
        block.algorithmSelectors = {v.selector, 1, v.selector, v.selector};
        block.secondBaseGammaConfig = {v.config, 0x33, v.config, v.config};
        std::vector<uint8_t> file =
            FileWith(block, v.secondBase ? CommonTables(SCurve()) : CommonTables(IdentityTable()));
        // Six variants, three images and seven kinds make 126 generations.
        for (TestImage& image : images)
            for (unsigned char kind : {0, 1, 2, 3, 4, 8, 12}) {
                Generated g = Generate(image, file, kind);
                ASSERT_EQ(g.code, 0) << v.name << " kind " << int(kind);
                EXPECT_TRUE(TablesRise(g)) << v.name << " kind " << int(kind);
                // Both ends stay fixed even after remapping, because the S-curve maps 0 to 0 and
                // 65535 to 65535.
                EXPECT_EQ(g.tables[0], 0) << v.name << " kind " << int(kind);
                EXPECT_EQ(g.tables[65535], 65535) << v.name << " kind " << int(kind);
            }
    }
}

TEST(AdaptiveGammaGenerate, ColourManagedFirstGenerationIgnoresTheSecondBase) {
    STADParameterBlock block = TestSTADBlock();
    block.algorithmSelectors = {1, 1, 1, 1};
    block.secondBaseGammaConfig = {0x90, 0x33, 0x90, 0x90};
    TestImage photo = Photograph(80, 60, 6);
    // The two files differ in the second base table alone, so equal tables mean that kind 12 did
    // not use it.
    Generated with = Generate(photo, FileWith(block, CommonTables(SCurve())), 12);
    Generated without = Generate(photo, FileWith(block, CommonTables(IdentityTable())), 12);
    EXPECT_EQ(with.tables, without.tables);
    // Kind 8 with the same file as the first call; a difference here shows that the S-curve does
    // reach the builder.
    Generated through = Generate(photo, FileWith(block, CommonTables(SCurve())), 8);
    EXPECT_NE(through.tables, without.tables) << "through tables do use it";
}
