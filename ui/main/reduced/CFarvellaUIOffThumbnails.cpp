// The reduced film window's thumbnails: the run of the thumbnail worker after the preview, the
// pages (with tabs once one page is not enough), the check boxes, one frame enlarged, and the
// scan of the checked frames.
#include "core/messages/ProgressWindows.h"
#include "core/twain/PrivateCaps.h"
#include "ui/main/reduced/CFarvellaUIOff.h"

#include "classlib/LControl.h"
#include "classlib/LException.h"
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/twain/CCapMgr.h"
#include "core/types/EColorMode.h"
#include "core/types/UGeometry.h"
#include "film/CFImage.h"
#include "film/CThumbnailThread.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/CScannerTables.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "toolbox/Resources.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CPreProgDialog.h"
#include "ui/framework/UIGuards.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/preview/CPreviewFrame.h"
#include "ui/main/preview/UPreviewDrawing.h"
#include "ui/main/reduced/ReducedWindowGeometry.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/thumbnails/ThumbnailPages.h"
#include "ui/main/window/ThumbnailMaths.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/SMultiCropCommand.h"
#include "ui/simple/CImageValue.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr short kTitleStrings = 17001;
constexpr short kThumbnailTitle = 13;
constexpr short kDeepColourDialog = 302;
constexpr short kLargeImageDialog = 301;
// Above this many megabytes the user is asked before the scan.
constexpr double kLargeImageMB = 99;

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

// Returns the uncompressed size in bytes and 0 for a mode it doesn't list, so such a scan never
// counts as large. Black and white rows are padded to whole bytes: a row of 10 pixels takes (10 +
// 7) / 8 = 2 bytes. The 64-bit arguments keep the products from overflowing at high resolutions.
uint64_t BytesPerImage(uint32_t mode, uint64_t w, uint64_t h) {
    switch (mode) {
    case kBlackWhiteMode:
        return (w + 7) / 8 * h;
    case kGray8Mode:
        return w * h;
    case kGray16Mode:
        return w * h * 2;
    case kColor8Mode:
    case kColor8AltMode:
        return w * h * 3;
    case kColor16Mode:
        return w * h * 6;
    default:
        return 0;
    }
}

// Each of the value's three lengths kept between those of minimum and maximum.
CImageValue Limit(const CImageValue& v, const CImageValue& minimum, const CImageValue& maximum) {
    auto clamp = [](double x, double lo, double hi) { return x > hi ? hi : x < lo ? lo : x; };
    CImageValue out = v;
    out.SetIn(clamp(v.Inches(), minimum.Inches(), maximum.Inches()), -1);
    out.SetPx(clamp(v.Pixels(), minimum.Pixels(), maximum.Pixels()), -1);
    out.SetCm(clamp(v.Centimetres(), minimum.Centimetres(), maximum.Centimetres()), -1);
    return out;
}

} // namespace

// --- The run ---------------------------------------------------------------------------------

void CFarvellaUIOff::StartThumbnail() {
    // The worker takes its parameters only while it is stopped. In any other state the call does
    // nothing, so a run under way keeps the preview image and resolutions it was started with.
    if (!mThumbnailThread || mThumbnailThread->GetState() != kStoppedThreadState)
        return;
    if (!IsVisible()) {
        Show();
        Select();
    }
    LWindow* progress = SetThumbnailProgress();
    CIop* iop = CIop::GetIop();
    SThumbnailParam param;
    param.preview = mPreviewImage;
    const unsigned long requested = Cap(ICAP_XRESOLUTION);
    const bool descreen = iop && iop->IsValidDescreen(uint8_t(Cap(kCapDescreen)), 0);
    const bool dust =
        iop && iop->IsValidRemoveDust(Cap(kCapDustRemoval) != 3, uint8_t(Cap(kCapDescreen)), 0, 0);
    // The worker gets the two resolutions the scanner tables give for the requested one, which may
    // differ from it and from each other. Descreening and dust removal go into that choice, so
    // both have to be settled first.
    unsigned long x = 0, y = 0;
    CScannerTables::GetRealScanRes(1, false, requested, descreen, dust, x, y);
    param.xResolution = uint32_t(x);
    param.yResolution = uint32_t(y);
    param.interactive = 1;
    param.noUserInterface = uint8_t(Cap(kCapUIOffMode) != 0);
    param.searchOnly = 0;
    param.progress = progress;
    // The film type is taken from the run only when the interface is off and no application
    // setting is flagged for it.
    param.takeFilmType =
        uint8_t(Cap(kCapUIOffMode) != 0 && !CCapMgr::GetAppSettingFlag(kCapFilmType));
    // The parameters must be in place before Resume, because the worker may run as soon as it is
    // resumed.
    mThumbnailThread->SetThumbnailParam(param, mScanner);
    mThumbnailThread->Resume();
}

LWindow* CFarvellaUIOff::SetThumbnailProgress() {
    // An open preview progress window is used again for the thumbnails. A new one is made only
    // when none is found, and null goes back to the caller if that fails too.
    LWindow* dialog = LWindow::FindWindowByID(kPreviewProgressWindowID);
    if (!dialog)
        dialog = CreatePrevProgressWindow(true);
    if (!dialog)
        return nullptr;
    Str255 title{};
    GetIndString(title, kTitleStrings, kThumbnailTitle);
    // Byte 0 of a Pascal string is its length, so a missing title string leaves the window's old
    // title in place.
    if (title[0] != 0)
        dialog->SetDescriptor(title);
    CPreProgDialog::SetProgress(0, 100, 1);
    return dialog;
}

void CFarvellaUIOff::ShowThumbProgDialog(LWindow* window) {
    if (window) {
        window->Show();
        window->Select();
        window->UpdatePort();
    }
    Refresh();
}

// Takes one result of the thumbnail run: tones the image, puts it on a page through
// AddThumbnailImage, and stores its full-frame output size. A record without an image only moves
// the progress on.
void CFarvellaUIOff::SetThumbnailImage(const SThumbnailRecord& info) {
    if (CImage* image = info.image) {
        // An exception ends the work on this frame alone. Its code is kept in the scanner only if
        // no error is there yet, so the first error survives, and the progress below is still
        // updated.
        try {
            CIop* iop = CIop::GetIop();
            if (auto* gamma = static_cast<uint16_t*>(iop ? iop->GetUIOffUserGammaBuffer() : nullptr))
                image->SetToneCurve(gamma, gamma, gamma, false);
            CFImage::SetHQMode((Cap(kCapHighQuality) & 0xFF) != 0);
            if (auto* film = dynamic_cast<CFImage*>(image)) {
                film->SetAGMode(true);
                film->SetMERatio(100);
                film->LivePreview(Rect{}, false, nullptr, false);
            }
            const auto mode = EColorMode(Cap(kCapColorMode));
            bool adaptive = false;
            // Fading correction needs a colour mode and a colour setting of 0. With the setting at
            // 0 but fading off or a grey mode, the adaptive gamma is tried instead; with any other
            // setting neither is applied.
            if (Cap(kCapFading) != 0 && IsColorMode(mode) && Cap(kCapColorSetting) == 0)
                image->SetGERCC(EGercC(Cap(kCapFading)), false, 1);
            else if (Cap(kCapColorSetting) == 0)
                adaptive = image->AdaptiveGammaGenerate(nullptr, 0, 0);
            image->ApplySTADGamma(adaptive ? 1 : 0, true);

            // The record stays zeroed when the image can't be added, so the null view skips the
            // steps that need a place on a page.
            SThumbnail record{};
            AddThumbnailImage(image, record, false);
            if (record.view) {
                record.view->SetImage(image);
                record.view->SetViewState(EViewState(7));
                CImageValue width, height;
                // The view must already hold the image, because CalcCropSize reads the bounds and
                // resolution from it. The zero lengths ask for the whole frame.
                CalcCropSize(0.0, 0.0, &width, &height, record.view);
                CThumbnailListView::SetImageValue(width, height, record.number);
                CThumbnailListView::RefreshThumbnail(record);
            }
        } catch (const LException& e) {
            if (mScanner && mScanner->GetScanError() == 0)
                mScanner->SetScanError(short(e.GetErrorCode()));
        }
    }
    SetPrevProgress(uint32_t(std::max(0, info.frame)), info.frames);
}

// Adds the image to the current page and fills out only on success. When there is no page yet, or
// the current one is full, a new page is made first, so one call may change the window's layout as
// well.
bool CFarvellaUIOff::AddThumbnailImage(CImage* image, SThumbnail& out, bool refresh) {
    LView* area = dynamic_cast<LView*>(FindPaneByID(kImageArea));
    if (!image || !area)
        return false;
    CThumbnailListView* page = CThumbnailListView::GetCurrentListView();
    if (!page || page->IsFull()) {
        const bool first = page == nullptr;
        // Tabs appear only when a second page is needed. The full first page must go into the new
        // panel, and get its tab, before the next page is made.
        if (page && !Tabs()) {
            area->Refresh();
            CreateTabPanel();
            InsertPage(page);
            UpdateTab(page, int32_t(page->GetThumbnailCount()));
        }
        const fv::mainwindow::SThumbnailGrid grid =
            fv::mainwindow::ThumbnailGrid(int32_t(CFarvellaUI::GetThumbnailMaximum()));
        page = CreatePage(grid.rows, grid.columns, 0, true);
        if (!page)
            return false;
        InsertPage(page);
        if (first)
            CalcFrameRect(false);
        area->Refresh();
    }
    // Positions count from 1, and 0 means that the page didn't take the image. The same position
    // serves as the new count on the page's tab.
    const int32_t position = page->AddThumbnail(image, refresh);
    if (position == 0)
        return false;
    UpdateTab(page, position);
    SThumbnail record{};
    if (!page->GetThumbnailInfo(position, record))
        return false;
    // The window listens to the view and to the check box separately, since each sends its own
    // messages. The check box is cast first because only a broadcaster can be listened to.
    if (record.view)
        record.view->AddListener(this);
    if (auto* box = dynamic_cast<LBroadcaster*>(record.checkBox))
        box->AddListener(this);
    out = record;
    return true;
}

// --- Pages and tabs ----------------------------------------------------------------------------

CFVTabsControl* CFarvellaUIOff::Tabs() const {
    return fv::thumbnails::Tabs(const_cast<CFarvellaUIOff*>(this));
}

CThumbnailListView* CFarvellaUIOff::CreatePage(uint32_t rows, uint32_t columns,
                                               uint32_t firstNumber, bool bind) {
    return fv::thumbnails::CreatePage(this, this, rows, columns, firstNumber, bind);
}

void CFarvellaUIOff::CreateTabPanel() {
    fv::thumbnails::CreateTabPanel(this);
}

void CFarvellaUIOff::InsertPage(CThumbnailListView* page) {
    fv::thumbnails::InsertPage(page, this);
}

void CFarvellaUIOff::UpdateTab(CThumbnailListView* page, int32_t count) {
    fv::thumbnails::UpdateTab(page, this, count);
}

void CFarvellaUIOff::AdjustTabPanel(bool refresh) {
    fv::thumbnails::AdjustTabPanel(Tabs(), refresh);
}

// --- Check boxes --------------------------------------------------------------------------------

void CFarvellaUIOff::OnThumbnaileCheck() {
    auto* all = dynamic_cast<LControl*>(FindPaneByID(kCheckAll));
    // A missing check box counts as unchecked, so the call then clears the check of every frame.
    CThumbnailListView::SetSelectAll(all && all->GetValue() != 0);
}

// While a frame is enlarged, its check box belongs to a separate page and the thumbnail's own
// check is out of date. This copies it back under the frame's number; with nothing enlarged it
// does nothing.
void CFarvellaUIOff::ReflectZoomCheck() {
    SThumbnail zoomed{};
    if (mZoomed && mZoomListView && mZoomListView->GetThumbnailInfo(1, zoomed) && zoomed.image)
        CThumbnailListView::SetSelect(zoomed.number, mZoomListView->GetCheck(1));
}

void CFarvellaUIOff::OnSelectionCheck() {
    // Setting the box below can broadcast a change. If that were answered by OnThumbnaileCheck,
    // unchecking one of four frames would set the box to 0 and then clear the other three, so the
    // window stops listening until this method ends.
    StStopListener quiet(this);
    ReflectZoomCheck();
    if (auto* all = dynamic_cast<LControl*>(FindPaneByID(kCheckAll)))
        all->SetValue(CThumbnailListView::IsAllSelected() ? 1 : 0);
}

// --- One frame enlarged -----------------------------------------------------------------------

void CFarvellaUIOff::OnDoubleClick(Point* point) {
    // A double click inside a frame's picture belongs to the picture.
    if (point || CThumbnailListView::GetImageCount() < 2)
        return;
    // The flag is switched first because OnZoomIn reads it as the state to reach, not the state it
    // is leaving.
    mZoomed = mZoomed ? 0 : 1;
    OnZoomIn();
}

// Enters or leaves the enlarged view according to mZoomed. The enlarged frame is a second view on
// a page of its own, so crop, proportions, mirror, rotation and check are carried over on the way
// in and back on the way out.
void CFarvellaUIOff::OnZoomIn() {
    LPane* container = Tabs();
    CThumbnailListView* page = nullptr;
    SThumbnail focused{};
    CThumbnailListView::GetFocusedThumbnail(focused, &page);
    // What gets hidden and shown again is the tab panel if there is one, else the focused frame's
    // page, else the current page.
    if (!container)
        container = page ? page : CThumbnailListView::GetCurrentListView();
    auto* all = dynamic_cast<LControl*>(FindPaneByID(kCheckAll));

    if (mZoomed) {
        // Without a focused picture the flag is taken back. This comes before anything is hidden
        // or disabled, so the window stays as it was.
        if (!focused.view || !focused.image) {
            mZoomed = 0;
            return;
        }
        if (container)
            container->Hide();
        if (all)
            all->Disable();
        TRect<double> crop;
        focused.view->GetCropRect(crop);
        double sideways = 0, upright = 0;
        focused.view->GetDimensionsRatio(sideways, upright);
        const unsigned char mirror = focused.view->GetMirror();
        const long rotation = focused.view->GetRotate();
        // The page holds one frame and starts at the focused frame's number, so that the check can
        // later be returned to the right thumbnail by that number.
        mZoomListView = CreatePage(1, 1, uint32_t(focused.number), false);
        if (!mZoomListView) {
            ShowMessage(-108, nullptr, 0, 0);
            OnCloseMainWindow();
            return;
        }
        mZoomListView->AddThumbnail(focused.image, false);
        SThumbnail big{};
        mZoomListView->GetThumbnailInfo(1, big);
        if (big.view) {
            big.view->SetViewState(EViewState(7));
            big.view->SetDimensionsRatio(sideways, upright);
            big.view->SetMirror(mirror);
            big.view->SetRotate(rotation);
            big.view->SetCropRect(crop, true);
            big.view->AddListener(this);
        }
        if (auto* box = dynamic_cast<LBroadcaster*>(big.checkBox))
            box->AddListener(this);
        mZoomListView->Focus(1, true);
        if (CIop* iop = CIop::GetIop(); iop && iop->GetState() != 0)
            mZoomListView->SetCheck(1, CThumbnailListView::IsSelect(focused.number));
        CalcFrameRect(false);
    } else {
        if (all)
            all->Enable();
        if (focused.view && page)
            page->AdjustThumbnailView(focused, false);
        SThumbnail big{};
        if (mZoomListView && mZoomListView->GetThumbnailInfo(1, big) && big.view) {
            // Everything the user changed has to be read before the page is deleted, because the
            // view and the check box go with it.
            TRect<double> crop;
            big.view->GetCropRect(crop);
            double sideways = 0, upright = 0;
            big.view->GetDimensionsRatio(sideways, upright);
            const unsigned char mirror = big.view->GetMirror();
            const long rotation = big.view->GetRotate();
            CThumbnailListView::SetSelect(big.number, mZoomListView->GetCheck(1));
            delete mZoomListView;
            mZoomListView = nullptr;
            CalcFrameRect(false);
            if (container)
                container->Show();
            if (focused.view) {
                focused.view->SetDimensionsRatio(sideways, upright);
                {
                    // Mirror and rotation are restored without messages from the view, as they
                    // only repeat what was set while enlarged. The crop follows after the block,
                    // when the view can broadcast again.
                    StStopBroadcaster quiet(focused.view);
                    focused.view->SetMirror(mirror);
                    focused.view->SetRotate(rotation);
                }
                focused.view->SetCropRect(crop, false);
            }
        } else {
            // Without an enlarged view there is nothing to copy back, but the page is still
            // removed and the thumbnails are shown again. Deleting a null page is harmless.
            delete mZoomListView;
            mZoomListView = nullptr;
            CalcFrameRect(false);
            if (container)
                container->Show();
        }
        // The frame's check may have changed while it was enlarged, so the check box for all
        // frames is worked out again.
        OnSelectionCheck();
    }
    if (mPreviewFrame)
        mPreviewFrame->Refresh();
    UpdatePort();
}

// --- Output values ------------------------------------------------------------------------------

void CFarvellaUIOff::CalcCropSize(double width, double height, CImageValue* outWidth,
                                  CImageValue* outHeight, CImageView* view) {
    // Without a view, an image or usable resolutions the method returns early and leaves both
    // outputs as the caller set them.
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image)
        return;
    const double r = double(Cap(ICAP_XRESOLUTION));
    const double imageRes = double(image->GetResolution());
    if (r <= 0 || imageRes <= 0)
        return;
    const Rect& bounds = image->GetBounds();
    CImageValue maxW, maxH;
    // The frame's size at the scan resolution is the upper limit. A frame 108 pixels wide at 72
    // dpi is 1.5 inches, so at 300 dpi the limit is 450 pixels.
    CImageValue::MakeValue(ConvertRes_(double(bounds.right - bounds.left), imageRes, r), r,
                           TWUN_PIXELS, maxW);
    CImageValue::MakeValue(ConvertRes_(double(bounds.bottom - bounds.top), imageRes, r), r,
                           TWUN_PIXELS, maxH);
    CImageValue w = maxW, h = maxH;
    // Both lengths must be given; if either is practically zero, the whole frame is used.
    if (std::fabs(width) >= DBL_EPSILON && std::fabs(height) >= DBL_EPSILON) {
        double pw = ConvertRes_(width, imageRes, r);
        double ph = ConvertRes_(height, imageRes, r);
        double sideways = 0, upright = 0;
        view->GetDimensionsRatio(sideways, upright);
        // A fixed ratio replaces one side by the other times the ratio, and a quarter turn swaps
        // which side leads. With a ratio of 1.5, a width of 300 gives a height of 450; at rotation
        // 1 or 3 a height of 200 gives a width of 300.
        if (sideways != 0) {
            const long rotation = view->GetRotate();
            if (rotation == 1 || rotation == 3)
                pw = ph * sideways;
            else
                ph = pw * sideways;
        }
        CImageValue::MakeValue(pw, r, TWUN_PIXELS, w);
        CImageValue::MakeValue(ph, r, TWUN_PIXELS, h);
    }
    const SCropSize smallest = CScannerTables::GetCropSize(ECropMode(0));
    CImageValue minW, minH;
    if (smallest.resolution != 0) {
        CImageValue::MakeValue(ConvertRes_(double(smallest.width), double(smallest.resolution), r),
                               r, TWUN_PIXELS, minW);
        CImageValue::MakeValue(ConvertRes_(double(smallest.height), double(smallest.resolution), r),
                               r, TWUN_PIXELS, minH);
    }
    if (outWidth)
        *outWidth = Limit(w, minW, maxW);
    if (outHeight)
        *outHeight = Limit(h, minH, maxH);
}

// --- The scan ------------------------------------------------------------------------------------

void CFarvellaUIOff::OnScan() {
    CIop* iop = CIop::GetIop();
    const bool film = Cap(ICAP_LIGHTPATH) == 1;
    if (film && CScannerTables::GetDeviceType(kDeviceTypeNoDustRemoval) == 0 && iop &&
        !iop->IsValidRemoveDust(Cap(kCapDustRemoval) != 3, uint8_t(Cap(kCapDescreen)), 1, 0)) {
        ShowMessage(kNoDustRemovalWith, nullptr, 0, 0);
        return;
    }
    if (!film || Cap(kCapThumbnailView) == 0)
        return;
    // The enlarged frame's check must be copied back before the selection is tested, or a change
    // made there would be missed.
    ReflectZoomCheck();
    if (CThumbnailListView::IsNonSelected()) {
        ShowMessage(kNoFrameChecked, nullptr, 0, 0);
        return;
    }
    const auto mode = EColorMode(Cap(kCapColorMode));
    // Every confirmation stops on anything but Yes.
    if (Is16bitMode(mode) && DialogAlert(kConfirmDeepColour, kDeepColourDialog, nullptr) != 1)
        return;
    if (IsVisible())
        Hide();

    TArray<SMultiCropFrame> frames;
    bool large = false;
    // Frame numbers start at 1. Frames that are unchecked, have no image or can't be fetched are
    // left out.
    for (int32_t n = 1, count = int32_t(CThumbnailListView::GetImageCount()); n <= count; ++n) {
        SThumbnail thumb{};
        if (!CThumbnailListView::GetIndThumbnail(n, thumb, nullptr) || !thumb.image ||
            !CThumbnailListView::IsSelect(n))
            continue;
        SMultiCropFrame frame{};
        frame.image = thumb.image;
        CThumbnailListView::GetImageValue(frame.width, frame.height, n);
        CFarvellaUI::GetInfoToMonitorGamma(frame.monitorGamma, nullptr);
        frame.withUserInterface = 0;
        // A scale of 0 counts as 100 percent. At 150 percent a width of 2000 pixels becomes 3000
        // for the size estimate; the frame's stored width is not changed.
        const double scale = thumb.image->GetScale() ? double(thumb.image->GetScale()) : 100.0;
        const auto w = uint64_t(std::max(0.0, frame.width.Pixels() * scale / 100.0));
        const auto h = uint64_t(std::max(0.0, frame.height.Pixels() * scale / 100.0));
        const double mb = double(BytesPerImage(uint32_t(mode), w, h)) / 1024.0 / 1024.0;
        // The fraction is dropped before comparing, so the question comes from 100 MB on. In 8-bit
        // colour, 5900 x 5900 pixels is about 99.6 MB and passes, while 6000 x 6000 is about 103
        // MB and asks.
        if (std::trunc(mb) > kLargeImageMB)
            large = true;
        frames.AddItem(frame);
    }
    // One question covers all frames, however many of them are large.
    if (large && DialogAlert(kConfirmLargeImage, kLargeImageDialog, nullptr) != 1) {
        Show();
        Select();
        return;
    }
    // The record only points to the local frame list, which is gone when this method returns, so a
    // handler that needs the frames later must copy them.
    SMultiCropReduced record;
    record.frames = &frames;
    record.preview = mPreviewImage;
    ProcessCommand(kCmdMultiCrop, &record);
}
