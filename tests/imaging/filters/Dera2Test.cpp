/*
 * Tests a speck removal filter that takes an image in bands and reads its settings from a
 * parameter file, with method 1 for photographs and method 2 for text. Block and FileOf make the
 * file, Pack turns a Picture into bytes, and RunBands sends them through Dera2Execute and joins
 * the lines that come back. The text method is compared with ReferenceText, a slow version of its
 * rules for the whole picture. The photo method is checked for equal output across band splits and
 * on small pictures with a known answer. An image stays open between calls, so its first and last
 * bands carry flags.
 */
#include "FilterTestSupport.h"

#include "imaging/filters/Dera2.h"
#include "imaging/filters/Dera2ParameterData.h"
#include "imaging/filters/ParamFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>

using namespace fv::filters;
using namespace fv::filters::test;

namespace {
namespace dera2 {

// Levels stay within 0 to 255 at both depths, so scenes and reference share one scale and only
// Pack widens them.
struct Picture {
    uint32_t w = 0, h = 0, c = 1, bits = 8;
    std::vector<uint32_t> v; // levels 0..255, stored x 257 for 16 bits
    uint32_t& at(uint32_t x, uint32_t y, uint32_t k = 0) { return v[(size_t(y) * w + x) * c + k]; }
};

Picture Flat(uint32_t w, uint32_t h, uint32_t c, uint32_t bits, uint32_t level) {
    return {w, h, c, bits, std::vector<uint32_t>(size_t(w) * h * c, level)};
}

Dera2PhotoEntry Photo(uint16_t radius = 15) { return {600, 0, 1, 2, 100, 32, 60, 32, 32, radius, 30}; }
// The radius is in tenths of a pixel. Each group of four holds the least contrast, the width of
// the background range, the width of the range to keep, and the background's share in percent, as
// ReferenceText applies them.
Dera2TextEntry Text(uint16_t radius = 15) { return {600, 0, radius, {80, 40, 20, 70}, {80, 40, 20, 70}}; }

Dera2ParameterBlock Block(uint8_t method, uint16_t radius = 15) {
    Dera2ParameterBlock b;
    // A resolution has to be listed here and also have an entry for the method. A missing place in
    // the list gives 21, a missing photo entry 216.
    b.resolutions = {300, 600};
    b.documents = {{0x0000, method}};
    b.gammaNumerator = b.gammaDenominator = 1;
    b.photo = {Photo(radius)};
    b.text = {Text(radius)};
    return b;
}

std::vector<uint8_t> FileOf(const Dera2ParameterBlock& b) {
    return BuildParamFile({{kModuleSoftwareDust, {{kProduct, b.Serialize()}}}});
}

std::vector<uint8_t> Pack(const Picture& p) {
    std::vector<uint8_t> out;
    for (uint32_t v : p.v) {
        if (p.bits == 8) {
            out.push_back(uint8_t(v));
        } else {
            // Multiplying by 257 repeats the level in both bytes: 200 becomes 0xC8C8, so the byte
            // order cannot change the data.
            const uint16_t u = uint16_t(v * 257);
            out.push_back(uint8_t(u)); // host order on a little-endian host
            out.push_back(uint8_t(u >> 8));
        }
    }
    return out;
}

struct Result {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> linesPerCall;
};

// Feeds the picture in bands, repeating the given heights, and returns the joined output with the
// line count of each call. The last band releases the lines held back, so no empty calls follow
// it.
Result RunBands(const std::vector<uint8_t>& file, const Picture& p, std::vector<uint32_t> bands) {
    const auto bytes = Pack(p);
    const uint32_t bpl = p.w * p.c * p.bits / 8;
    Result r;
    uint32_t fed = 0;
    for (size_t i = 0; fed < p.h; ++i) {
        const uint32_t lines = std::min(bands[i % bands.size()], p.h - fed);
        // The y origin has to go in as 0xFFFFFFFF and comes back as the band's first line. The
        // flags are 1 for the first band, 2 for the last and 3 when one band is the whole picture.
        tagDERA2_IMAGE_INFO src{p.w, bpl, lines, 0, 0xFFFFFFFFu, 600, 600, uint16_t(p.c * p.bits),
                                uint16_t((fed == 0 ? 1 : 0) | (fed + lines == p.h ? 2 : 0))};
        tagDERA2_IMAGE_INFO dest;
        uint32_t height = 0;
        EXPECT_EQ(0, Dera2BandHeight(&height, 600, 600, 0, 0, kProduct.data(), file.data(),
                                     uint32_t(file.size())));
        // The last band can return more lines than it brought, so the buffer has room for the band
        // height as well. At text radius 2.5 a closing band of 5 lines returns 9, and 5 + 5 are
        // there.
        std::vector<uint8_t> out(size_t(lines + height) * bpl, 0xEE);
        EXPECT_EQ(0, Dera2Execute(&dest, out.data(), &src, bytes.data() + size_t(fed) * bpl, 0, 0,
                                  kProduct.data(), file.data(), uint32_t(file.size())));
        EXPECT_EQ(fed, src.yOrigin);
        // The output position trails the input by the lines held back, so it is compared with the
        // lines collected so far and not with fed.
        EXPECT_EQ(r.bytes.size() / bpl, dest.yOrigin);
        r.bytes.insert(r.bytes.end(), out.begin(), out.begin() + size_t(dest.lines) * bpl);
        r.linesPerCall.push_back(dest.lines);
        fed += lines;
    }
    return r;
}

// A smooth photograph-like field with noise, an edge, specks and a thin dark stroke.
Picture Scene(uint32_t c, uint32_t bits, uint32_t seed) {
    Picture p = Flat(31, 27, c, bits, 0);
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < p.h; ++y)
        for (uint32_t x = 0; x < p.w; ++x)
            for (uint32_t k = 0; k < c; ++k)
                p.at(x, y, k) = (x < 20 ? 200 : 120) + rng() % 6 + k;
    // In colour the stroke lies only in the first and last channels. The middle one, which
    // ReferenceText uses for its tests, shows no trace of it.
    for (uint32_t y = 0; y < p.h; ++y)
        p.at(5, y, 0) = p.at(5, y, c - 1) = 30;
    for (auto [x, y] : {std::pair{12u, 4u}, std::pair{9u, 13u}, std::pair{25u, 20u}, std::pair{14u, 25u}})
        for (uint32_t k = 0; k < c; ++k)
            p.at(x, y, k) = y % 2 ? 15 : 250;
    return p;
}

// The text method straight from its rules, on levels, over the whole picture at once: for
// each pixel in the filtered area, left to right and top to bottom, the window's histograms
// counted afresh, the test channel's (green, or the gray) lowest and highest level walked
// from the ends, and a dark (or bright) extreme confirmed against the background's share and
// the window's border; then every window pixel outside the keep range takes the medians.
Picture ReferenceText(const Picture& p, double radius, const std::array<uint8_t, 4>& dark,
                      const std::array<uint8_t, 4>& bright) {
    const int r = int(radius);
    // From radius 1.0 the window is a square with the radius cut to whole pixels, so 1.5 gives 3 x
    // 3 and 2.5 gives 5 x 5. Below 1.0 it is a cross of five pixels.
    const auto inMask = [&](int dx, int dy) {
        return radius >= 1.0 ? std::abs(dx) <= r && std::abs(dy) <= r
                             : std::abs(dx) + std::abs(dy) <= 1;
    };
    std::vector<std::pair<int, int>> cells, border;
    for (int dy = -32; dy <= 32; ++dy)
        for (int dx = -32; dx <= 32; ++dx)
            if (inMask(dx, dy)) {
                cells.push_back({dx, dy});
                // A cell is on the border when one of its four direct neighbours lies outside the
                // window. That makes eight of the nine cells at radius 1.5 and the four arms of
                // the cross.
                if (!inMask(dx + 1, dy) || !inMask(dx - 1, dy) || !inMask(dx, dy + 1) ||
                    !inMask(dx, dy - 1))
                    border.push_back({dx, dy});
            }
    // The cross has r = 0 but still reaches one pixel. Pixels nearer to the picture's edge than
    // the reach never become a window's centre, though another pixel's window can still change
    // them.
    const int reach = std::max(1, r);
    const uint32_t t = p.c == 1 ? 0 : 1;
    const uint32_t n = uint32_t(cells.size());
    // Histograms, extremes and medians come from src, which stays untouched. Replacements go to
    // out, so removing one speck does not alter the evidence for the next pixel.
    Picture src = p, out = p;
    for (int y = reach; y < int(p.h) - reach; ++y) {
        // Starts as the level of the line's first filtered pixel, so that pixel is compared with
        // itself and passes either order test.
        uint32_t previous = src.at(uint32_t(reach), uint32_t(y), t);
        for (int x = reach; x < int(p.w) - reach; ++x) {
            std::vector<std::array<uint32_t, 256>> h(p.c);
            for (auto& one : h)
                one.fill(0);
            for (auto [dx, dy] : cells)
                for (uint32_t k = 0; k < p.c; ++k)
                    ++h[k][src.at(uint32_t(x + dx), uint32_t(y + dy), k)];
            uint32_t lowest = 0, highest = 255;
            // Both walks end, because the window has put at least five pixels into the histogram.
            while (h[t][lowest] == 0)
                ++lowest;
            while (h[t][highest] == 0)
                --highest;
            const uint32_t level = src.at(uint32_t(x), uint32_t(y), t);
            bool candidate = false;
            int bgLow = 0, bgHigh = -1, keepLow = 0, keepHigh = -1;
            uint32_t needed = 0, width = 0;
            // A dark candidate may not be brighter than its left neighbour, and a bright one may
            // not be darker. Being the window's extreme is also required, so in a dark speck of 20
            // and then 25 only the first pixel qualifies.
            if (level <= previous && level == lowest) {
                if (highest - level >= dark[0]) {
                    // With the group {80, 40, 20, 70}, highest 230 and level 20, the contrast of
                    // 210 is enough. The background is 190 to 230, the range to keep 210 to 230,
                    // and a 3 x 3 window needs 9 * 70 / 100 = 6 background pixels.
                    bgLow = std::max(0, int(highest) - dark[1]);
                    bgHigh = int(highest);
                    keepLow = std::max(0, int(highest) - dark[2]);
                    keepHigh = int(highest);
                    needed = n * dark[3] / 100;
                    width = dark[1];
                    candidate = true;
                }
            } else if (level >= previous && level == highest) {
                if (level - lowest >= bright[0]) {
                    bgLow = int(lowest);
                    // In gray this range is one level shorter than in colour: from a lowest level
                    // of 10 with width 40 it ends at 49 instead of 50. The dark case makes no such
                    // difference.
                    bgHigh = std::min(255, int(lowest) + bright[1] - (p.c == 1 ? 1 : 0));
                    keepLow = int(lowest);
                    keepHigh = std::min(255, int(lowest) + bright[2]);
                    needed = n * bright[3] / 100;
                    width = bright[1];
                    candidate = true;
                }
            }
            // Updated before the early exits below, so that the next pixel is compared with its
            // left neighbour even when nothing was removed here.
            previous = level;
            if (!candidate)
                continue;
            uint32_t background = 0;
            for (int v = bgLow; v <= bgHigh; ++v)
                background += h[t][size_t(v)];
            bool confirmed = background >= needed;
            std::vector<uint32_t> lo(p.c, 255), hi(p.c, 0);
            // A sufficient share of background is not enough: every border pixel has to be
            // background too. A stroke that runs out of the window crosses the border and so
            // blocks the removal.
            for (auto [dx, dy] : border) {
                const int v = int(src.at(uint32_t(x + dx), uint32_t(y + dy), t));
                confirmed = confirmed && v >= bgLow && v <= bgHigh;
                for (uint32_t k = 0; k < p.c; ++k) {
                    lo[k] = std::min(lo[k], src.at(uint32_t(x + dx), uint32_t(y + dy), k));
                    hi[k] = std::max(hi[k], src.at(uint32_t(x + dx), uint32_t(y + dy), k));
                }
            }
            // The border was compared with the background range in the middle channel only. In
            // colour the other two must also be even along the border. Their spread is counted
            // inclusively, so 100 to 139 is 40 levels and just fits a width of 40.
            if (confirmed && p.c == 3)
                confirmed = hi[0] - lo[0] + 1 <= width && hi[2] - lo[2] + 1 <= width;
            if (!confirmed)
                continue;
            std::vector<uint32_t> median(p.c);
            for (uint32_t k = 0; k < p.c; ++k) {
                // Walked from the pixel's side of the range to half the window.
                const bool fromTop = src.at(uint32_t(x), uint32_t(y), k) >= 128;
                uint32_t sum = 0;
                // The window has an odd number of pixels, five or an odd square, so both
                // directions stop at the same middle level, such as the fifth of nine.
                for (int i = 0; i < 256; ++i) {
                    const uint32_t v = fromTop ? uint32_t(255 - i) : uint32_t(i);
                    if ((sum += h[k][v]) >= (n + 1) / 2) {
                        median[k] = v;
                        break;
                    }
                }
            }
            for (auto [dx, dy] : cells) {
                // Reads out and not src, so a pixel that an earlier window replaced is judged by
                // its new level. The loop covers the whole window and not just the centre, so a
                // speck of two pixels can go in one step.
                const int current = int(out.at(uint32_t(x + dx), uint32_t(y + dy), t));
                if (current >= keepLow && current <= keepHigh)
                    continue;
                for (uint32_t k = 0; k < p.c; ++k)
                    out.at(uint32_t(x + dx), uint32_t(y + dy), k) = median[k];
            }
        }
    }
    return out;
}

// A textured picture: a page with print on one side, a photograph-like texture on the other,
// a gradient, dark and bright specks of one and two pixels everywhere.
Picture TexturedScene(uint32_t c, uint32_t bits, uint32_t seed) {
    Picture p = Flat(67, 41, c, bits, 0);
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < p.h; ++y)
        for (uint32_t x = 0; x < p.w; ++x)
            for (uint32_t k = 0; k < c; ++k) {
                const bool page = x < 30;
                const uint32_t base = page ? 215 + rng() % 12
                                           : 60 + (x * 3 + y * 2) % 90 + rng() % 25 + 10 * k;
                p.at(x, y, k) = std::min<uint32_t>(255, base);
            }
    // Print is drawn as rows two lines thick, with about a third of the dots left out at random.
    for (uint32_t y = 3; y < p.h - 3; y += 6)
        for (uint32_t x = 4; x < 26; ++x)
            if (rng() % 3 != 0)
                for (uint32_t k = 0; k < c; ++k)
                    p.at(x, y, k) = p.at(x, y + 1, k) = 25 + rng() % 20;
    for (int i = 0; i < 45; ++i) {
        // The range keeps specks off the outermost pixels and leaves room for the second pixel of
        // a wide one: x is at most w - 3, so x + 1 is still inside.
        const uint32_t x = 1 + rng() % (p.w - 3), y = 1 + rng() % (p.h - 3);
        const bool darkSpeck = rng() % 3 != 0, wide = rng() % 2 == 0;
        const uint32_t v = darkSpeck ? 5 + rng() % 30 : 240 + rng() % 16;
        for (uint32_t k = 0; k < c; ++k) {
            p.at(x, y, k) = v;
            if (wide)
                p.at(x + 1, y, k) = v;
        }
    }
    return p;
}

TEST(Dera2, ParametersAndBandHeights) {
    const struct {
        uint8_t method;
        uint16_t radius;
        uint32_t height;
    } cases[] = {{1, 25, 6}, {2, 25, 5}, {0, 25, 1}, {1, 5, 2}, {2, 5, 3}, {2, 320, 65}};
    // The text method needs its reach above and below plus the line itself: 2 x 2 + 1 = 5 at
    // radius 2.5, 3 for the cross and 65 at radius 32. Code 0x0123 finds the row of class 0x0000,
    // so its lower digits do not matter.
    for (const auto& c : cases) {
        const auto file = FileOf(Block(c.method, c.radius));
        uint32_t height = 0;
        EXPECT_EQ(0, Dera2BandHeight(&height, 600, 600, 0, 0x0123, kProduct.data(), file.data(),
                                     uint32_t(file.size())));
        EXPECT_EQ(c.height, height) << int(c.method) << " " << c.radius;
    }
    auto twoRows = Block(1);
    // Two rows now name the same class, and the later one has to win, so method 2 is expected in
    // place of 1.
    twoRows.documents.push_back({0x0000, 2});
    tagDERA2_PARAM record;
    auto file = FileOf(twoRows);
    ASSERT_EQ(0, Dera2Param(&record, 600, 0, 0, kProduct.data(), file.data(), uint32_t(file.size())));
    EXPECT_EQ(2, record.method);

    using Change = std::function<void(Dera2ParameterBlock&)>;
    const struct {
        const char* name;
        Change change;
        int code;
    } refusals[] = {
        {"gamma denominator 0", [](auto& b) { b.gammaDenominator = 0; }, 216},
        {"gamma 5", [](auto& b) { b.gammaNumerator = 5; }, 216},
        {"resolution only in the entries", [](auto& b) { b.resolutions = {300}; }, 21},
        {"no document row", [](auto& b) { b.documents[0].documentClass = 0x1000; }, 48},
        {"method 3", [](auto& b) { b.documents[0].method = 3; }, 216},
        {"no photo entry", [](auto& b) { b.photo[0].level = 1; }, 216},
        {"far below near", [](auto& b) { b.photo[0].farDistance = 0; }, 216},
        {"far 33", [](auto& b) { b.photo[0].farDistance = 33; }, 216},
        {"threshold 766", [](auto& b) { b.photo[0].startThreshold = 766; }, 216},
        {"uniformity 101", [](auto& b) { b.photo[0].uniformity = 101; }, 216},
        {"radius 0.4", [](auto& b) { b.photo[0].radius = 4; }, 216},
        {"radius 32.1", [](auto& b) { b.photo[0].radius = 321; }, 216},
    };
    for (const auto& c : refusals) {
        // A fresh valid block for each case, so that changes do not add up and the code belongs to
        // this change alone.
        auto block = Block(1);
        c.change(block);
        file = FileOf(block);
        EXPECT_EQ(c.code, Dera2Param(&record, 600, 0, 0, kProduct.data(), file.data(),
                                     uint32_t(file.size()))) << c.name;
    }
    // The groups break one rule each: a contrast of 30 below the background width of 40, a width
    // to keep of 50 above that of the background, and a share of 101 percent.
    for (auto group : {std::array<uint8_t, 4>{30, 40, 20, 70}, std::array<uint8_t, 4>{80, 40, 50, 70},
                       std::array<uint8_t, 4>{80, 40, 20, 101}}) {
        auto block = Block(2);
        block.text[0].dark = group;
        file = FileOf(block);
        EXPECT_EQ(216, Dera2Param(&record, 600, 0, 0, kProduct.data(), file.data(), uint32_t(file.size())));
    }
    file = FileOf(Block(1));
    uint32_t height;
    const auto query = [&](uint32_t x, uint32_t y, uint16_t level, uint16_t code, const void* f) {
        return Dera2BandHeight(&height, x, y, level, code, kProduct.data(), f, uint32_t(file.size()));
    };
    // Each query keeps the faults that are tested later, which fixes the order: unequal
    // resolutions, then the level, then the document code, and the missing file last.
    EXPECT_EQ(23, query(600, 300, 3, 0x4000, nullptr));
    EXPECT_EQ(32, query(600, 600, 3, 0x4000, nullptr));
    EXPECT_EQ(48, query(600, 600, 2, 0x4000, nullptr));
    EXPECT_EQ(208, query(600, 600, 2, 0xF000, nullptr));
}

TEST(Dera2, ExecuteChecksInOrder) {
    const auto file = FileOf(Block(1));
    std::vector<uint8_t> in(4096), out(4096);
    using Change = std::function<void(tagDERA2_IMAGE_INFO&, uint16_t&, uint16_t&)>;
    // Where a case sets two faults, the expected code belongs to the check that runs first. Ten
    // pixels of 24 bits need 30 bytes, so a line of 29 is too short. A y origin other than
    // 0xFFFFFFFF gives 20.
    const struct {
        Change change;
        int code;
    } cases[] = {
        {[](auto& s, auto&, auto&) { s.width = 0; s.lines = 0; }, 16},
        {[](auto& s, auto&, auto&) { s.bytesPerLine = 29; s.lines = 0; }, 17},
        {[](auto& s, auto&, auto&) { s.lines = 0; s.xOrigin = 1; }, 18},
        {[](auto& s, auto&, auto&) { s.xOrigin = 1; s.yOrigin = 0; }, 19},
        {[](auto& s, auto&, auto&) { s.yOrigin = 0; s.yResolution = 300; }, 20},
        {[](auto& s, auto&, auto&) { s.yResolution = 300; s.bitsPerPixel = 12; }, 23},
        {[](auto& s, auto&, auto&) { s.bitsPerPixel = 12; s.flags = 4; }, 24},
        {[](auto& s, auto& l, auto&) { s.flags = 4; l = 3; }, 25},
        {[](auto&, auto& l, auto& d) { l = 3; d = 0x4000; }, 32},
        {[](auto&, auto&, auto& d) { d = 0x4000; }, 48},
        {[](auto& s, auto&, auto&) { s.xResolution = s.yResolution = 400; }, 21},
        {[](auto& s, auto&, auto&) { s.flags = 2; }, 240}, // a later band with no image open
        {[](auto&, auto&, auto&) {}, 0},
    };
    for (const auto& c : cases) {
        tagDERA2_IMAGE_INFO src{10, 30, 4, 0, 0xFFFFFFFFu, 600, 600, 24, 3}, dest;
        uint16_t level = 0, code = 0;
        c.change(src, level, code);
        EXPECT_EQ(c.code, Dera2Execute(&dest, out.data(), &src, in.data(), level, code,
                                       kProduct.data(), file.data(), uint32_t(file.size())));
    }
    tagDERA2_IMAGE_INFO src{10, 30, 4, 0, 0xFFFFFFFFu, 600, 600, 24, 3}, dest;
    EXPECT_EQ(208, Dera2Execute(&dest, out.data(), &src, in.data(), 0, 0, kProduct.data(), nullptr, 10));
}

// Line counts per call: the photo method holds back its reach below, the text method both
// reaches (radius 2.5: k = 2; the photo up reach is the far distance 2 as well).
TEST(Dera2, BandBookkeeping) {
    const Picture p = Flat(12, 20, 1, 8, 100);
    // At radius 2.5 the text method holds back 2 + 2 lines, so bands of 5 give 1 line first and 5
    // + 4 = 9 last. Single lines give nothing for four calls, and the last call releases 1 + 4 =
    // 5. The photo method holds back 2, hence 3 first and 7 last.
    const struct {
        uint8_t method;
        std::vector<uint32_t> bands, counts;
    } cases[] = {
        {1, {5}, {3, 5, 5, 7}},
        {2, {5}, {1, 5, 5, 9}},
        {0, {5}, {5, 5, 5, 5}},
        {1, {20}, {20}},
        {2, {1}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.counts, RunBands(FileOf(Block(c.method, 25)), p, c.bands).linesPerCall)
            << int(c.method) << " " << c.bands[0];
}

TEST(Dera2, SameOutputInAnyBandSplit) {
    const struct {
        uint32_t c, bits;
    } depths[] = {{1, 8}, {1, 16}, {3, 8}, {3, 16}};
    for (uint8_t method : {1, 2})
        for (uint16_t radius : {5, 15, 25})
            for (const auto& d : depths) {
                const Picture p = Scene(d.c, d.bits, radius + d.c);
                const auto file = FileOf(Block(method, radius));
                const auto whole = RunBands(file, p, {p.h}).bytes;
                ASSERT_EQ(Pack(p).size(), whole.size());
                // Without this check a filter that only copied its input would pass the
                // comparisons below.
                EXPECT_NE(Pack(p), whole) << "nothing removed";
                for (const auto& bands : {std::vector<uint32_t>{1}, std::vector<uint32_t>{3, 7, 2}})
                    EXPECT_EQ(whole, RunBands(file, p, bands).bytes)
                        << int(method) << " radius " << radius << " depth " << d.c * d.bits;
            }
}

// A white page with one black pixel and a thin stroke: the pixel becomes white, the stroke
// (whose window border is not background) stays.
TEST(Dera2, TextMethodRemovesASpeckAndKeepsStrokes) {
    for (uint32_t c : {1u, 3u})
        for (uint32_t bits : {8u, 16u}) {
            Picture page = Flat(15, 15, c, bits, 230);
            for (uint32_t y = 0; y < 15; ++y)
                for (uint32_t k = 0; k < c; ++k)
                    page.at(3, y, k) = 20;
            // Copied before the speck is drawn, so the expected page has the stroke but no speck.
            Picture expected = page;
            for (uint32_t k = 0; k < c; ++k)
                page.at(10, 7, k) = 20;
            // On the stroke the background share is just met, 6 of 9 pixels against the 6
            // required. Only the border test keeps it: two border pixels of that window belong to
            // the stroke.
            EXPECT_EQ(Pack(expected), RunBands(FileOf(Block(2)), page, {4}).bytes) << c * bits;
        }
}

// A flat photograph with a dark speck and an edge: the speck is replaced by the median of its
// window, the edge stays.
TEST(Dera2, PhotoMethodRemovesASpeckAndKeepsEdges) {
    for (uint32_t c : {1u, 3u})
        for (uint32_t bits : {8u, 16u}) {
            Picture photo = Flat(24, 12, c, bits, 128);
            for (uint32_t y = 0; y < 12; ++y)
                for (uint32_t x = 16; x < 24; ++x)
                    for (uint32_t k = 0; k < c; ++k)
                        photo.at(x, y, k) = 200;
            Picture expected = photo;
            for (uint32_t k = 0; k < c; ++k)
                photo.at(10, 6, k) = 20;
            EXPECT_EQ(Pack(expected), RunBands(FileOf(Block(1)), photo, {5}).bytes) << c * bits;
        }
}

// On a textured picture with print and specks of both kinds, for every depth and the radii a
// file can give (a cross, 1.5, 2.5 and 3.2), in bands of any height, the text method gives
// exactly what its rules give.
TEST(Dera2, TextMethodMatchesItsRulesOnATexturedPicture) {
    // The groups differ in all four values, so using one in place of the other can change the
    // result.
    const std::array<uint8_t, 4> dark{60, 50, 25, 60}, bright{70, 40, 20, 75};
    const struct {
        uint32_t c, bits;
    } depths[] = {{1, 8}, {1, 16}, {3, 8}, {3, 16}};
    for (uint16_t radius : {5, 15, 25, 32})
        for (const auto& d : depths) {
            Dera2ParameterBlock block = Block(2, radius);
            // The entry takes the bright group before the dark one, the reverse of ReferenceText's
            // parameter order.
            block.text = {{600, 0, radius, bright, dark}};
            const auto file = FileOf(block);
            const Picture p = TexturedScene(d.c, d.bits, radius * 7u + d.c + d.bits);
            const Picture expected = ReferenceText(p, radius / 10.0, dark, bright);
            // Makes sure the reference changes something, since otherwise an unfiltered copy would
            // match it.
            ASSERT_NE(Pack(p), Pack(expected)) << "the picture has nothing to remove";
            for (const auto& bands : {std::vector<uint32_t>{p.h}, std::vector<uint32_t>{4, 9, 1}})
                EXPECT_EQ(Pack(expected), RunBands(file, p, bands).bytes)
                    << "radius " << radius << " depth " << d.c * d.bits << " first band "
                    << bands[0];
        }
}

TEST(Dera2, NarrowImagesPassUnfiltered) {
    Picture p = Flat(4, 9, 1, 8, 230); // left + right + 1 = 5 columns needed at radius 2.5
    // None of the four columns has two neighbours on both sides, so the window fits nowhere,
    // although nine lines would be enough for it. The speck has to come out as it went in.
    p.at(2, 4) = 10;
    EXPECT_EQ(Pack(p), RunBands(FileOf(Block(2, 25)), p, {3}).bytes);
}

TEST(Dera2, ShippedBlockServesEveryListedResolution) {
    const auto block = ShippedDera2Parameters();
    const auto file = FileOf(block);
    // Runs every listed resolution with three levels and five document classes, so a resolution
    // added to the list without its entries makes this fail.
    for (uint16_t dpi : block.resolutions)
        for (uint16_t level = 0; level < 3; ++level)
            for (uint16_t code : {0x0000, 0x1000, 0x2000, 0x3000, 0xF000}) {
                tagDERA2_PARAM record;
                ASSERT_EQ(0, Dera2Param(&record, dpi, level, code, kProduct.data(), file.data(),
                                        uint32_t(file.size())))
                    << dpi << " " << level << " " << code;
                EXPECT_EQ(0x01020304u, record.timeStamp); // the stamp of the test's product row
            }
}

} // namespace dera2
} // namespace
