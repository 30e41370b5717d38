#include "film/CDeraOneAttachment.h"
#include "pipeline/threads/CScanThread.h"

#include <gtest/gtest.h>

namespace {

class FilmScanner : public CScanner {
public:
    void SetFilmScanArea(TRect<uint32_t>&) override {}
};

TEST(CDeraOneAttachment, LibraryResultsAfterBothScans) {
    struct {
        uint8_t code;
        bool matches;
        short result;
    } const cases[] = {
        {0, true, 0},         {2, true, 0},          {3, true, 0},
        {21, true, 0},        // too small to clean: the visible scan as it is
        {21, false, -20005},  // a mismatch is an error, never a silent uncorrected image
        {1, true, -128},      {128, true, -128},     // a cancel, as the library or the callback said
        {80, true, -108},     {16, true, -20005},    {255, true, -20005},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDeraOneAttachment::MapResult(c.code, c.matches), c.result)
            << int(c.code) << " " << c.matches;
}

TEST(CDeraOneAttachment, LevelAndBudget) {
    EXPECT_EQ(CDeraOneAttachment::CorrectionLevel(1), 1);
    EXPECT_EQ(CDeraOneAttachment::CorrectionLevel(2), 0);
    EXPECT_EQ(CDeraOneAttachment::CorrectionLevel(0), 2);
    EXPECT_EQ(CDeraOneAttachment::CorrectionLevel(7), 1);
    EXPECT_EQ(CDeraOneAttachment::MemoryBudget(2400, 2400), 0x1400000u);
    EXPECT_EQ(CDeraOneAttachment::MemoryBudget(1200, 2400), 0x1400000u);
    EXPECT_EQ(CDeraOneAttachment::MemoryBudget(1200, 1200), 0xA00000u);
}

TEST(CDeraOneAttachment, RecordsOfTheTwoScans) {
    SScanInfo visible{};
    visible.left = 300.7;
    visible.top = 10;
    visible.width = 1000.9;
    visible.height = 700.2;
    visible.xResolution = 2400;
    visible.yResolution = 2400;
    tagDERA1_IMAGE_INFO vis{}, ir{};
    CDeraOneAttachment::MakeRecords(visible, 6006, 3, 48, 5200.0, true, vis, ir);
    EXPECT_EQ(vis.dwWidth, 1000u);
    EXPECT_EQ(vis.dwHeight, 700u);
    EXPECT_EQ(vis.dwRowBytes, 6006u);
    EXPECT_EQ(vis.dwPosX, 5500u); // 300.7 + 5200 truncated
    EXPECT_EQ(vis.cChannels, 3);
    EXPECT_EQ(vis.cBits, 16);
    EXPECT_EQ(vis.cInterleaved, 1);
    EXPECT_EQ(vis.cNegative, 1);
    // 120 x 2400 / 1200 = 240 wider, 60 x 2400 / 1200 = 120 to the left.
    EXPECT_EQ(ir.dwWidth, 1240u);
    EXPECT_EQ(ir.dwRowBytes, 1240u);
    EXPECT_EQ(ir.dwHeight, 700u);
    EXPECT_EQ(ir.dwPosX, 5380u);
    EXPECT_EQ(ir.dwResX, 2400u);
    EXPECT_EQ(ir.cChannels, 1);
    EXPECT_EQ(ir.cBits, 8);
    // A gray scan converted from colour: one channel of 16 bits.
    CDeraOneAttachment::MakeRecords(visible, 2002, 1, 16, 0, false, vis, ir);
    EXPECT_EQ(vis.cChannels, 1);
    EXPECT_EQ(vis.cBits, 16);
    EXPECT_EQ(vis.cNegative, 0);

    CDeraOneAttachment::MakeRecords(visible, 6006, 3, 48, 5200.0, true, vis, ir);
    EXPECT_TRUE(CDeraOneAttachment::PairMatches(vis, 6006ull * 700, ir, 1240ull * 700));
    EXPECT_FALSE(CDeraOneAttachment::PairMatches(vis, 6006ull * 699, ir, 1240ull * 700));
    EXPECT_FALSE(CDeraOneAttachment::PairMatches(vis, 6006ull * 700, ir, 1240ull * 701));
    ir.dwHeight = 699;
    EXPECT_FALSE(CDeraOneAttachment::PairMatches(vis, 6006ull * 700, ir, 1240ull * 699));
}

TEST(CDeraOneAttachment, ProgressUpToEightyAndACancelStopsTheLibrary) {
    FilmScanner scanner;
    CDeraOneAttachment step(&scanner);
    EXPECT_EQ(CDeraOneAttachment::GetCurrentDeraObject(), &step);
    // Before the library runs the base is 0 and the span 0: progress stays put.
    EXPECT_EQ(CDeraOneAttachment::DeraProgressProc(50), 0);
    scanner.SetScanError(-128);
    EXPECT_EQ(CDeraOneAttachment::DeraProgressProc(60), 1);
    {
        CDeraOneAttachment later(&scanner);
        EXPECT_EQ(CDeraOneAttachment::GetCurrentDeraObject(), &later);
    }
    EXPECT_EQ(CDeraOneAttachment::GetCurrentDeraObject(), nullptr);
    EXPECT_EQ(CDeraOneAttachment::DeraProgressProc(60), 0);
}

TEST(CDeraOneAttachment, NothingIsTakenOverWithoutFilmOrWithDustRemovalOff) {
    FilmScanner scanner;
    CDeraOneAttachment step(&scanner);
    SScanAttachParam record{};
    // The flatbed: every message passes.
    EXPECT_TRUE(step.Execute(msg_ScanStart, &record));
    EXPECT_TRUE(step.Execute(msg_ScanReadChunk, &record));
    EXPECT_EQ(record.result, 0);
}

} // namespace
