/*
 * Runs small pictures through MoireExecute and compares the output with a slow, direct
 * calculation. RunBands packs a Picture into bytes, cuts it into bands and collects what each call
 * delivers, while Reference computes the same weighted means from the whole picture at once.
 * MoireExecute keeps an open image between calls, so the band with first set has to come before
 * the others. Further tests pin down the pattern table, the destination geometry and the order in
 * which bad arguments are reported.
 */
#include "imaging/filters/Moire.h"
#include "imaging/filters/MoireTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <random>

using namespace fv::filters;

namespace {
namespace moire {

// The id is 16 characters long, filled up with seven spaces. The padding is part of the match: the
// bare id finds no pattern and makes MoireExecute answer 64.
const char kProduct[] = "QX-88015K       ";

struct Picture {
    uint32_t w = 0, h = 0, c = 1, bits = 8;
    std::vector<uint32_t> v; // row-major samples
    // No bounds are checked, so x, y and k must lie inside the picture. With w = 37 and c = 3,
    // at(2, 1, 1) reads index (1 * 37 + 2) * 3 + 1 = 118.
    uint32_t at(uint32_t x, uint32_t y, uint32_t k) const { return v[(size_t(y) * w + x) * c + k]; }
};

tagMOIRE_IMAGE_INFO InfoOf(const Picture& p, uint32_t lines, uint32_t dpiX, uint32_t dpiY) {
    tagMOIRE_IMAGE_INFO info;
    info.samplesPerPixel = uint16_t(p.c);
    info.bitsPerSample = uint16_t(p.bits);
    info.width = p.w;
    info.bytesPerLine = p.w * p.c * p.bits / 8;
    info.lines = lines;
    info.xResolution = dpiX;
    info.yResolution = dpiY;
    return info;
}

std::vector<uint8_t> Pack(const Picture& p) {
    const size_t bytes = p.bits / 8;
    std::vector<uint8_t> out(p.v.size() * bytes);
    for (size_t i = 0; i < p.v.size(); ++i) {
        if (bytes == 1) {
            out[i] = uint8_t(p.v[i]);
        } else {
            const uint16_t u = uint16_t(p.v[i]);
            std::memcpy(&out[2 * i], &u, 2);
        }
    }
    return out;
}

// Runs the picture through in bands of the given heights (repeated), as the final-image
// processor does, and returns the destination samples and their geometry.
Picture RunBands(const Picture& p, uint32_t dpiX, uint32_t dpiY, uint16_t xr, uint16_t yr,
                 std::vector<uint32_t> bands) {
    const auto bytes = Pack(p);
    const uint32_t bpl = p.w * p.c * p.bits / 8;
    Picture out{p.w / xr, 0, p.c, p.bits, {}};
    uint32_t fed = 0;
    bool first = true;
    // The band list starts over when it runs out, and the last band is cut to fit: 43 lines in
    // bands of 3, 11, 2 and 7 go in as 3, 11, 2, 7, 3, 11, 2 and 4. The list must not be empty,
    // and a list of zeros alone would never finish.
    for (size_t i = 0; fed < p.h; ++i) {
        const uint32_t lines = std::min(bands[i % bands.size()], p.h - fed);
        const bool last = fed + lines == p.h;
        tagMOIRE_IMAGE_INFO src = InfoOf(p, lines, dpiX, dpiY), dest = src;
        const uint32_t size = MoireCalcDestImage(&dest, &src, xr, yr);
        // A call can deliver rows that earlier bands had to hold back, as when 27 lines bring out
        // 30, so the buffer gets 20 rows more than the size counted from this band. The 0xCD
        // filling keeps unwritten bytes from passing as zeros.
        std::vector<uint8_t> buffer(size + 20 * size_t(dest.bytesPerLine) + 1, 0xCD);
        EXPECT_EQ(0, MoireExecute(&dest, buffer.data(), &src, bytes.data() + size_t(fed) * bpl,
                                  xr, yr, first, last, kProduct));
        first = false;
        EXPECT_EQ(out.w, dest.width);
        for (uint32_t y = 0; y < dest.lines; ++y)
            for (uint32_t s = 0; s < out.w * p.c; ++s) {
                const uint8_t* at = &buffer[size_t(y) * dest.bytesPerLine];
                if (p.bits == 8) {
                    out.v.push_back(at[s]);
                } else {
                    uint16_t u;
                    std::memcpy(&u, at + 2 * s, 2);
                    out.v.push_back(u);
                }
            }
        // After MoireExecute dest.lines holds the rows really delivered, which need not match the
        // lines fed in, so the two are added up separately.
        out.h += dest.lines;
        fed += lines;
    }
    return out;
}

// The weighted mean over the pattern's taps that lie inside the image (columns cut to a
// multiple of the reduction), at the top-left source pixel of each reduction step.
Picture Reference(const Picture& p, int pattern, uint16_t xr, uint16_t yr) {
    const MoirePattern& w = MoireFilterPattern(pattern);
    // With 37 columns reduced by 8 only columns 0 to 31 count; the last five are not read even by
    // taps that would reach them. Lines get no such cut, so taps may read down to the last line of
    // the picture.
    const int cutW = int(p.w - p.w % xr);
    Picture out{p.w / xr, p.h / yr, p.c, p.bits, {}};
    for (uint32_t Y = 0; Y < out.h; ++Y)
        for (uint32_t X = 0; X < out.w; ++X)
            for (uint32_t k = 0; k < p.c; ++k) {
                uint64_t sum = 0, total = 0;
                for (int r = 0; r < 13; ++r)
                    for (int c = 0; c < 13; ++c) {
                        // The grid's centre is row 6, column 6, so a tap lies up to 6 pixels away
                        // on either side. Signed positions let taps left of or above the image
                        // come out negative and be skipped.
                        const int x = int(X * xr) + c - 6, y = int(Y * yr) + r - 6;
                        const uint32_t weight = w[size_t(r * 13 + c)];
                        if (weight == 0 || x < 0 || y < 0 || x >= cutW || y >= int(p.h))
                            continue;
                        sum += weight * p.at(uint32_t(x), uint32_t(y), k);
                        // Only taps that were used add to the divisor, so an edge pixel is a true
                        // mean of fewer samples and not a darkened one.
                        total += weight;
                    }
                // The division drops the fraction, so 1000 over a total of 13 gives 76, and the
                // filter has to round down in the same way to match.
                out.v.push_back(uint32_t(sum / total));
            }
    return out;
}

Picture Noise(uint32_t w, uint32_t h, uint32_t c, uint32_t bits, uint32_t seed) {
    Picture p{w, h, c, bits, std::vector<uint32_t>(size_t(w) * h * c)};
    std::mt19937 rng(seed);
    for (auto& s : p.v)
        s = bits == 8 ? rng() % 256 : rng() % 65536;
    return p;
}

TEST(Moire, PatternTotalsAndTable) {
    const uint32_t totals[16] = {13, 52, 117, 208, 5, 20, 45, 80, 25, 100, 225, 400, 200, 41, 832, 1};
    for (int p = 0; p < 16; ++p) {
        const MoirePattern& w = MoireFilterPattern(p);
        EXPECT_EQ(totals[p], std::accumulate(w.begin(), w.end(), 0u)) << p;
    }
    EXPECT_EQ(1, MoireFilterPattern(15)[6 * 13 + 6]);
    EXPECT_EQ(13, MoireFilterPattern(12)[6 * 13 + 6]);

    // Both resolutions and both reductions choose the pattern together. 600 by 300 dpi reduced by
    // 4 and 2 has one, but the same pair with the axes swapped has none; reduction by 5 and 3200
    // dpi have none either and expect -1.
    const struct {
        uint32_t x, y;
        int xr, yr, pattern;
    } rows[] = {{2400, 2400, 1, 1, 13}, {1200, 1200, 1, 1, 13}, {600, 600, 1, 1, 0},
                {600, 600, 2, 2, 1},    {600, 600, 3, 3, 2},    {600, 600, 4, 4, 3},
                {600, 600, 8, 8, 14},   {300, 300, 1, 1, 4},    {300, 300, 2, 2, 5},
                {300, 300, 3, 3, 6},    {300, 300, 4, 4, 7},    {600, 300, 4, 2, 12},
                {600, 600, 5, 5, -1},   {300, 600, 2, 4, -1},   {3200, 3200, 1, 1, -1}};
    for (const auto& r : rows)
        EXPECT_EQ(r.pattern, MoireGetTable(r.x, r.y, r.xr, r.yr, kProduct)) << r.x << " " << r.xr;
    EXPECT_EQ(-1, MoireGetTable(600, 600, 1, 1, "QX-88015K"));
}

TEST(Moire, DestinationSizes) {
    Picture p{1001, 0, 3, 8, {}};
    tagMOIRE_IMAGE_INFO src = InfoOf(p, 999, 600, 600), dest = src;
    // 1001 / 2 gives 500 pixels of 3 bytes and 999 / 2 gives 499 lines; the odd column and line
    // are dropped.
    EXPECT_EQ(1500u * 499, MoireCalcDestImage(&dest, &src, 2, 2));
    EXPECT_EQ(500u, dest.width);
    EXPECT_EQ(499u, dest.lines);
    EXPECT_EQ(300u, dest.xResolution);
    dest.rowAlignment = 4; // 500 x 3 rounded up to 1500 already; 333 x 3 = 999 to 1000
    EXPECT_EQ(1000u * 333, MoireCalcDestImage(&dest, &src, 3, 3));
    EXPECT_EQ(1000u, dest.bytesPerLine);

    // A wrong sample count or depth returns 16 or 17, the codes MoireExecute uses for them, and
    // the other bad inputs return 0. The row of 3002 bytes is one short of 1001 * 3 = 3003, which
    // in turn is no multiple of 4 and so fails the alignment of 4.
    const struct {
        void (*change)(tagMOIRE_IMAGE_INFO&);
        uint16_t xr;
        uint32_t result;
    } cases[] = {
        {[](auto& s) { s.samplesPerPixel = 2; }, 1, 16},
        {[](auto& s) { s.bitsPerSample = 12; }, 1, 17},
        {[](auto& s) { s.width = 0; }, 1, 0},
        {[](auto& s) { s.bytesPerLine = 3002; }, 1, 0},
        {[](auto& s) { s.lines = 0; }, 1, 0},
        {[](auto& s) { s.xResolution = 500; }, 1, 0},
        {[](auto& s) { s.rowAlignment = 0; }, 1, 0},
        {[](auto& s) { s.rowAlignment = 4; }, 1, 0},
        {[](auto&) {}, 9, 0},
        {[](auto&) {}, 0, 0},
    };
    for (const auto& c : cases) {
        tagMOIRE_IMAGE_INFO s = InfoOf(p, 999, 600, 600), d = s;
        c.change(s);
        EXPECT_EQ(c.result, MoireCalcDestImage(&d, &s, c.xr, c.xr));
    }
}

// Many cases break several rules at once, and the expected code shows which check comes first:
// lines = 0 together with 500 dpi must answer 20, not 21. Reordering the checks in MoireExecute
// can change the code callers see.
TEST(Moire, ChecksInOrder) {
    Picture p{16, 4, 1, 8, std::vector<uint32_t>(64)};
    const auto bytes = Pack(p);
    std::vector<uint8_t> out(4096);
    const struct {
        void (*change)(tagMOIRE_IMAGE_INFO& src, tagMOIRE_IMAGE_INFO& dest);
        uint16_t xr, yr, first, last;
        const char* product;
        int code;
    } cases[] = {
        {[](auto&, auto& d) { d.rowAlignment = 0; }, 9, 9, 2, 2, "x", 240},
        {[](auto& s, auto&) { s.samplesPerPixel = 2; s.bitsPerSample = 5; }, 1, 1, 1, 1, kProduct, 16},
        {[](auto& s, auto&) { s.bitsPerSample = 5; s.width = 0; }, 1, 1, 1, 1, kProduct, 17},
        {[](auto& s, auto&) { s.width = 0; }, 1, 1, 1, 1, kProduct, 18},
        {[](auto& s, auto&) { s.bytesPerLine = 15; }, 1, 1, 1, 1, kProduct, 19},
        {[](auto& s, auto&) { s.lines = 0; s.xResolution = 500; }, 1, 1, 1, 1, kProduct, 20},
        {[](auto& s, auto&) { s.xResolution = 500; s.yResolution = 500; }, 1, 1, 1, 1, kProduct, 21},
        {[](auto& s, auto&) { s.yResolution = 500; }, 1, 1, 1, 1, kProduct, 22},
        {[](auto& s, auto&) { s.rowAlignment = 3; }, 0, 1, 1, 1, kProduct, 240},
        {[](auto&, auto&) {}, 0, 1, 2, 1, kProduct, 32},
        {[](auto&, auto&) {}, 1, 9, 2, 1, kProduct, 32},
        {[](auto&, auto&) {}, 1, 1, 2, 2, kProduct, 48},
        {[](auto&, auto&) {}, 1, 1, 1, 2, "unknown", 49},
        {[](auto& s, auto&) { s.width = 1; }, 2, 2, 1, 1, "QX-88015K", 64},
        {[](auto& s, auto&) { s.width = 1; s.bytesPerLine = 1; }, 2, 2, 1, 1, kProduct, 33},
        {[](auto&, auto&) {}, 5, 5, 1, 1, kProduct, 23},
        {[](auto&, auto&) {}, 1, 1, 0, 1, kProduct, 240}, // no first band before
        {[](auto&, auto&) {}, 1, 1, 1, 1, kProduct, 0},
    };
    for (const auto& c : cases) {
        tagMOIRE_IMAGE_INFO src = InfoOf(p, 4, 600, 600), dest = src;
        c.change(src, dest);
        EXPECT_EQ(c.code, MoireExecute(&dest, out.data(), &src, bytes.data(), c.xr, c.yr, c.first,
                                       c.last, c.product))
            << c.code;
    }
    tagMOIRE_IMAGE_INFO src = InfoOf(p, 4, 600, 600), dest = src;
    EXPECT_EQ(240, MoireExecute(&dest, nullptr, &src, bytes.data(), 1, 1, 1, 1, kProduct));
    EXPECT_EQ(240, MoireExecute(&dest, out.data(), &src, nullptr, 1, 1, 1, 1, kProduct));
    // A later band that does not continue the open image is refused.
    ASSERT_EQ(0, MoireExecute(&dest, out.data(), &src, bytes.data(), 1, 1, 1, 0, kProduct));
    // 32 bytes are a valid row length for 16 pixels, so the band is refused just because it
    // differs from the 16 of the open image. The input has 4 * 32 = 128 bytes to back it.
    src.bytesPerLine = 32;
    std::vector<uint8_t> wider(128);
    EXPECT_EQ(240, MoireExecute(&dest, out.data(), &src, wider.data(), 1, 1, 0, 1, kProduct));
    // The image opened above never got an accepted last band, so it is cancelled here and stays
    // out of the tests that follow.
    EXPECT_EQ(0, MoireCancel());
}

// Every row of the table, every depth, as one band and as several: the output is the weighted
// mean over the taps inside the image, the same for any split into bands.
TEST(Moire, MatchesTheRulesInAnyBandSplit) {
    const struct {
        uint32_t dpiX, dpiY;
        uint16_t xr, yr;
    } rows[] = {{1200, 1200, 1, 1}, {600, 600, 1, 1}, {600, 600, 2, 2}, {600, 600, 3, 3},
                {600, 600, 4, 4},   {600, 600, 8, 8}, {300, 300, 1, 1}, {300, 300, 2, 2},
                {300, 300, 3, 3},   {300, 300, 4, 4}, {600, 300, 4, 2}};
    const struct {
        uint32_t c, bits;
    } depths[] = {{1, 8}, {1, 16}, {3, 8}, {3, 16}};
    for (const auto& d : depths)
        for (const auto& r : rows) {
            // 37 and 43 are prime, so each reduction above 1 leaves columns and lines over, and
            // the cut at the right and the bottom is tested every time.
            const Picture p = Noise(37, 43, d.c, d.bits, r.xr * 10u + r.yr + d.c);
            const int pattern = MoireGetTable(r.dpiX, r.dpiY, r.xr, r.yr, kProduct);
            const Picture expected = Reference(p, pattern, r.xr, r.yr);
            for (const auto& bands : {std::vector<uint32_t>{43}, std::vector<uint32_t>{1},
                                      std::vector<uint32_t>{3, 11, 2, 7}, std::vector<uint32_t>{20, 22}}) {
                const Picture got = RunBands(p, r.dpiX, r.dpiY, r.xr, r.yr, bands);
                ASSERT_EQ(expected.h, got.h) << "pattern " << pattern << " band " << bands[0];
                ASSERT_EQ(expected.v, got.v) << "pattern " << pattern << " depth "
                                             << d.c * d.bits << " band " << bands[0];
            }
        }
}

TEST(Moire, AFirstBandShorterThanTheReachProducesNothingYet) {
    const Picture p = Noise(20, 30, 1, 8, 4);
    const auto bytes = Pack(p);
    tagMOIRE_IMAGE_INFO src = InfoOf(p, 3, 1200, 1200), dest = src;
    std::vector<uint8_t> out(20 * 40);
    ASSERT_EQ(0, MoireExecute(&dest, out.data(), &src, bytes.data(), 1, 1, 1, 0, kProduct));
    EXPECT_EQ(0u, dest.lines); // pattern 13 reaches 4 lines below
    src.lines = 27;
    ASSERT_EQ(0, MoireExecute(&dest, out.data(), &src, bytes.data() + 60, 1, 1, 0, 1, kProduct));
    EXPECT_EQ(30u, dest.lines);
}

// A halftone screen on a printed page (dots on a square grid of 150 lines per inch, 100 at
// 300 dpi) becomes an even tone at each of the listed resolutions, while its mean stays.
TEST(Moire, RemovesAHalftoneScreen) {
    const struct {
        uint32_t dpi;
        uint16_t reduction;
        uint32_t period;
        double factor; // the least reduction of the screen's spread
    } cases[] = {{1200, 1, 8, 4}, {600, 1, 4, 4}, {600, 2, 4, 4}, {600, 4, 4, 4},
                 {300, 1, 3, 2.5}, {300, 2, 3, 2.5}};
    for (const auto& c : cases) {
        Picture page{96, 96, 1, 8, {}};
        for (uint32_t y = 0; y < page.h; ++y)
            for (uint32_t x = 0; x < page.w; ++x) {
                const double dx = double(x % c.period) - (c.period - 1) / 2.0;
                const double dy = double(y % c.period) - (c.period - 1) / 2.0;
                // For a period of 4 the limit is 16 / 5 = 3.2, so the four corners at 4.5 stay
                // paper and 12 of 16 pixels are ink, a mean of 80.
                const bool ink = dx * dx + dy * dy <= c.period * c.period / 5.0;
                page.v.push_back(ink ? 30 : 230);
            }
        const Picture out = RunBands(page, c.dpi, c.dpi, c.reduction, c.reduction, {16});
        const auto stats = [](const Picture& p) {
            double sum = 0, sq = 0, n = 0;
            // A twelfth of the width leaves out the same part of the page at any reduction: 8
            // pixels of 96, 2 of 24.
            const uint32_t margin = p.w / 12; // away from the edges
            for (uint32_t y = margin; y + margin < p.h; ++y)
                for (uint32_t x = margin; x + margin < p.w; ++x) {
                    const double v = p.at(x, y, 0);
                    sum += v;
                    sq += v * v;
                    ++n;
                }
            const double mean = sum / n;
            return std::pair{mean, std::sqrt(sq / n - mean * mean)};
        };
        const auto [meanIn, spreadIn] = stats(page);
        const auto [meanOut, spreadOut] = stats(out);
        // Without a strong screen in the page the ratio below would prove nothing.
        EXPECT_GT(spreadIn, 50.0) << c.dpi;
        EXPECT_LT(spreadOut, spreadIn / c.factor) << c.dpi << " / " << c.reduction;
        EXPECT_NEAR(meanIn, meanOut, 6.0) << c.dpi << " / " << c.reduction;
    }
}

} // namespace moire
} // namespace
