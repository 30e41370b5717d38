/*
 * Tests the GercG filter by building a parameter file in memory, sending synthetic pictures
 * through it and comparing the result with a slow, direct calculation of the same rules.
 * GercGAccess only looks up the parameters for a request, while GercGInit, repeated GercGLine
 * calls and GercGEnd correct a picture line by line. The open run is state shared between the
 * tests: a second GercGInit is refused until GercGEnd, so a run that is started has to be ended
 * before the next one.
 */
#include "FilterTestSupport.h"

#include "imaging/filters/GercG.h"
#include "imaging/filters/GercGParameterData.h"
#include "imaging/filters/ParamFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using namespace fv::filters;
using namespace fv::filters::test;

namespace {
namespace gercg {

// Samples of either depth are held as 32-bit values, row by row, with the channels of a pixel side
// by side. In a picture 19 wide with 3 channels, at(2, 1, 0) is v[(19 + 2) * 3] = v[63].
struct Picture {
    uint32_t w = 0, h = 0, c = 1, bits = 8;
    std::vector<uint32_t> v;
    uint32_t& at(uint32_t x, uint32_t y, uint32_t k) { return v[(size_t(y) * w + x) * c + k]; }
    uint32_t at(uint32_t x, uint32_t y, uint32_t k) const { return v[(size_t(y) * w + x) * c + k]; }
};

// Radii are in tenths of a pixel, so 15 means 1.5. The key stays unset here; Block() fills it in,
// and rows added by hand must set it themselves.
GercGParameterRow FilmRow(uint16_t seep, uint16_t histogram, uint8_t num, uint8_t den) {
    GercGParameterRow r;
    r.maxResolution = 4800;
    r.seepRadius = seep;
    r.histogramRadius = histogram;
    r.ratioNumerator = num;
    r.ratioDenominator = den;
    return r;
}

// A document code leads to a key, and the key to the rows. Code 0x0000 leads to key 7, which the
// row gets here; 0x3000 leads to key 3, which no row has, so that a request can fail to match.
GercGParameterBlock Block(const GercGParameterRow& row) {
    GercGParameterBlock b;
    b.resolutions = {{100, 4800}};
    b.documents = {{0x0000, 7}, {0x3000, 3}};
    // The weights come first, then the rising distances at which they apply: 1000 at distance 0,
    // 400 at 40, 0 at 1000.
    b.seeps = {{{1000, 900, 400, 100, 0}, {0, 15, 40, 90, 1000}}};
    GercGParameterRow r = row;
    r.key = 7;
    b.rows = {r};
    return b;
}

std::vector<uint8_t> FileOf(const GercGParameterBlock& b) {
    return BuildParamFile({{kModuleGrain, {{kProduct, b.Serialize()}}}});
}

// Block() does not list code 0x0123, yet the tests expect it to reach key 7, the key listed for
// 0x0000.
const tagGERCG_DOCUMENT_INFO kFilm{1, 0, 0x0123};

tagGERCG_IMAGE_INFO InfoOf(const Picture& p, uint32_t dpi = 600) {
    return {p.w, p.h, dpi, dpi, uint16_t(p.c), uint16_t(p.bits)};
}

// Feeds the picture line by line and collects the corrected lines, with the calls on which
// output came.
struct LineRun {
    Picture out;
    std::vector<int> outputCalls;
};

// Runs a whole picture from GercGInit to GercGEnd. The filter supplies the input buffer and may
// change the pointer after each call, while the output buffer belongs to this function. Checks are
// EXPECT, since ASSERT cannot be used in a function that returns a value.
LineRun RunLines(const std::vector<uint8_t>& file, const Picture& p, uint16_t level = 0,
            const tagGERCG_DOCUMENT_INFO& doc = kFilm, uint32_t dpi = 600) {
    const size_t bytes = p.bits / 8, bpl = size_t(p.w) * p.c * bytes;
    const tagGERCG_IMAGE_INFO image = InfoOf(p, dpi);
    tagGERCG_LINE_INFO line;
    LineRun result{Picture{p.w, 0, p.c, p.bits, {}}, {}};
    EXPECT_EQ(0, GercGInit(file.data(), uint32_t(file.size()), kProduct.data(), &doc, &image,
                           level, &line));
    std::vector<uint8_t> out(bpl);
    line.output = out.data();
    // The limit of 1000 calls ends the loop if the filter stops giving output.
    for (int call = 0; result.out.h < p.h && call < 1000; ++call) {
        // The input pointer becomes null once the last line is in; the calls after that only fetch
        // the lines still held back. This also keeps the index into p.v within the picture.
        if (line.input != nullptr)
            for (size_t i = 0; i < size_t(p.w) * p.c; ++i) {
                const uint32_t v = p.v[size_t(call) * p.w * p.c + i];
                if (bytes == 1)
                    line.input[i] = uint8_t(v);
                else {
                    // Copied as bytes, because the buffer is a byte pointer and need not be
                    // aligned for 16-bit access.
                    const uint16_t u = uint16_t(v);
                    std::memcpy(line.input + 2 * i, &u, 2);
                }
            }
        EXPECT_EQ(0, GercGLine(&line));
        if (line.outputFlag) {
            result.outputCalls.push_back(call);
            for (size_t i = 0; i < size_t(p.w) * p.c; ++i) {
                uint16_t u = out[i];
                if (bytes == 2)
                    std::memcpy(&u, &out[2 * i], 2);
                result.out.v.push_back(u);
            }
            ++result.out.h;
        }
    }
    // One call more than the picture needs has to report the end instead of delivering another
    // line.
    EXPECT_EQ(kGercGAllDelivered, GercGLine(&line));
    EXPECT_EQ(0, GercGEnd());
    return result;
}

// Comparisons use 8-bit levels at both depths, while the averages in Reference() keep the full
// 16-bit samples.
uint32_t Level(const Picture& p, uint32_t v) { return p.bits == 8 ? v : v >> 8; }

// Straight from the rules, with neighbours beyond the image repeating its edges.
Picture Reference(const Picture& p, const GercGParameterRow& row, const tagGERCG_PARAM& param) {
    // Works in two independent steps per pixel: an average of similar neighbours in the seep disc,
    // and a rank test in the window disc that decides whether the average replaces the sample.
    const double rs = row.seepRadius / 10.0, rh = row.histogramRadius / 10.0;
    std::vector<std::pair<int, int>> seep, window;
    // A reach of 16 covers the largest window radius that is accepted, 16.0. The seep disc leaves
    // out its centre, which is weighted separately; the window includes it. Radius 1.5 gives 8
    // neighbours and a window of 9.
    for (int dy = -16; dy <= 16; ++dy)
        for (int dx = -16; dx <= 16; ++dx) {
            const double d = std::hypot(dx, dy);
            if (d <= rs && (dx || dy))
                seep.push_back({dx, dy});
            if (d <= rh)
                window.push_back({dx, dy});
        }
    // Rounded down: a window of 9 with ratio 1/4 gives 2. With ratio 1/1 t is the window size,
    // which no count below can reach, so each sample is corrected.
    const uint32_t t = uint32_t(window.size() * row.ratioNumerator / row.ratioDenominator);
    Picture out = p;
    const auto px = [&](int x, int y, uint32_t k) {
        return p.at(uint32_t(std::clamp(x, 0, int(p.w) - 1)),
                    uint32_t(std::clamp(y, 0, int(p.h) - 1)), k);
    };
    for (int y = 0; y < int(p.h); ++y)
        for (int x = 0; x < int(p.w); ++x) {
            // The centre starts with a fixed weight of 100, so the divisor is never zero even when
            // no neighbour counts.
            uint64_t sum[3] = {}, weights = 100;
            for (uint32_t k = 0; k < p.c; ++k)
                sum[k] = 100ull * p.at(uint32_t(x), uint32_t(y), k);
            for (auto [dx, dy] : seep) {
                // The difference is summed over the channels, so one weight per neighbour serves
                // the whole pixel and the channels are averaged alike.
                uint32_t d = 0;
                for (uint32_t k = 0; k < p.c; ++k)
                    d += uint32_t(std::abs(int(Level(p, p.at(uint32_t(x), uint32_t(y), k))) -
                                           int(Level(p, px(x + dx, y + dy, k)))));
                // A single channel is tripled to share the scale of three: a grey step of 10 gives
                // index 30, like a step of 10 in each colour. The highest index is 3 * 255 = 765.
                const uint32_t w = param.weight[p.c == 1 ? 3 * d : d];
                for (uint32_t k = 0; k < p.c; ++k)
                    sum[k] += uint64_t(w) * px(x + dx, y + dy, k);
                weights += w;
            }
            for (uint32_t k = 0; k < p.c; ++k) {
                const uint32_t centre = Level(p, p.at(uint32_t(x), uint32_t(y), k));
                uint32_t below = 0, equal = 0;
                for (auto [dx, dy] : window) {
                    const uint32_t l = Level(p, px(x + dx, y + dy, k));
                    below += l < centre;
                    equal += l == centre;
                }
                const uint32_t above = uint32_t(window.size()) - equal - below;
                // Only samples near either end of their window's ranking are replaced, decided for
                // each channel. With t = 2, a sample with 1 lower and 7 higher neighbours changes;
                // one with 4 and 4 stays. The division drops the fraction, and the comparison with
                // the filter is exact.
                if (below < t || above < t)
                    out.at(uint32_t(x), uint32_t(y), k) = uint32_t(sum[k] / weights);
            }
        }
    return out;
}

// Makes a dark left and a bright right half with noise on both. The seed fixes the picture, as the
// sequence of mt19937 is set by the standard.
Picture Grainy(uint32_t w, uint32_t h, uint32_t c, uint32_t bits, uint32_t seed) {
    Picture p{w, h, c, bits, std::vector<uint32_t>(size_t(w) * h * c)};
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t k = 0; k < c; ++k) {
                // The noise runs from -12 to 12. With three channels the base stays between 68 and
                // 170 + 14 + 12 = 196, so it fits 8 bits, and times 257 plus 255 it fits 16.
                const int base = (x < w / 2 ? 80 : 170) + int(k) * 7 + int(rng() % 25) - 12;
                p.at(x, y, k) = bits == 8 ? uint32_t(base) : uint32_t(base * 257 + int(rng() % 256));
            }
    return p;
}

TEST(GercG, MatchesTheRulesForEveryDepth) {
    // The rows cover a window larger and smaller than the seep disc, the largest seep radius of
    // 8.0, and ratio 1/1, which corrects everything.
    const GercGParameterRow rows[] = {FilmRow(15, 15, 1, 4), FilmRow(25, 40, 1, 3),
                                      FilmRow(80, 20, 1, 2), FilmRow(15, 60, 1, 1)};
    const struct {
        uint32_t c, bits;
    } depths[] = {{1, 8}, {1, 16}, {3, 8}, {3, 16}};
    for (const auto& row : rows)
        for (const auto& d : depths) {
            // At 14 lines the picture is lower than the 17 lines that radius 8.0 spans, so
            // repeated edges above and below enter the same sum.
            const Picture p = Grainy(19, 14, d.c, d.bits, row.seepRadius + d.c + d.bits);
            const auto file = FileOf(Block(row));
            tagGERCG_PARAM param;
            const tagGERCG_IMAGE_INFO image = InfoOf(p);
            ASSERT_EQ(0, GercGAccess(file.data(), uint32_t(file.size()), kProduct.data(), &kFilm,
                                     &image, 0, &param));
            // Reference() always corrects, so a request that resolved to plain copying must stop
            // here. It also takes its weight table from this param.
            ASSERT_EQ(1u, param.function);
            const LineRun run = RunLines(file, p);
            ASSERT_EQ(Reference(p, row, param).v, run.out.v)
                << "seep " << row.seepRadius << " window " << row.histogramRadius << " depth "
                << d.c * d.bits;
        }
}

// Reach below is the larger disc's: radius 2.5 reaches 2 lines, so the first line comes out
// on the third call; a 2-line image comes out once its last line is in.
TEST(GercG, LineProtocolDeliversAtTheReachBelow) {
    const auto file = FileOf(Block(FilmRow(15, 25, 1, 4)));
    const Picture tall = Grainy(6, 5, 1, 8, 1), low = Grainy(6, 2, 1, 8, 2);
    // Five lines go in on calls 0 to 4; calls 5 and 6 have no input and bring out the last two.
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 6}), RunLines(file, tall).outputCalls);
    EXPECT_EQ((std::vector<int>{1, 2}), RunLines(file, low).outputCalls);
    // Function 0: one line of ring, every call gives the line just delivered, unchanged.
    GercGParameterRow copy = FilmRow(15, 25, 1, 4);
    copy.function = 0;
    const LineRun run = RunLines(FileOf(Block(copy)), tall);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), run.outputCalls);
    EXPECT_EQ(tall.v, run.out.v);
}

TEST(GercG, ProtocolErrorsChangeNothing) {
    const auto file = FileOf(Block(FilmRow(15, 15, 1, 4)));
    const Picture p = Grainy(4, 3, 1, 8, 3);
    const tagGERCG_IMAGE_INFO image = InfoOf(p);
    tagGERCG_LINE_INFO line;
    ASSERT_EQ(0, GercGInit(file.data(), uint32_t(file.size()), kProduct.data(), &kFilm, &image, 0, &line));
    tagGERCG_LINE_INFO again;
    // Only one run can be open at a time, and the refused start must leave the first one usable.
    EXPECT_EQ(241, GercGInit(file.data(), uint32_t(file.size()), kProduct.data(), &kFilm, &image, 0, &again));
    uint8_t out[4];
    uint8_t* const first = line.input;
    // A copy with a shifted input pointer stands for a caller who passes a buffer the filter did
    // not hand out.
    tagGERCG_LINE_INFO wrong = line;
    wrong.input = first + 1;
    wrong.output = out;
    EXPECT_EQ(80, GercGLine(&wrong));
    // No output buffer has been set yet. The refused call must not count as a line, which the
    // calls below confirm.
    EXPECT_EQ(81, GercGLine(&line));
    line.output = out;
    ASSERT_EQ(0, GercGLine(&line)); // line 0 in, nothing out yet (reach 1)
    EXPECT_EQ(0, line.outputFlag);
    EXPECT_NE(first, line.input);
    EXPECT_EQ(80, GercGLine(&wrong));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, GercGLine(&line));
        EXPECT_EQ(1, line.outputFlag);
    }
    EXPECT_EQ(nullptr, line.input);
    EXPECT_EQ(82, GercGLine(&line));
    EXPECT_EQ(0, GercGEnd());
    // After GercGEnd the same line record is no longer accepted.
    EXPECT_EQ(80, GercGLine(&line));
}

TEST(GercG, StartChecksInOrder) {
    const auto file = FileOf(Block(FilmRow(15, 15, 1, 4)));
    const Picture p = Grainy(4, 3, 1, 8, 3);
    using Change = std::function<void(tagGERCG_DOCUMENT_INFO&, tagGERCG_IMAGE_INFO&, uint16_t&)>;
    // Many cases break two things at once, and the expected code belongs to the check that must
    // come first. A width of 0 together with level 3 has to give 32, not 48.
    const struct {
        Change change;
        int code;
    } cases[] = {
        {[](auto& d, auto& i, auto&) { d.kind = 2; i.width = 0; }, 16},
        {[](auto& d, auto& i, auto&) { d.filmSubKind = 2; i.width = 0; }, 17},
        {[](auto& d, auto& i, auto&) { d.documentCode = 0x4000; i.width = 0; }, 18},
        {[](auto&, auto& i, auto& l) { i.width = 0; l = 3; }, 32},
        {[](auto&, auto& i, auto&) { i.lines = 0; i.xResolution = 0; }, 33},
        {[](auto&, auto& i, auto&) { i.xResolution = 0; }, 34},
        {[](auto&, auto& i, auto&) { i.yResolution = 0; }, 35},
        {[](auto&, auto& i, auto&) { i.yResolution = 300; }, 36},
        {[](auto&, auto& i, auto&) { i.samplesPerPixel = 2; }, 37},
        {[](auto&, auto& i, auto&) { i.bitsPerSample = 12; }, 38},
        {[](auto&, auto&, auto& l) { l = 3; }, 48},
    };
    for (const auto& c : cases) {
        // Fresh copies, so that one case's change does not carry over to the next. No start in
        // this test succeeds, hence no GercGEnd.
        tagGERCG_DOCUMENT_INFO doc = kFilm;
        tagGERCG_IMAGE_INFO image = InfoOf(p);
        uint16_t level = 0;
        c.change(doc, image, level);
        tagGERCG_LINE_INFO line;
        EXPECT_EQ(c.code, GercGInit(file.data(), uint32_t(file.size()), kProduct.data(), &doc,
                                    &image, level, &line));
    }
    const tagGERCG_IMAGE_INFO image = InfoOf(p);
    tagGERCG_LINE_INFO line;
    EXPECT_EQ(64, GercGInit(nullptr, 0, kProduct.data(), &kFilm, &image, 0, &line));
    // A missing file and an empty one are told apart: a null pointer gives 64, a valid pointer
    // with size 0 gives 240.
    EXPECT_EQ(240, GercGInit(file.data(), 0, kProduct.data(), &kFilm, &image, 0, &line));
    EXPECT_EQ(64, GercGInit(file.data(), uint32_t(file.size()), nullptr, &kFilm, &image, 0, &line));
    EXPECT_EQ(64, GercGInit(file.data(), uint32_t(file.size()), kProduct.data(), &kFilm, &image, 0, nullptr));
}

TEST(GercG, OutOfRangeRowsAreRefused) {
    using Change = std::function<void(GercGParameterBlock&)>;
    // Each case changes one value of an otherwise valid block, and some sit right at a limit: seep
    // radius 8.0 passes and 8.1 does not. An x equal to the one before it already counts as not
    // rising.
    const struct {
        const char* name;
        Change change;
        int code;
    } cases[] = {
        {"x4 999", [](auto& b) { b.seeps[0].x[4] = 999; }, 216},
        {"x not rising", [](auto& b) { b.seeps[0].x[2] = 15; }, 216},
        {"weight above 1000", [](auto& b) { b.seeps[0].y[3] = 1001; }, 216},
        {"seep radius 1.4", [](auto& b) { b.rows[0].seepRadius = 14; }, 216},
        {"seep radius 8.1", [](auto& b) { b.rows[0].seepRadius = 81; }, 216},
        {"seep radius 8.0", [](auto& b) { b.rows[0].seepRadius = 80; }, 0},
        {"window radius 16.1", [](auto& b) { b.rows[0].histogramRadius = 161; }, 216},
        {"ratio 0/0", [](auto& b) { b.rows[0].ratioNumerator = 0; b.rows[0].ratioDenominator = 0; }, 216},
        {"ratio 5/4", [](auto& b) { b.rows[0].ratioNumerator = 5; }, 216},
        {"function 2", [](auto& b) { b.rows[0].function = 2; }, 216},
        {"no document rows: no row, no error", [](auto& b) { b.documents.clear(); }, 0},
    };
    const Picture p = Grainy(4, 3, 1, 8, 3);
    const tagGERCG_IMAGE_INFO image = InfoOf(p);
    for (const auto& c : cases) {
        auto block = Block(FilmRow(15, 15, 1, 4));
        c.change(block);
        const auto file = FileOf(block);
        tagGERCG_PARAM param;
        EXPECT_EQ(c.code, GercGAccess(file.data(), uint32_t(file.size()), kProduct.data(), &kFilm,
                                      &image, 0, &param)) << c.name;
    }
    // A count that runs past the closing frame.
    auto file = FileOf(Block(FilmRow(15, 15, 1, 4)));
    // With one module and one row the sub-block starts at 48 + 64 = 112, so this overwrites byte
    // 144 and the three after it.
    SetDwordIntel(&file[SubBlockOffset(file, 0, 0) + 32], 1000);
    tagGERCG_PARAM param;
    EXPECT_EQ(216, GercGAccess(file.data(), uint32_t(file.size()), kProduct.data(), &kFilm, &image, 0, &param));
}

TEST(GercG, RowChoiceAndUnmatchedRequests) {
    // Three rows share key 7 and differ in subKind or level. Each has its own seep radius, so the
    // radius that comes back tells which row was chosen.
    auto block = Block(FilmRow(15, 15, 1, 4));
    GercGParameterRow negative = FilmRow(25, 25, 1, 4);
    negative.subKind = 1;
    negative.key = 7;
    GercGParameterRow higher = FilmRow(35, 35, 1, 4);
    higher.level = 2;
    higher.key = 7;
    block.rows.push_back(negative);
    block.rows.push_back(higher);
    const auto file = FileOf(block);
    const Picture p = Grainy(4, 3, 1, 8, 3);
    const struct {
        tagGERCG_DOCUMENT_INFO doc;
        uint32_t dpi;
        uint16_t level;
        double seep; // 0: no row
    } cases[] = {{{1, 0, 0}, 600, 0, 1.5}, {{1, 1, 0}, 600, 0, 2.5}, {{1, 0, 0}, 600, 2, 3.5},
                 {{1, 0, 0x3000}, 600, 0, 0}, {{1, 0, 0}, 50, 0, 0}, {{0, 1, 0}, 600, 0, 0},
                 {{1, 0, 0}, 4800, 0, 1.5}, {{1, 0, 0}, 4801, 0, 0}};
    for (const auto& c : cases) {
        tagGERCG_PARAM param;
        // No valid radius is negative, so a -1 that survives shows that the lookup succeeded
        // without finding a row and left the field alone.
        param.seepRadius = -1;
        const tagGERCG_IMAGE_INFO image = InfoOf(p, c.dpi);
        ASSERT_EQ(0, GercGAccess(file.data(), uint32_t(file.size()), kProduct.data(), &c.doc,
                                 &image, c.level, &param));
        EXPECT_EQ(c.seep == 0 ? -1.0 : c.seep, param.seepRadius) << c.dpi << " " << c.level;
    }
    // A run whose image has no row copies, even right after a run that corrected.
    const Picture grainy = Grainy(12, 8, 1, 8, 9);
    EXPECT_NE(grainy.v, RunLines(file, grainy).out.v);
    // 50 dpi lies below the range of 100 to 4800 in Block(), so no row applies.
    EXPECT_EQ(grainy.v, RunLines(file, grainy, 0, kFilm, 50).out.v);
}

// Grain on a flat field with an edge: the spread of each side falls while the two sides keep
// their levels right up to the edge.
TEST(GercG, ReducesGrainAndKeepsTheEdge) {
    const Picture p = Grainy(64, 40, 1, 8, 21);
    // A strong row: neighbours up to about 20 levels apart count, half of the window's
    // extremes are corrected.
    GercGParameterBlock strong = ShippedGercGParameters();
    // Across the edge two samples differ by at least 158 - 92 = 66 levels, or 198 on the tripled
    // scale. Weights are 0 from 80 on, so the far side adds nothing; within one side the
    // difference is at most 24, or 72.
    strong.seeps = {{{1000, 1000, 500, 0, 0}, {0, 20, 50, 80, 1000}}};
    for (GercGParameterRow& r : strong.rows) {
        r.seepRadius = 30;
        r.histogramRadius = 35;
        // Radius 3.5 covers 37 positions, so t = 37 * 4 / 8 = 18. A sample stays as it is only
        // with exactly 18 lower and 18 higher ones in its window.
        r.ratioNumerator = 4;
        r.ratioDenominator = 8;
    }
    const LineRun run = RunLines(FileOf(strong), p, 2, {1, 1, 0}, 2400);
    // Mean and standard deviation of the columns from x0 up to but not including x1, leaving out 4
    // lines at the top and bottom.
    const auto spread = [](const Picture& q, uint32_t x0, uint32_t x1) {
        double s = 0, s2 = 0, n = 0;
        for (uint32_t y = 4; y < q.h - 4; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                s += q.at(x, y, 0);
                s2 += double(q.at(x, y, 0)) * q.at(x, y, 0);
                ++n;
            }
        return std::pair{s / n, std::sqrt(s2 / n - (s / n) * (s / n))};
    };
    // The ranges keep 4 columns away from the borders and the edge at column 32. With a reach of 3
    // no disc here touches the other side or a repeated border.
    for (auto [x0, x1] : {std::pair{4u, 28u}, std::pair{36u, 60u}}) {
        const auto [meanIn, spreadIn] = spread(p, x0, x1);
        const auto [meanOut, spreadOut] = spread(run.out, x0, x1);
        EXPECT_LT(spreadOut, spreadIn * 0.8) << x0;
        EXPECT_NEAR(meanIn, meanOut, 2.0) << x0;
    }
    // Columns 31 and 32 meet at the edge, so any mixing of the sides would show here first. The
    // tolerance is wider because each mean rests on only 32 samples.
    for (auto [x, level] : {std::pair{31u, 80.0}, std::pair{32u, 170.0}}) {
        const auto [mean, s] = spread(run.out, x, x + 1);
        EXPECT_NEAR(level, mean, 6.0) << x;
    }
}

TEST(GercG, ShippedBlockCorrectsFilmAndCopiesReflective) {
    const auto file = FileOf(ShippedGercGParameters());
    const Picture p = Grainy(4, 3, 3, 16, 3);
    for (uint32_t dpi : {300u, 1200u, 2400u, 6400u})
        for (uint16_t level = 0; level < 3; ++level)
            for (uint16_t kind = 0; kind < 2; ++kind)
                for (uint16_t sub = 0; sub < 2; ++sub) {
                    tagGERCG_PARAM param;
                    // Neither kind equals 7, so a param left untouched fails the check; reflective
                    // requests must find a row too, one with function 0.
                    param.function = 7;
                    const tagGERCG_IMAGE_INFO image = InfoOf(p, dpi);
                    const tagGERCG_DOCUMENT_INFO doc{kind, sub, 0x3000};
                    ASSERT_EQ(0, GercGAccess(file.data(), uint32_t(file.size()), kProduct.data(),
                                             &doc, &image, level, &param));
                    EXPECT_EQ(kind, param.function) << dpi << " " << level;
                }
}

} // namespace gercg
} // namespace
