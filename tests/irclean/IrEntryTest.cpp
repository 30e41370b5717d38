// The entry: its checks, the band plan under a memory budget, the merging of band results,
// the progress relay and the file access.
#include "IrFixture.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace fv::irtest {
namespace {

// What Record answers to the library. It is global, like the list of percentages, because the
// callback is a plain function with no context argument; the IrEntry fixture resets it before each
// test.
uint8_t gAnswer = 0;
std::vector<uint8_t> gPercents;
uint8_t Record(uint8_t percent) {
    gPercents.push_back(percent);
    return gAnswer;
}

// Puts both scans of a frame on disk for one run. The library corrects the visible file in place,
// so Visible() reads back the result, and a test that needs an uncorrected scan again makes a new
// Files.
struct Files {
    test::TempDir dir;
    FSSpec vis{}, ir{};
    explicit Files(const SyntheticFrame& f) {
        vis = WriteSpec(dir / "vis", f.dirty);
        ir = WriteSpec(dir / "ir", f.infrared);
    }
    std::vector<uint8_t> Visible() { return ReadBytes(dir / "vis"); }
};

// Runs the entry with the recording callback and a cleared list, so gPercents afterwards belongs
// to this run alone. The image descriptions are passed apart from the files, which lets a test
// describe something other than what the files hold.
uint8_t Execute(Files& files, const tagDERA1_IMAGE_INFO& vis, const tagDERA1_IMAGE_INFO& ir,
                uint32_t budget, const std::vector<uint8_t>& params) {
    gPercents.clear();
    return Dera1Execute(&files.vis, &vis, &files.ir, &ir, budget, params.data(),
                        uint32_t(params.size()), kProduct, 1, 10, &Record);
}

class IrEntry : public ::testing::Test {
protected:
    void SetUp() override { gAnswer = 0; }
    const std::vector<uint8_t> params = ParamFile(irclean::ShippedIrParameters());
};

TEST_F(IrEntry, RefusesBadArgumentsBeforeTouchingFiles) {
    FrameSpec spec;
    spec.width = 64;
    spec.height = 40;
    const SyntheticFrame f = MakeFrame(spec);
    Files files(f);
    const std::vector<uint8_t> before = files.Visible();
    const uint8_t* data = params.data();
    const uint32_t size = uint32_t(params.size());
    // Each of the seven calls nulls one pointer and keeps the rest valid, so the code returned can
    // only come from that one.
    EXPECT_EQ(Dera1Execute(nullptr, &f.vis, &files.ir, &f.ir, 1 << 20, data, size, kProduct, 1, 10,
                           &Record),
              kDera1NullPointer);
    EXPECT_EQ(Dera1Execute(&files.vis, nullptr, &files.ir, &f.ir, 1 << 20, data, size, kProduct, 1,
                           10, &Record),
              kDera1NullPointer);
    EXPECT_EQ(Dera1Execute(&files.vis, &f.vis, nullptr, &f.ir, 1 << 20, data, size, kProduct, 1, 10,
                           &Record),
              kDera1NullPointer);
    EXPECT_EQ(Dera1Execute(&files.vis, &f.vis, &files.ir, nullptr, 1 << 20, data, size, kProduct, 1,
                           10, &Record),
              kDera1NullPointer);
    EXPECT_EQ(Dera1Execute(&files.vis, &f.vis, &files.ir, &f.ir, 1 << 20, nullptr, size, kProduct,
                           1, 10, &Record),
              kDera1NullPointer);
    EXPECT_EQ(Dera1Execute(&files.vis, &f.vis, &files.ir, &f.ir, 1 << 20, data, size, nullptr, 1,
                           10, &Record),
              kDera1NullPointer);
    EXPECT_EQ(Dera1Execute(&files.vis, &f.vis, &files.ir, &f.ir, 1 << 20, data, size, kProduct, 1,
                           10, nullptr),
              kDera1NullPointer);

    struct Case {
        const char* what;
        std::function<void(tagDERA1_IMAGE_INFO&, tagDERA1_IMAGE_INFO&)> change;
        uint8_t expected;
    };
    // At 1200 dpi the vertical margin is the shift range, 3 rows: 7 rows are the least.
    const Case cases[] = {
        {"6 rows", [](auto& v, auto& i) { v.dwHeight = i.dwHeight = 6; }, kDera1BadSize},
        {"heights differ", [](auto&, auto& i) { i.dwHeight -= 1; }, kDera1BadSize},
        {"short rows", [](auto& v, auto&) { v.dwRowBytes -= 1; }, kDera1BadSize},
        {"two channels", [](auto& v, auto&) { v.cChannels = 2; }, kDera1BadChannels},
        {"infrared colour", [](auto&, auto& i) { i.cChannels = 3; }, kDera1BadChannels},
        {"12 bits", [](auto& v, auto&) { v.cBits = 12; }, kDera1BadBits},
        {"16-bit infrared", [](auto&, auto& i) { i.cBits = 16; }, kDera1BadBits},
        {"planar colour", [](auto& v, auto&) { v.cInterleaved = 0; }, kDera1NotInterleaved},
        {"unequal resolution", [](auto& v, auto&) { v.dwResY = 600; }, kDera1BadResolution},
        {"infrared resolution", [](auto&, auto& i) { i.dwResX = i.dwResY = 600; },
         kDera1BadResolution},
        {"resolution without a row",
         [](auto& v, auto& i) { v.dwResX = v.dwResY = i.dwResX = i.dwResY = 1600; },
         kDera1SubBlockContent},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case, so that one change does not carry over into the next and
        // hide which check answered.
        tagDERA1_IMAGE_INFO vis = f.vis, ir = f.ir;
        c.change(vis, ir);
        EXPECT_EQ(Execute(files, vis, ir, 1 << 20, params), c.expected) << c.what;
    }
    // None of the refusals above may have altered the visible scan or reported progress.
    EXPECT_EQ(files.Visible(), before);
    EXPECT_TRUE(gPercents.empty());

    // 7 rows pass the margin test; a missing file then gives the file error.
    tagDERA1_IMAGE_INFO vis = f.vis, ir = f.ir;
    // The files still hold 40 rows; describing fewer than a file contains is accepted, so only the
    // missing file can cause the error below.
    vis.dwHeight = ir.dwHeight = 7;
    FSSpec missing{};
    // fnfErr is the wanted answer: the spec has to name a file that does not exist. It then stands
    // in for the infrared scan and after that for the visible one.
    ASSERT_EQ(files::PathToSpec(files.dir / "missing", missing), fnfErr);
    EXPECT_EQ(Dera1Execute(&files.vis, &vis, &missing, &ir, 1 << 20, data, size, kProduct, 1, 10,
                           &Record),
              kDera1FileError);
    EXPECT_EQ(
        Dera1Execute(&missing, &vis, &files.ir, &ir, 1 << 20, data, size, kProduct, 1, 10, &Record),
        kDera1FileError);

    // wIrReduce other than 1.
    irclean::IrParameterBlock block = irclean::ShippedIrParameters();
    // Changes each row of the table, so the bad value is met whichever row the resolution selects.
    for (auto& row : block.rows)
        row.irReduce = 0;
    EXPECT_EQ(Execute(files, f.vis, f.ir, 1 << 20, ParamFile(block)), kDera1ParamRange);
}

TEST_F(IrEntry, ShortFilesFailAndLeaveNothingReportedAsDone) {
    FrameSpec spec;
    spec.width = 64;
    spec.height = 40;
    const SyntheticFrame f = MakeFrame(spec);
    Files files(f);
    tagDERA1_IMAGE_INFO vis = f.vis;
    vis.dwOffset = 16; // the image would run 16 bytes past the end of the file
    EXPECT_EQ(Execute(files, vis, f.ir, 1 << 20, params), kDera1FileError);
    tagDERA1_IMAGE_INFO ir = f.ir;
    // The infrared file ends exactly with its last row, so a start even one byte later runs past
    // the end. The visible description is the right one again, leaving this as the only cause.
    ir.dwOffset = 1;
    EXPECT_EQ(Execute(files, f.vis, ir, 1 << 20, params), kDera1FileError);
}

// Budget arithmetic at 1200 dpi, 8-bit colour 360 wide: O = 24 (octagon reach), M = 3,
// rows V = 1080, I = 480, S = 360; fixed part 3 * 29160 + 2 * 12960 + 2 * 9720 = 132840.
TEST_F(IrEntry, BudgetDecidesBetweenOneBandManyAndRefusal) {
    FrameSpec spec;
    spec.height = 300;
    const SyntheticFrame f = MakeFrame(spec);
    struct Case {
        uint32_t budget;
        uint8_t expected;
        uint16_t bands;
    };
    const Case cases[] = {
        {300 * 1920, kDera1Ok, 1},     // the whole job fits exactly
        {300 * 1920 - 1, kDera1Ok, 2}, // J = 230: (300 - 54) / 230 and a remainder
        {132840 - 1, kDera1BudgetTooSmall, 1},
        {132840 + 1920 * 23, kDera1BudgetTooSmall, 1}, // 23 band rows < the overlap
        {132840 + 1920 * 24, kDera1Ok, 11},            // (300 - 54) / 24 = 10 and 6 over
    };
    for (const Case& c : cases) {
        Files files(f);
        // The refused cases expect 1, the value set here. Without the reset they would see the
        // count left by the case before.
        gwBandCnt = 1;
        EXPECT_EQ(Execute(files, f.vis, f.ir, c.budget, params), c.expected) << c.budget;
        EXPECT_EQ(gwBandCnt, c.bands) << c.budget;
    }
}

// All bands give nothing: 2; one band with dust among clean ones: 0. A clean frame is left
// as it was.
TEST_F(IrEntry, SoftBandResultsMerge) {
    FrameSpec spec;
    spec.height = 300;
    spec.defects = false;
    const SyntheticFrame clean = MakeFrame(spec);
    // Room for 60 rows a band beyond the fixed part: by the arithmetic of the budget test, 246 /
    // 60 gives four bands and 6 rows over, so five. The checks ask only for three or more.
    const uint32_t manyBands = 132840 + 1920 * 60;
    {
        Files files(clean);
        EXPECT_EQ(Execute(files, clean.vis, clean.ir, manyBands, params), kDera1NothingFound);
        EXPECT_GE(gwBandCnt, 3);
        // Compared byte for byte, so writing the bands back must not change a single sample of a
        // clean frame.
        EXPECT_EQ(files.Visible(), clean.dirty);
    }
    spec.defects = true;
    spec.defectRows = 0.3;
    const SyntheticFrame top = MakeFrame(spec);
    Files files(top);
    // Success in one band outweighs the nothing-found of the others in the merged result.
    EXPECT_EQ(Execute(files, top.vis, top.ir, manyBands, params), kDera1Ok);
    EXPECT_GE(gwBandCnt, 3);
}

// Only the answer 1 cancels; any other answer of the caller goes on.
TEST_F(IrEntry, OnlyAnswerOneCancels) {
    FrameSpec spec;
    spec.width = 120;
    spec.height = 100;
    const SyntheticFrame f = MakeFrame(spec);
    {
        Files files(f);
        // Nonzero but not 1, so a relay that took any nonzero answer for a cancel would fail here.
        gAnswer = 128;
        EXPECT_EQ(Execute(files, f.vis, f.ir, 1 << 20, params), kDera1Ok);
    }
    Files files(f);
    gAnswer = 1;
    EXPECT_EQ(Execute(files, f.vis, f.ir, 1 << 20, params), kDera1Cancelled);
    // The first report was answered with 1, and no second one may follow.
    EXPECT_EQ(gPercents.size(), 1u);
}

// Drives the relay directly by setting the globals a run would set: the caller's function, the
// stage weights and their total, the band and the stage number. The IrEntry fixture is not used,
// so the answer and the list are reset by hand.
TEST(IrProgress, RelayWeighsStagesAndBands) {
    // Three bands, the second; stages 0 and 1 done (weight 2 of 10); half of stage 2 (weight 1).
    fnCallBackFnc = &Record;
    gPercents.clear();
    gAnswer = 0;
    // Ten stages of weight 1 add up to the total of 10 set below; the total has to agree with the
    // weights for the shares to come out right.
    for (int i = 0; i < 20; ++i)
        gcCallWeight[i] = i < 10 ? 1 : 0;
    gwWeightTotal = 10;
    gwBandCnt = 3;
    gwBandNo = 2;
    gwCalNo = 0;
    CallBackFnc(0);
    gwCalNo = 1;
    CallBackFnc(0);
    gwCalNo = 2;
    // The argument is the percentage within the current stage. The sum is 33.33 + 6.67 + 1.67 =
    // 41.67 and is reported as 41: fractions are cut, not rounded, as 36.67 giving 36 shows too.
    CallBackFnc(50);
    ASSERT_EQ(gPercents.size(), 3u);
    EXPECT_EQ(gPercents[0], 33); // 100 / 3 * 1
    EXPECT_EQ(gPercents[1], 36); // + 1 * 100 / 3 / 10
    EXPECT_EQ(gPercents[2], 41); // + 2 * 100 / 3 / 10 + 1 * 100 / 3 / 10 * 0.5

    tagDERA1_CORRECT_PARAM p = ToParam(ShippedRow(0, 1200, 1));
    Calc_CallWeight(&p);
    const uint8_t expected[] = {1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(gcCallWeight[i], expected[i]) << i;
    EXPECT_EQ(gwWeightTotal, 9);
    // Three pattern passes make that stage weigh 3 instead of 1, and the two zeroed settings each
    // drop a stage. Later stages move up to close the gaps, so the closing 0 is at index 8 instead
    // of 10. The total stays 9 (two more, two fewer), so only the single weights show the change.
    p.wPatternPasses = 3;
    p.wExpandRadius = 0;
    p.wAverageWeightOctagon = 0;
    Calc_CallWeight(&p);
    const uint8_t fewer[] = {1, 1, 0, 1, 1, 3, 1, 1, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(gcCallWeight[i], fewer[i]) << i;
    EXPECT_EQ(gwWeightTotal, 9);
}

TEST(IrHelpers, FileHelpersAndDispatchTable) {
    test::TempDir dir;
    const FSSpec spec = WriteSpec(dir / "f", {1, 2, 3, 4});
    FILE* f = WMCFileOpen(&spec);
    ASSERT_NE(f, nullptr);
    uint8_t buf[4] = {};
    // Arguments are the offset, the byte count and the buffer: three bytes from offset 1 are 2, 3
    // and 4. The result is 1 on success and 0 when fewer bytes remain than asked for.
    EXPECT_EQ(WMCReadFile(f, 1, 3, buf), 1);
    EXPECT_EQ(buf[2], 4);
    EXPECT_EQ(WMCReadFile(f, 2, 3, buf), 0); // only two bytes left
    const uint8_t data[2] = {9, 8};
    // Writing two bytes at offset 3 replaces the 4 and lengthens the file by one. The file is
    // closed before it is read back, since buffered output may not have reached the disk until
    // then.
    EXPECT_EQ(WMCWriteFile(f, 3, 2, data), 1);
    WMCFileClose(f);
    EXPECT_EQ(ReadBytes(dir / "f"), (std::vector<uint8_t>{1, 2, 3, 9, 8}));
    EXPECT_EQ(WMCGetFileSize(), 0u);
    void* block = WMCMemoryHunt(100);
    EXPECT_NE(block, nullptr);
    WMCMemoryFree(block);
    uint16_t values[] = {5, 2, 9, 2};
    // The comparison function sorts upwards and must cope with equal values: 5, 2, 9, 2 becomes 2,
    // 2, 5, 9.
    qsort(values, 4, sizeof values[0], &minus);
    EXPECT_EQ(values[0], 2);
    EXPECT_EQ(values[3], 9);
    // The table has to lead to the same entry and relay functions that the tests call directly.
    EXPECT_EQ(theShlbDispatchTable.zero, 0u);
    EXPECT_EQ(theShlbDispatchTable.version, 0x10000u);
    EXPECT_EQ(theShlbDispatchTable.execute, &Dera1Execute);
    EXPECT_EQ(theShlbDispatchTable.callBack, &CallBackFnc);
}

} // namespace
} // namespace fv::irtest
