// The scanning window in film thumbnail mode on an X display (Xvfb), with a run's hand-over of
// film frames 60 pixels wide and 40 high (at 75 dpi unless a test asks for another resolution).
#pragma once

#include "MainWindowOnDisplayFixture.h"

#include "film/CFImage.h"
#include "film/CThumbnailThread.h"
#include "platform/twain/TWAIN.h"

namespace fv::test {

class ThumbnailPageOnDisplayFixture : public MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(UseImageCache());
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
        CCapMgr::SetCapValue(0x806D, 1, TWTY_UINT32);
    }
    void TearDown() override {
        if (window_)
            CCapMgr::SetCapValue(0x806D, 0, TWTY_UINT32);
        MainWindowOnDisplayFixture::TearDown();
    }

    void HandOver(uint32_t frames, int16_t resolution = 75) {
        window_->ListenToMessage(CThumbnailThread::kMsgCount, &frames);
        for (uint32_t i = 1; i <= frames; ++i) {
            auto* image =
                new CFImage(false, Rect{0, 0, 40, 60}, resolution, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
            SThumbnailRecord record{int32_t(i), frames, image, 1};
            window_->ListenToMessage(CThumbnailThread::kMsgThumbnail, &record);
        }
    }
};

} // namespace fv::test
