/*
 * Checks how scan lines are put together from raw data. The colours of one output line, and the
 * two halves of a staggered line, were captured at different times, so a ring of earlier lines
 * holds them until they can be combined. Pure functions choose the ring lines and copy the
 * samples; the ScanCtrl methods use the ring, read the next raw line into its oldest slot and move
 * on. No scanner is emulated: Start puts a ScanCtrl directly into the state of a running scan.
 */
#include "driver/asic/LineRealignment.h"
#include "driver/asic/ScanCtrl.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

using namespace fv::driver;

namespace {

// A register model in the middle of a scan: a raw buffer holding `raw` (all of it fetched) and a
// ring of `ringSize` lines of `lineBytes` bytes, ring line k filled with 16 x k + position.
class LineAssemblyTest : public ::testing::Test {
protected:
    // The raw buffer size must be set before the buffer is allocated. Marking the data as fetched
    // keeps the reads from waiting, and the 1000 bytes remaining keep the scan from counting as
    // finished, which would produce blank lines. A failed assertion in here leaves only this
    // helper, and the calling test goes on.
    void Start(uint32_t lineDiff, uint32_t stagger, uint32_t ringSize, uint32_t lineBytes,
               std::vector<uint8_t> raw, bool sixteenBit = false) {
        ctrl->m_16Bit = sixteenBit;
        ctrl->m_RawBufferSize = uint32_t(raw.size());
        ASSERT_TRUE(ctrl->AllocateRawBuffer());
        ctrl->StartRawData();
        std::memcpy(ctrl->m_RawBuffer.get(), raw.data(), raw.size());
        ctrl->m_BytesFetched = uint32_t(raw.size());
        ctrl->m_BytesRemaining = 1000;
        ctrl->m_LineDiff = lineDiff;
        ctrl->m_StgDistance = stagger;
        ctrl->m_RingSize = ringSize;
        ctrl->m_RingIndex = 0;
        ASSERT_TRUE(ctrl->AllocDiffBuf(ringSize, lineBytes));
        FillRing();
    }

    // Tests that read more than once call this again, because a read overwrites a ring line with
    // raw data and moves the ring index.
    void FillRing() {
        ScanCtrl::LineRing& ring = ctrl->CurrentRing();
        for (uint32_t k = 0; k < ring.lines.size(); ++k) {
            for (uint32_t j = 0; j < ring.lineBytes; ++j)
                ring.lines[k][j] = RingByte(k, j);
        }
        ctrl->m_RingIndex = 0;
    }

    uint8_t RingByte(uint32_t line, uint32_t position) { return uint8_t(16 * line + position); }

    std::unique_ptr<ScanCtrl> ctrl = std::make_unique<ScanCtrl>();
};

} // namespace

TEST(LineRealignment, ColourLinesComeFromOldestToNewest) {
    struct Case {
        uint32_t index, lineDiff, ringSize;
        bool bgr;
        uint32_t expected[3];
    };
    // Colour k comes from ring line (index + k x difference) modulo the ring size: from index 3
    // with difference 2 in a ring of 5 these are 3, 0 and 2. The BGR order reverses the three, and
    // a difference of 0 takes all of them from one line.
    const Case cases[] = {
        {0, 2, 5, false, {0, 2, 4}}, {3, 2, 5, false, {3, 0, 2}}, {0, 2, 5, true, {4, 2, 0}},
        {4, 2, 5, true, {3, 1, 4}},  {2, 0, 3, false, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        RingLines lines = ColourRingLines(c.index, c.lineDiff, c.ringSize, c.bgr);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(lines.colour[k], c.expected[k]) << c.index << " colour " << k;
    }
    // The stagger distance of 4 is added to each line: 3, 4 and 0 become 7, 8 and 4, all still
    // within the ring of 9.
    RingLines delayed = DelayedRingLines({{3, 4, 0}}, 4, 9);
    EXPECT_EQ(delayed.colour[0], 7u);
    EXPECT_EQ(delayed.colour[1], 8u);
    EXPECT_EQ(delayed.colour[2], 4u);
}

TEST(LineRealignment, ColourLinesOfEverySampleSizeStopAtTheLastWholeSample) {
    std::vector<std::vector<uint8_t>> lines(4, std::vector<uint8_t>(24));
    for (size_t k = 0; k < lines.size(); ++k)
        for (size_t b = 0; b < 24; ++b)
            lines[k][b] = uint8_t(40 * k + b);
    const uint8_t* ring[4] = {lines[0].data(), lines[1].data(), lines[2].data(), lines[3].data()};
    const RingLines colours{{3, 0, 2}};
    for (size_t sampleBytes : {1, 2, 3}) {
        for (size_t bytes : {0, 1, 5, 6, 7, 13, 18, 23}) {
            std::vector<uint8_t> out(24, 0x55);
            AssembleColourLine(ring, colours, sampleBytes, out.data(), bytes);
            // Bytes of an incomplete last sample are not written: 13 bytes of 2-byte samples fill
            // 12, and the rest of the output keeps its 0x55.
            const size_t whole = bytes / sampleBytes * sampleBytes;
            for (size_t b = 0; b < 24; ++b) {
                const uint8_t want =
                    b < whole ? lines[colours.colour[b / sampleBytes % 3]][b] : uint8_t(0x55);
                EXPECT_EQ(out[b], want) << sampleBytes << "-byte samples, " << bytes
                                        << " bytes, byte " << b;
            }
        }
    }
}

TEST_F(LineAssemblyTest, ColourLineTakesEachColourFromItsRingLineAndReadsIntoTheOldest) {
    const std::vector<uint8_t> raw = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,
                                      0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    Start(2, 0, 5, 6, raw);
    std::vector<uint8_t> out(6);
    ASSERT_TRUE(ctrl->GetImageDataB(out.data(), 6));
    EXPECT_EQ(out, (std::vector<uint8_t>{RingByte(0, 0), RingByte(2, 1), RingByte(4, 2),
                                         RingByte(0, 3), RingByte(2, 4), RingByte(4, 5)}));
    EXPECT_EQ(std::vector<uint8_t>(ctrl->CurrentRing().lines[0], ctrl->CurrentRing().lines[0] + 6),
              std::vector<uint8_t>(raw.begin(), raw.begin() + 6));
    EXPECT_EQ(ctrl->m_RingIndex, 1u);

    // The next line takes colour 2 from the raw line just read.
    ASSERT_TRUE(ctrl->GetImageDataB(out.data(), 6));
    EXPECT_EQ(out, (std::vector<uint8_t>{RingByte(1, 0), RingByte(3, 1), 0xA2, RingByte(1, 3),
                                         RingByte(3, 4), 0xA5}));
}

TEST_F(LineAssemblyTest, SixteenBitSamplesStayWhole) {
    std::vector<uint8_t> raw(12, 0xEE);
    Start(1, 0, 3, 12, raw, true);
    std::vector<uint16_t> out(6);
    // The length counts bytes, not samples: 12 bytes are six 16-bit samples, each with both its
    // bytes from the same ring line.
    ASSERT_TRUE(ctrl->GetImageDataW(out.data(), 12));
    auto sample = [&](uint32_t line, uint32_t s) {
        return uint16_t(RingByte(line, 2 * s) | (RingByte(line, 2 * s + 1) << 8));
    };
    EXPECT_EQ(out, (std::vector<uint16_t>{sample(0, 0), sample(1, 1), sample(2, 2), sample(0, 3),
                                          sample(1, 4), sample(2, 5)}));
}

TEST_F(LineAssemblyTest, StaggeredColourPixelsComeInPairsOfExactlyTheBytesAsked) {
    // Line difference 1, stagger 2: colours from lines 0, 1, 2 and their delayed partners 2, 3, 4.
    Start(1, 2, 5, 16, std::vector<uint8_t>(32, 0xCC));
    ctrl->m_BitsPerPixel = 24;
    for (int order : {0, 1}) {
        ctrl->m_StaggerOrder = order;
        // The previous round replaced a ring line and moved the index, so the known pattern has to
        // be restored.
        FillRing();
        std::vector<uint8_t> out(16, 0x55);
        ASSERT_TRUE(ctrl->GetStgImageDataB(out.data(), 12));
        const uint32_t current[3] = {0, 1, 2};
        const uint32_t delayed[3] = {2, 3, 4};
        for (uint32_t s = 0; s < 12; ++s) {
            const bool firstOfPair = (s / 3) % 2 == 0;
            const uint32_t* lines = firstOfPair == (order == 1) ? delayed : current;
            EXPECT_EQ(out[s], RingByte(lines[s % 3], s)) << "order " << order << " sample " << s;
        }
        // The ring lines have 16 bytes but only 12 were asked for, so the end of the output must
        // stay untouched.
        EXPECT_EQ(out[12], 0x55);
        EXPECT_EQ(out[15], 0x55);
    }
}

TEST_F(LineAssemblyTest, WithoutLineCorrectionColourPixelsKeepTheirSamplesTogether) {
    // Stagger 4 and no line difference: the current line is 0, the delayed one 4.
    Start(0, 4, 5, 12, std::vector<uint8_t>(24, 0xCC));
    ctrl->m_StaggerOrder = 1;
    struct Case {
        uint8_t bitsPerPixel;
        std::vector<uint32_t> lines; // source line of each of the first 12 samples
    };
    const Case cases[] = {
        {24, {4, 4, 4, 0, 0, 0, 4, 4, 4, 0, 0, 0}},
        {8, {4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0}},
    };
    // The source changes from pixel to pixel: after three samples at 24 bits, after each one at 8
    // bits. Changing per sample at 24 bits would mix two lines within one pixel.
    for (const Case& c : cases) {
        ctrl->m_BitsPerPixel = c.bitsPerPixel;
        FillRing();
        std::vector<uint8_t> out(12);
        ASSERT_TRUE(ctrl->GetStgImageDataB(out.data(), 12));
        for (uint32_t s = 0; s < 12; ++s)
            EXPECT_EQ(out[s], RingByte(c.lines[s], s)) << int(c.bitsPerPixel) << " sample " << s;
    }
}

TEST_F(LineAssemblyTest, RawCopyWrapsAroundTheEndOfTheRawBuffer) {
    std::vector<uint8_t> raw(10);
    std::iota(raw.begin(), raw.end(), 1);
    Start(0, 0, 1, 8, raw);
    std::vector<uint8_t> out(7);
    ASSERT_TRUE(ctrl->GetRawImageB(out.data(), 7));
    // The first read took bytes 1 to 7. This one takes the last three, continues with three from
    // the front and leaves the read position at 3.
    ASSERT_TRUE(ctrl->GetRawImageB(out.data(), 6));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6),
              (std::vector<uint8_t>{8, 9, 10, 1, 2, 3}));
    EXPECT_EQ(ctrl->CurrentRawBuffer().read, ctrl->m_RawBuffer.get() + 3);
    // Exactly up to the last byte: the read position starts again at the front.
    ASSERT_TRUE(ctrl->GetRawImageB(out.data(), 7));
    EXPECT_EQ(ctrl->CurrentRawBuffer().read, ctrl->m_RawBuffer.get());

    // 16-bit samples wrap after the last whole sample and move in even counts.
    Start(0, 0, 1, 8, raw, true);
    std::vector<uint16_t> words(4, 0);
    ASSERT_TRUE(ctrl->GetRawImageW(words.data(), 6));
    // Of the 7 bytes asked for, 6 are moved: two words up to the end of the buffer and one from
    // its front. The fourth word keeps its initial 0, and the read position is 2.
    ASSERT_TRUE(ctrl->GetRawImageW(words.data(), 7));
    EXPECT_EQ(words[0], uint16_t(7 | (8 << 8)));
    EXPECT_EQ(words[1], uint16_t(9 | (10 << 8)));
    EXPECT_EQ(words[2], uint16_t(1 | (2 << 8)));
    EXPECT_EQ(words[3], 0);
    EXPECT_EQ(ctrl->CurrentRawBuffer().read, ctrl->m_RawBuffer.get() + 2);
}

TEST_F(LineAssemblyTest, ReadsOutsideAScan) {
    Start(0, 0, 1, 4, {1, 2, 3, 4});
    std::vector<uint8_t> out(4, 0xEE);
    // Without line difference the line is the raw line itself.
    ASSERT_TRUE(ctrl->GetImageDataB(out.data(), 4));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4}));

    // After the last data of the scan the reads deliver blank lines.
    ctrl->m_BytesFetched = 0;
    ctrl->m_BytesRemaining = 0;
    // A finished scan still succeeds and overwrites the output with zeros. An inactive scan,
    // below, makes all three reads fail.
    ASSERT_TRUE(ctrl->GetRawImageB(out.data(), 4));
    EXPECT_EQ(out, (std::vector<uint8_t>(4, 0)));

    ctrl->m_ScanActive = 0;
    EXPECT_FALSE(ctrl->GetRawImageB(out.data(), 4));
    EXPECT_FALSE(ctrl->GetImageDataB(out.data(), 4));
    EXPECT_FALSE(ctrl->GetStgImageDataB(out.data(), 4));
}

TEST_F(LineAssemblyTest, ALineLongerThanTheRingOrAMissingRingIsRefused) {
    Start(2, 0, 5, 6, std::vector<uint8_t>(12));
    std::vector<uint8_t> out(8);
    // The ring lines hold 6 bytes, so a request for 8 would read past their ends.
    EXPECT_FALSE(ctrl->GetImageDataB(out.data(), 8));
    ctrl->FreeDiffBuf();
    EXPECT_FALSE(ctrl->GetImageDataB(out.data(), 6));
}

TEST_F(LineAssemblyTest, DataThatNeverComesEndsTheWait) {
    // The wait runs on simulated time, so the 51 seconds before it gives up do not pass in
    // reality.
    fv::clock::ScopedSimulatedTime time(10000);
    Start(0, 0, 1, 4, {1, 2, 3, 4});
    // Two of the four bytes asked for are there, so the read has to wait for the rest, which
    // nothing delivers.
    ctrl->m_BytesFetched = 2;
    std::vector<uint8_t> out(4);
    EXPECT_FALSE(ctrl->GetRawImageB(out.data(), 4));
    // As long as the feed to a first line can take, no longer.
    EXPECT_GE(fv::clock::NowMicros(), 51'000'000u);
    EXPECT_LT(fv::clock::NowMicros(), 52'000'000u);
    EXPECT_EQ(ctrl->m_Fault, fv::driver::ScannerFault::DataNeverCame);
}

TEST(ImageFormat, LineDifferenceAndRawLineLength) {
    auto ctrl = std::make_unique<ScanCtrl>();
    ctrl->m_OpticalResolution = 2400;
    ctrl->SetLineDifference(32);
    struct Case {
        uint8_t bitsPerPixel;
        uint32_t yres;
        uint32_t lines;
    };
    // The difference is given at the optical resolution and scaled to the scan: 32 x 300 / 2400 =
    // 4 lines. At 8 and 16 bits per pixel there is only one colour and nothing to realign, so the
    // result is 0, as it is for a resolution of 0.
    const Case cases[] = {{24, 2400, 32}, {24, 300, 4}, {48, 75, 1}, {48, 4800, 64},
                          {8, 2400, 0},   {16, 600, 0}, {24, 0, 0}};
    for (const Case& c : cases) {
        ctrl->m_BitsPerPixel = c.bitsPerPixel;
        EXPECT_EQ(ctrl->GetLineDifference(c.yres), c.lines) << int(c.bitsPerPixel) << " " << c.yres;
    }
    ctrl->SetLineDifference(0);
    ctrl->m_BitsPerPixel = 24;
    EXPECT_EQ(ctrl->GetLineDifference(300), 0u);

    struct Length {
        uint8_t depth;
        int64_t bytes;
    };
    // For 100 pixels, depth 1 packs eight to a byte and rounds down to 12. Depths 9 and 10 take
    // one byte per pixel, 11 takes two, and the unknown depth 12 gives length 0.
    for (Length l :
         {Length{1, 12}, Length{8, 100}, Length{9, 100}, Length{10, 100}, Length{11, 200},
          Length{16, 200}, Length{24, 300}, Length{48, 600}, Length{12, 0}}) {
        EXPECT_EQ(ScanCtrl::CalcImageRawDataLen(100, l.depth), l.bytes) << int(l.depth);
    }
}

// Each line's buffer reads as zero whatever the lines before wrote within their bounds, a
// line of another length included, and a new length gives a new zeroed buffer.
TEST(ReadLineBuffer, EveryLineStartsFromZeros) {
    auto ctrl = std::make_unique<ScanCtrl>();
    constexpr size_t kBytes = 5000;
    const auto allZero = [](const uint8_t* p, size_t n) {
        return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
    };
    // (bound of this line's writes, bytes it then writes)
    const std::pair<size_t, size_t> lines[] = {{3000, 3000}, {700, 700}, {700, 0},
                                               {4100, 4100}, {9000, kBytes}, {10, 10}};
    int line = 0;
    for (const auto& [bound, writes] : lines) {
        // The second line's bound, 700, is smaller than the 3000 bytes written before it, so
        // clearing has to follow the earlier line's bound and not the new one. The bound of 9000
        // exceeds the buffer and must not carry the clearing past its 5000 bytes.
        uint8_t* p = ctrl->ReadLineBuffer(kBytes, bound);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(allZero(p, kBytes)) << "line " << line;
        // Writes stay within the announced bound, since the next call relies on it to know how
        // much may be dirty.
        std::memset(p, 0xA5, writes);
        ++line;
    }
    uint8_t* other = ctrl->ReadLineBuffer(1200, 1200);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(allZero(other, 1200));
}
