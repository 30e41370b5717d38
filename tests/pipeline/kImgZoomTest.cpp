/*
 * Checks the streaming image resampler and the reciprocal division against plain, slower
 * arithmetic. Zoom packs sample rows into bytes, sends them one at a time and drains the finished
 * lines after each send, while Reference computes the same picture from whole rows using Weights.
 * The two must agree exactly, truncation included, so a change to the rounding on one side needs
 * the same change on the other. Further tests pin the ready counts, the error codes, the order of
 * calls and the arithmetic at the edge of 32 bits.
 */
#include "pipeline/processing/kImgZoom.h"
#include "pipeline/processing/ReciprocalDivider.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The format is the number of bits per pixel: 24 and 48 carry three samples, the others one. An
// unknown value such as 32 counts as one 8-bit channel here, so the refusal test passes its
// formats straight to the open call.
uint32_t ChannelsOf(uint32_t format) {
    return format == 24 || format == 48 ? 3 : 1;
}
bool WideOf(uint32_t format) {
    return format == 16 || format == 48;
}

// An image as plain samples, one row per line.
using Image = std::vector<std::vector<uint32_t>>;

// Wide samples are copied in the machine's own byte order, the way Unpack reads them back. The
// copy through memcpy avoids a misaligned 16-bit access into the byte vector.
std::vector<uint8_t> Pack(const std::vector<uint32_t>& samples, uint32_t format) {
    std::vector<uint8_t> bytes(samples.size() * (WideOf(format) ? 2 : 1));
    for (size_t i = 0; i < samples.size(); ++i) {
        if (WideOf(format)) {
            uint16_t v = uint16_t(samples[i]);
            std::memcpy(&bytes[2 * i], &v, 2);
        } else {
            bytes[i] = uint8_t(samples[i]);
        }
    }
    return bytes;
}

std::vector<uint32_t> Unpack(const std::vector<uint8_t>& bytes, uint32_t format) {
    std::vector<uint32_t> samples(bytes.size() / (WideOf(format) ? 2 : 1));
    for (size_t i = 0; i < samples.size(); ++i) {
        if (WideOf(format)) {
            uint16_t v;
            std::memcpy(&v, &bytes[2 * i], 2);
            samples[i] = v;
        } else {
            samples[i] = bytes[i];
        }
    }
    return samples;
}

// Streams the image through the resampler, checking the ready counts as it goes.
Image Zoom(const Image& src, uint32_t srcW, uint32_t dstW, uint32_t dstH, uint32_t format,
           std::vector<uint32_t>* readyAfterEachLine = nullptr) {
    kZoomInfo* z = nullptr;
    // A null handle ends the helper with an empty image, because the fatal assertions of the test
    // library cannot be used in a function that returns a value.
    EXPECT_EQ(kImg_ZoomOpen(&z, dstW, dstH, srcW, uint32_t(src.size()), format), 0u);
    if (!z)
        return {};
    Image out;
    const size_t lineBytes = size_t(dstW) * ChannelsOf(format) * (WideOf(format) ? 2 : 1);
    for (const auto& row : src) {
        // The start value of 99 is deliberately implausible, so a send that leaves the count
        // unwritten shows up in the checks below.
        uint32_t ready = 99;
        std::vector<uint8_t> packed = Pack(row, format);
        EXPECT_EQ(kImg_ZoomSend(z, packed.data(), &ready), 0u);
        if (readyAfterEachLine)
            readyAfterEachLine->push_back(ready);
        // All ready lines must be read before the next row goes in, since a send with lines still
        // unread is refused with 769.
        while (ready > 0) {
            std::vector<uint8_t> line(lineBytes);
            uint32_t before = ready;
            EXPECT_EQ(kImg_ZoomRead(z, line.data(), &ready), 0u);
            EXPECT_EQ(ready, before - 1);
            out.push_back(Unpack(line, format));
        }
    }
    EXPECT_EQ(kImg_ZoomClose(&z), 0u);
    EXPECT_EQ(z, nullptr);
    EXPECT_EQ(out.size(), dstH);
    return out;
}

Image Row(std::vector<uint32_t> samples) {
    return Image{std::move(samples)};
}

// Independent formulation of the weights: reduction by the overlap of the two pixel grids,
// enlargement by the position i × (src − 1) ÷ (dst − 1).
struct Taps {
    // For each output pixel, the source indices it draws on with their weights. The weights of one
    // pixel add up to the divisor, which is why a flat field keeps its exact value.
    std::vector<std::vector<std::pair<uint32_t, uint64_t>>> of;
    uint64_t divisor;
};

Taps Weights(uint32_t dst, uint32_t src) {
    Taps t{std::vector<std::vector<std::pair<uint32_t, uint64_t>>>(dst), 1};
    for (uint32_t i = 0; i < dst; ++i) {
        if (dst == src) {
            t.of[i] = {{i, 1}};
        } else if (dst < src) {
            t.divisor = src;
            // Both grids are measured in units of 1 / (src × dst), so an output pixel is src units
            // wide and a source pixel dst units. With 10 pixels reduced to 3, output 0 covers 0 to
            // 10 and source 3 covers 9 to 12: the overlap is 1, and a sample of 100 there
            // contributes 100 × 1 / 10 = 10.
            uint64_t lo = uint64_t(i) * src, hi = lo + src;
            for (uint32_t j = 0; j < src; ++j) {
                uint64_t a = std::max<uint64_t>(lo, uint64_t(j) * dst);
                uint64_t b = std::min<uint64_t>(hi, uint64_t(j + 1) * dst);
                if (b > a)
                    t.of[i].push_back({j, b - a});
            }
        } else {
            t.divisor = 65536;
            if (src == 1) {
                t.of[i] = {{0, 65536}};
                continue;
            }
            uint64_t pos = uint64_t(i) * (src - 1);
            uint32_t k = uint32_t(pos / (dst - 1));
            uint64_t f = pos % (dst - 1);
            if (f == 0) {
                t.of[i] = {{k, 65536}};
            } else {
                // The weight is truncated and its partner is the complement, so the pair still
                // sums to 65536. For 2 pixels enlarged to 3, the middle one has pos 1, k 0 and f
                // 1, giving 32768 for each neighbour. A remainder above zero also means k is not
                // the last source pixel, so k + 1 exists.
                uint64_t w = f * 65536 / (dst - 1);
                t.of[i] = {{k, 65536 - w}, {k + 1, w}};
            }
        }
    }
    return t;
}

Image Reference(const Image& src, uint32_t srcW, uint32_t dstW, uint32_t dstH, uint32_t format) {
    const uint32_t ch = ChannelsOf(format);
    // These limits keep a full-scale sum within 32 bits: 65535 × 65536 and 255 × 16777216 are both
    // below 2^32.
    const uint64_t limit = WideOf(format) ? 65536 : 16777216;
    Taps h = Weights(dstW, srcW);
    Taps v = Weights(dstH, uint32_t(src.size()));
    // When the product of both divisors fits the limit, there is one division at the end;
    // otherwise each direction divides and truncates separately. The results can differ by
    // rounding, so the choice is part of the expected values. Going from 20 x 17 to 7 x 5 gives
    // 340 and folds; enlarging in both directions gives 65536 × 65536 and does not.
    const bool folded = h.divisor * v.divisor <= limit;
    Image out(dstH, std::vector<uint32_t>(size_t(dstW) * ch));
    for (uint32_t y = 0; y < dstH; ++y) {
        for (uint32_t x = 0; x < dstW; ++x) {
            for (uint32_t c = 0; c < ch; ++c) {
                uint64_t sum = 0;
                for (auto [r, wr] : v.of[y]) {
                    uint64_t line = 0;
                    for (auto [j, wj] : h.of[x])
                        line += src[r][size_t(j) * ch + c] * wj;
                    if (!folded)
                        line /= h.divisor;
                    sum += line * wr;
                }
                out[y][size_t(x) * ch + c] =
                    uint32_t(sum / (folded ? h.divisor * v.divisor : v.divisor));
            }
        }
    }
    return out;
}

TEST(kImgZoom, ExactValuesOfTheWorkedExamples) {
    struct Case {
        std::vector<uint32_t> src;
        uint32_t dstW;
        std::vector<uint32_t> expected;
    };
    for (const Case& c :
         {Case{{10, 20, 30, 40}, 2, {15, 35}},
          Case{{0, 0, 0, 100, 0, 0, 0, 0, 0, 0}, 3, {10, 20, 0}}, Case{{0, 100}, 3, {0, 50, 100}},
          Case{{0, 100, 200}, 5, {0, 50, 100, 150, 200}}, Case{{77}, 4, {77, 77, 77, 77}},
          Case{{3, 1, 4, 1, 5}, 5, {3, 1, 4, 1, 5}}}) {
        Image out = Zoom(Row(c.src), uint32_t(c.src.size()), c.dstW, 1, 8);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.expected);
    }
}

// In a reduction an output line is ready once the source row holding its lower edge has arrived.
// For 10 rows to 3 the edges lie at 3.33, 6.67 and 10, hence rows 3, 6 and 9 counted from 0. In
// the 2 to 3 enlargement nothing is ready until the second row, which then releases all three
// lines.
TEST(kImgZoom, ReadyCountsFollowTheHeightRule) {
    struct Case {
        uint32_t srcH, dstH;
        std::vector<uint32_t> ready;
    };
    for (const Case& c : {Case{2, 3, {0, 3}}, Case{10, 3, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1}},
                          Case{3, 3, {1, 1, 1}}, Case{1, 4, {4}}}) {
        Image src(c.srcH, std::vector<uint32_t>{uint32_t(c.srcH) * 7});
        for (uint32_t y = 0; y < c.srcH; ++y)
            src[y][0] = y * 20;
        std::vector<uint32_t> ready;
        Image out = Zoom(src, 1, 1, c.dstH, 8, &ready);
        EXPECT_EQ(ready, c.ready) << c.srcH << " to " << c.dstH;
        EXPECT_EQ(out, Reference(src, 1, 1, c.dstH, 8));
    }
}

TEST(kImgZoom, StreamsMatchTheAreaAndLinearRulesInBothDirections) {
    struct Case {
        uint32_t srcW, srcH, dstW, dstH, format;
    };
    // The fixed seed keeps the samples the same from run to run, so a failing case can be
    // repeated.
    std::mt19937 rng(7);
    for (const Case& c : {Case{20, 17, 7, 5, 8}, Case{7, 5, 20, 17, 24}, Case{13, 9, 29, 4, 16},
                          Case{300, 11, 97, 23, 48}, Case{1, 1, 3, 2, 48}, Case{5, 1, 5, 6, 24},
                          Case{200, 400, 199, 3, 48}, Case{4000, 3, 3, 2, 16}}) {
        const uint32_t max = WideOf(c.format) ? 65535 : 255;
        std::uniform_int_distribution<uint32_t> sample(0, max);
        Image src(c.srcH, std::vector<uint32_t>(size_t(c.srcW) * ChannelsOf(c.format)));
        for (auto& row : src)
            for (auto& s : row)
                s = sample(rng);
        Image out = Zoom(src, c.srcW, c.dstW, c.dstH, c.format);
        EXPECT_EQ(out, Reference(src, c.srcW, c.dstW, c.dstH, c.format))
            << c.srcW << "x" << c.srcH << " to " << c.dstW << "x" << c.dstH << " format "
            << c.format;
    }
}

TEST(kImgZoom, ExtremeSamplesDoNotOverflow) {
    // Full-scale samples through the largest divisors each format allows.
    struct Case {
        uint32_t srcW, srcH, dstW, dstH, format;
    };
    // The first case reaches 65535 × 65536 = 4294901760, just under 2^32. Since the weights sum to
    // the divisor, even one lost unit of weight would give a result below the maximum.
    for (const Case& c : {Case{65536, 1, 3, 1, 16}, Case{3, 65536, 1, 2, 16},
                          Case{256, 256, 1, 1, 8}, Case{2, 2, 9, 9, 48}}) {
        const uint32_t max = WideOf(c.format) ? 65535 : 255;
        Image src(c.srcH, std::vector<uint32_t>(size_t(c.srcW) * ChannelsOf(c.format), max));
        Image out = Zoom(src, c.srcW, c.dstW, c.dstH, c.format);
        for (const auto& row : out)
            for (uint32_t s : row)
                ASSERT_EQ(s, max);
    }
}

TEST(kImgZoom, ReadWithStrideFillsWiderPixels) {
    kZoomInfo* z = nullptr;
    ASSERT_EQ(kImg_ZoomOpen(&z, 2, 1, 4, 1, 24), 0u);
    const uint8_t src[12] = {10, 0, 100, 20, 0, 200, 30, 50, 0, 40, 50, 0};
    uint32_t ready = 0;
    ASSERT_EQ(kImg_ZoomSend(z, src, &ready), 0u);
    uint8_t xrgb[8];
    std::memset(xrgb, 0xAA, sizeof(xrgb));
    // The stride of 4 is the distance between output pixels, of which only three bytes are
    // written. Starting at offset 1 leaves bytes 0 and 4 at 0xAA, and the last write lands on byte
    // 7, the end of the buffer.
    ASSERT_EQ(kImg_ZoomRead2(z, xrgb + 1, 4, &ready), 0u);
    const uint8_t expected[8] = {0xAA, 15, 0, 150, 0xAA, 35, 50, 0};
    EXPECT_EQ(std::memcmp(xrgb, expected, 8), 0);
    kImg_ZoomClose(&z);
}

TEST(kImgZoom, RefusesBadSizesDivisorsAndCallsOutOfOrder) {
    struct Case {
        uint32_t dstW, dstH, srcW, srcH, format;
        unsigned long expected;
    };
    for (const Case& c :
         {Case{0, 1, 1, 1, 8, 1776}, Case{1, 1, 1, 0, 8, 1776}, Case{1, 1, 1, 1, 32, 1776},
          Case{100, 1, 70000, 1, 16, 1777}, Case{100, 1, 70000, 1, 48, 1777},
          Case{1, 10, 1, 70000, 16, 1777}, Case{100, 1, 70000, 1, 8, 0}}) {
        // The handle starts as a non-null dummy, so the check below proves that a refused open
        // sets it to null. Closing then has to accept that null handle as well.
        kZoomInfo* z = reinterpret_cast<kZoomInfo*>(1);
        EXPECT_EQ(kImg_ZoomOpen(&z, c.dstW, c.dstH, c.srcW, c.srcH, c.format), c.expected);
        EXPECT_EQ(z == nullptr, c.expected != 0);
        kImg_ZoomClose(&z);
    }

    kZoomInfo* z = nullptr;
    // One source line enlarged to two lets a single send leave two lines waiting, which the order
    // checks below rely on.
    ASSERT_EQ(kImg_ZoomOpen(&z, 2, 2, 2, 1, 8), 0u);
    const uint8_t line[2] = {1, 2};
    uint8_t out[2] = {0, 0};
    uint32_t ready = 0;
    EXPECT_EQ(kImg_ZoomRead(z, out, &ready), 769u);
    ASSERT_EQ(kImg_ZoomSend(z, line, &ready), 0u);
    ASSERT_EQ(ready, 2u);
    EXPECT_EQ(kImg_ZoomSend(z, line, &ready), 769u); // lines still unread
    EXPECT_EQ(ready, 2u);
    EXPECT_EQ(kImg_ZoomRead(z, out, &ready), 0u);
    EXPECT_EQ(kImg_ZoomRead(z, out, &ready), 0u);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(kImg_ZoomSend(z, line, &ready), 769u); // past the source height
    EXPECT_EQ(kImg_ZoomRead(z, out, &ready), 0u);    // all read: nothing happens
    EXPECT_EQ(kImg_ZoomSend(nullptr, line, &ready), 769u);
    kImg_ZoomClose(&z);
    EXPECT_EQ(kImg_ZoomClose(nullptr), 0u);

    fv::memory::FailNextAllocationsForTesting(2);
    EXPECT_EQ(kImg_ZoomOpen(&z, 2, 2, 2, 1, 8), 769u);
    EXPECT_EQ(z, nullptr);
    // Putting the count back to 0 keeps unused failures from reaching the tests that follow.
    fv::memory::FailNextAllocationsForTesting(0);
}

} // namespace

namespace {

// Every divisor the resampler can meet (up to the 8-bit limit of 2^24) against the plain
// division, at the numerators where a reciprocal that is slightly off shows first: just
// below and at the largest multiples an accumulator can hold, and the top of 32 bits.
TEST(ReciprocalDivider, EqualsThePlainDivisionForEveryDivisorOfTheResampler) {
    constexpr uint32_t kLimit = 16777216;
    uint64_t wrong = 0;
    uint32_t firstWrong = 0;
    for (uint32_t d = 1; d <= kLimit; ++d) {
        const ReciprocalDivider divide(d);
        // The largest accumulator for the divisor: 16-bit samples up to 65536, only 8-bit samples
        // beyond. Neither product exceeds 32 bits.
        const uint32_t top = d <= 65536 ? 65535u * d : 255u * d;
        const uint32_t numerators[] = {0,       1,       d - 1,   d,          top,
                                       top - 1, top - d, UINT32_MAX, UINT32_MAX - UINT32_MAX % d - 1};
        for (uint32_t n : numerators) {
            // The counter moves only on a mismatch, so firstWrong keeps the smallest failing
            // divisor and the test reports once.
            if (divide(n) != n / d && wrong++ == 0)
                firstWrong = d;
        }
    }
    EXPECT_EQ(wrong, 0u) << "first wrong divisor " << firstWrong;
}

// Every numerator an accumulator can hold, for the small divisors (narrow images).
TEST(ReciprocalDivider, EqualsThePlainDivisionOverWholeRangesOfSmallDivisors) {
    for (uint32_t d = 1; d <= 200; ++d) {
        const ReciprocalDivider divide(d);
        for (uint32_t n = 0; n <= 255u * d; ++n)
            ASSERT_EQ(divide(n), n / d) << n << " / " << d;
    }
    // A wide divisor over its 16-bit accumulators, in steps of one less than it, which meet
    // every remainder.
    const ReciprocalDivider wide(65535);
    // Each step of 65534 lowers the remainder modulo 65535 by one, and the range holds enough
    // steps to pass through all of them.
    for (uint64_t n = 0; n <= 65535ull * 65535; n += 65535 - 1)
        ASSERT_EQ(wide(uint32_t(n)), uint32_t(n) / 65535) << n;
}

} // namespace
