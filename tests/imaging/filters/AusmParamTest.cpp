/*
 * Checks how a binary parameter file becomes the record that the sharpening filter works from:
 * which row a request selects, which values are refused and how the lookup tables are computed.
 * The helpers build a small valid block, serialise it and read it back through AusmParamAccess, so
 * that a test can change a field and watch the result code. Stored values are scaled integers
 * while the record holds doubles, so a stored radius of 15 comes back as 1.5. The table builders
 * and the request and image checks are also called directly, without a file.
 */
#include "FilterTestSupport.h"

#include "imaging/filters/AusmParam.h"
#include "imaging/filters/AusmParameterData.h"
#include "imaging/filters/ParamFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace fv::filters;
using namespace fv::filters::test;

namespace {
namespace ausm_param {

// Gives a row that passes the range checks. The radius is in tenths, and so are the last three
// numbers of each set: 10, 40 and 240 stand for the levels 1.0, 4.0 and 24.0.
AusmParameterRow Row(uint32_t maxResolution, uint16_t radius) {
    AusmParameterRow r;
    r.maxResolution = maxResolution;
    r.ausmOn = 1;
    r.ausmRadius = radius;
    r.filterKind = 1;
    r.sets = {AusmChannelSetRow{20, 0, 120, 10, 40, 240}, {20, 0, 120, 10, 40, 240},
              {20, 0, 120, 10, 40, 240}};
    return r;
}

// The valid baseline that other tests alter. The curve lists its y values first and then its x
// values, both in thousandths, so its second point is x 0.010, y 0.800.
AusmParameterBlock SmallBlock() {
    AusmParameterBlock b;
    b.firstTableRows = 2;
    b.documents = {{0x1000, 1}};
    b.seepCurves = {{{1000, 800, 300, 0, 0}, {0, 10, 25, 35, 1000}}};
    b.rows = {Row(300, 15), Row(1200, 30)};
    return b;
}

std::vector<uint8_t> FileOf(const AusmParameterBlock& block, uint32_t stamp = 0x01020304) {
    return BuildParamFile({{kModuleUnsharpMask, {{kProduct, block.Serialize(), 0, 0, stamp}}}});
}

// 100 pixels of three 8-bit channels fill exactly the 300 bytes per line given here, so the image
// checks pass and only the resolution matters.
tagAUSM_IMAGE_INFO Image(uint32_t resolution) {
    return {100, 300, 10, resolution, resolution, 3, 8};
}

// Returns the reader's result code. Callers look at the record only after code 0.
int Read(const std::vector<uint8_t>& file, uint32_t resolution, const tagAUSM_PARAM& request,
         tagSEEP_AUSM_DATA* record) {
    const auto image = Image(resolution);
    return AusmParamAccess(record, &image, &request, kProduct.data(), file.data(),
                           uint32_t(file.size()), 1);
}

TEST(AusmParam, RowsAreChosenByRisingMaximumResolution) {
    const auto file = FileOf(SmallBlock(), 0xCAFE);
    auto record = std::make_unique<tagSEEP_AUSM_DATA>();
    const tagAUSM_PARAM request{};
    // A row serves resolutions up to and including its maximum: 300 still takes the first row, 600
    // moves on to the 1200 row, and 2400 lies beyond both and gives 216.
    const struct {
        uint32_t resolution;
        int code;
        double radius;
    } cases[] = {{300, 0, 1.5}, {600, 0, 3.0}, {1200, 0, 3.0}, {2400, 216, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(c.code, Read(file, c.resolution, request, record.get())) << c.resolution;
        if (c.code == 0) {
            EXPECT_DOUBLE_EQ(c.radius, record->ausm.radius);
            EXPECT_EQ(0xCAFEu, record->timeStamp);
        }
    }
}

TEST(AusmParam, RequestFieldsSelectTheRow) {
    AusmParameterBlock block = SmallBlock();
    block.rows.clear();
    auto text = Row(300, 20);
    text.documentKey = 1;
    auto film = Row(300, 25);
    film.sourceKind = 1;
    film.negativeFilm = 1;
    film.filmVariant = 2;
    auto reflective = Row(300, 35);
    reflective.negativeFilm = 1; // not compared for reflective requests
    reflective.filmVariant = 2;
    auto sharper = Row(300, 45);
    sharper.mode = 1;
    auto otherTable = Row(300, 55);
    otherTable.tableSelector = 2;
    // The rows share one maximum resolution and each has its own radius, so the radius read back
    // tells which row was picked.
    block.rows = {text, film, reflective, sharper, otherTable};
    const auto file = FileOf(block);
    auto record = std::make_unique<tagSEEP_AUSM_DATA>();
    const struct {
        // The request lists source kind, film variant, negative film, document code, mode and
        // table selector, in that order.
        tagAUSM_PARAM request;
        int code;
        double radius;
    } cases[] = {
        {{0, 0, 0, 0x1234, 0, 1}, 0, 2.0},  // document 0x1000 gives key 1
        {{0, 0, 0, 0x0000, 0, 1}, 0, 3.5},  // no document row: key 0
        {{1, 2, 1, 0x0000, 0, 1}, 0, 2.5},
        {{1, 1, 1, 0x0000, 0, 1}, 216, 0},  // film variant differs
        {{1, 2, 0, 0x0000, 0, 1}, 216, 0},  // negative film differs
        {{0, 0, 0, 0x0000, 1, 1}, 0, 4.5},
        {{0, 0, 0, 0x0000, 0, 2}, 0, 5.5},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.code, Read(file, 300, c.request, record.get())) << c.radius;
        if (c.code == 0) {
            EXPECT_DOUBLE_EQ(c.radius, record->ausm.radius);
        }
    }
}

TEST(AusmParam, OutOfRangeValuesAreRefused) {
    using Change = std::function<void(AusmParameterBlock&)>;
    // Each case alters a fresh valid block. Changes to a row go to rows[0], the one that
    // resolution 300 selects. The two cases at 16.0 and 16.1 show that the upper limit of the
    // radius is inclusive.
    const struct {
        const char* name;
        Change change;
        int code;
    } cases[] = {
        {"x4 999", [](auto& b) { b.seepCurves[0].x[4] = 999; }, 216},
        {"x1 = x2", [](auto& b) { b.seepCurves[0].x[2] = 10; }, 216},
        {"x0 not 0", [](auto& b) { b.seepCurves[0].x[0] = 1; }, 216},
        {"y above 1", [](auto& b) { b.seepCurves[0].y[1] = 1002; }, 216},
        {"seep row missing", [](auto& b) { b.rows[0].seepRowIndex = 1; }, 216},
        {"seep radius 1.4", [](auto& b) { b.rows[0].seepRadius = 14; }, 216},
        {"radius 16.1", [](auto& b) { b.rows[0].ausmRadius = 161; }, 216},
        {"radius 16.0", [](auto& b) { b.rows[0].ausmRadius = 160; }, 0},
        {"b = 1", [](auto& b) { b.rows[0].sets[2].b = 1; }, 216},
        {"a = 101", [](auto& b) { b.rows[0].sets[0].a = 101; }, 216},
        {"c = 401", [](auto& b) { b.rows[0].sets[1].c = 401; }, 216},
        {"t2 below t1", [](auto& b) { b.rows[0].sets[1].t2 = 5; }, 216},
        {"t3 = 255.1", [](auto& b) { b.rows[0].sets[1].t3 = 2551; }, 216},
        {"no parameter rows", [](auto& b) { b.rows.clear(); }, 216},
    };
    auto record = std::make_unique<tagSEEP_AUSM_DATA>();
    for (const auto& c : cases) {
        AusmParameterBlock block = SmallBlock();
        c.change(block);
        EXPECT_EQ(c.code, Read(FileOf(block), 300, tagAUSM_PARAM{}, record.get())) << c.name;
    }
}

TEST(AusmParam, WeightTableFollowsTheCurve) {
    tagSEEP_DATA seep;
    // (0, 1.0) (0.2, 0.6) (0.4, 0.2) (0.6, 0) (1.0, 0)
    seep.curve = {0.0, 1.0, 0.2, 0.6, 0.4, 0.2, 0.6, 0.0, 1.0, 0.0};
    // The index runs to 765, three channel differences of 255, and is divided by 765 to give x.
    // The weight is a percentage that is cut, not rounded: 0.73856 gives 73.
    InitWeightTable(seep);
    // d = 0: 100. d = 76: x = 0.09935, y = 1 - 0.4 * 0.49673 = 0.80131. d = 100: x = 0.13072,
    // y = 0.73856. d = 300: x = 0.39216, y = 0.6 - 0.4 * 0.96078 = 0.21569. d = 400:
    // x = 0.52288, y = 0.2 - 0.2 * 0.6144 = 0.0771. d = 765: 0.
    const struct {
        int d;
        int weight;
    } cases[] = {{0, 100}, {76, 80}, {100, 73}, {300, 21}, {400, 7}, {459, 0}, {765, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.weight, seep.weight[size_t(c.d)]) << c.d;
}

TEST(AusmParam, DosageTablesRunFromMinusAThroughZeroToC) {
    tagAUSM_DATA ausm;
    ausm.filterKind = 1; // scale 12
    ausm.sets[0] = {};
    ausm.sets[0].a = 20;
    ausm.sets[0].t1 = 1.0;
    ausm.sets[0].t2 = 4.0;
    ausm.sets[0].c = 120;
    ausm.sets[0].t3 = 24.0;
    InitDosageTable(ausm);
    // i / 12: 0 -> -20; 12 (1.0) -> -20; 30 (2.5) -> trunc(20 * 1.5 / 3 - 20) = -10;
    // 47 (3.9167) -> trunc(-0.5556) = 0; 48 (4.0) -> 0; 150 (12.5) -> trunc(51) = 51;
    // 288 (24) -> 120.
    const struct {
        // Index 287 gives 120 * 19.9167 / 20 = 119.5, cut to 119. Index 6120 is eight differences
        // of 765 and must still hold the end value.
        int i;
        int value;
    } kind1[] = {{0, -20}, {11, -20}, {12, -20}, {30, -10}, {47, 0}, {48, 0},
                 {150, 51}, {287, 119}, {288, 120}, {6120, 120}};
    for (const auto& c : kind1)
        EXPECT_EQ(c.value, ausm.sets[0].dosage[size_t(c.i)]) << c.i;
    // The scale is built into the table, so a change of kind needs a rebuild. At scale 24 the
    // indexes 60 and 300 are the levels 2.5 and 12.5, which 30 and 150 stood for at scale 12, so
    // the values must agree.
    for (uint32_t kind : {0u, 2u}) {
        ausm.filterKind = kind; // scale 24: index 300 is 12.5 levels
        InitDosageTable(ausm);
        EXPECT_EQ(51, ausm.sets[0].dosage[300]) << kind;
        EXPECT_EQ(-10, ausm.sets[0].dosage[60]) << kind;
    }
}

TEST(AusmParam, RequestAndImageChecksInOrder) {
    // A refused request may carry several faults, and the code shows which check runs first. The
    // order is source kind, film variant, negative film, mode and document code, so mode 2 wins
    // over document 0x4000.
    const struct {
        tagAUSM_PARAM request;
        int code;
    } requests[] = {{{2, 5, 5, 0x4000, 5, 1}, 48}, {{1, 3, 5, 0, 5, 1}, 49},
                    {{1, 2, 2, 0, 5, 1}, 50},      {{1, 2, 1, 0x4000, 2, 1}, 51},
                    {{0, 0, 0, 0x4000, 0, 1}, 52}, {{0, 0, 0, 0xF123, 1, 1}, 0},
                    {{0, 0, 0, 0x3FFF, 1, 1}, 0}};
    for (const auto& c : requests)
        EXPECT_EQ(c.code, CheckAusmParam(&c.request)) << c.code;

    // The line length is checked last: the images with 0 bytes per line are refused for other
    // reasons first. Ten pixels of three 16-bit samples need 60 bytes, so 59 fails and 60 passes.
    const struct {
        tagAUSM_IMAGE_INFO image;
        int code;
    } images[] = {{{0, 0, 1, 0, 0, 2, 4}, 32},       {{10, 0, 1, 0, 0, 2, 4}, 35},
                  {{10, 0, 1, 300, 0, 2, 4}, 36},    {{10, 0, 1, 300, 600, 2, 4}, 37},
                  {{10, 0, 1, 300, 300, 2, 4}, 38},  {{10, 0, 1, 300, 300, 3, 4}, 39},
                  {{10, 59, 1, 300, 300, 3, 16}, 33}, {{10, 60, 1, 300, 300, 3, 16}, 0},
                  {{10, 9, 0, 300, 300, 1, 8}, 33}};
    for (const auto& c : images)
        EXPECT_EQ(c.code, CheckImageInfo(&c.image)) << c.code;
}

TEST(AusmParam, ContainerRulesOfThisReader) {
    auto record = std::make_unique<tagSEEP_AUSM_DATA>();
    const tagAUSM_PARAM request{};
    const auto image = Image(300);
    EXPECT_EQ(208, AusmParamAccess(record.get(), &image, &request, kProduct.data(), nullptr, 10, 1));
    const auto file = FileOf(SmallBlock());
    EXPECT_EQ(240, AusmParamAccess(record.get(), &image, &request, kProduct.data(), file.data(),
                                   uint32_t(file.size()), 3));
    // Row flags and device options are not looked at by this reader.
    auto flagged = BuildParamFile(
        {{kModuleUnsharpMask, {{kProduct, SmallBlock().Serialize(), 5, 7}}, 9}});
    EXPECT_EQ(0, Read(flagged, 300, request, record.get()));
    auto other = BuildParamFile({{kModuleUnsharpMask, {{"QX-88015L       ", SmallBlock().Serialize()}}}});
    EXPECT_EQ(214, Read(other, 300, request, record.get()));
}

TEST(AusmParam, ShippedBlockServesEveryRequest) {
    const auto file = FileOf(ShippedAusmParameters());
    auto record = std::make_unique<tagSEEP_AUSM_DATA>();
    // Runs 2 x 3 x 2 x 5 x 2 x 6 = 720 requests, so a shipped table that lacks a row for one
    // combination fails here.
    for (uint8_t source = 0; source < 2; ++source)
        for (uint8_t variant = 0; variant < 3; ++variant)
            for (uint8_t negative = 0; negative < 2; ++negative)
                for (uint16_t code : {0x0000, 0x1000, 0x2000, 0x3000, 0xF000})
                    for (uint16_t mode = 0; mode < 2; ++mode)
                        for (uint32_t resolution : {75u, 600u, 1200u, 2400u, 4800u, 9600u})
                            ASSERT_EQ(0, Read(file, resolution,
                                              {source, variant, negative, code, mode, 1},
                                              record.get()));
}

} // namespace ausm_param
} // namespace
