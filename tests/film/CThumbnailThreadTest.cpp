/*
 * Drives a thumbnail thread by hand over a plain negative preview and checks what comes out of it.
 * The frame search is replaced by a list of frames or an error code, so a test decides what the
 * run finds. SetThumbnailParam must come before RunOnce, which does the whole run in the caller,
 * so results can be read straight after it. They show in three places: the messages and thumbnails
 * kept by the listener, the error left on the scanner, and the alerts seen through the message
 * sender.
 */
#include "film/CThumbnailThread.h"

#include "classlib/LListener.h"
#include "core/runtime/CMessageSender.h"
#include "film/CFImage.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using fv::test::ImageCacheTest;

// Answers a rotation of 3, which differs from 0, so a thumbnail turned by 3 proves that the device
// was asked.
class RotatingScanner : public CScanner {
public:
    void SetFilmScanArea(TRect<uint32_t>&) override {}
    long ExamineFilmRotate(CImage*) override { return 3; }
};

// One scripted search result in preview pixels; a zero in valid makes the search report it as
// number 0, which is not a frame.
struct SFrame {
    uint16_t valid, left, top, width, height, format, type;
};

// The frame search stands in: it answers the frames it was given, or an error.
class FakeSearchThread : public CThumbnailThread {
public:
    FakeSearchThread() : CThumbnailThread(5, 0x20000) {}
    short ExecuteCAPS(CAPS2_IMAGE_INFO& info, unsigned char*, CAPS2_SEARCH_RESULT& result) override {
        seenWidth = info.width;
        // An error leaves the result untouched, so the caller has the return code alone to go by.
        if (error)
            return error;
        result.count = uint16_t(frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            CAPS2_FRAME_INFO& f = result.frame[i];
            f.number = frames[i].valid ? uint16_t(i + 1) : 0;
            f.areaLeft = frames[i].left;
            f.areaTop = frames[i].top;
            f.areaWidth = frames[i].width;
            f.areaHeight = frames[i].height;
            // Red differs from frame to frame, so a test can tell which search entry a thumbnail's
            // base came from.
            f.baseRed = uint16_t(100 + i);
            f.baseGreen = 200;
            f.baseBlue = 300;
            f.filmFormat = frames[i].format;
            f.filmType = frames[i].type;
        }
        return 0;
    }
    std::vector<SFrame> frames;
    short error = 0;
    uint16_t seenWidth = 0;
};

// Holds copies made while the message is delivered, so the tests don't depend on how long the
// sender's parameter lives. Fields that don't belong to the message stay zero.
struct Heard {
    MessageT message;
    uint32_t value = 0;
    Rect rect{};
    SThumbnailRecord record{};
    SCapsResult caps{};
};

class Recorder : public LListener {
public:
    // The parameter's type depends on the message, so it is cast only after the message has been
    // matched.
    void ListenToMessage(MessageT message, void* param) override {
        Heard h{message};
        if (message == CThumbnailThread::kMsgCount || message == CThumbnailThread::kMsgFilmSize ||
            message == CThumbnailThread::kMsgFilmType)
            h.value = *static_cast<uint32_t*>(param);
        if (message == CThumbnailThread::kMsgFrameRect)
            h.rect = *static_cast<Rect*>(param);
        if (message == CThumbnailThread::kMsgFirstCrop)
            h.caps = *static_cast<SCapsResult*>(param);
        if (message == CThumbnailThread::kMsgThumbnail) {
            h.record = *static_cast<SThumbnailRecord*>(param);
            // The listener takes ownership of the thumbnail here. The pointer left in the record
            // is good only while thumbs holds the image.
            thumbs.emplace_back(static_cast<CFImage*>(h.record.image));
        }
        heard.push_back(h);
    }
    std::vector<MessageT> Messages() const {
        std::vector<MessageT> m;
        for (const Heard& h : heard)
            m.push_back(h.message);
        return m;
    }
    std::vector<Heard> heard;
    std::vector<std::unique_ptr<CFImage>> thumbs;
};

class CThumbnailThreadTest : public ImageCacheTest {
protected:
    void SetUp() override {
        ImageCacheTest::SetUp();
        // A negative preview at 300 dpi, 16-bit colour, wider than high.
        preview = std::make_unique<CFImage>(true, Rect{0, 0, 400, 700}, 300, 16, 3, 0,
                                            kImageClassFilm, 0, 0, 0, 0);
        std::vector<uint8_t> px(size_t(preview->GetRowBytes()) * 400, 0x40);
        ASSERT_EQ(noErr, preview->SetRawData(0, 400, px.data()));
        thread = std::unique_ptr<FakeSearchThread>(new FakeSearchThread);
        thread->AddListener(&recorder);
    }
    void TearDown() override {
        // Thumbnails point into the preview's pixels, so they go before the preview does. The
        // thread is released from its unique_ptr because DeleteThread disposes of it.
        recorder.thumbs.clear();
        thread.release()->DeleteThread();
        preview.reset();
        ImageCacheTest::TearDown();
    }
    void Run(uint8_t interactive = 1, uint8_t searchOnly = 0, uint8_t noUI = 0) {
        SThumbnailParam p{};
        p.preview = preview.get();
        p.interactive = interactive;
        p.searchOnly = searchOnly;
        p.noUserInterface = noUI;
        thread->SetThumbnailParam(p, &scanner);
        thread->RunOnce();
    }
    RotatingScanner scanner;
    CMessageSender sender;
    Recorder recorder;
    std::unique_ptr<CFImage> preview;
    std::unique_ptr<FakeSearchThread> thread;
};

TEST_F(CThumbnailThreadTest, EveryUsableFrameBecomesAThumbnail) {
    thread->frames = {
        {1, 10, 20, 150, 100, 0, 0x100},  // landscape, code 0: not turned
        {1, 200, 20, 100, 150, 0, 0x100}, // portrait, code 0: the device's rotation
        {0, 320, 20, 150, 100, 0, 0},     // not a frame
        {1, 320, 20, 47, 60, 2, 0},       // too narrow at 300 dpi
        {1, 400, 20, 48, 48, 5, 0},       // the smallest kept; code 5 turned
        {1, 650, 300, 100, 200, 2, 0},    // clipped to 700 x 400; code 2 never turned
        {1, 710, 10, 50, 50, 0, 0},       // wholly outside
    };
    Run();
    EXPECT_EQ(thread->seenWidth, 700);
    // The count precedes the frames, and each rectangle precedes its thumbnail. Of seven entries
    // the third, fourth and seventh are dropped, which leaves 4.
    const std::vector<MessageT> expect = {
        CThumbnailThread::kMsgFilmSize, CThumbnailThread::kMsgCount,
        CThumbnailThread::kMsgFrameRect, CThumbnailThread::kMsgThumbnail,
        CThumbnailThread::kMsgFrameRect, CThumbnailThread::kMsgThumbnail,
        CThumbnailThread::kMsgFrameRect, CThumbnailThread::kMsgThumbnail,
        CThumbnailThread::kMsgFrameRect, CThumbnailThread::kMsgThumbnail};
    EXPECT_EQ(recorder.Messages(), expect);
    EXPECT_EQ(recorder.heard[1].value, 4u);
    // Entry 8 is the fourth rectangle: 2 + 2 * 3. Its right edge 650 + 100 = 750 is cut to 700,
    // its bottom 300 + 200 = 500 to 400, and the remaining 50 x 100 is still large enough to keep.
    const Rect clipped = recorder.heard[8].rect;
    EXPECT_EQ(clipped.left, 650);
    EXPECT_EQ(clipped.right, 700);
    EXPECT_EQ(clipped.bottom, 400);
    ASSERT_EQ(recorder.thumbs.size(), 4u);
    const int rotations[4] = {0, 3, 3, 0};
    for (int i = 0; i < 4; ++i) {
        const SThumbnailRecord& r = recorder.heard[3 + 2 * i].record;
        // Thumbnails are numbered among the kept frames: the fifth search entry arrives as frame
        // 3.
        EXPECT_EQ(r.frame, i + 1);
        EXPECT_EQ(r.frames, 4u);
        EXPECT_EQ(r.one, 1);
        CFImage* t = recorder.thumbs[size_t(i)].get();
        EXPECT_EQ(t->GetRotate(), uint32_t(rotations[i])) << i;
        EXPECT_TRUE(t->IsNegativeFilm());
        EXPECT_EQ(t->GetResolution(), 300);
    }
    // The thumbnail shares the preview's pixels and carries the frame's base.
    uint32_t red, green, blue;
    recorder.thumbs[1]->GetNegaBase(red, green, blue);
    EXPECT_EQ(red, 101u);
    EXPECT_EQ(blue, 300u);
    EXPECT_EQ(recorder.thumbs[0]->GetWidth(), 150);
    // Row 20, column 10, at 3 samples of 2 bytes: the same address means that no pixels were
    // copied.
    EXPECT_EQ(recorder.thumbs[0]->GetRawImage(),
              preview->GetRawImage() + 20 * preview->GetRowBytes() + 10 * 6);
    EXPECT_EQ(scanner.GetScanError(), 0);
}

TEST_F(CThumbnailThreadTest, AtMostTwelveFramesAndTheFilmTypeFromTheSearch) {
    // The last frame ends at 10 + 50 * 12 + 49 = 659, inside the 700 pixels, so it is the limit of
    // twelve that drops it and not the clipping.
    for (uint16_t i = 0; i < 13; ++i)
        thread->frames.push_back({1, uint16_t(10 + 50 * i), 10, 49, 60, 1, uint16_t(i ? 0 : 0x100)});
    SThumbnailParam p{};
    p.preview = preview.get();
    p.takeFilmType = 1;
    thread->SetThumbnailParam(p, &scanner);
    thread->RunOnce();
    ASSERT_FALSE(recorder.heard.empty());
    EXPECT_EQ(recorder.heard[0].message, CThumbnailThread::kMsgFilmType);
    EXPECT_EQ(recorder.heard[0].value, 1u); // the first frame is a negative
    EXPECT_EQ(recorder.thumbs.size(), 12u);  // and no 'TmCt' when not interactive
    EXPECT_EQ(recorder.Messages()[1], CThumbnailThread::kMsgFrameRect);
}

TEST_F(CThumbnailThreadTest, SearchOnlyTellsTheFirstFrameAndMakesNoThumbnail) {
    thread->frames = {{1, 30, 40, 100, 80, 9, 0}, {1, 300, 40, 100, 80, 9, 0}};
    Run(1, 1);
    const std::vector<MessageT> expect = {CThumbnailThread::kMsgFilmSize,
                                          CThumbnailThread::kMsgFirstCrop};
    EXPECT_EQ(recorder.Messages(), expect);
    EXPECT_EQ(recorder.heard[0].value, 0u); // code 9 is sent as 0
    // 30 is the left edge of the first frame; the second one starts at 300.
    EXPECT_EQ(recorder.heard[1].caps.area.left, 30u);
    EXPECT_TRUE(recorder.thumbs.empty());
}

TEST_F(CThumbnailThreadTest, NoFrameFoundIsAlertedAndEndsAsACancel) {
    // 20 x 20 is below the 48 pixels kept at 300 dpi, so the search succeeds but no usable frame
    // is left.
    thread->frames = {{1, 10, 10, 20, 20, 0, 0}};
    Run();
    unsigned long code = 0, flag = 0;
    ASSERT_TRUE(sender.ContainsMessage(kMsgShowAlert, &code, &flag));
    // The code travels as an unsigned long; the cast to short brings back the sign, as 45496 in
    // the low 16 bits is -20040.
    EXPECT_EQ(short(code), -20040);
    EXPECT_EQ(flag, 1u);
    EXPECT_TRUE(recorder.heard.empty()); // no 'TmAb'
    EXPECT_EQ(scanner.GetScanError(), -128);
}

TEST_F(CThumbnailThreadTest, OtherErrorsAbortAnInteractiveRun) {
    thread->error = -108;
    Run();
    EXPECT_EQ(recorder.Messages(), std::vector<MessageT>{CThumbnailThread::kMsgAbort});
    EXPECT_EQ(scanner.GetScanError(), -108);
    unsigned long code = 0, flag = 0;
    ASSERT_TRUE(sender.ContainsMessage(kMsgShowAlert, &code, &flag));
    EXPECT_EQ(short(code), -108);

    // Without the user interface it is not an interactive failure; search-only drops it.
    sender.RemoveMessage(-1, 1);
    // The last run's messages, alert and scan error are cleared, or the next checks would read
    // them as the new run's.
    recorder.heard.clear();
    scanner.ClearScanError();
    Run(1, 0, 1);
    EXPECT_TRUE(recorder.heard.empty());
    ASSERT_TRUE(sender.ContainsMessage(kMsgShowAlert, &code, &flag));
    EXPECT_EQ(flag, 0u);
    sender.RemoveMessage(-1, 1);
    scanner.ClearScanError();
    Run(1, 1);
    EXPECT_FALSE(sender.ContainsMessage(kMsgShowAlert, nullptr, nullptr));
    EXPECT_EQ(scanner.GetScanError(), 0);
}

TEST_F(CThumbnailThreadTest, ACancelStopsBeforeTheNextThumbnail) {
    thread->frames = {{1, 10, 20, 150, 100, 0, 0}, {1, 200, 20, 150, 100, 0, 0}};
    // The cancel is set before the run and both frames are usable, so the lack of thumbnails comes
    // from the cancel.
    scanner.SetScanError(-128);
    Run();
    EXPECT_TRUE(recorder.thumbs.empty());
    EXPECT_EQ(scanner.GetScanError(), -128);
}

} // namespace
