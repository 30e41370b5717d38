#include "ui/main/window/CMainAdvHost.h"

#include "classlib/LException.h"
#include "classlib/LPopupButton.h"
#include "core/controller/CIopCaps.h"
#include "core/twain/CCapMgr.h"
#include "twain/TWAIN.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/CPreviewToneTarget.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"
#include "ui/simple/items/CSimItem.h"
#include "ui/simple/page/CPageSimple.h"

namespace {

constexpr uint32_t kCapScale = 0x801C;

} // namespace

CMainAdvHost::CMainAdvHost(CFarvellaUI& window) : mWindow(window), mSettings(*this) {}

CMainAdvHost::~CMainAdvHost() = default;

CPageAdvanced* CMainAdvHost::Page() const {
    return dynamic_cast<CPageAdvanced*>(mWindow.GetPageAdvanced());
}

bool CMainAdvHost::IsAdvancedMode() {
    return mWindow.IsAdvancedMode();
}

CImage* CMainAdvHost::GetCurrentImage() {
    return mWindow.GetImage(0);
}

long CMainAdvHost::GetImageCount() {
    return mWindow.GetImageCount();
}

CImage* CMainAdvHost::GetImage(long index) {
    return mWindow.GetIndImage(index);
}

CAdvOutputPanel& CMainAdvHost::GetAdvMain() {
    // The page makes its panel while it is made, before anyone can ask for it.
    if (CPageAdvanced* page = Page(); page && page->GetAdvMain())
        return *page->GetAdvMain();
    CAdvMain* panel = CAdvMain::GetPageAdvanced() ? CAdvMain::GetPageAdvanced()->GetAdvMain() : nullptr;
    if (!panel)
        Throw_(paramErr);
    return *panel;
}

CPurposeItem* CMainAdvHost::ReturnSimPurposeSizeItem(CImage*) {
    return nullptr;
}

COutputSizeItem* CMainAdvHost::ReturnSimOutputSizeItem() {
    CPageSimple* simple = mWindow.GetPageSimple();
    return simple ? dynamic_cast<COutputSizeItem*>(simple->ReturnSimOutputSizeItem()) : nullptr;
}

LControl* CMainAdvHost::GetSimPurposeMenuPtr() {
    CPageSimple* simple = mWindow.GetPageSimple();
    return simple ? simple->GetSimPurposeMenuPtr() : nullptr;
}

LControl* CMainAdvHost::GetSimOutputSizeMenuPtr() {
    CPageSimple* simple = mWindow.GetPageSimple();
    return simple ? simple->GetSimOutputSizeMenuPtr() : nullptr;
}

uint32_t CMainAdvHost::GetSimItemResolution(CImage* image) {
    CPageSimple* simple = mWindow.GetPageSimple();
    return simple ? uint32_t(simple->GetSimItemResolution(image)) : 300;
}

bool CMainAdvHost::HasPreview() {
    return mWindow.GetImage(1) != nullptr;
}

void CMainAdvHost::SetViewCrop(const TRect<double>& crop, bool quietly) {
    if (CImageView* view = mWindow.GetImageView(1)) {
        if (quietly) {
            view->StopBroadcasting();
            view->SetCropRect(crop, true);
            view->StartBroadcasting();
        } else {
            view->SetCropRect(crop, true);
        }
    }
}

void CMainAdvHost::GetPreScanDPI(unsigned long& resolution) {
    resolution = mWindow.GetPreviewDPI();
}

void CMainAdvHost::SetImageFrame(const TRect<double>& area) {
    if (CImageView* view = mWindow.GetImageView(1))
        view->SetImageFrame(area);
}

void CMainAdvHost::RefreshPreviewFrame() {
    if (LPane* frame = mWindow.FindPaneByID(CFarvellaUI::kPreviewFrame))
        frame->Refresh();
}

LPane* CMainAdvHost::FindMainPane(PaneIDT id) {
    return mWindow.FindPaneByID(id);
}

LWindow* CMainAdvHost::GetMainWindow() {
    return &mWindow;
}

bool CMainAdvHost::IsMainWindowVisible() {
    return mWindow.IsVisible();
}

CScanner* CMainAdvHost::GetScanner() {
    return mWindow.GetScanner();
}

bool CMainAdvHost::HoldsImage() {
    return mWindow.GetImage(1) != nullptr;
}

bool CMainAdvHost::IsZoomMode() {
    return mWindow.IsZoomInMode();
}

bool CMainAdvHost::HasZoomPreview() {
    return mWindow.IsZoomInMode() && HoldsImage();
}

bool CMainAdvHost::IsPreviewMultiCrop() {
    CImageView* view = mWindow.GetImageView(1);
    return view && view->GetMultiCropMode();
}

short CMainAdvHost::GetPreviewRotation() {
    CImageView* view = mWindow.GetImageView(1);
    return view ? short(view->GetRotate()) : 0;
}

unsigned long CMainAdvHost::GetPreviewResolution() {
    return mWindow.GetPreviewDPI();
}

TRect<double> CMainAdvHost::GetPreviewCrop() {
    TRect<double> crop;
    if (CImageView* view = mWindow.GetImageView(1))
        view->GetCropRect(crop);
    return crop;
}

TRect<double> CMainAdvHost::GetNormalDefaultCrop() {
    const bool filmThumbnails = CCapMgr::GetCapValue(iopcaps::kLightPath, 5) == 1 &&
                                CCapMgr::GetCapValue(0x806D, 5) != 0;
    if (mWindow.IsZoomInMode() && !filmThumbnails)
        return mWindow.GetZoomCrop();
    return TRect<double>();
}

CImageView* CMainAdvHost::GetPreviewView() {
    return mWindow.GetImageView(1);
}

long CMainAdvHost::GetImageViewCount() {
    return mWindow.GetImageViewCount();
}

CImageView* CMainAdvHost::GetIndImageView(long n) {
    return n >= 1 && n <= mWindow.GetImageViewCount() ? mWindow.GetIndImageView(n) : nullptr;
}

void CMainAdvHost::UpdateControls() {
    mWindow.UpdateControls();
}

bool CMainAdvHost::AreControlUpdatesSuspended() {
    return mWindow.IsDisableUpdateControls();
}

uint16_t CMainAdvHost::GetCurrentScale() {
    const uint32_t scale = fv::mainwindow::CapValue(kCapScale);
    return scale ? uint16_t(scale) : 100;
}

void CMainAdvHost::SetCurrentScale(uint16_t percent) {
    fv::mainwindow::SetCapValue(kCapScale, percent, TWTY_UINT32);
}

void CMainAdvHost::SetToneWindows(LWindow* const windows[kToneWindowCount]) {
    mToneSet.Clear();
    for (int i = 0; i < kToneWindowCount; ++i) {
        mTone[i] = windows[i];
        if (auto* link = dynamic_cast<CToneWindowLink*>(windows[i]))
            mToneSet.Add(link);
    }
}

EToneViewState CMainAdvHost::GetViewState() {
    return EToneViewState(mWindow.GetViewState(nullptr));
}

void CMainAdvHost::SetViewState(EToneViewState state) {
    mWindow.SetViewState(EViewState(state));
}

void CMainAdvHost::SetKeptSections(LView* const sections[kKeptSectionCount]) {
    for (int i = 0; i < kKeptSectionCount; ++i)
        mKept[i] = sections[i];
}

void CMainAdvHost::DeletePreview() {
    mWindow.DeletePreview();
}

void CMainAdvHost::SetPreviewGeometry(bool, unsigned long resolution, const TRect<double>& area) {
    mWindow.SetPreviewGeometry(resolution, area);
}

CToneTargetView* CMainAdvHost::GetCurrentImageView() {
    return mWindow.GetToneTarget();
}

void CMainAdvHost::AdjustRulers(bool refresh) {
    mWindow.AdjustRulers(refresh);
}

void CMainAdvHost::CalcFrameRect(bool refresh) {
    mWindow.CalcFrameRect(refresh);
}
