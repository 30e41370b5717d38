/*
 * Tests the common scanner base class through a small subclass that exposes its computed scan data
 * and counts requests for the actual resolution. A scan request is turned into device geometry,
 * row size and threshold by SetScanParam; StartScan then makes the row buffer that AppendImageData
 * fills. That order matters, since the buffer is sized from the computed values. One test uses a
 * second thread to end an append that finds the buffer full.
 */
#include "pipeline/device/CScanner.h"

#include "core/runtime/CThread.h"
#include "pipeline/buffers/CImageBuffer.h"
#include "pipeline/device/CScanFlow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The base device with what a test wants to see of it.
class Device : public CScanner {
public:
    void SetFilmScanArea(TRect<uint32_t>&) override {}
    void GetActualResolution(const SScanParam& r, unsigned long& x, unsigned long& y,
                             bool p) override {
        // Counts the call and then leaves the answer to the base class, so the results stay those
        // of the real code.
        ++actualAsked;
        CScanner::GetActualResolution(r, x, y, p);
    }
    const SScanInfo& Info() const { return mScanInfo; }
    int actualAsked = 0;
};

SScanParam Request(float resolution, double width, double height, uint8_t scanClass,
                   uint8_t bits) {
    SScanParam r{};
    r.xResolution = r.yResolution = resolution;
    r.area = TRect<double>(0, 0, width, height);
    r.scanClass = r.outputClass = scanClass;
    r.scanBits = r.outputBits = bits;
    r.dustRemoval = 3;
    return r;
}

TEST(CScanner, RowBytesAndWidthOfEachClass) {
    struct Case {
        uint8_t scanClass, bits;
        double width;
        uint32_t rowBytes;
        double deviceWidth;
    };
    const Case cases[] = {
        {0, 1, 13, 2, 16}, // line art rounds up to whole bytes and widens to them
        {1, 8, 13, 13, 13},
        {1, 16, 13, 26, 13},
        {2, 24, 13, 39, 13},
        {2, 48, 13, 78, 13},
    };
    for (const Case& c : cases) {
        Device d;
        SScanParam r = Request(300, c.width, 5, c.scanClass, c.bits);
        d.SetScanParam(&r, false, 300, 300);
        EXPECT_EQ(d.Info().rowBytes, c.rowBytes) << int(c.scanClass) << "/" << int(c.bits);
        EXPECT_EQ(d.Info().width, c.deviceWidth);
        EXPECT_EQ(d.actualAsked, 0); // both resolutions given
    }
}

TEST(CScanner, GeometryGoesToTheActualResolutionWhichIsAskedForWhenNotGiven) {
    Device d;
    SScanParam r = Request(150, 300, 200, 2, 24);
    r.area = TRect<double>(30, 60, 330, 260);
    d.SetScanParam(&r, true, 0, 0);
    EXPECT_EQ(d.actualAsked, 1);
    // From 150 to 600 across is a factor of 4, and from 150 to 300 down a factor of 2: left 30
    // becomes 120, top 60 becomes 120, and 300 × 200 becomes 1200 × 400. At 3 bytes a pixel that
    // is 3600 bytes a row.
    d.SetScanParam(&r, true, 600, 300);
    EXPECT_EQ(d.actualAsked, 1);
    EXPECT_DOUBLE_EQ(d.Info().left, 120);
    EXPECT_DOUBLE_EQ(d.Info().top, 120);
    EXPECT_DOUBLE_EQ(d.Info().width, 1200);
    EXPECT_DOUBLE_EQ(d.Info().height, 400);
    EXPECT_EQ(d.Info().rowBytes, 3600u);
}

TEST(CScanner, LineArtThresholdIsSpreadWhenTheFlowMakesBlackAndWhiteItself) {
    CScanFlow flow;
    SScanFlow* row = flow.Change(SFlowHeader{0, 0, kFlowBlackWhite});
    ASSERT_NE(row, nullptr);
    // The row belongs to the shared flow table, not to this test, so the value must be put back at
    // the end. The loop uses only EXPECT checks, which do not return early and skip that.
    const uint32_t saved = row->toBlackWhite;
    struct Case {
        uint32_t selector;
        uint16_t setting;
        uint8_t threshold;
    };
    // Selector 1 passes the setting through. Selector 2 raises middle values, 128 to 142, but
    // keeps the ends 0 and 255 in place.
    const Case cases[] = {{1, 128, 128}, {2, 128, 142}, {2, 127, 140}, {2, 255, 255}, {2, 0, 0}};
    for (const Case& c : cases) {
        row->toBlackWhite = c.selector;
        Device d;
        SScanParam r = Request(300, 100, 5, 0, 1);
        r.threshold = c.setting;
        d.SetScanParam(&r, false, 300, 300);
        EXPECT_EQ(d.Info().threshold, c.threshold) << c.selector << "/" << c.setting;
    }
    row->toBlackWhite = saved;
}

TEST(CScanner, TheLineBufferHoldsAtMostTwoMegabytes) {
    Device d;
    SScanParam r = Request(300, 5000, 1000, 2, 48);
    d.SetScanParam(&r, false, 300, 300);
    ASSERT_EQ(d.StartScan(), 0);
    ASSERT_NE(d.GetImageBuffer(), nullptr);
    EXPECT_EQ(d.GetImageBuffer()->GetRowBytes(), 30000u);
    // A row is 5000 × 6 = 30000 bytes and 2097152 / 30000 = 69.9, so 69 whole rows fit, far fewer
    // than the 1000 of the scan.
    EXPECT_EQ(d.GetImageBuffer()->GetCapacity(), 69u);
    EXPECT_EQ(d.GetImageWidthBytes(), 30000u);
}

TEST(CScanner, AScanBelowAPixelWideFailsToStartInsteadOfMakingAnEmptyBuffer) {
    Device d;
    SScanParam r = Request(300, 0.5, 10, 2, 24);
    d.SetScanParam(&r, false, 300, 300);
    EXPECT_NE(d.StartScan(), 0);
    EXPECT_EQ(d.GetImageBuffer(), nullptr);
}

// A worker that stops the scan the first time it runs.
class Canceller : public CThread {
public:
    explicit Canceller(CScanner* d) : CThread(5, 0x40000), mDevice(d) {}
    // Never returns: after setting the error it suspends itself, and would set it again if
    // resumed.
    void* Run() override {
        for (;;) {
            mDevice->SetScanError(-128);
            Suspend();
        }
    }
    CScanner* mDevice;
};

TEST(CScanner, AppendingToAFullBufferGivesUpWhenAnotherThreadStopsTheScan) {
    CThread::SetMainThreadID(0);
    Device d;
    SScanParam r = Request(300, 10, 2, 1, 8);
    d.SetScanParam(&r, false, 300, 300);
    ASSERT_EQ(d.StartScan(), 0);
    std::vector<unsigned char> row(10, 7);
    // The scan has 2 rows and the buffer takes both. False means that the scan goes on; true, as
    // below, that it has been stopped.
    EXPECT_FALSE(d.AppendImageData(row.data()));
    EXPECT_FALSE(d.AppendImageData(row.data()));
    auto* canceller = new Canceller(&d);
    canceller->Resume();
    EXPECT_TRUE(d.AppendImageData(row.data()));
    // Still 2, so the row that found no room was not stored.
    EXPECT_EQ(d.GetImageBuffer()->GetCurrentPos(), 2u);
    // The worker keeps a pointer to d, so it has to be gone before d leaves scope.
    CThread::CleanupThreads();
}

TEST(CScanner, ProfilesNamesAndDriverTexts) {
    Device d;
    SCMMProfInfo profile{};
    profile.fileName[0] = 9;
    d.SetCMProf(kOutputProfile, &profile, 1);
    // The flag is part of the lookup: a profile set here is found with false but not with true.
    EXPECT_EQ(d.GetCMProf(kOutputProfile, true), nullptr);
    ASSERT_NE(d.GetCMProf(kOutputProfile, false), nullptr);
    EXPECT_EQ(d.GetCMProf(kOutputProfile, false)->fileName[0], 9);
    EXPECT_EQ(d.GetCMProf(EProfileType(2), false), nullptr);

    unsigned char name[300];
    // The filler has no zero byte, so the comparison holds only if GetDeviceName ends the text
    // itself.
    std::memset(name, 0xAA, sizeof name);
    d.GetDeviceName(name);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "       "); // no name yet: only the blanks
}

} // namespace
