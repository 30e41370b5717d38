/*
 * Tests a streaming sharpening filter by comparing its output, sample by sample, with a slow
 * reference that sees the whole image at once. A Config passes through BlockFor and FileFor into a
 * parameter file. RunBands gives that file to AusmInit, feeds lines through AusmExec and closes
 * with AusmEnd, while Reference works on plain samples with tables that TablesFor reads from the
 * same settings. A mismatch therefore points to the pixel arithmetic or the banding rather than to
 * the tables. The filter stays open between calls, so a test that starts a run has to end it
 * before another can start.
 */
#include "FilterTestSupport.h"

#include "imaging/filters/Ausm.h"
#include "imaging/filters/AusmParam.h"
#include "imaging/filters/AusmParameterData.h"
#include "imaging/filters/ParamFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using namespace fv::filters;
using namespace fv::filters::test;

namespace {
namespace ausm {

// A whole image as plain samples, row-major, C samples per pixel.
struct Samples {
    int w = 0, h = 0, c = 1, bits = 8;
    std::vector<int32_t> v;
    int32_t& at(int x, int y, int k) { return v[size_t((y * w + x) * c + k)]; }
    int32_t at(int x, int y, int k) const { return v[size_t((y * w + x) * c + k)]; }
};

// Both radii are in tenths of a pixel. Tests fill this struct by position, so reordering the
// fields would change what their lists mean.
struct Config {
    bool seep = false;
    bool sharpen = true;
    uint8_t kind = 1;
    uint16_t seepRadius = 15;
    uint16_t radius = 15;
};

// One row up to 4800 dpi serves both the 300 dpi of TablesFor and the 600 dpi of InfoOf, so the
// filter and the reference work from the same values. The three sets differ, so that using the
// wrong set for a channel changes the output.
AusmParameterBlock BlockFor(const Config& cfg) {
    AusmParameterBlock b;
    b.seepCurves = {{{1000, 800, 300, 0, 0}, {0, 10, 25, 35, 1000}}};
    AusmParameterRow r;
    r.maxResolution = 4800;
    r.seepOn = cfg.seep;
    r.seepRadius = cfg.seepRadius;
    r.ausmOn = cfg.sharpen;
    r.ausmRadius = cfg.radius;
    r.filterKind = cfg.kind;
    r.sets = {AusmChannelSetRow{20, 0, 120, 10, 40, 240}, {30, 0, 200, 5, 30, 120},
              {10, 0, 400, 20, 60, 300}};
    b.rows = {r};
    return b;
}

std::vector<uint8_t> FileFor(const Config& cfg) {
    return BuildParamFile({{kModuleUnsharpMask, {{kProduct, BlockFor(cfg).Serialize()}}}});
}

// The tables the filter uses, through the reader (their values are tested on their own).
std::unique_ptr<tagSEEP_AUSM_DATA> TablesFor(const Config& cfg) {
    auto record = std::make_unique<tagSEEP_AUSM_DATA>();
    const auto file = FileFor(cfg);
    const tagAUSM_IMAGE_INFO image{1, 1, 1, 300, 300, 1, 8};
    const tagAUSM_PARAM request{};
    EXPECT_EQ(0, AusmParamAccess(record.get(), &image, &request, kProduct.data(), file.data(),
                                 uint32_t(file.size()), 1));
    return record;
}

// Contrast is measured on 8-bit levels, and a 16-bit sample counts by its high byte: 40000 is
// level 156.
int32_t Level(const Samples& s, int32_t v) { return s.bits == 8 ? v : v >> 8; }
int32_t Max(const Samples& s) { return s.bits == 8 ? 255 : 65535; }

// Gray is tripled so that both pixel kinds span 0 to 765 and can index the same tables. 100
// against 150 gives 150 in gray, the same as a colour pixel whose three channels each differ by
// 50.
int32_t Diff(const Samples& s, int x, int y, int px, int py) {
    int32_t d = 0;
    for (int k = 0; k < s.c; ++k)
        d += std::abs(Level(s, s.at(x, y, k)) - Level(s, s.at(px, py, k)));
    return s.c == 1 ? 3 * d : d;
}

// Gray has one channel but takes set 1, not set 0.
const int32_t* DosageOf(const tagAUSM_DATA& a, const Samples& s, int k) {
    return a.sets[size_t(s.c == 1 ? 1 : k)].dosage.data();
}

// A positive dosage moves the sample away from the mean, a negative one towards it. The product
// comes before the division, which cuts towards zero: 100 with mean 110 and dosage -20 gives 100 +
// 200 / 100 = 102.
int32_t Sharpened(const Samples& s, int32_t c, int32_t mean, const int32_t* dosage, int d) {
    return std::clamp(c + (c - mean) * dosage[d] / 100, 0, Max(s));
}

// Straight from the rules: taps outside the image are left out by the seep and the rings
// and repeated from the edge by the disc.
Samples ReferenceSeep(const Samples& s, double r, const uint8_t* weight) {
    // The reach along the axes is n and along the diagonals m, both cut to whole pixels: radius
    // 1.5 gives 1 and 1, radius 2.5 gives 2 and 1.
    const int n = int(r), m = int(std::sqrt(r * r / 2));
    const int taps[8][2] = {{0, -n}, {0, n}, {-n, 0}, {n, 0}, {-m, -m}, {m, m}, {-m, m}, {m, -m}};
    // Results go to a copy, because each pixel has to see its neighbours as they were before this
    // stage.
    Samples out = s;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            // The centre enters with weight 100, so the total cannot be zero even when every tap
            // is outside or weighs nothing.
            int64_t acc[3] = {}, total = 100;
            for (int k = 0; k < s.c; ++k)
                acc[k] = 100 * s.at(x, y, k);
            for (const auto& t : taps) {
                const int px = x + t[0], py = y + t[1];
                if (px < 0 || py < 0 || px >= s.w || py >= s.h)
                    continue;
                // One weight, taken from the difference of the whole pixel, serves all channels of
                // a tap. Levels choose the weight, but the full samples are averaged, so 16-bit
                // input keeps its precision.
                const int w = weight[Diff(s, x, y, px, py)];
                for (int k = 0; k < s.c; ++k)
                    acc[k] += w * s.at(px, py, k);
                total += w;
            }
            for (int k = 0; k < s.c; ++k)
                out.at(x, y, k) = int32_t(acc[k] / total);
        }
    return out;
}

// Compares each sample with the mean of a filled disc. The dosage index adds the differences to
// eight ring taps, so it reaches at most 8 x 765 = 6120. One level of difference in every channel
// and tap makes 24, the scale of this kind's table.
Samples ReferenceDisc(const Samples& s, const tagAUSM_DATA& a) {
    const double r = a.radius;
    const int n = int(r), m = int(std::sqrt(r * r / 2));
    const int ring[8][2] = {{0, -n}, {0, n}, {-n, 0}, {n, 0}, {-m, -m}, {m, m}, {-m, m}, {m, -m}};
    Samples out = s;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const auto cx = [&](int v) { return std::clamp(v, 0, s.w - 1); };
            const auto cy = [&](int v) { return std::clamp(v, 0, s.h - 1); };
            int d = 0;
            for (const auto& t : ring)
                d += Diff(s, x, y, cx(x + t[0]), cy(y + t[1]));
            for (int k = 0; k < s.c; ++k) {
                int64_t sum = 0, count = 0;
                // The circle is tested against the uncut radius. At 1.5 squares up to 2.25 count,
                // which takes in all nine pixels of the 3 x 3 block, corners too. Positions
                // outside are clamped and not skipped, so the count is the same for every pixel.
                for (int dy = -n; dy <= n; ++dy)
                    for (int dx = -n; dx <= n; ++dx)
                        if (dx * dx + dy * dy <= r * r) {
                            sum += s.at(cx(x + dx), cy(y + dy), k);
                            ++count;
                        }
                out.at(x, y, k) = Sharpened(s, s.at(x, y, k), int32_t(sum / count),
                                            DosageOf(a, s, k), d);
            }
        }
    return out;
}

// Here the contrast is the difference between the axis ring and the diagonal ring. The centre
// plays no part in it while both rings have taps, so a lone dot gives index 0 at its own position.
Samples ReferenceFourRing(const Samples& s, const tagAUSM_DATA& a) {
    const double r = a.radius;
    const int n = int(r), m = int(std::sqrt(r * r / 2));
    const int rings[2][4][2] = {{{0, -n}, {0, n}, {-n, 0}, {n, 0}},
                                {{-m, -m}, {m, m}, {-m, m}, {m, -m}}};
    Samples out = s;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            // The full sums serve the mean of 16-bit images and the level sums their contrast.
            // Each tap is cut to its level before it is added, which can differ from cutting the
            // sum.
            int64_t full[2][3] = {}, level[2][3] = {};
            int count[2] = {};
            for (int g = 0; g < 2; ++g)
                for (const auto& t : rings[g]) {
                    const int px = x + t[0], py = y + t[1];
                    if (px < 0 || py < 0 || px >= s.w || py >= s.h)
                        continue;
                    for (int k = 0; k < s.c; ++k) {
                        full[g][k] += s.at(px, py, k);
                        level[g][k] += Level(s, s.at(px, py, k));
                    }
                    ++count[g];
                }
            int64_t scaled[2][3];
            for (int g = 0; g < 2; ++g)
                for (int k = 0; k < s.c; ++k) {
                    const int64_t sum = s.bits == 8 ? full[g][k] : level[g][k];
                    // A ring with taps outside the image is scaled back to four: three taps of 200
                    // give 600 * 4 / 3 = 800. A ring with no tap inside counts as four times the
                    // centre level, which also avoids a division by zero.
                    scaled[g][k] = count[g] ? sum * 4 / count[g] : 4 * Level(s, s.at(x, y, k));
                }
            int d = 0;
            for (int k = 0; k < s.c; ++k)
                d += int(std::abs(scaled[0][k] - scaled[1][k]));
            if (s.c == 1)
                d *= 3;
            for (int k = 0; k < s.c; ++k) {
                int32_t mean;
                const int taps = count[0] + count[1];
                // At the borders the two depths average differently. For 8 bits each rescaled ring
                // weighs half; for 16 bits every tap present weighs the same. Three axis taps of
                // 200 and two diagonal taps of 100 give (800 + 400) >> 3 = 150 by the first rule
                // and 800 / 5 = 160 by the second.
                if (s.bits == 8)
                    mean = int32_t((scaled[0][k] + scaled[1][k]) >> 3);
                else
                    mean = taps ? int32_t(((full[0][k] + full[1][k]) * 8 / taps) >> 3)
                                : s.at(x, y, k);
                out.at(x, y, k) = Sharpened(s, s.at(x, y, k), mean, DosageOf(a, s, k), d);
            }
        }
    return out;
}

// The seep runs first and its output feeds the sharpening, for the contrast as well as the mean.
// Kinds other than 0 all use the rings.
Samples Reference(const Samples& s, const Config& cfg) {
    const auto tables = TablesFor(cfg);
    Samples v = s;
    if (cfg.seep)
        v = ReferenceSeep(v, tables->seep.radius, tables->seep.weight.data());
    if (cfg.sharpen)
        v = cfg.kind == 0 ? ReferenceDisc(v, tables->ausm) : ReferenceFourRing(v, tables->ausm);
    return v;
}

Samples Noise(int w, int h, int c, int bits, uint32_t seed) {
    Samples s{w, h, c, bits, std::vector<int32_t>(size_t(w * h * c))};
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k) {
                // Areas, an edge and noise, so that every dosage segment is met.
                int32_t base = (x < w / 2 ? 60 : 180) + (y % 7) * 3 + k * 10;
                base += int32_t(rng() % 41) - 20;
                if (rng() % 17 == 0)
                    base = int32_t(rng() % 256);
                base = std::clamp(base, 0, 255);
                // The 16-bit samples get a varying low byte on top of the level, so that
                // arithmetic which drops low bytes too early shows up as a difference.
                s.at(x, y, k) = bits == 8 ? base : base * 257 + int32_t(rng() % 200);
                if (bits == 16)
                    s.at(x, y, k) = std::min(s.at(x, y, k), 65535);
            }
    return s;
}

// Packs samples into lines of `bpl` bytes (host byte order for 16 bits).
std::vector<uint8_t> Pack(const Samples& s, uint32_t bpl) {
    // The padding holds 0xEE and not zero, so that padding read as samples is likely to show in
    // the output.
    std::vector<uint8_t> out(size_t(bpl) * s.h, 0xEE);
    for (int y = 0; y < s.h; ++y)
        for (int i = 0; i < s.w * s.c; ++i) {
            const int32_t v = s.v[size_t(y * s.w * s.c + i)];
            if (s.bits == 8) {
                out[size_t(y) * bpl + i] = uint8_t(v);
            } else {
                const uint16_t u = uint16_t(v);
                // RunBands uses odd input line lengths, which puts 16-bit samples at odd
                // addresses; memcpy does not depend on alignment.
                std::memcpy(&out[size_t(y) * bpl + 2 * i], &u, 2);
            }
        }
    return out;
}

Samples Unpack(const std::vector<uint8_t>& bytes, const Samples& like, uint32_t bpl) {
    Samples s = like;
    for (int y = 0; y < s.h; ++y)
        for (int i = 0; i < s.w * s.c; ++i) {
            if (s.bits == 8) {
                s.v[size_t(y * s.w * s.c + i)] = bytes[size_t(y) * bpl + i];
            } else {
                uint16_t u;
                std::memcpy(&u, &bytes[size_t(y) * bpl + 2 * i], 2);
                s.v[size_t(y * s.w * s.c + i)] = u;
            }
        }
    return s;
}

tagAUSM_IMAGE_INFO InfoOf(const Samples& s, uint32_t bpl) {
    return {uint32_t(s.w), bpl, uint32_t(s.h), 600, 600, uint8_t(s.c), uint8_t(s.bits)};
}

// Feeds the image in bands of the given heights (repeated), each with an output buffer of as
// many lines, then asks for the held-back lines with empty bands.
std::vector<uint8_t> RunBands(const Config& cfg, const Samples& s, std::vector<uint32_t> bands,
                              uint32_t outBplExtra = 0) {
    const uint32_t bytesPerSample = uint32_t(s.bits / 8);
    // Three bytes of padding make the input lines longer than the samples need, so a filter that
    // mixes up the two line lengths goes wrong.
    const uint32_t inBpl = uint32_t(s.w * s.c) * bytesPerSample + 3;
    const uint32_t outBpl = uint32_t(s.w * s.c) * bytesPerSample + outBplExtra;
    const auto file = FileFor(cfg);
    const auto input = Pack(s, inBpl);
    const tagAUSM_IMAGE_INFO in = InfoOf(s, inBpl), out = InfoOf(s, outBpl);
    const tagAUSM_PARAM request{};
    EXPECT_EQ(0, AusmInit(file.data(), uint32_t(file.size()), kProduct.data(), &request, &in, &out));
    std::vector<uint8_t> result;
    uint32_t fed = 0;
    size_t which = 0;
    // Ends the loop if the filter stops delivering lines, so the caller sees a short result and
    // the test does not hang.
    int guard = 0;
    while (result.size() < size_t(outBpl) * s.h && ++guard < 10000) {
        // Once the whole image is fed this becomes 0, and the calls turn into the empty bands that
        // draw out the held lines. The room stays at one line or more so that they have somewhere
        // to go.
        const uint32_t lines = std::min(bands[which++ % bands.size()], uint32_t(s.h) - fed);
        const uint32_t room = std::max(lines, 1u);
        std::vector<uint8_t> inBuf(size_t(room) * inBpl, 0);
        std::memcpy(inBuf.data(), input.data() + size_t(fed) * inBpl, size_t(lines) * inBpl);
        std::vector<uint8_t> outBuf(size_t(room) * outBpl, 0);
        // One struct goes in and comes back: it carries the input line count into AusmExec and
        // returns the count of lines produced. Progress is therefore counted with lines and not
        // with band.lines.
        tagAUSM_IMAGE_INFO band = in;
        band.lines = lines;
        EXPECT_EQ(0, AusmExec(inBuf.data(), uint32_t(inBuf.size()), &band, outBuf.data(),
                              uint32_t(outBuf.size()), &band));
        EXPECT_EQ(outBpl, band.bytesPerLine);
        result.insert(result.end(), outBuf.begin(), outBuf.begin() + size_t(band.lines) * outBpl);
        fed += lines;
    }
    EXPECT_EQ(0, AusmEnd());
    return result;
}

struct Depth {
    int c, bits;
};
constexpr Depth kDepths[] = {{1, 8}, {1, 16}, {3, 8}, {3, 16}};

// The radii give different reaches along axes and diagonals: 15 gives 1 and 1, 27 gives 2 and 1,
// 31 gives 3 and 2. Kind 2 shares the ring rules with kind 1 but has a dosage table of scale 24
// instead of 12.
const Config kConfigs[] = {
    {false, true, 1, 15, 15}, {false, true, 1, 15, 27}, {false, true, 0, 15, 15},
    {false, true, 0, 15, 31}, {false, true, 2, 15, 20}, {true, false, 1, 15, 15},
    {true, false, 1, 25, 15}, {true, true, 1, 15, 20},  {true, true, 0, 21, 15},
};

TEST(Ausm, MatchesTheRulesForEveryStageAndDepthInAnyBandSplit) {
    for (const Depth& depth : kDepths)
        for (const Config& cfg : kConfigs) {
            const Samples image = Noise(23, 17, depth.c, depth.bits, 7u + uint32_t(cfg.radius));
            const Samples expected = Reference(image, cfg);
            const uint32_t bpl = uint32_t(image.w * image.c * depth.bits / 8);
            for (const auto& bands : {std::vector<uint32_t>{17}, std::vector<uint32_t>{1},
                                      std::vector<uint32_t>{2, 5, 1, 3}}) {
                const auto out = RunBands(cfg, image, bands);
                // The size is asserted before unpacking, because Unpack reads as many bytes as the
                // image needs and would run past a short result.
                ASSERT_EQ(size_t(bpl) * image.h, out.size())
                    << "kind " << int(cfg.kind) << " seep " << cfg.seep << " radius "
                    << cfg.radius << " first band " << bands[0];
                const Samples got = Unpack(out, image, bpl);
                ASSERT_EQ(expected.v, got.v)
                    << "depth " << depth.c * depth.bits << " kind " << int(cfg.kind)
                    << " seep " << cfg.seep << " radius " << cfg.radius << " first band "
                    << bands[0];
            }
        }
}

// Scan-wide lines: every stage works through a long line in stretches, so lines of two
// stretches (gray and colour) must still give the rule's every sample, in bands of any
// height: the disc at the shipped 600 dpi radius, the smallest and the largest radius and one
// between; the seep alone at two radii, and before the disc; the four-point rings at the
// shipped 2400 dpi radius and the largest, and after the seep.
TEST(Ausm, EveryStageMatchesTheRulesOnLinesOfManyThousandSamples) {
    const Config configs[] = {{false, true, 0, 15, 15}, {false, true, 0, 15, 25},
                              {false, true, 0, 15, 62}, {false, true, 0, 15, 160},
                              {true, false, 1, 15, 15}, {true, false, 1, 42, 15},
                              {true, true, 0, 25, 25},  {false, true, 1, 15, 40},
                              {false, true, 1, 15, 160}, {true, true, 1, 15, 60}};
    for (const Depth& depth : kDepths)
        for (const Config& cfg : configs) {
            // A little more than one stretch of samples, so that a line takes two. The seep
            // and the rings take their fast path on lines whose taps all lie inside the image,
            // so their pictures are tall enough to have some; the disc repeats the edge lines
            // and takes it on every line.
            const int reach = std::max(cfg.seep ? cfg.seepRadius / 10 : 0,
                                       cfg.sharpen && cfg.kind != 0 ? cfg.radius / 10 : 0);
            const int height = std::max(4, 2 * reach + 3);
            // 2100 gray pixels and 700 colour pixels both make lines of 2100 samples.
            const Samples image = Noise(depth.c == 1 ? 2100 : 700, height, depth.c, depth.bits,
                                        31u + cfg.radius + cfg.seepRadius);
            const Samples expected = Reference(image, cfg);
            const uint32_t bpl = uint32_t(image.w * image.c * depth.bits / 8);
            const auto out = RunBands(cfg, image, {3, 1});
            ASSERT_EQ(size_t(bpl) * image.h, out.size());
            EXPECT_EQ(expected.v, Unpack(out, image, bpl).v)
                << "depth " << depth.c * depth.bits << " seep " << cfg.seep << " radius "
                << cfg.seepRadius << " disc " << cfg.sharpen << " radius " << cfg.radius;
        }
}

TEST(Ausm, FlatImagesComeOutUnchanged) {
    for (const Depth& depth : kDepths)
        for (const Config& cfg : kConfigs) {
            Samples flat = Noise(9, 6, depth.c, depth.bits, 1);
            // With equal samples the mean equals the centre, so the dosage has nothing to multiply
            // and the seep averages equal values. A changed sample would reveal a rounding or
            // border scaling error.
            std::fill(flat.v.begin(), flat.v.end(), depth.bits == 8 ? 77 : 40000);
            const uint32_t bpl = uint32_t(flat.w * flat.c * depth.bits / 8);
            EXPECT_EQ(flat.v, Unpack(RunBands(cfg, flat, {2}), flat, bpl).v);
        }
}

// A step from 100 to 150 with the four-point rings at radius 1.5; gray uses set 1 (a 30,
// t1 0.5, t2 3, c 200, t3 12). Inside: D = 3 x |450 - 500| = 150, 150 / 12 = 12.5 >= t3 gives
// dosage 200; left mean 950 >> 3 = 118 gives 100 - 36 = 64, right mean 1050 >> 3 = 131 gives
// 150 + 38 = 188. On the first and last lines a ring tap is missing and the rings are
// rescaled: left 350 x 4 / 3 = 466 against 250 x 4 / 2 = 500, D = 102, dosage
// trunc(200 x 5.5 / 9) = 122, mean 120, so 100 - 24 = 76; right 533 against 500, D = 99,
// dosage 116, mean 129, so 150 + 24 = 174. One pixel further from the edge nothing changes.
TEST(Ausm, RaisesEdgeContrastWithoutRingingBeyondTheReach) {
    Samples step{12, 5, 1, 8, std::vector<int32_t>(60)};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 12; ++x)
            step.at(x, y, 0) = x < 6 ? 100 : 150;
    const Samples got = Unpack(RunBands({false, true, 1, 15, 15}, step, {1}), step, 12);
    for (int y = 0; y < 5; ++y) {
        const bool edgeLine = y == 0 || y == 4;
        EXPECT_EQ(edgeLine ? 76 : 64, got.at(5, y, 0)) << y;
        EXPECT_EQ(edgeLine ? 174 : 188, got.at(6, y, 0)) << y;
        for (int x : {0, 3, 4, 7, 8, 11})
            EXPECT_EQ(step.at(x, y, 0), got.at(x, y, 0)) << x;
    }
}

TEST(Ausm, OneLineInOneLineOutLagsByTheReach) {
    const Samples image = Noise(8, 6, 1, 8, 3);
    const auto file = FileFor({});
    const tagAUSM_IMAGE_INFO info = InfoOf(image, 8);
    const auto bytes = Pack(image, 8);
    const tagAUSM_PARAM request{};
    ASSERT_EQ(0, AusmInit(file.data(), uint32_t(file.size()), kProduct.data(), &request, &info, &info));
    // Radius 1.5 needs one line below the current one. The first call therefore gives nothing,
    // each later call gives the line before its own, and the seventh, empty call releases the last
    // of the six.
    std::vector<uint32_t> produced;
    for (int y = 0; y <= 6; ++y) {
        std::vector<uint8_t> in(8), out(8);
        tagAUSM_IMAGE_INFO band = info;
        band.lines = y < 6 ? 1 : 0;
        if (y < 6)
            std::memcpy(in.data(), &bytes[size_t(y) * 8], 8);
        ASSERT_EQ(0, AusmExec(in.data(), 8, &band, out.data(), 8, &band));
        produced.push_back(band.lines);
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 1, 1, 1, 1, 1}), produced);
    EXPECT_EQ(0, AusmEnd());
}

TEST(Ausm, BothStagesOffCopiesAtTheOutputLineLength) {
    const Samples image = Noise(7, 4, 3, 16, 5);
    const auto out = RunBands({false, false}, image, {3}, 6);
    // 42 bytes of samples plus 6 of padding. Unpack skips the padding, so its content is not
    // tested.
    const uint32_t bpl = 7 * 3 * 2 + 6;
    ASSERT_EQ(size_t(bpl) * 4, out.size());
    EXPECT_EQ(image.v, Unpack(out, image, bpl).v);
}

TEST(Ausm, ClampsAtTheEndsOfTheRange) {
    // A white line on 16-bit gray clamps to 65535; a black line among bright pixels to 0.
    // (A lone dot would not do for the rings: its axis and diagonal taps are alike.)
    Samples s{5, 5, 1, 16, std::vector<int32_t>(25, 20000)};
    Samples dark{5, 5, 1, 16, std::vector<int32_t>(25, 60000)};
    for (int y = 0; y < 5; ++y) {
        s.at(2, y, 0) = 65535;
        dark.at(2, y, 0) = 0;
    }
    // With the rings the white line has mean 251070 >> 3 = 31383 and dosage 200, so 65535 + 68304
    // has to be clamped. The black line has mean 45000 and would fall to -90000.
    for (uint8_t kind : {0, 1}) {
        EXPECT_EQ(65535, Unpack(RunBands({false, true, kind}, s, {5}), s, 10).at(2, 2, 0));
        EXPECT_EQ(0, Unpack(RunBands({false, true, kind}, dark, {5}), dark, 10).at(2, 2, 0));
    }
}

TEST(Ausm, CallOrderAndRecordChecks) {
    const auto file = FileFor({});
    const tagAUSM_PARAM request{};
    const tagAUSM_IMAGE_INFO in{10, 30, 4, 300, 300, 3, 8};
    // Expects that no run is open, which holds only if tests that ran earlier in this process
    // closed theirs.
    EXPECT_EQ(240, AusmEnd());
    // None of these refusals may leave a run open: the accepted AusmInit further down would then
    // answer 240, as a second start does.
    const struct {
        tagAUSM_IMAGE_INFO out;
        int code;
    } agreements[] = {{{11, 33, 4, 300, 300, 3, 8}, 32}, {{10, 30, 5, 300, 300, 3, 8}, 34},
                      {{10, 30, 0, 300, 300, 3, 8}, 34}, {{10, 10, 4, 300, 300, 1, 8}, 38},
                      {{10, 60, 4, 300, 300, 3, 16}, 39}, {{10, 30, 4, 600, 600, 3, 8}, 35}};
    for (const auto& c : agreements)
        EXPECT_EQ(c.code, AusmInit(file.data(), uint32_t(file.size()), kProduct.data(), &request,
                                   &in, &c.out));
    EXPECT_EQ(208, AusmInit(nullptr, 0, kProduct.data(), &request, &in, &in));
    EXPECT_EQ(214, AusmInit(file.data(), uint32_t(file.size()), nullptr, &request, &in, &in));
    const tagAUSM_PARAM text4{0, 0, 0, 0x4000, 0, 1};
    EXPECT_EQ(52, AusmInit(file.data(), uint32_t(file.size()), kProduct.data(), &text4, &in, &in));

    // Different line lengths are accepted.
    const tagAUSM_IMAGE_INFO wider{10, 40, 4, 300, 300, 3, 8};
    ASSERT_EQ(0, AusmInit(file.data(), uint32_t(file.size()), kProduct.data(), &request, &in, &wider));
    EXPECT_EQ(240, AusmInit(file.data(), uint32_t(file.size()), kProduct.data(), &request, &in, &in));
    std::vector<uint8_t> a(200), b(200);
    tagAUSM_IMAGE_INFO band = in;
    band.lines = 2;
    EXPECT_EQ(240, AusmExec(nullptr, 200, &band, b.data(), 200, &band));
    // Two lines need 2 x 30 = 60 input bytes and 2 x 40 = 80 output bytes, so 59 and 79 are each
    // one byte short.
    EXPECT_EQ(16, AusmExec(a.data(), 59, &band, b.data(), 200, &band));
    EXPECT_EQ(16, AusmExec(a.data(), 200, &band, b.data(), 79, &band));
    band.lines = 5;
    EXPECT_EQ(34, AusmExec(a.data(), 200, &band, b.data(), 200, &band));
    // Three of the four lines are still accepted, so the refused calls before this did not use up
    // any lines.
    band.lines = 3;
    EXPECT_EQ(0, AusmExec(a.data(), 200, &band, b.data(), 200, &band));
    // AusmExec has written its results into band, so it is set up afresh before the next call.
    band = in;
    band.lines = 2; // one line of the image is left
    EXPECT_EQ(34, AusmExec(a.data(), 200, &band, b.data(), 200, &band));
    // A run may be ended while lines of the image are still to come.
    EXPECT_EQ(0, AusmEnd());
    EXPECT_EQ(240, AusmEnd());
    EXPECT_EQ(240, AusmExec(a.data(), 200, &band, b.data(), 200, &band));
}

} // namespace ausm
} // namespace
