// A preview on the emulated scanner read by the preview thread into the preview image, with
// the messages the windows see.
#include "PreviewOnEmulator.h"

#include "core/runtime/CMessageSender.h"
#include "pipeline/device/CFV101.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Message = fv::test::PreviewRows;
using Recorder = fv::test::PreviewRecorder;

class PreviewThreadTest : public fv::test::PreviewOnEmulatorTest {
protected:
    // 300 x 120 pixels of colour at 150 dpi.
    static constexpr int kWidth = 300, kHeight = 120;

    // Asks for the whole test area. The flag passed as true selects the preview settings, where
    // the scan thread's tests pass false.
    static void Request(CFV101& d) {
        SScanParam r{};
        r.xResolution = r.yResolution = 150;
        r.area = TRect<double>(0, 0, kWidth, kHeight);
        r.scanClass = r.outputClass = 2;
        r.scanBits = r.outputBits = 24;
        r.dustRemoval = 3;
        d.SetScanParam(&r, true, 150, 150);
    }
    static std::unique_ptr<CImage> PreviewImage() {
        // Rect takes top, left, bottom, right, so the height comes before the width, unlike in the
        // TRect of Request.
        return std::make_unique<CImage>(Rect{0, 0, kHeight, kWidth}, 150, 8, 3, 0,
                                        kImageClassFlatbed, 0);
    }
    // Runs one preview to its end.
    static void RunPreview(CFV101& d) {
        // The rows are read on another thread, so a failed start is not seen in this return value
        // but in GetScanError after the wait. No result may be checked before the thread has
        // closed.
        ASSERT_EQ(d.Preview(), 0);
        d.WaitThreadClosed(true);
    }
};

TEST_F(PreviewThreadTest, APreviewFillsTheImageBandByBand) {
    CFV101 d;
    ASSERT_TRUE(d.Find(false));
    ASSERT_EQ(d.Initialize(), 0);
    Request(d);
    auto image = PreviewImage();
    d.SetPreviewImage(image.get());
    Recorder recorder;
    RunPreview(d);
    EXPECT_EQ(d.GetScanError(), 0);

    // The band height comes from the device, so the expected messages are built from it. With
    // bands of 50 rows they would be (0, 50), (50, 100), (100, 120) and the closing (0, 0).
    const unsigned long band = (unsigned long)d.GetBandPixel(true);
    ASSERT_GT(band, 0u);
    std::vector<Message> expected;
    for (unsigned long first = 0; first < kHeight; first += band)
        expected.emplace_back(first, std::min<unsigned long>(first + band, kHeight));
    expected.emplace_back(0, 0);
    EXPECT_EQ(recorder.rows, expected);

    // The image holds the rows of the preview buffer, and they are the scanner's picture,
    // not the white an image starts with.
    short lines = 0;
    const unsigned char* preview = d.GetPreviewImage(&lines);
    EXPECT_EQ(lines, kHeight);
    std::vector<unsigned char> raw(size_t(kWidth) * 3 * kHeight);
    ASSERT_EQ(noErr, image->GetRawData(raw.data(), 0, 0, 0, 0));
    EXPECT_EQ(0, std::memcmp(raw.data(), preview, raw.size()));
    size_t white = 0;
    for (unsigned char v : raw)
        white += v == 0xFF;
    // Guards against a comparison that succeeds merely because both buffers are blank.
    EXPECT_LT(white, raw.size() / 2);
    // The device holds a plain pointer while the test owns the image, which is destroyed before
    // the device because it was declared later. The pointer is therefore cleared first.
    d.SetPreviewImage(nullptr);
    d.CloseDriver();
}

TEST_F(PreviewThreadTest, ACancelEndsThePreviewAfterTheBandInHand) {
    CFV101 d;
    ASSERT_TRUE(d.Find(false));
    ASSERT_EQ(d.Initialize(), 0);
    Request(d);
    auto image = PreviewImage();
    d.SetPreviewImage(image.get());
    Recorder recorder;
    // The cancel is set from within the first band's message, so exactly one band and the closing
    // (0, 0) are expected.
    recorder.onBand = [&] { d.SetScanError(-128); };
    RunPreview(d);
    EXPECT_EQ(d.GetScanError(), -128);
    ASSERT_EQ(recorder.rows.size(), 2u);
    EXPECT_EQ(recorder.rows[0].first, 0u);
    EXPECT_EQ(recorder.rows[1], Message(0, 0));
    EXPECT_FALSE(d.IsScanMode());

    // The next preview starts afresh and runs to its end.
    recorder.onBand = nullptr;
    recorder.rows.clear();
    RunPreview(d);
    // The test does not clear the -128 itself, so a zero here shows that a new preview resets the
    // earlier error.
    EXPECT_EQ(d.GetScanError(), 0);
    EXPECT_EQ(recorder.rows.back(), Message(0, 0));
    EXPECT_EQ(recorder.rows[recorder.rows.size() - 2].second, (unsigned long)kHeight);
    d.SetPreviewImage(nullptr);
    d.CloseDriver();
}

TEST_F(PreviewThreadTest, WithoutAnImageOnlyTheEndIsAnnounced) {
    CFV101 d;
    ASSERT_TRUE(d.Find(false));
    ASSERT_EQ(d.Initialize(), 0);
    Request(d);
    Recorder recorder;
    RunPreview(d);
    EXPECT_EQ(d.GetScanError(), 0);
    EXPECT_EQ(recorder.rows, std::vector<Message>{Message(0, 0)});
    short lines = 0;
    d.GetPreviewImage(&lines);
    EXPECT_EQ(lines, kHeight); // the rows were read all the same
    d.CloseDriver();
}

TEST_F(PreviewThreadTest, AFailedStartIsPostedAndStillEndsThePreview) {
    CFV101 d;
    ASSERT_TRUE(d.Find(false));
    ASSERT_EQ(d.Initialize(), 0);
    Request(d);
    auto image = PreviewImage();
    d.SetPreviewImage(image.get());
    CMessageSender sender;
    Recorder recorder;
    // The scanner is unplugged only after Initialize has succeeded, so that the failure falls into
    // the start of the preview.
    scanner_->SetPlugged(false);
    RunPreview(d);
    const short error = d.GetScanError();
    EXPECT_NE(error, 0);
    // The second parameter starts at 1, so the zero expected below must have been written by the
    // message lookup.
    unsigned long p1 = 0, p2 = 1;
    ASSERT_TRUE(sender.ContainsMessage(kMsgShowAlert, &p1, &p2));
    EXPECT_EQ(short(p1), error);
    EXPECT_EQ(p2, 0u);
    EXPECT_EQ(recorder.rows, std::vector<Message>{Message(0, 0)});
    d.SetPreviewImage(nullptr);
    d.CloseDriver();
}

} // namespace
