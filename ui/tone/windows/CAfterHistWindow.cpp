/*
 * Feeds the review window from two sides. Bus messages bring the combined tone curves and the
 * requests to recompute or clear the histogram, while image view messages bring the mouse position
 * for the before and after pixel values. The colour mode selects between three curves and readings
 * or a single one, and showing or hiding the window switches the main window's pixel fetching on
 * or off.
 */
#include "ui/tone/windows/CAfterHistWindow.h"

#include "core/runtime/BusMessages.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/SToneParam.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/QuickDraw.h"
#include "ui/framework/CIconDB.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/toneinfo/SToneInfo.h"
#include "ui/tone/windows/CGammaView.h"

namespace {

// The order of these panes has to match the index Component takes.
constexpr PaneIDT kBefore[3] = {'toBr', 'toBg', 'toBb'};
constexpr PaneIDT kAfter[3] = {'toAr', 'toAg', 'toAb'};
constexpr PaneIDT kBeforeGray = 'toBk';
constexpr PaneIDT kAfterGray = 'toAk';

const SBalloonTip kTips[] = {{'Chnl', 16104, 6}, {'Clse', 16104, 36}};

long Component(unsigned long pixel, int index) {
    // Index 0 takes bits 16 to 23, index 2 the lowest eight: 0x102030 gives 16, 32 and 48.
    return long((pixel >> (16 - 8 * index)) & 0xFF);
}

} // namespace

CAfterHistWindow::CAfterHistWindow(LStream* inStream) : CToneWindow(inStream) {}

// The window goes only with the main window, whose previews and host go with it (the host
// may be gone already): nothing is switched off here.
CAfterHistWindow::~CAfterHistWindow() = default;

void CAfterHistWindow::FinishCreateSelf() {
    CToneWindow::FinishCreateSelf();
    LinkToControls();
    UIcons::SetIcon(this, 'seTo', 30050);
}

CGammaView* CAfterHistWindow::View() const {
    return FindGammaView(kHistogramView);
}

void CAfterHistWindow::InitializeSelf() {
    MakeHelpTags(kTips, short(std::size(kTips)), this);
}

void CAfterHistWindow::ChangeToneMode(bool colour) {
    ShowColourOrGrayPart(colour);
    CToneWindow::ChangeToneMode(colour);
}

void CAfterHistWindow::OnChannel(long value) {
    // Menu items 1 to 4 stand for channels 0 to 3; any other value leaves the channel as it was.
    if (value < 1 || value > 4)
        return;
    mActiveChannel = uint16_t(value - 1);
    ShowActiveChannel(View(), short(mActiveChannel));
}

void CAfterHistWindow::SetChannelQuietly(uint16_t channel) {
    mActiveChannel = channel;
    SetQuietly(kChannelPopup, channel + 1);
    // The popup was set quietly, so the view is brought up to date by this direct call.
    OnChannel(channel + 1);
}

void CAfterHistWindow::CalcAfterCurve(const SToneParam& toneParam, unsigned long) {
    uint8_t red[256], green[256], blue[256];
    UImage::MakeToneCurve(toneParam, red, green, blue,
                          mMainUI ? mMainUI->GetWindingParam() : nullptr);
    CGammaView* view = View();
    if (!view)
        return;
    if (IsColourMode())
        view->SetCurve(red, green, blue, true);
    else
        view->SetCurve(short(mActiveChannel), green, true);
    if (view->IsVisible() && view->GetMacWindow())
        view->Draw(nullptr);
}

void CAfterHistWindow::OnCalcAfterHistogram() {
    // Without a shown target crop the histogram is left as it is.
    Rect crop;
    if (ShownTargetCrop(crop))
        CalcAfterHistogram(crop, false);
}

void CAfterHistWindow::CalcAfterHistogram(const Rect& rect, bool clearOnly) {
    ShowTargetHistograms(View(), rect, clearOnly, true);
}

// The review shows the channel a record kept only when the record's channels are restored.
void CAfterHistWindow::LoadRecord(const SToneInfo& info, bool restoreChannel) {
    if (restoreChannel && info.reviewChannel < 4)
        SetChannelQuietly(uint16_t(info.reviewChannel));
}

void CAfterHistWindow::ImageViewMessage(MessageT message, const void* param) {
    if (message == msg_ShowPixel)
        OnShowPixel(static_cast<const Point*>(param));
}

void CAfterHistWindow::OnShowPixel(const Point* point) {
    if (!point) {
        // A length byte of 0 makes an empty Pascal string, which blanks the fields when there is
        // no point.
        const unsigned char empty[1] = {0};
        for (int i = 0; i < 3; ++i) {
            SetFieldText(kBefore[i], empty);
            SetFieldText(kAfter[i], empty);
        }
        SetFieldText(kBeforeGray, empty);
        SetFieldText(kAfterGray, empty);
        return;
    }
    CToneTargetView* view = mMainUI ? mMainUI->GetPointedImageView() : nullptr;
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image)
        return;
    const Rect& bounds = image->GetBounds();
    const long x = point->h - bounds.left, y = point->v - bounds.top;
    // Negative offsets must be dropped before the unsigned casts below, which would turn -1 into
    // 4294967295.
    if (x < 0 || y < 0)
        return;
    const unsigned long before = image->GetPixel(uint32_t(x), uint32_t(y), 1, 1);
    const unsigned long after = image->GetOffscreenPixel(uint32_t(x), uint32_t(y));
    if (IsColourMode()) {
        for (int i = 0; i < 3; ++i) {
            SetFieldNumber(kBefore[i], Component(before, i));
            SetFieldNumber(kAfter[i], Component(after, i));
        }
    } else {
        SetFieldNumber(kBeforeGray, Component(before, 0));
        SetFieldNumber(kAfterGray, Component(after, 0));
    }
}

void CAfterHistWindow::ShowSelf() {
    CToneWindow::ShowSelf();
    // The histogram is posted with a delay, not computed here; it comes back through
    // HandleMessage.
    PostOnce(kMsgCalcAfterHistogram, kHistogramDelayTicks);
    if (mMainUI)
        mMainUI->SetFetchPixelMode(true);
}

void CAfterHistWindow::HideSelf() {
    CToneWindow::HideSelf();
    if (mMainUI)
        mMainUI->SetFetchPixelMode(false);
}

void CAfterHistWindow::DrawSelf() {
    CToneWindow::DrawSelf();
    // Repeated at each draw, which also covers a window shown while mMainUI was still null.
    if (mMainUI)
        mMainUI->SetFetchPixelMode(true);
}

void CAfterHistWindow::HandleMessage(long message, unsigned long param1, unsigned long param2) {
    switch (message) {
    case kMsgResetHistogram:
        SetChannelQuietly(0);
        break;
    case kMsgReviewRecalc:
        // A new histogram is posted only for a shown window with a target and no clear flag.
        // Otherwise the old one is cleared; a hidden window gets a fresh one from ShowSelf.
        if (param2 == 0 && IsShown() && param1)
            PostAfresh(kMsgCalcAfterHistogram);
        else
            CalcAfterHistogram(Rect{}, true);
        break;
    case kMsgCalcAfterHistogram:
        OnCalcAfterHistogram();
        break;
    case kMsgToneParam:
        // param1 carries a pointer, so the sender's SToneParam must stay alive while the message
        // is handled.
        if (param1)
            CalcAfterCurve(*reinterpret_cast<const SToneParam*>(param1), param2);
        break;
    default:
        HandleSharedMessage(message, param1, param2);
        break;
    }
}
