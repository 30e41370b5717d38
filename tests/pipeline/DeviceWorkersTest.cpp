// The preview and scan workers reading from the device on their own cooperative threads.
#include "DeviceTestSupport.h"

#include "pipeline/buffers/CImageBuffer.h"

using namespace fv::test;

namespace {

using DeviceWorkersTest = DeviceTest;

TEST_F(DeviceWorkersTest, ThePreviewWorkerFillsThePreviewBuffer) {
    TestDevice d;
    ASSERT_EQ(d.Initialize(), 0);
    SScanParam r = Request(300, 40, 20, 1, 8);
    d.SetScanParam(&r, true, 300, 300);
    // The request asks for 40 by 20 pixels at 8 bits, so the fake has to report 40 bytes a line
    // and 20 lines to agree with it.
    Fake().bytesPerLine = 40;
    Fake().lines = 20;
    ASSERT_EQ(d.Preview(), 0);
    d.WaitThreadClosed(true);
    short lines = 0;
    const unsigned char* preview = d.GetPreviewImage(&lines);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(lines, 20);
    EXPECT_EQ(preview[19 * 40 + 1], 20); // line 19, byte 1 of the driver's ramp
    EXPECT_EQ(d.GetScanError(), 0);
    EXPECT_EQ(Fake().Count("StopScan"), 1u);
}

TEST_F(DeviceWorkersTest, ACancelOrAnUnplugInTheMiddleOfAScanEndsIt) {
    struct Case {
        const char* name;
        int readAnswer; // the sixth read's answer
        bool cancel;    // the user cancels at the sixth read instead
        short error;
    };
    const Case cases[] = {{"cancel", 0, true, -128}, {"unplug", 155, false, 155}};
    for (const Case& c : cases) {
        Fake().Reset();
        fv::messages::ResetLastShownCode();
        TestDevice d;
        ASSERT_EQ(d.Initialize(), 0);
        SScanParam r = Request(300, 40, 100, 1, 8);
        d.SetScanParam(&r, false, 300, 300);
        Fake().bytesPerLine = 40;
        Fake().lines = 100;
        // Five reads succeed and the sixth takes the case's answer. For the cancel that answer is
        // 0, a successful read, so only the error set from the callback can end the scan.
        Fake().script["ReadScan"] = {0, 0, 0, 0, 0, c.readAnswer};
        if (c.cancel) {
            Fake().onCall = [&d](const std::string& name) {
                // The fake logs a call before it runs onCall, so the count already reads 6 during
                // the sixth read.
                if (name == "ReadScan" && Fake().Count("ReadScan") == 6)
                    d.SetScanError(-128);
            };
        }
        ASSERT_EQ(d.Scan(), 0);
        d.WaitThreadClosed(false);
        EXPECT_EQ(d.GetScanError(), c.error) << c.name;
        EXPECT_LE(d.GetLinesRead(), 6u) << c.name;
        EXPECT_EQ(Fake().Count("StopScan"), 1u) << c.name;
        // A cancel has to leave the last shown code at 0, while a lost device is reported to the
        // user with its 155.
        EXPECT_EQ(fv::messages::LastShownCode(), c.cancel ? 0 : 155) << c.name;
        EXPECT_FALSE(d.IsScanMode());
        d.CloseDriver();
    }
}

} // namespace
