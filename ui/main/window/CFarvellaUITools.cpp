// The scanning window's image tools on the preview and its crop: mirror, quarter turns,
// negative/positive, automatic crop, the information window, what the window does when the
// preview's crop changes, and the way to the multi-photo wizard.
#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/CPreviewToneTarget.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/PreviewMaths.h"
#include "ui/main/window/ScanWindowPanes.h"

#include "classlib/LControl.h"
#include "classlib/TArray.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/messages/CDefaultCommandKeyAttachment.h"
#include "core/runtime/CMessageSender.h"
#include "core/types/SPoly.h"
#include "core/types/UGeometry.h"
#include "imaging/regions/CAutoCrop.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "toolbox/Events.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/main/preview/CPreviewFrame.h"
#include "ui/main/preview/CRuler.h"
#include "ui/main/settings/SUiInfo.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/window/CAdvancedPage.h"
#include "ui/simple/CMultiMode.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/multi/CMultiWizardWindow.h"
#include "ui/simple/page/CPageSimple.h"
#include "ui/tone/owner/CAdvTone.h"

#include <algorithm>
#include <cmath>

namespace {

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

void SetCap(uint32_t id, uint32_t value) {
    fv::mainwindow::SetCapValue(id, value, TWTY_UINT32);
}

bool ThumbnailMode() {
    return Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
}

bool InterfaceOpen() {
    CIop* iop = CIop::GetIop();
    return iop && iop->GetState() != kProgramState_Initial;
}

// The five guards an image change is made under: no redraw and no automatic tone on the
// image, no tone computation, no window update, no automatic tone of the tone owner.
class StImageGuards {
public:
    StImageGuards(CFarvellaUI* window, CImage* image, CAdvTone* tone)
        : mRefresh(image), mStad(image), mCalcTone(tone), mUpdate(window), mAutoTone(tone) {}

private:
    StDisableRefresh mRefresh;
    StDisableSTAD mStad;
    StDisableCalcTone mCalcTone;
    StDisableUpdate mUpdate;
    StDisableAutoTone mAutoTone;
};

} // namespace

// The focused thumbnail's page: the enlarged frame's own page while one is enlarged, else the
// page that has the focus.
CThumbnailListView* CFarvellaUI::FocusedThumbnailPage() const {
    return mZoomed && mZoomListView ? mZoomListView : nullptr;
}

void CFarvellaUI::OnMirrorTool() {
    if (ThumbnailMode()) {
        // The focused frame alone is mirrored, in its own image: its scan takes the mirror
        // from there, and the window's own mirror (the capability) stays as it is.
        CImageView* view = GetImageView(0);
        CImage* image = view ? view->GetImage() : nullptr;
        if (!image)
            return;
        long rotation = long(image->GetRotate());
        image->MirrorImage(!image->GetMirror(), true, &rotation);
        view->SetImage(image);
        {
            StImageGuards guards(this, image, GetAdvTone());
            view->SetMirror(uint8_t(image->GetMirror() ? 1 : 0));
            view->SetRotate(rotation);
        }
        CThumbnailListView::UpdateFocusedThumbnail(true, FocusedThumbnailPage());
        return;
    }
    StDisableLivePreview noLive(GetAdvMain());
    SetCap(kCapMirror, Cap(kCapMirror) != 0 ? 0 : 1);
    DoMirror(0);
}

void CFarvellaUI::DoMirror(unsigned char redraw) {
    CImage* image = mPreviewImage;
    if (!image)
        return;
    long rotation = long(image->GetRotate());
    image->MirrorImage(Cap(kCapMirror) != 0, true, &rotation);
    if (mImageView)
        mImageView->SetMirror(uint8_t(Cap(kCapMirror) != 0));
    {
        StImageGuards guards(this, image, GetAdvTone());
        SetCap(ICAP_ORIENTATION, uint32_t(rotation));
        if (mImageView) {
            mImageView->SetRotate(rotation);
            mImageView->SetImage(image);
        }
    }
    if (redraw && mPreviewFrame) {
        mPreviewFrame->Refresh();
        UpdatePort();
    }
}

void CFarvellaUI::OnRotateTool(bool right) {
    StDisableLivePreview noLive(GetAdvMain());
    if (ThumbnailMode()) {
        // As the mirror: the focused frame alone turns, in its own image, which its scan
        // delivers as shown; the window's own turn (the capability) stays as it is.
        CImageView* view = GetImageView(0);
        CImage* image = view ? view->GetImage() : nullptr;
        if (!image)
            return;
        const long rotation =
            long(fv::mainwindow::RotateQuarter(uint32_t(image->GetRotate()), right));
        image->RotateImage(rotation, 1);
        view->SetImage(image);
        {
            StImageGuards guards(this, image, GetAdvTone());
            view->SetRotate(rotation);
        }
        CThumbnailListView::UpdateFocusedThumbnail(true, FocusedThumbnailPage());
        if (mPreviewFrame) {
            mPreviewFrame->Refresh();
            UpdatePort();
        }
        return;
    }
    SetCap(ICAP_ORIENTATION, fv::mainwindow::RotateQuarter(Cap(ICAP_ORIENTATION), right));
    DoRotate(1);
}

void CFarvellaUI::DoRotate(unsigned char redraw) {
    const long rotation = long(Cap(ICAP_ORIENTATION));
    if (mPreviewImage) {
        mPreviewImage->RotateImage(rotation, 1);
        if (mImageView)
            mImageView->SetImage(mPreviewImage);
    }
    {
        StImageGuards guards(this, mPreviewImage, GetAdvTone());
        if (mImageView)
            mImageView->SetRotate(rotation);
        CalcFrameRect(false);
    }
    if (redraw && mPreviewFrame) {
        mPreviewFrame->Refresh();
        UpdatePort();
    }
}

void CFarvellaUI::OnNegaPosiTool() {
    if (ThumbnailMode()) {
        // As the mirror: the focused frame's own image is inverted.
        CImage* image = GetImage(0);
        if (!image)
            return;
        image->NegaPosiImage(!image->GetNegaPosi(), true);
        CThumbnailListView::UpdateFocusedThumbnail(true, FocusedThumbnailPage());
        if (CAdvTone* tone = GetAdvTone())
            tone->UpdateHistogram(false);
        return;
    }
    if (!mPreviewImage)
        return;
    SetCap(kCapNegaPosi, Cap(kCapNegaPosi) != 0 ? 0 : 1);
    mPreviewImage->NegaPosiImage(Cap(kCapNegaPosi) != 0, true);
    RefreshImage(mImageView);
    if (CAdvTone* tone = GetAdvTone())
        tone->UpdateHistogram(false);
}

void CFarvellaUI::DoResetNegaPosi() {
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    for (long n = 1, count = GetImageCount(); n <= count; ++n) {
        CImage* image = GetIndImage(n);
        if (!image || !image->IsNegaPosiImage())
            continue;
        if (bus->ContainsMessage(kMsgImageChangedAgain, nullptr, nullptr))
            bus->RemoveMessage(kMsgImageChangedAgain, 0);
        if (bus->ContainsMessage(kMsgImageChanged, nullptr, nullptr))
            bus->RemoveMessage(kMsgImageChanged, 0);
        bus->PostMessage(this, kMsgImageChanged, 0, 0, 0);
        image->NegaPosiImage(false, false);
    }
    SetCap(kCapNegaPosi, 0);
}

bool CFarvellaUI::IsRatioFixedMode() {
    if (!mAdvHost)
        return false;
    COutputSizeItem* item = mAdvHost->GetOutputSettings().GetOutputSizeItem(nullptr, nullptr);
    return item && !item->IsFreeCropItem();
}

// Rows 0 to 11 belong to the image views 1 to 12. Row 12 is the film thumbnails' one-frame
// zoom list, which this window does not make: it stays as the caller left it.
void CFarvellaUI::GainKeepAspectRatio(SAspectStatus* status) const {
    if (!status)
        return;
    for (long n = 1; n <= GetImageViewCount() && n < long(SUiInfo::kAspectEntries); ++n) {
        CImageView* view = GetIndImageView(n);
        if (!view)
            continue;
        double first = 0.0, second = 0.0;
        view->GetDimensionsRatio(first, second);
        if (first != 0.0 || second != 0.0)
            status[n - 1] = SAspectStatus{1, first, second};
    }
}

void CFarvellaUI::ApllyKeepAspectRatio(const SAspectStatus* status) {
    if (!status)
        return;
    for (long n = 1; n <= GetImageViewCount() && n < long(SUiInfo::kAspectEntries); ++n) {
        const SAspectStatus& row = status[n - 1];
        CImageView* view = GetIndImageView(n);
        if (!view || row.keep == 0)
            continue;
        if (view == GetImageView(0))
            if (CAdvMain* adv = GetAdvMain())
                adv->SettingKeepProIcon(row.keep);
        view->SetDimensionsRatio(row.first, row.second);
    }
}

bool CFarvellaUI::IsTempRulers() {
    if (IsSimpleMode())
        mTempRulers = 0;
    return mTempRulers != 0;
}

void CFarvellaUI::OnRulerTool(bool show) {
    const bool freeItem = mAdvHost && mAdvHost->GetOutputSettings().IsFreeItem(nullptr);
    if (show && !mRulersShown) {
        mRulersShown = 1;
        if (freeItem)
            mTempRulers = mRulersShown;
        if (!mVertRuler || !mHorzRuler) {
            MakeRulers();
            AdjustRulers(false);
        }
        // The view makes room for the rulers' band.
        CalcFrameRect(false);
        AdjustRulers(false);
        for (CRuler* ruler : {mVertRuler, mHorzRuler})
            if (ruler)
                ruler->Show();
    } else if (!show && mRulersShown) {
        mRulersShown = 0;
        if (freeItem)
            mTempRulers = mRulersShown;
        delete mVertRuler;
        delete mHorzRuler;
        mVertRuler = mHorzRuler = nullptr;
        CalcFrameRect(false);
    }
    if (mPreviewFrame) {
        mPreviewFrame->Refresh();
        UpdatePort();
    }
}

void CFarvellaUI::MakeRulers() {
    auto* area = dynamic_cast<LView*>(FindPaneByID(kImageArea));
    if (!area || !mImageView)
        return;
    SDimension16 size{};
    area->GetFrameSize(size);
    auto info = [&](SInt32 left, SInt32 top, SInt16 width, SInt16 height) {
        SPaneInfo p = PaneInfoIn(area, 0, left, top, width, height);
        p.visible = false;
        p.enabled = false;
        return p;
    };
    delete mVertRuler;
    delete mHorzRuler;
    mVertRuler = new CRuler(info(0, kRulerRoom, kRulerRoom - 1, SInt16(size.height - kRulerRoom)),
                            mImageView, kRulerVertical);
    mVertRuler->FinishCreate();
    mHorzRuler = new CRuler(info(kRulerRoom, 0, SInt16(size.width - kRulerRoom), kRulerRoom - 1),
                            mImageView, kRulerHorizontal);
    mHorzRuler->FinishCreate();
}

void CFarvellaUI::AdjustRulers(bool refresh) {
    if (!mImageView || (!mVertRuler && !mHorzRuler))
        return;
    ERulerUnits unit = kRulerPixels;
    switch (Cap(kCapUnits)) {
    case 0:
        unit = kRulerInches;
        break;
    case 1:
        unit = kRulerCentimeters;
        break;
    default:
        break;
    }
    SDimension32 image{};
    mImageView->GetImageSize(image);
    const uint32_t rotation = Cap(ICAP_ORIENTATION);
    const short resolution = short(Cap(ICAP_XRESOLUTION));
    const double dpi = mPreviewRes > 0 ? double(mPreviewRes) : 1.0;
    double inchesWide = mPreviewArea.Width() / dpi, inchesHigh = mPreviewArea.Height() / dpi;
    if (rotation == 1 || rotation == 3)
        std::swap(inchesWide, inchesHigh);
    const double zoom = mImageView->GetZoomRatio();
    const double horizontal = inchesWide > 0 && zoom > 0 ? image.width / zoom / inchesWide : 0;
    const double vertical = inchesHigh > 0 && zoom > 0 ? image.height / zoom / inchesHigh : 0;
    for (CRuler* ruler : {mVertRuler, mHorzRuler}) {
        if (!ruler)
            continue;
        ruler->SetUnit(unit);
        ruler->SetResolution(resolution);
        ruler->SetViewDPI(ruler == mVertRuler ? vertical : horizontal);
        ruler->SetZoom(zoom);
        ruler->AdjustRuler(refresh);
        ruler->SetMousePosition(Point{-1, -1});
    }
    SetCentimeterRulerLabe(horizontal, vertical);
}

void CFarvellaUI::SetCentimeterRulerLabe(double horizontalDPI, double verticalDPI) {
    if (!mVertRuler || !mHorzRuler || !mImageView || mVertRuler->GetUnit() != kRulerCentimeters)
        return;
    SDimension32 image{};
    mImageView->GetImageSize(image);
    const double zoom = mImageView->GetZoomRatio();
    if (!(zoom > 0) || !(horizontalDPI > 0) || !(verticalDPI > 0))
        return;
    const double high = image.height / (zoom * verticalDPI / 10 / 2.54) / 10;
    const double wide = image.width / (zoom * horizontalDPI / 10 / 2.54) / 10;
    long step = 0;
    if (high > 10 || wide > 10) {
        auto even = [](double cm) { return long(0.5 + cm / 10) & ~1L; };
        step = std::max(even(high), even(wide));
    }
    mVertRuler->SetLabel(step);
}

void CFarvellaUI::OnScrollImageView(short h, short v) {
    if (mVertRuler)
        mVertRuler->ScrollPinnedImageBy(0, v, true);
    if (mHorzRuler)
        mHorzRuler->ScrollPinnedImageBy(h, 0, true);
}

void CFarvellaUI::OnTrackImageView(const Point& point) {
    for (CRuler* ruler : {mVertRuler, mHorzRuler})
        if (ruler)
            ruler->SetMousePosition(point);
}

bool CFarvellaUI::IsAvailableCropMode() const {
    if (!GetImageView(0))
        return false;
    if (Cap(ICAP_LIGHTPATH) == 1 && !GetImage(0) && !mBlankPreview)
        return false;
    return true;
}

void CFarvellaUI::OnAutoCropTool() {
    if (!mPreviewImage || !mImageView)
        return;
    Rect crop{};
    mImageView->GetCropRect(crop);
    crop = DoApplyAutoCrop(crop);

    long minRes = 0;
    SDim32 minimum{0, 0};
    COutputSizeSettings::GetMinCropSize(minRes, minimum);
    if (minRes > 0) {
        const double w = ConvertRes_(double(crop.right - crop.left), double(mPreviewRes), double(minRes));
        const double h = ConvertRes_(double(crop.bottom - crop.top), double(mPreviewRes), double(minRes));
        if (double(minimum.width) >= w || double(minimum.height) >= h) {
            if (mZoomed)
                crop = mPreviewImage->GetBounds();
            else if (IsRatioFixedMode())
                crop = DoApplyAutoCrop(Rect{});
            else
                crop = Rect{};
        }
    }
    mImageView->SetCropRect(crop, true);
}

Rect CFarvellaUI::DoApplyAutoCrop(Rect crop) {
    if (!mPreviewImage)
        return Rect{};
    const Rect given = crop;
    const long width = mPreviewImage->GetWidth(), height = mPreviewImage->GetHeight();
    const bool empty = crop.right <= crop.left || crop.bottom <= crop.top;
    const bool whole = empty || (crop.left == 0 && crop.top == 0 && crop.right == width &&
                                 crop.bottom == height);
    Rect result{};
    if (whole && !mZoomed) {
        NewAutoCrop(result);
    } else {
        const int16_t dx = int16_t(std::trunc(mPreviewArea.left));
        const int16_t dy = int16_t(std::trunc(mPreviewArea.top));
        result = empty ? Rect{0, 0, int16_t(height), int16_t(width)} : crop;
        if (!empty) {
            result.left = int16_t(result.left - dx);
            result.right = int16_t(result.right - dx);
            result.top = int16_t(result.top - dy);
            result.bottom = int16_t(result.bottom - dy);
        }
        CAutoCrop::AutoCrop(mPreviewImage, result);
    }
    const int16_t dx = int16_t(std::trunc(mPreviewArea.left));
    const int16_t dy = int16_t(std::trunc(mPreviewArea.top));
    result.left = int16_t(result.left + dx);
    result.right = int16_t(result.right + dx);
    result.top = int16_t(result.top + dy);
    result.bottom = int16_t(result.bottom + dy);
    return fv::mainwindow::InsetWhenUnchanged(result, given);
}

void CFarvellaUI::NewAutoCrop(Rect& crop) {
    CImage* image = mPreviewImage;
    if (!image)
        return;
    const int16_t w = int16_t(image->GetWidth()), h = int16_t(image->GetHeight());
    TArray<SPoly> blocks;
    short error = image->DoBlockSelection(&blocks);
    if (error == 0 && blocks.GetCount() > 1) {
        unsigned long count = 0;
        error = image->DoSearchOnImage(&blocks, &count);
    }
    if (error != 0 || blocks.GetCount() == 0) {
        crop = Rect{0, 0, int16_t(h - 1), int16_t(w - 1)};
        return;
    }
    ArrayIndexT taken = 1;
    if (IsRatioFixedMode() && blocks.GetCount() > 1) {
        double best = -1;
        for (ArrayIndexT i = 2; i <= ArrayIndexT(blocks.GetCount()); ++i) {
            const TRect<double>& r = blocks[i].rect;
            const double d = std::sqrt(r.top * r.top + r.left * r.left);
            if (best < 0 || d < best) {
                best = d;
                taken = i;
            }
        }
    }
    const TRect<double>& r = blocks[taken].rect;
    auto edge = [](double v) { return int16_t(v < 0 ? 0 : std::trunc(v)); };
    crop = Rect{edge(r.top), edge(r.left), edge(r.bottom), edge(r.right)};
}

void CFarvellaUI::OnSetInfoTool() {
    if (!mInfoWindow)
        return;
    // What the screen shows decides: the window is made with its panes visible but is only
    // put on the screen here.
    if (IsWindowVisible(mInfoWindow->GetMacWindow())) {
        mInfoWindow->Hide();
        return;
    }
    mInfoWindow->Show();
    mInfoWindow->Refresh();
    mInfoWindow->Select();
}

void CFarvellaUI::InforWindowTool(unsigned char) {
    if (mInfoWindow && GetImage(0))
        mInfoWindow->StartDisplay();
}

void CFarvellaUI::OnCropChanging(const TRect<double>&) {
    // Film thumbnails check their frames as the crop moves; the flatbed has nothing to do.
}

void CFarvellaUI::OnImageViewClick() {
}

void CFarvellaUI::OnNonRemovalClick() {
    // A click beside a free crop takes it away once the double-click time has passed: with film
    // thumbnails, or on an unzoomed glass preview; a film strip as a whole and a zoomed glass
    // keep their crop.
    const bool film = Cap(ICAP_LIGHTPATH) == 1;
    const bool thumbnails = film && Cap(kCapThumbnailView) != 0;
    if (!thumbnails && (film || mZoomed))
        return;
    if (IsRatioFixedMode() || !mPageAdvanced)
        return;
    CImageView* view = GetImageView(0);
    if (!view)
        return;
    TRect<double> crop;
    view->GetCropRect(crop);
    if (!crop.IsEmpty())
        mPageAdvanced->StartReleaseCrop();
}

void CFarvellaUI::OnDoubleClick(const Point* where) {
    // On film thumbnails the second click of a double click cancels the removal its first
    // click started; the glass has no double-click action.
    if (Cap(ICAP_LIGHTPATH) != 1)
        return;
    if (Cap(kCapThumbnailView) != 0) {
        if (mPageAdvanced)
            mPageAdvanced->StopReleaseCrop();
        // A double click on a thumbnail (not inside its picture) enlarges the frame or brings
        // the pages back; one frame alone is not enlarged.
        if (!where) {
            if (GetThumbnailMaximum() > 1)
                OnZoomPreview();
            if (CAdvMain* adv = GetAdvMain())
                adv->DeferLivePreview(long(GetDblTime()));
        }
        return;
    }
    // The whole holder in one view: a double click in it crops the holder's frame under the
    // pointer, or the first frame when it lies between or beside them.
    if (!where || !mImageView || mZoomed || GetViewState(mImageView) != EViewState(0))
        return;
    TArray<TRect<double>> frames;
    Get35mmFilmDefaultCrop(&frames, mPreviewRes);
    TRect<double> crop;
    for (ArrayIndexT n = 1; n <= ArrayIndexT(frames.GetCount()); ++n) {
        TRect<double> frame;
        if (frames.FetchItemAt(n, frame) && frame.PtInRect(*where)) {
            crop = frame;
            break;
        }
    }
    if (crop.IsEmpty() && frames.GetCount() > 0)
        frames.FetchItemAt(1, crop);
    if (crop.IsEmpty())
        return;
    CAdvMain* adv = GetAdvMain();
    if (IsRatioFixedMode()) {
        if (adv)
            adv->CropAfterAdjustingRatio(crop, true, nullptr, true);
        return;
    }
    auto* keep = dynamic_cast<LControl*>(FindPaneByID(CAdvMain::kKeepProportionsButton));
    if (!adv || !keep || keep->GetValue() != 1) {
        mImageView->SetCropRect(crop, true);
        return;
    }
    // Kept proportions would bend the frame to the old crop's: they are let go for the new
    // crop and then taken from it.
    {
        StDisableUpdate noUpdate(this);
        keep->Hide();
        adv->OnKeepProportions(0, false, nullptr);
        mImageView->SetCropRect(crop, true);
        adv->OnKeepProportions(1, false, nullptr);
        keep->Show();
    }
    UpdatePort();
}

void CFarvellaUI::OnCropChanged(const TRect<double>& crop) {
    CAdvTone* tone = GetAdvTone();
    CImageView* view = GetImageView(0);
    const bool open = InterfaceOpen();
    if (open && view && view->GetImage()) {
        CImage* image = view->GetImage();
        SetLuFexImageState(image);
        if (IsStadCropChanged(view, false)) {
            image->ResetLastStadRect();
            image->ResetStadError();
        }
        if (IsStadAvailable(view, true, false) && IsInvalidStadArea(view) && tone &&
            !tone->AutoToneDisabled())
            tone->OnAutoToneReset();
    }
    if (open && view) {
        if (Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapFixedExposure) == 0 && !IsFinalZoomMode(-1)) {
            if (CAdvMain* adv = GetAdvMain())
                adv->ExecuteLivePreview();
        } else if (view->GetImage()) {
            // Automatic tone follows the crop when it is on.
            CImage* image = view->GetImage();
            if (image->IsStadMode() && tone && !tone->AutoToneDisabled() &&
                IsStadAvailable(view, true, true)) {
                StTargetImage target(tone, image, mToneTarget.get());
                tone->OnAutoTone();
            }
            if (tone)
                tone->UpdateHistogram(false);
            RefreshImage(view);
        }
    }
    if (mPageAdvanced)
        mPageAdvanced->OnCropChanged(crop);
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    CAdvMain* adv = GetAdvMain();
    if (adv && adv->LivePreviewLock()->Get() == 0 &&
        !bus->ContainsMessage(kMsgLivePreview, nullptr, nullptr)) {
        StEnableAutoToneMenu autoToneMenu(this);
        UpdateControls();
    } else {
        UpdateControls();
    }
    (void)kCapFading;
    (void)kCapFading;
}

void CFarvellaUI::DoMultiplePhoto() {
    // The wizard belongs to the multi-photo mode (its super commander, which runs the photos
    // when Start is clicked); this window steps aside until the wizard answers.
    CIop* iop = CIop::GetIop();
    CMultiMode* mode = iop ? iop->GetMultiMode() : nullptr;
    if (!mode)
        return;
    if (mInfoWindow)
        mInfoWindow->Hide();
    Hide();
    LWindow* made = nullptr;
    try {
        made = LWindow::CreateWindow(CMultiWizardWindow::kLayout, mode);
    } catch (...) {
        made = nullptr;
    }
    auto* wizard = dynamic_cast<CMultiWizardWindow*>(made);
    if (!wizard) {
        // No wizard: the user is back where he clicked.
        delete made;
        Show();
        Activate();
        return;
    }
    SetWindowKind(wizard->GetMacWindow(), kFVWindowKind);
    wizard->AddAttachment(new CDefaultCommandKeyAttachment(msg_KeyPress, true));
    wizard->AddListener(this);
    wizard->InitializeSetting();
    wizard->Show();
    wizard->Activate();
}

void CFarvellaUI::OnApplyMultiWizard(const SMultiWizardData& data) {
    if (data.sourceChanged && mPageSimple)
        mPageSimple->DoApplyMultiSetting(data.param);
    if (data.exit) {
        Show();
        Activate();
        UpdatePort();
    } else {
        // The multi-photo run takes over from here: the settings are kept as they are now.
        SaveSettingUIFile(1);
    }
}
