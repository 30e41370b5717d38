/*
 * Checks a streaming weighted-average image filter against worked numbers and against a slow,
 * direct computation of the same rule. Pictures hold their samples as plain integers; they are
 * packed into byte lines, passed one at a time through a CFilter that overwrites the caller's
 * buffer with its output, and unpacked again for comparison. An output line may need input lines
 * below it, so output lags behind input and the last lines have to be drawn out by extra calls.
 * The kImg_Filter functions are driven directly where the number of ready lines matters.
 */
#include "pipeline/processing/CFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Takes the weights row by row, so row r, column c comes from entry r * kw + c. The list must hold
// at least kw * kh entries, and each weight must fit in an int8_t.
FilterParam Kernel(int kw, int kh, std::vector<int> weights) {
    FilterParam p{};
    p.kw = int8_t(kw);
    p.kh = int8_t(kh);
    for (int r = 0; r < kh; ++r)
        for (int c = 0; c < kw; ++c)
            p.weights[r][c] = int8_t(weights[size_t(r * kw + c)]);
    return p;
}

const FilterParam kSmooth = Kernel(3, 3, {1, 1, 1, 1, 6, 1, 1, 1, 1});

// An image of samples (one or three per pixel, 8 or 16 bits), rows of `width` pixels.
struct Picture {
    uint32_t width, height, bpp;
    std::vector<uint32_t> samples;
    uint32_t ch() const { return bpp % 3 == 0 ? 3 : 1; }
    bool wide() const { return bpp == 2 || bpp == 6; }
    uint32_t& at(uint32_t x, uint32_t y, uint32_t k) {
        return samples[(size_t(y) * width + x) * ch() + k];
    }
    // Packs row y into lineBytes bytes, which must be enough for the row's samples. Bytes past
    // them keep the 0x5A filler, so padding that found its way into a result could be noticed.
    // Samples of 16 bits go in the machine's own byte order, through memcpy because a byte buffer
    // promises no alignment for them.
    std::vector<uint8_t> Line(uint32_t y, uint32_t lineBytes) const {
        std::vector<uint8_t> bytes(lineBytes, 0x5A);
        const size_t n = size_t(width) * ch();
        for (size_t i = 0; i < n; ++i) {
            uint32_t v = samples[y * n + i];
            if (wide()) {
                uint16_t s = uint16_t(v);
                std::memcpy(&bytes[2 * i], &s, 2);
            } else {
                bytes[i] = uint8_t(v);
            }
        }
        return bytes;
    }
    void SetLine(uint32_t y, const uint8_t* bytes) {
        const size_t n = size_t(width) * ch();
        for (size_t i = 0; i < n; ++i) {
            if (wide()) {
                uint16_t s;
                std::memcpy(&s, bytes + 2 * i, 2);
                samples[y * n + i] = s;
            } else {
                samples[y * n + i] = bytes[i];
            }
        }
    }
};

Picture Blank(uint32_t width, uint32_t height, uint32_t bpp, uint32_t value = 0) {
    Picture p{width, height, bpp, {}};
    p.samples.assign(size_t(width) * height * p.ch(), value);
    return p;
}

// Streams the picture through CFilter as the device layer does, collecting the outputs.
Picture Filter(const Picture& in, const FilterParam& kernel, uint32_t padding = 0,
               std::vector<unsigned long>* counts = nullptr) {
    const uint32_t lineBytes = in.width * in.bpp + padding;
    CFilter filter;
    SFilterImageInfo info{lineBytes, in.width, in.height, in.bpp, &kernel};
    EXPECT_EQ(filter.Initialize(info), 0);
    Picture out = Blank(in.width, in.height, in.bpp);
    uint32_t produced = 0;
    // The call works in place: the buffer goes in as an input line and, when count comes back as
    // 1, holds the next finished output line. When count comes back as 0 the buffer is no output
    // and is dropped.
    auto take = [&](std::vector<uint8_t>& buffer) {
        unsigned long count = 1;
        EXPECT_EQ(filter.DoExecuteFilter(buffer.data(), &count), 0);
        if (counts)
            counts->push_back(count);
        if (count == 1 && produced < out.height)
            out.SetLine(produced++, buffer.data());
        return count;
    };
    for (uint32_t y = 0; y < in.height; ++y) {
        std::vector<uint8_t> buffer = in.Line(y, lineBytes);
        take(buffer);
    }
    std::vector<uint8_t> buffer(lineBytes);
    // The input is used up, so these calls only draw out lines still held back. A call that yields
    // no line ends the loop, which keeps a stalled filter from spinning here; the check on
    // produced then reports the shortfall.
    while (produced < in.height && take(buffer) == 1) {
    }
    EXPECT_EQ(produced, in.height);
    return out;
}

// The rule itself: taps inside the image only, renormalised by their weight.
Picture Reference(Picture in, const FilterParam& k) {
    Picture out = Blank(in.width, in.height, in.bpp);
    // The tap on the pixel itself is row kh - hh, column hw - 1. A 3 × 4 kernel has hw = 2 and hh
    // = 2, so its centre is row 2, column 1, and it reaches two lines up and one down. A 5 × 2
    // kernel has its centre at row 1, column 2, and needs no line below.
    const int hw = (k.kw + 1) / 2, hh = (k.kh + 1) / 2;
    for (uint32_t y = 0; y < in.height; ++y)
        for (uint32_t x = 0; x < in.width; ++x)
            for (uint32_t c = 0; c < in.ch(); ++c) {
                int64_t sum = 0, div = 0;
                for (int r = 0; r < k.kh; ++r)
                    for (int q = 0; q < k.kw; ++q) {
                        int64_t yy = int64_t(y) - (k.kh - hh) + r;
                        int64_t xx = int64_t(x) - hw + 1 + q;
                        if (yy < 0 || yy >= in.height || xx < 0 || xx >= in.width)
                            continue;
                        sum += k.weights[r][q] * int64_t(in.at(uint32_t(xx), uint32_t(yy), c));
                        div += k.weights[r][q];
                    }
                // The centre tap is inside the image for every pixel, so div stays above 0 as long
                // as the centre weight is positive and no weight is negative. The division drops
                // the fraction.
                out.at(x, y, c) = uint32_t(sum / div);
            }
    return out;
}

TEST(CFilter, UniformImagePassesUnchangedBordersIncluded) {
    for (uint32_t bpp : {1u, 2u, 3u, 6u}) {
        // The largest sample also tests the range of the sum: 65535 × 14 = 917490 no longer fits
        // in 16 bits.
        uint32_t value = bpp == 2 || bpp == 6 ? 65535 : 255;
        Picture in = Blank(7, 5, bpp, value);
        EXPECT_EQ(Filter(in, kSmooth).samples, in.samples) << bpp;
        in = Blank(7, 5, bpp, 123);
        EXPECT_EQ(Filter(in, kSmooth).samples, in.samples) << bpp;
    }
}

TEST(CFilter, BrightPixelSpreadsWithRenormalisedBorders) {
    Picture in = Blank(5, 5, 1);
    in.at(2, 2, 0) = 140;
    Picture out = Filter(in, kSmooth);
    EXPECT_EQ(out.at(2, 2, 0), 60u); // 140 × 6 ÷ 14
    for (auto [x, y] : {std::pair{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}})
        EXPECT_EQ(out.at(x, y, 0), 10u);
    EXPECT_EQ(out.at(0, 0, 0), 0u);

    // In a corner the divisor is 9, along an edge 11, inside 14.
    Picture corner = Blank(5, 5, 1);
    // 198 divides evenly by both 9 and 11, while 198 ÷ 14 = 14.14 shows that the fraction is
    // dropped.
    corner.at(0, 0, 0) = 198;
    out = Filter(corner, kSmooth);
    EXPECT_EQ(out.at(0, 0, 0), 132u); // 198 × 6 ÷ 9
    EXPECT_EQ(out.at(1, 0, 0), 18u);  // 198 ÷ 11
    EXPECT_EQ(out.at(0, 1, 0), 18u);
    EXPECT_EQ(out.at(1, 1, 0), 14u); // 198 ÷ 14
}

TEST(CFilter, OutputLinesFollowTheLinesBelowThem) {
    std::vector<unsigned long> counts;
    Filter(Blank(4, 6, 3, 9), kSmooth, 0, &counts);
    // The first line yields nothing, the next ones one each, the last releases one more.
    EXPECT_EQ(counts, (std::vector<unsigned long>{0, 1, 1, 1, 1, 1, 1}));

    FilterInfo info{};
    ASSERT_EQ(kImg_FilterOpen(&info, 4, 4, 3, 1, &kSmooth), 0);
    const uint8_t line[4] = {1, 2, 3, 4};
    // Starts at a count that is not expected below, so a send that failed to write it would be
    // noticed.
    uint32_t ready = 9;
    uint8_t out[4];
    // Three lines are no more than the kernel's height: copied through unfiltered.
    for (int y = 0; y < 3; ++y) {
        ASSERT_EQ(kImg_FilterSend(&info, line, &ready), 0);
        EXPECT_EQ(ready, 1u);
        ASSERT_EQ(kImg_FilterRead(&info, out, &ready), 0);
        EXPECT_EQ(std::memcmp(out, line, 4), 0);
    }
    EXPECT_EQ(kImg_FilterClose(&info), 0);

    // With four lines the kernel is applied. The sends make 0, 1, 1 and 2 lines ready: the fourth
    // line completes the third, and it has no line below to wait for itself.
    ASSERT_EQ(kImg_FilterOpen(&info, 4, 4, 4, 1, &kSmooth), 0);
    for (int y = 0; y < 3; ++y) {
        ASSERT_EQ(kImg_FilterSend(&info, line, &ready), 0);
        EXPECT_EQ(ready, y == 0 ? 0u : 1u);
        if (ready)
            kImg_FilterRead(&info, out, &ready);
    }
    ASSERT_EQ(kImg_FilterSend(&info, line, &ready), 0);
    EXPECT_EQ(ready, 2u);
    EXPECT_EQ(kImg_FilterSend(&info, line, &ready), 2); // unread lines first
    EXPECT_EQ(kImg_FilterRead(&info, out, &ready), 0);
    EXPECT_EQ(ready, 1u);
    EXPECT_EQ(kImg_FilterRead(&info, out, &ready), 0);
    EXPECT_EQ(kImg_FilterRead(&info, out, &ready), 3);
    EXPECT_EQ(kImg_FilterClose(&info), 0);
    EXPECT_EQ(kImg_FilterClose(&info), 2);
    EXPECT_EQ(kImg_FilterSend(&info, line, &ready), 2);
}

TEST(CFilter, MatchesTheTapRuleForAnyKernelAndDepth) {
    struct Case {
        FilterParam kernel;
        uint32_t width, height, bpp, padding;
    };
    // The fixed seed gives the same weights and samples on every run.
    std::mt19937 rng(11);
    std::vector<int> random12(12);
    for (int& w : random12)
        w = int(rng() % 9);
    random12[2 * 3 + 1] = 5; // centre of the 3 × 4 kernel (row kh − hh, column hw − 1)
    // The cases include an even kernel height, a 1 × 1 kernel, padded lines and a picture one
    // pixel wide, where both side columns of the kernel fall outside.
    for (const Case& c :
         {Case{kSmooth, 9, 8, 1, 0}, Case{kSmooth, 5, 6, 6, 4},
          Case{Kernel(3, 4, random12), 8, 9, 3, 3}, Case{Kernel(1, 1, {3}), 4, 5, 2, 0},
          Case{Kernel(5, 2, {1, 2, 3, 2, 1, 0, 1, 4, 1, 0}), 3, 7, 2, 2},
          Case{kSmooth, 1, 6, 3, 0}}) {
        Picture in = Blank(c.width, c.height, c.bpp);
        const uint32_t max = in.wide() ? 65535 : 255;
        for (auto& s : in.samples)
            s = rng() % (max + 1);
        EXPECT_EQ(Filter(in, c.kernel, c.padding).samples, Reference(in, c.kernel).samples)
            << "kernel " << int(c.kernel.kw) << "x" << int(c.kernel.kh) << " bpp " << c.bpp;
    }
}

TEST(CFilter, RefusesBadCountsAndUnusableKernels) {
    CFilter filter;
    SFilterImageInfo info{5, 5, 4, 1, &kSmooth};
    ASSERT_EQ(filter.Initialize(info), 0);
    uint8_t line[5] = {10, 10, 10, 10, 10};
    unsigned long count = 0;
    // A refused call must not use up a line: after two refusals the valid call below still gets no
    // output, as the first line of a stream does.
    EXPECT_EQ(filter.DoExecuteFilter(line, &count), -20005);
    EXPECT_EQ(count, 0u);
    count = 2;
    EXPECT_EQ(filter.DoExecuteFilter(line, &count), -20005);
    count = 1;
    EXPECT_EQ(filter.DoExecuteFilter(line, &count), 0); // still the first line: no output
    EXPECT_EQ(count, 0u);

    // These weights still add up to 12, so the refusal is due to the negative tap and not to a
    // zero divisor.
    const FilterParam negative = Kernel(3, 3, {1, -1, 1, 1, 6, 1, 1, 1, 1});
    const FilterParam noCentre = Kernel(3, 3, {1, 1, 1, 1, 0, 1, 1, 1, 1});
    const FilterParam tooWide = Kernel(3, 3, {1, 1, 1, 1, 6, 1, 1, 1, 1});
    FilterParam wide = tooWide;
    wide.kw = 11;
    struct Case {
        SFilterImageInfo info;
    };
    // Besides the three kernels, the cases are 4 bytes per pixel, a 4-byte line for 5 pixels, a
    // width of 0 and a null kernel. Each gets a fresh CFilter, so no earlier failure plays a part.
    for (const Case& c :
         {Case{{5, 5, 4, 1, &negative}}, Case{{5, 5, 4, 1, &noCentre}}, Case{{5, 5, 4, 1, &wide}},
          Case{{5, 5, 4, 4, &kSmooth}}, Case{{4, 5, 4, 1, &kSmooth}}, Case{{5, 0, 4, 1, &kSmooth}},
          Case{{5, 5, 4, 1, nullptr}}})
        EXPECT_EQ(CFilter().Initialize(c.info), -108);
}

} // namespace
