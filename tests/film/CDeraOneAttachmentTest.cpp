#include "film/CDeraOneAttachment.h"
#include "pipeline/threads/CScanThread.h"

#include <algorithm>
#include <cstring>

#include "core/support/PrivateTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class FilmScanner : public CScanner {
public:
    void SetFilmScanArea(TRect<uint32_t>&) override {}
};

// A film adapter whose scans deliver lines of one value and record the passes they were asked
// for; a cancel comes after `cancelAfter` lines of pass `cancelPass` (0 visible, 1 infrared).
class PassScanner : public CScanner {
public:
    // `asked`: the resolution the host asked for, when it is below the scan's.
    PassScanner(uint32_t resolution, uint16_t dera, uint32_t asked = 0, uint8_t bits = 24) {
        SScanParam r{};
        r.xResolution = r.yResolution = float(asked ? asked : resolution);
        r.area = TRect<double>(300, 100, 300 + 90, 100 + 60);
        r.scanClass = 2;
        r.scanBits = bits;
        r.outputClass = 2;
        r.outputBits = bits;
        r.dustRemoval = dera;
        r.film = 1;
        SetScanParam(&r, false, resolution, resolution);
    }
    void SetFilmScanArea(TRect<uint32_t>&) override {}
    short StartScan() override {
        SScanInfo info{};
        GetScanInfo(&info);
        passes.push_back(info);
        uint16_t* tables[3] = {};
        GetDownload2ndGamma(&tables[0], &tables[1], &tables[2]);
        tones.push_back(tables[1]);
        lines = 0;
        return 0;
    }
    short ContinueScan(long count, unsigned char* dst) override {
        const SScanInfo& info = passes.back();
        std::memset(dst, info.infraredPass ? 0xE0 : 0x80, size_t(info.rowBytes) * size_t(count));
        // Visible colour lines of one colour, red 0x30, green 0x90, blue 0xF0.
        if (colourLines && !info.infraredPass)
            for (size_t i = 0; i + 2 < size_t(info.rowBytes) * size_t(count); i += 3) {
                dst[i] = 0x30;
                dst[i + 1] = 0x90;
                dst[i + 2] = 0xF0;
            }
        lines += count;
        if (int(info.infraredPass) == cancelPass && lines >= cancelAfter)
            SetScanError(-128);
        return 0;
    }
    std::vector<SScanInfo> passes;
    std::vector<const uint16_t*> tones; // the green tone table each pass started with
    bool colourLines = false;
    long lines = 0;
    int cancelPass = -1;
    long cancelAfter = 0;
};

std::vector<std::string> TempFiles() {
    std::string folder;
    std::vector<std::string> names;
    if (fv::support::PrivateTempFolder("", folder) != 0)
        return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    return names;
}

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

// The infrared pass is a twentieth of an inch wider on each side, at 1200 dpi for a 2400 dpi
// scan; a cancel in either pass, or a step that cannot go on, leaves no temporary file.
TEST(CDeraOneAttachment, BothPassesAndNoFileLeftWhateverEndsThem) {
    struct {
        int cancelPass;
        short result;
    } const cases[] = {{0, -128}, {1, -128}, {-1, 0}};
    for (const auto& c : cases) {
        PassScanner scanner(2400, 1);
        scanner.cancelPass = c.cancelPass;
        scanner.cancelAfter = 20;
        CDeraOneAttachment step(&scanner);
        SScanAttachParam record{};
        EXPECT_FALSE(step.Execute(msg_ScanStart, &record)) << c.cancelPass;
        if (c.result != 0)
            EXPECT_EQ(record.result, c.result) << c.cancelPass;
        else
            EXPECT_NE(record.result, 0); // no parameter file for the library here
        EXPECT_TRUE(TempFiles().empty()) << c.cancelPass;
        ASSERT_GE(scanner.passes.size(), c.cancelPass == 0 ? 1u : 2u);
        EXPECT_EQ(scanner.passes[0].infraredPass, 0);
        EXPECT_EQ(scanner.passes[0].xResolution, 2400u);
        if (scanner.passes.size() > 1) {
            const SScanInfo& ir = scanner.passes[1];
            EXPECT_EQ(ir.infraredPass, 1);
            EXPECT_EQ(ir.xResolution, 1200u);
            EXPECT_EQ(ir.scanClass, 1);
            // 2400 dpi: left 300 - 120, width 90 + 240, both halved at 1200 dpi.
            EXPECT_DOUBLE_EQ(ir.left, 90);
            EXPECT_DOUBLE_EQ(ir.width, 165);
            EXPECT_DOUBLE_EQ(ir.height, 30);
            EXPECT_EQ(ir.rowBytes, 165u);
        }
        // The visible information is back for the scan thread.
        SScanInfo now{};
        scanner.GetScanInfo(&now);
        EXPECT_EQ(now.infraredPass, 0);
        EXPECT_EQ(now.xResolution, 2400u);
        step.Execute(msg_ScanEnd, &record);
        EXPECT_TRUE(TempFiles().empty());
    }
    fv::support::RemovePrivateTempFolder();
}

// A 16-bit frame asked for at 300 dpi and cleaned at 600: the visible pass starts without the
// device's tone tables (it comes in linear light, to be reduced before the curve), which are
// back for the infrared pass and after the step, whether the step ends or is cancelled in
// either pass, and no file is left.
TEST(CDeraOneAttachment, AReducedFrameIsScannedInLinearLightAndTheTablesComeBack) {
    std::vector<uint16_t> curve(65536);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = uint16_t(65535 - i);
    for (const int cancelPass : {-1, 0, 1}) {
        SCOPED_TRACE(cancelPass);
        PassScanner scanner(600, 1, 300, 48);
        scanner.SetDownload2ndGamma(curve.data(), curve.data(), curve.data());
        scanner.cancelPass = cancelPass;
        scanner.cancelAfter = 10;
        CDeraOneAttachment step(&scanner);
        SScanAttachParam record{};
        EXPECT_FALSE(step.Execute(msg_ScanStart, &record));
        EXPECT_NE(record.result, 0); // a cancel, or no parameter file for the library here
        ASSERT_GE(scanner.passes.size(), cancelPass == 0 ? 1u : 2u);
        EXPECT_EQ(scanner.passes[0].xResolution, 600u);
        EXPECT_EQ(scanner.tones[0], nullptr);
        if (scanner.passes.size() > 1)
            EXPECT_EQ(scanner.tones[1], curve.data());
        uint16_t* tables[3] = {};
        scanner.GetDownload2ndGamma(&tables[0], &tables[1], &tables[2]);
        EXPECT_EQ(tables[0], curve.data());
        EXPECT_EQ(tables[1], curve.data());
        EXPECT_EQ(tables[2], curve.data());
        step.Execute(msg_ScanEnd, &record);
        EXPECT_TRUE(TempFiles().empty());
    }
    // At the resolution it scans at, the frame comes through the device's tables.
    PassScanner scanner(600, 1, 0, 48);
    scanner.SetDownload2ndGamma(curve.data(), curve.data(), curve.data());
    CDeraOneAttachment step(&scanner);
    SScanAttachParam record{};
    step.Execute(msg_ScanStart, &record);
    ASSERT_FALSE(scanner.tones.empty());
    EXPECT_EQ(scanner.tones[0], curve.data());
    step.Execute(msg_ScanEnd, &record);
    fv::support::RemovePrivateTempFolder();
}

// With dust removal the final chain leaves gray conversion, masking, the tone curves and colour
// matching to this step: a gray film scan whose flow converts colour to gray and applies the
// user's tone curve writes gray lines through that curve, and says so to its caller; the
// infrared pass stays as scanned.
TEST(CDeraOneAttachment, VisibleLinesGetTheCorrectionsTheChainLeavesToTheStep) {
    PassScanner scanner(600, 1);
    scanner.colourLines = true;
    CScanFlow flow;
    // A final film scan in 8-bit gray: converted from colour, soft gamma on.
    SScanFlow* row = flow.Change(SFlowHeader{6, 1, 0x10});
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->toGray, 0u);
    ASSERT_NE(row->softGamma, 0u);
    std::vector<uint16_t> inverse(65536);
    for (size_t i = 0; i < inverse.size(); ++i)
        inverse[i] = uint16_t(65535 - i);
    scanner.SetUserGamma(inverse.data(), inverse.data(), inverse.data());

    CDeraOneAttachment step(&scanner);
    step.TakeCorrections();
    SScanInfo info{};
    scanner.GetScanInfo(&info);
    const auto w = uint32_t(info.width), h = uint32_t(info.height);
    ASSERT_GT(w, 0u);
    ASSERT_GT(h, 0u);
    info.rowBytes = 3 * w;
    scanner.SetScanInfo(&info);
    std::string folder;
    ASSERT_EQ(fv::support::PrivateTempFolder("", folder), 0);
    for (const bool infrared : {false, true}) {
        SCOPED_TRACE(infrared ? "infrared" : "visible");
        CBandFile file;
        ASSERT_EQ(file.Create(folder, "lines.tmp"), 0);
        uint8_t scanClass = 2, bits = 24;
        uint32_t rowBytes = info.rowBytes;
        ASSERT_EQ(step.Scan(w, h, w, h, scanClass, bits, rowBytes, infrared, file), 0);
        uint64_t size = 0;
        ASSERT_EQ(file.GetSize(size), 0);
        std::vector<unsigned char> bytes(size);
        ASSERT_EQ(file.ReadAt(0, bytes.data(), size), 0);
        file.Delete();
        if (infrared) {
            EXPECT_EQ(scanClass, 2);
            EXPECT_EQ(size, uint64_t(info.rowBytes) * h);
            EXPECT_EQ(bytes[0], 0x30);
            EXPECT_EQ(bytes[2], 0xF0);
            continue;
        }
        // Gray (3 x 48 + 6 x 144 + 240) / 10 = 124, through the inverting curve 131.
        EXPECT_EQ(scanClass, 1);
        EXPECT_EQ(bits, 8);
        EXPECT_EQ(rowBytes, w);
        ASSERT_EQ(size, uint64_t(w) * h);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 131), std::ptrdiff_t(size));
    }
    fv::support::RemovePrivateTempFolder();
}

} // namespace
