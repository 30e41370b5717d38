// The reduced film window's thumbnails: the run of the thumbnail worker after the preview, the
// pages (with tabs once one page is not enough), the check boxes, one frame enlarged, and the
// scan of the checked frames.
#include "ui/main/reduced/CFarvellaUIOff.h"

#include "classlib/LControl.h"
#include "classlib/LException.h"
#include "classlib/LMultiPanelView.h"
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

constexpr uint32_t kCapColorMode = 0x8001;
constexpr uint32_t kCapNoInterface = 0x800A;
constexpr uint32_t kCapDust = 0x8012;
constexpr uint32_t kCapColorSetting = 0x8013;
constexpr uint32_t kCapHighQuality = 0x801F;
constexpr uint32_t kCapFilmType = 0x8067;
constexpr uint32_t kCapThumbnailView = 0x806D;
constexpr uint32_t kCapDescreen = 0x8417;
constexpr uint32_t kCapFading = 0x841D;
constexpr short kTitleStrings = 17001;
constexpr short kThumbnailTitle = 13;
constexpr short kDeepColourDialog = 302;
constexpr short kLargeImageDialog = 301;
constexpr ResIDT kTabTraits = 16012;
constexpr uint32_t kUnitPixels = 5;
// Above this many megabytes the user is asked before the scan.
constexpr double kLargeImageMB = 99;

// The grid of a new page by the number of frames the run found: the first row whose threshold
// is at most that number.
struct SGrid {
    int32_t threshold;
    uint32_t rows;
    uint32_t columns;
};
constexpr SGrid kGrids[] = {{7, 4, 3}, {5, 3, 2}, {2, 2, 2}, {1, 1, 1}};

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

// Puts the pane's top-left corner at (x, y) of its super view's frame.
void PlaceAt(LPane* pane, SInt32 x, SInt32 y, bool refresh) {
    LView* super = pane ? pane->GetSuperView() : nullptr;
    if (!super)
        return;
    Rect own{}, outer{};
    pane->CalcPortFrameRect(own);
    super->CalcPortFrameRect(outer);
    pane->MoveBy(x - (own.left - outer.left), y - (own.top - outer.top), refresh);
}

void ToPascal(const char* text, Str255 out) {
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text, n);
}

SGrid GridFor(int32_t frames) {
    for (const SGrid& g : kGrids)
        if (g.threshold <= frames)
            return g;
    return kGrids[0];
}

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
    const bool dust = iop && iop->IsValidRemoveDust(Cap(kCapDust) != 3,
                                                    uint8_t(Cap(kCapDescreen)), 0, 0);
    unsigned long x = 0, y = 0;
    CScannerTables::GetRealScanRes(1, false, requested, descreen, dust, x, y);
    param.xResolution = uint32_t(x);
    param.yResolution = uint32_t(y);
    param.interactive = 1;
    param.noUserInterface = uint8_t(Cap(kCapNoInterface) != 0);
    param.searchOnly = 0;
    param.progress = progress;
    param.takeFilmType =
        uint8_t(Cap(kCapNoInterface) != 0 && !CCapMgr::GetAppSettingFlag(kCapFilmType));
    mThumbnailThread->SetThumbnailParam(param, mScanner);
    mThumbnailThread->Resume();
}

LWindow* CFarvellaUIOff::SetThumbnailProgress() {
    LWindow* dialog = LWindow::FindWindowByID(kProgressWindowID);
    if (!dialog)
        dialog = CreatePrevProgressWindow(true);
    if (!dialog)
        return nullptr;
    Str255 title{};
    GetIndString(title, kTitleStrings, kThumbnailTitle);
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

void CFarvellaUIOff::SetThumbnailImage(const SThumbnailRecord& info) {
    if (CImage* image = info.image) {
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
            if (Cap(kCapFading) != 0 && IsColorMode(mode) && Cap(kCapColorSetting) == 0)
                image->SetGERCC(EGercC(Cap(kCapFading)), false, 1);
            else if (Cap(kCapColorSetting) == 0)
                adaptive = image->AdaptiveGammaGenerate(nullptr, 0, 0);
            image->ApplySTADGamma(adaptive ? 1 : 0, true);

            SThumbnail record{};
            AddThumbnailImage(image, record, false);
            if (record.view) {
                record.view->SetImage(image);
                record.view->SetViewState(EViewState(7));
                CImageValue width, height;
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

bool CFarvellaUIOff::AddThumbnailImage(CImage* image, SThumbnail& out, bool refresh) {
    LView* area = dynamic_cast<LView*>(FindPaneByID(kImageArea));
    if (!image || !area)
        return false;
    CThumbnailListView* page = CThumbnailListView::GetCurrentListView();
    if (!page || page->IsFull()) {
        const bool first = page == nullptr;
        if (page && !Tabs()) {
            area->Refresh();
            CreateTabPanel();
            InsertPage(page);
            UpdateTab(page, int32_t(page->GetThumbnailCount()));
        }
        const SGrid grid = GridFor(int32_t(CFarvellaUI::GetThumbnailMaximum()));
        page = CreatePage(grid.rows, grid.columns, 0, true);
        if (!page)
            return false;
        InsertPage(page);
        if (first)
            CalcFrameRect(false);
        area->Refresh();
    }
    const int32_t position = page->AddThumbnail(image, refresh);
    if (position == 0)
        return false;
    UpdateTab(page, position);
    SThumbnail record{};
    if (!page->GetThumbnailInfo(position, record))
        return false;
    if (record.view)
        record.view->AddListener(this);
    if (auto* box = dynamic_cast<LBroadcaster*>(record.checkBox))
        box->AddListener(this);
    out = record;
    return true;
}

// --- Pages and tabs ----------------------------------------------------------------------------

CFVTabsControl* CFarvellaUIOff::Tabs() const {
    return dynamic_cast<CFVTabsControl*>(const_cast<CFarvellaUIOff*>(this)->FindPaneByID(kTabs));
}

CThumbnailListView* CFarvellaUIOff::CreatePage(uint32_t rows, uint32_t columns,
                                               uint32_t firstNumber, bool bind) {
    auto* area = dynamic_cast<LView*>(FindPaneByID(kImageArea));
    if (!area)
        return nullptr;
    SDimension16 size{};
    area->GetFrameSize(size);
    SPaneInfo pane;
    pane.width = size.width;
    pane.height = size.height;
    pane.superView = area;
    const bool shown = CScannerTables::GetDeviceType(kDeviceTypeFilmHolderOnly) == 0;
    auto* page = new CThumbnailListView(pane, rows, columns, firstNumber, bind, shown);
    page->FinishCreate();
    page->AddListener(this);
    return page;
}

void CFarvellaUIOff::CreateTabPanel() {
    auto* area = dynamic_cast<LView*>(FindPaneByID(kImageArea));
    if (!area || Tabs())
        return;
    SDimension16 size{};
    area->GetFrameSize(size);
    SPaneInfo pane;
    pane.paneID = kTabs;
    pane.width = size.width;
    pane.height = size.height;
    pane.visible = false;
    pane.superView = area;
    const RGBColor ramp5 = fv::preview::RampGrey(5);
    auto* tabs = new CFVTabsControl(pane, kTabs, CFVTabsControl::kLargeTabsKind, 0, 0, 0,
                                    RGBColor{0x2222, 0x2222, 0x2222},
                                    RGBColor{0x4F4F, 0x4F4F, 0x4F4F}, ramp5, 3);
    if (CFVTabsControlImp* imp = tabs->GetImp())
        imp->SetTextTraitsID(kTabTraits);
    tabs->FinishCreate();
    tabs->SetMaxValue(0);
    tabs->PokeValue(0);
    SPaneInfo inner;
    inner.paneID = kPanels;
    inner.superView = tabs;
    auto* panels = new LMultiPanelView(inner, kTabs);
    panels->FinishCreate();
    tabs->AddListener(panels);
    tabs->SetUserCon(SInt32(reinterpret_cast<intptr_t>(panels)));
    AdjustTabPanel(false);
}

void CFarvellaUIOff::InsertPage(CThumbnailListView* page) {
    CFVTabsControl* tabs = Tabs();
    auto* panels = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPanels));
    if (!tabs || !panels || !page)
        return;
    SDimension16 size{};
    panels->GetFrameSize(size);
    page->ResizeFrameTo(size.width, size.height, false);
    page->PutInside(panels);
    PlaceAt(page, 0, 0, false);
    page->Hide();
    panels->AddPanel(0, page, UInt16(panels->GetPanelCount() + 1));
    page->MoveBy(-4, -3, false);
    page->ResizeFrameTo(SInt16(size.width + 9), SInt16(size.height + 9), false);
    tabs->SetMaxValue(tabs->GetMaxValue() + 1);
    tabs->SetValue(1);
}

void CFarvellaUIOff::UpdateTab(CThumbnailListView* page, int32_t count) {
    CFVTabsControl* tabs = Tabs();
    auto* panels = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPanels));
    if (!tabs || !panels || !page)
        return;
    UInt16 tab = 1;
    for (UInt16 n = 1; n <= panels->GetPanelCount(); ++n)
        if (panels->GetPanel(n) == page)
            tab = n;
    SThumbnail first{};
    const int32_t from = page->GetThumbnailInfo(1, first) && first.number > 0 ? first.number : 1;
    char text[32];
    std::snprintf(text, sizeof text, "%d - %d", int(from), int(from + count - 1));
    ControlTabInfoRec info{};
    info.version = 0;
    info.iconSuiteID = 0;
    ToPascal(text, info.name);
    tabs->SetDataTag(SInt16(tab), 'tabi', sizeof info, &info);
    tabs->Show();
}

void CFarvellaUIOff::AdjustTabPanel(bool refresh) {
    CFVTabsControl* tabs = Tabs();
    auto* panels = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPanels));
    CThumbnailListView* page = CThumbnailListView::GetCurrentListView();
    LView* super = tabs ? tabs->GetSuperView() : nullptr;
    if (!tabs || !panels || !page || !super)
        return;
    SDimension16 superSize{};
    super->GetFrameSize(superSize);
    PlaceAt(tabs, 0, 0, false);
    tabs->ResizeFrameTo(superSize.width, superSize.height, false);
    Rect content{};
    tabs->GetDataTag(0, 'rect', sizeof content, &content);
    Rect port{};
    tabs->CalcPortFrameRect(port);
    // The pages go below the tabs: the tabs' row and the panel's border take this much.
    const int above = std::max(0, content.top - port.top);
    const SInt16 contentWidth = SInt16(content.right - content.left);
    SInt16 width = SInt16(contentWidth - 16);
    SInt16 height = SInt16(std::max(0, superSize.height - above - 8));
    uint32_t rows = 0, columns = 0;
    page->GetDimension(rows, columns);
    CThumbnailListView::CalcBestThumbnailViewFrameSize(rows, columns, width, height);
    tabs->ResizeFrameTo(SInt16(superSize.width + width - contentWidth + 16),
                        SInt16(height + above + 8), false);
    panels->ResizeFrameTo(width, height, false);
    // The pages keep the size they were given in their panels.
    for (UInt16 n = 1; n <= panels->GetPanelCount(); ++n)
        if (LView* panel = panels->GetPanel(n))
            panel->ResizeFrameTo(SInt16(width + 9), SInt16(height + 9), false);
    SDimension16 tabsSize{};
    tabs->GetFrameSize(tabsSize);
    PlaceAt(tabs, (superSize.width - tabsSize.width) >> 1,
            (superSize.height - tabsSize.height) >> 1, refresh);
    tabs->GetDataTag(0, 'rect', sizeof content, &content);
    tabs->CalcPortFrameRect(port);
    // Below the tabs, inside the panel's border.
    PlaceAt(panels, content.left - port.left + 8, content.top - port.top, refresh);
}

// --- Check boxes --------------------------------------------------------------------------------

void CFarvellaUIOff::OnThumbnaileCheck() {
    auto* all = dynamic_cast<LControl*>(FindPaneByID(kCheckAll));
    CThumbnailListView::SetSelectAll(all && all->GetValue() != 0);
}

void CFarvellaUIOff::ReflectZoomCheck() {
    SThumbnail zoomed{};
    if (mZoomed && mZoomListView && mZoomListView->GetThumbnailInfo(1, zoomed) && zoomed.image)
        CThumbnailListView::SetSelect(zoomed.number, mZoomListView->GetCheck(1));
}

void CFarvellaUIOff::OnSelectionCheck() {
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
    mZoomed = mZoomed ? 0 : 1;
    OnZoomIn();
}

void CFarvellaUIOff::OnZoomIn() {
    LPane* container = Tabs();
    CThumbnailListView* page = nullptr;
    SThumbnail focused{};
    CThumbnailListView::GetFocusedThumbnail(focused, &page);
    if (!container)
        container = page ? page : CThumbnailListView::GetCurrentListView();
    auto* all = dynamic_cast<LControl*>(FindPaneByID(kCheckAll));

    if (mZoomed) {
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
                    StStopBroadcaster quiet(focused.view);
                    focused.view->SetMirror(mirror);
                    focused.view->SetRotate(rotation);
                }
                focused.view->SetCropRect(crop, false);
            }
        } else {
            delete mZoomListView;
            mZoomListView = nullptr;
            CalcFrameRect(false);
            if (container)
                container->Show();
        }
        OnSelectionCheck();
    }
    if (mPreviewFrame)
        mPreviewFrame->Refresh();
    UpdatePort();
}

// --- Output values ------------------------------------------------------------------------------

void CFarvellaUIOff::CalcCropSize(double width, double height, CImageValue* outWidth,
                                  CImageValue* outHeight, CImageView* view) {
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image)
        return;
    const double r = double(Cap(ICAP_XRESOLUTION));
    const double imageRes = double(image->GetResolution());
    if (r <= 0 || imageRes <= 0)
        return;
    const Rect& bounds = image->GetBounds();
    CImageValue maxW, maxH;
    CImageValue::MakeValue(ConvertRes_(double(bounds.right - bounds.left), imageRes, r), r,
                           kUnitPixels, maxW);
    CImageValue::MakeValue(ConvertRes_(double(bounds.bottom - bounds.top), imageRes, r), r,
                           kUnitPixels, maxH);
    CImageValue w = maxW, h = maxH;
    if (std::fabs(width) >= DBL_EPSILON && std::fabs(height) >= DBL_EPSILON) {
        double pw = ConvertRes_(width, imageRes, r);
        double ph = ConvertRes_(height, imageRes, r);
        double sideways = 0, upright = 0;
        view->GetDimensionsRatio(sideways, upright);
        if (sideways != 0) {
            const long rotation = view->GetRotate();
            if (rotation == 1 || rotation == 3)
                pw = ph * sideways;
            else
                ph = pw * sideways;
        }
        CImageValue::MakeValue(pw, r, kUnitPixels, w);
        CImageValue::MakeValue(ph, r, kUnitPixels, h);
    }
    const SCropSize smallest = CScannerTables::GetCropSize(ECropMode(0));
    CImageValue minW, minH;
    if (smallest.resolution != 0) {
        CImageValue::MakeValue(ConvertRes_(double(smallest.width), double(smallest.resolution), r),
                               r, kUnitPixels, minW);
        CImageValue::MakeValue(ConvertRes_(double(smallest.height), double(smallest.resolution), r),
                               r, kUnitPixels, minH);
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
        !iop->IsValidRemoveDust(Cap(kCapDust) != 3, uint8_t(Cap(kCapDescreen)), 1, 0)) {
        ShowMessage(kMsgNoDustRemoval, nullptr, 0, 0);
        return;
    }
    if (!film || Cap(kCapThumbnailView) == 0)
        return;
    ReflectZoomCheck();
    if (CThumbnailListView::IsNonSelected()) {
        ShowMessage(kMsgNothingChecked, nullptr, 0, 0);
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
        const double scale = thumb.image->GetScale() ? double(thumb.image->GetScale()) : 100.0;
        const auto w = uint64_t(std::max(0.0, frame.width.Pixels() * scale / 100.0));
        const auto h = uint64_t(std::max(0.0, frame.height.Pixels() * scale / 100.0));
        const double mb = double(BytesPerImage(uint32_t(mode), w, h)) / 1024.0 / 1024.0;
        if (std::trunc(mb) > kLargeImageMB)
            large = true;
        frames.AddItem(frame);
    }
    if (large && DialogAlert(kConfirmLargeImage, kLargeImageDialog, nullptr) != 1) {
        Show();
        Select();
        return;
    }
    SMultiCropReduced record;
    record.frames = &frames;
    record.preview = mPreviewImage;
    ProcessCommand(kCmdMultiCrop, &record);
}
