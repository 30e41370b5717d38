/*
 * Answers what the option pages and tone windows ask of the main window, mostly by handing the
 * call on and turning bools into the window's numeric flags. Pages are looked up anew at each
 * call, and a page or view that is not there gives a null, a default or no action; only the
 * request for the advanced panel throws. View and image number 0 is the current one, which may be
 * a film frame, while number 1 is the window's own preview; indexed access counts from 1. The host
 * also opens the custom size window and passes custom sizes between their files and the menus.
 */
#include "ui/main/window/CMainAdvHost.h"

#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "ui/main/thumbnails/CThumbnailListView.h"

#include "classlib/LException.h"
#include "classlib/LPopupButton.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/LayoutLanguage.h"
#include "toolbox/Resources.h"
#include "ui/advanced/image/CAdvImage.h"
#include "ui/simple/custom/CCustomItemWindow.h"
#include "ui/simple/custom/CustomSizeFiles.h"
#include "core/controller/CIopCaps.h"
#include "core/twain/CCapMgr.h"
#include "twain/TWAIN.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/MainWindowPrefs.h"
#include "ui/main/window/CPreviewToneTarget.h"
#include "ui/main/preview/CImageView.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"
#include "ui/simple/items/CSimItem.h"
#include "ui/simple/page/CPageSimple.h"

namespace {

// The layout language (string list 17000, item 1) that names the folder of the user's sizes;
// an installation without the list keeps them under the English name.
std::string LayoutLanguage() {
    // Cleared first, so that a list that cannot be read leaves a length of 0 and leads to the
    // default.
    Str255 text{};
    GetIndString(text, 17000, 1);
    if (text[0] == 0)
        return "English";
    // A Pascal string holds its length in the first byte and no closing zero, so the text starts
    // at byte 1 and the length is given explicitly: a first byte of 8 takes bytes 1 to 8.
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

} // namespace

// The window is held by reference and must outlive the host. The settings object receives the host
// while it is still being constructed, so its constructor must not call back into it.
CMainAdvHost::CMainAdvHost(CFarvellaUI& window) : mWindow(window), mSettings(*this) {}

CMainAdvHost::~CMainAdvHost() = default;

// Null when the window has no advanced page or the page is of another class; callers have to test
// it.
CPageAdvanced* CMainAdvHost::Page() const {
    return dynamic_cast<CPageAdvanced*>(mWindow.GetPageAdvanced());
}

// The page's tables and units follow the installation's layout language, as the window's and
// the controller's defaults do.
bool CMainAdvHost::IsJapaneseLayout() {
    return IsLayoutLanguage("Japanese");
}

bool CMainAdvHost::IsEnglishLayout() {
    return IsLayoutLanguage("English");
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
    // If the window does not yield the page, the panel is sought through the class's own page
    // pointer. The function returns a reference and so cannot report a missing panel with null,
    // hence the throw.
    CAdvMain* panel = CAdvMain::GetPageAdvanced() ? CAdvMain::GetPageAdvanced()->GetAdvMain() : nullptr;
    if (!panel)
        Throw_(paramErr);
    return *panel;
}

CPurposeItem* CMainAdvHost::ReturnSimPurposeSizeItem(CImage* image) {
    // An image never given items (a preview nobody labelled yet) has no purpose of its own:
    // the page's current items answer for it.
    if (image && image->GetPurItemID() == 0)
        return nullptr;
    // A null image passes the test above and is handed on as null. The cast gives null as well if
    // the page answers with an item that is no purpose.
    CPageSimple* simple = mWindow.GetPageSimple();
    return simple ? dynamic_cast<CPurposeItem*>(simple->ReturnSimPurposeSizeItem(image)) : nullptr;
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
    // Without a simple page the resolution is taken as 300, so that callers can calculate with it.
    return simple ? uint32_t(simple->GetSimItemResolution(image)) : 300;
}

bool CMainAdvHost::HasPreview() {
    return mWindow.GetImage(1) != nullptr;
}

// The quiet form keeps the change from the view's listeners, so a caller that listens to the view
// itself is not called back by its own change. Stop and start must stay paired: leaving between
// them would silence the view for good.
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

// The incoming value is not looked at; it is replaced by the preview's resolution.
void CMainAdvHost::GetPreScanDPI(unsigned long& resolution) {
    resolution = mWindow.GetPreviewDPI();
}

void CMainAdvHost::SetImageFrame(const TRect<double>& area) {
    if (CImageView* view = mWindow.GetImageView(1))
        view->SetImageFrame(area);
}

void CMainAdvHost::RefreshPreviewFrame() {
    if (LPane* frame = mWindow.FindPaneByID(kPreviewFrame))
        frame->Refresh();
}

// The view passed in is not used: the whole preview frame is redrawn, whichever view the tone
// change concerns.
void CMainAdvHost::RefreshImage(CToneTargetView*) {
    // A tone change is seen at once, not at the window's next update: a drag in a tone window
    // holds the event loop until the release, and the preview follows the drag, as the tone
    // windows draw their own curves now.
    RefreshPreviewFrame();
    mWindow.UpdatePort();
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

// The zoom flag goes up before the zoom area is scanned, so the flag alone does not show that
// there is an image; both are asked for.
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
    // Stays an empty rectangle when there is no preview view.
    TRect<double> crop;
    if (CImageView* view = mWindow.GetImageView(1))
        view->GetCropRect(crop);
    return crop;
}

TRect<double> CMainAdvHost::GetNormalDefaultCrop() {
    TRect<double> crop;
    mWindow.GetNormalDefaultCrop(crop);
    return crop;
}

void CMainAdvHost::SetFilmViewMode(bool clear) {
    mWindow.SetFilmViewMode(clear ? 1 : 0);
}

void CMainAdvHost::SetFilmType(bool resetTone, bool clear, bool reprocess) {
    mWindow.SetFilmType(resetTone ? 1 : 0, clear ? 1 : 0, reprocess ? 1 : 0);
}

const void* CMainAdvHost::GetWindingParam() {
    return mWindow.GetWindingParam();
}

void CMainAdvHost::SaveAGData(CImage* image) {
    mWindow.SaveAGData(image);
}

void CMainAdvHost::DeleteSaveAGFile() {
    mWindow.DeleteSaveAGFile();
}

CImageView* CMainAdvHost::GetPreviewView() {
    // The view the page's crop and size fields speak of: with film thumbnails, the enlarged or
    // focused frame (the strip's preview behind them is no frame).
    return mWindow.GetImageView(0);
}

long CMainAdvHost::GetImageViewCount() {
    return mWindow.GetImageViewCount();
}

CImageView* CMainAdvHost::GetIndImageView(long n) {
    // Checks the range before asking the window: with two views, 1 and 2 are passed on, while 0
    // and 3 give null.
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
    // A scale of 0 counts as not set and is reported as 100 percent, so callers never get 0 from
    // an unset capability.
    return scale ? uint16_t(scale) : 100;
}

void CMainAdvHost::SetCurrentScale(uint16_t percent) {
    fv::mainwindow::SetCapValue(kCapScale, percent, TWTY_UINT32);
}

// Replaces the former windows completely. An entry may be null: its slot is then stored as null
// and nothing is added to the set, because the cast of a null pointer is null. A window that is no
// tone link keeps its slot but stays out of the set as well.
void CMainAdvHost::SetToneWindows(LWindow* const windows[kToneWindowCount]) {
    mToneSet.Clear();
    for (int i = 0; i < kToneWindowCount; ++i) {
        mTone[i] = windows[i];
        if (auto* link = dynamic_cast<CToneWindowLink*>(windows[i]))
            mToneSet.Add(link);
    }
}

EToneViewState CMainAdvHost::GetViewState() {
    // The state is cast from one enumeration to the other, here and in SetViewState, so the two
    // must keep the same numeric values.
    return EToneViewState(mWindow.GetViewState(nullptr));
}

void CMainAdvHost::SetViewState(EToneViewState state) {
    mWindow.SetViewState(EViewState(state));
}

void CMainAdvHost::SetKeptSections(LView* const sections[kKeptSectionCount]) {
    // The pointers are copied one by one, so the caller's array need not live on; the sections
    // themselves have to.
    for (int i = 0; i < kKeptSectionCount; ++i)
        mKept[i] = sections[i];
}

void CMainAdvHost::DeletePreview() {
    mWindow.DeletePreview();
}

// The first argument is ignored; resolution and area go to the window together because the area is
// measured at that resolution.
void CMainAdvHost::SetPreviewGeometry(bool, unsigned long resolution, const TRect<double>& area) {
    mWindow.SetPreviewGeometry(resolution, area);
}

CToneTargetView* CMainAdvHost::GetPointedImageView() {
    // Forgotten first, so that a view pointed at earlier does not stay behind when the pointer is
    // now elsewhere.
    mPointed = nullptr;
    CImageView* pointed = CImageView::GetPointedImageView();
    // The pointed view is looked up for the whole program, so it counts only if it is among this
    // window's views. The result is a member of the host and not a new object: callers must not
    // delete it, and a later call can change the view it stands for.
    for (long n = 1, count = GetImageViewCount(); pointed && n <= count; ++n)
        if (GetIndImageView(n) == pointed)
            mPointed = pointed;
    return mPointed ? &mPointedTarget : nullptr;
}

// Goes to each of the window's views, since the user may pick the pixel in whichever one is under
// the pointer.
void CMainAdvHost::SetFetchPixelMode(bool on) {
    for (long n = 1, count = GetImageViewCount(); n <= count; ++n)
        if (CImageView* view = GetIndImageView(n))
            view->SetFetchPixelMode(on ? 1 : 0);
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

CAdvImage* CMainAdvHost::AdvImage() const {
    CPageAdvanced* page = Page();
    return page ? page->GetAdvImage() : nullptr;
}

// Does nothing while the advanced page or its image section is missing, so it has to be called
// once the page has been made.
void CMainAdvHost::ConnectPage() {
    if (CAdvImage* image = AdvImage())
        image->SetPrefsWindowOpener(this);
}

void CMainAdvHost::SetRemovalCropMode(bool on) {
    if (CImageView* view = mWindow.GetImageView(1))
        view->SetRemovalCropMode(on ? 1 : 0);
}

void CMainAdvHost::DoReset(bool resetTone, bool resetThreshold) {
    mWindow.DoReset(resetTone ? 1 : 0, resetThreshold ? 1 : 0);
}

void CMainAdvHost::SetDefaultCrop(bool redraw) {
    mWindow.SetDefaultCrop(redraw ? 1 : 0);
}

void CMainAdvHost::ResetPreviewArea(bool resetTone, bool resetThreshold, bool resetCrop) {
    mWindow.ResetPreviewArea(resetTone ? 1 : 0, resetThreshold ? 1 : 0, resetCrop ? 1 : 0);
}

void CMainAdvHost::SetCalibrating(bool on) {
    mWindow.SetCalibrating(on);
}

bool CMainAdvHost::CalibrationFinished() {
    CAdvImage* image = AdvImage();
    // A missing image section counts as finished, so that nobody waits for a calibration that
    // cannot be running.
    return !image || !image->IsCalibrating();
}

void CMainAdvHost::EndCalibration() {
    // An active calibration is ended by the section that runs it. Otherwise only the window's
    // calibrating state is left to clear, which also covers a page that is already gone.
    if (CAdvImage* image = AdvImage(); image && image->IsCalibrationActive())
        image->EndCalibration();
    else
        mWindow.SetCalibrating(false);
}

bool CMainAdvHost::OpenPrefsWindow(const SPrefsData& data, LListener* listener) {
    return fv::mainwindow::OpenPrefsWindow(&mWindow, data, listener);
}

// Opens the window for a custom output size. The advanced panel's purpose is needed in both modes,
// since the new size is made for it; without one, nothing is opened.
void CMainAdvHost::OnMakeCustomOutputSizeItem() {
    CPageAdvanced* page = Page();
    CAdvMain* panel = page ? page->GetAdvMain() : nullptr;
    CPurposeItem* purpose = panel ? panel->ReturnAdvPurposeSizeItem() : nullptr;
    if (!purpose)
        return;
    const bool advanced = mWindow.IsAdvancedMode();
    // The mode picks the layout, and the main window is passed as the new window's commander.
    LWindow* made = LWindow::CreateWindow(
        advanced ? CCustomItemWindow::kAdvancedLayout : CCustomItemWindow::kSimpleLayout, &mWindow);
    auto* window = dynamic_cast<CCustomItemWindow*>(made);
    if (!window) {
        // The request came through the message queue, where nothing would catch a throw.
        delete made;
        return;
    }
    SetWindowKind(window->GetMacWindow(), CFVWindow::kFVWindowKind);
    // The advanced panel listens in simple mode too. It is connected before the window is shown,
    // so nothing the user does there can be missed.
    window->AddListener(panel);
    SUISettingInfo info;
    info.purposeItem = purpose;
    info.units = fv::mainwindow::CapValue(kCapUnits);
    if (advanced) {
        // Advanced mode takes the print resolution from the capability. Simple mode has it from
        // the chosen purpose, and 0 says that none is chosen.
        info.resolution = fv::mainwindow::CapValue(kCapPrintResolution);
    } else {
        CPurposeItem* chosen = mSettings.GetPurposeItem(nullptr, false);
        info.resolution = chosen ? chosen->GetResolution() : 0;
    }
    // The data goes in before the window becomes visible, so the user does not see it unfilled.
    window->Setup(info);
    window->Show();
}

// The layout language both selects the folder and is passed to the reader. If there is no purpose
// or the folder cannot be had, the menu keeps the sizes it already has.
void CMainAdvHost::AppendCustomOutputSizeItem(CSimItem* purpose) {
    const std::string language = LayoutLanguage();
    std::string folder;
    if (!purpose || CustomSizeFolder(language, folder) != noErr)
        return;
    AppendCustomSizes(purpose, folder, language);
}

void CMainAdvHost::OnSaveOutputSizeMenu(CSimItem* purpose) {
    const std::string language = LayoutLanguage();
    std::string folder;
    if (!purpose || CustomSizeFolder(language, folder) != noErr)
        return;
    // Folder and language are found the same way as when the sizes are read; the two must stay
    // alike, or saved sizes would not be found again.
    SaveCustomSizes(*purpose, folder, language);
}

// Tells the page of the present mode that its sizes changed, with the purpose packed into the
// message's first parameter. Only that page is told; without a message sender or the page, the
// notice is dropped.
void CMainAdvHost::DistinguishPurpose(const SCustomItemData& data) {
    const unsigned long p1 = DistinguishPurposeParam(data);
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    if (!bus)
        return;
    if (mWindow.IsSimpleMode()) {
        if (CPageSimple* simple = mWindow.GetPageSimple())
            bus->SendMessage(simple, kMsgSimpleSizesChanged, p1, 0);
    } else if (CPageAdvanced* page = Page(); page && page->GetAdvMain()) {
        bus->SendMessage(page->GetAdvMain(), kMsgAdvancedSizesChanged, p1, 0);
    }
}

void CMainAdvHost::SetThumbnailView() {
    mWindow.SetThumbnailView();
}

void CMainAdvHost::EnterThumbnailMode(bool fromPreferences) {
    mWindow.EnterThumbnailMode(fromPreferences);
}

void CMainAdvHost::ShowSingleFilmView() {
    mWindow.ShowSingleFilmView();
}

// The thumbnail list is reached through the focused thumbnail, so with no focus neither blocking
// nor releasing has an effect. It is looked up at each call: releasing acts on the list that has
// the focus at that moment.
void CMainAdvHost::BlockThumbnailSelection(bool block) {
    SThumbnail focused;
    CThumbnailListView* page = nullptr;
    if (!CThumbnailListView::GetFocusedThumbnail(focused, &page) || !page)
        return;
    if (block)
        page->DisableSelChange();
    else
        page->EnableSelChange();
}

bool CMainAdvHost::IsRatioFixedMode() {
    return mWindow.IsRatioFixedMode();
}
