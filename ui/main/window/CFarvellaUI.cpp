// The scanning window's life: construction from its layout, the start-up sequence, the
// accessors the rest of the window's operations use, the progress window 209 and destruction.
#include "core/messages/ProgressWindows.h"
#include "ui/main/window/CFarvellaUI.h"

#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/window/MainWindowCaps.h"

#include "classlib/LAttachment.h"
#include "classlib/LMultiPanelView.h"
#include "classlib/UReanimator.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/LayoutLanguage.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/StBundleRes.h"
#include "core/twain/CCapMgr.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/CScannerTables.h"
#include "pipeline/image/CImage.h"
#include "film/CFImage.h"
#include "platform/twain/TWAIN.h"
#include "toolbox/Appearance.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Resources.h"
#include "ui/framework/CDialogBackground.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/framework/CPreProgDialog.h"
#include "ui/main/preview/CPreviewFrame.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/main/settings/SUiInfo.h"
#include "ui/main/settings/UiInfoFile.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/main/tables/PopupItemTables.h"
#include "ui/main/window/CAdvancedPage.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/CPreviewToneTarget.h"
#include "ui/main/window/CShield.h"
#include "ui/main/window/MainWindowBalloons.h"
#include "ui/simple/page/CPageSimple.h"

#include <algorithm>
#include <cstring>
#include <vector>

CFarvellaUI* CFarvellaUI::sMainUI = nullptr;
long CFarvellaUI::sThumbnailMaximum = 1;

namespace {

constexpr SInt16 kModeTabTitles = 17100;
constexpr SInt32 kSizeBoxIcon = 19000;
// Every icon of the window, its pages and its tone windows (the page's section icons, the tool
// bars', the thumbnails', the controller's and the tone windows'), then the size box.
constexpr SInt32 kToolbarIcons[] = {
    20000, 20001, 20002, 20003, 20400, 20600, 20601, 20100, 20101, 20102, 20103, 20104, 20105,
    20106, 20107, 20108, 20109, 20110, 20111, 20112, 20113, 20114, 20115, 20116, 20117, 20118,
    30030, 30040, 30010, 30020, 30006, 30050, 30007, 20200, 20201, 20202, 20203, 20204, 20205,
    20206, 20300, 20301, 20302, 20303, 20304, 20305, 20306, 20307, 20308, 20309, 20310, 20311,
    20312, 20313, 20314, 20315, 20316, 20317, 20318, 20319, 20500, 20501, 20502, 20503, 20504,
    20505, 20506, 20507, 20508, 20509, 20510, 20511, 20320, 20321, 20322, 20323, 20512, 20513,
    30100, 30200, 30000, 30001, 30002, 30003, 30004, 30005, kSizeBoxIcon};
constexpr OSType kIconCreator = 'Orvi';
// The status captions sit one pixel lower than the layout puts them.
constexpr PaneIDT kStatusPanes[] = {'stPt', 'stCM', 'stRs', 'stHz', 'stVt'};
constexpr PaneIDT kStatusLine = 'stPl';
uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

bool FilmThumbnailMode() {
    return Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
}

} // namespace

CFarvellaUI::CFarvellaUI(LStream* inStream) : CFVWindow(inStream) {
    const long dpi = CScannerTables::GetDPI(kDefaultResPreview, 0);
    mPreviewRes = dpi > 0 ? static_cast<unsigned long>(dpi) : 75;
    ResetSavedScale();
    ResetSavedSwapMode();
    // Before the layout's panes: the tool buttons take their icons as they are made.
    RegisterIcons();
    sMainUI = this;
    CPageSimple::sMainUI = this;
    // The advanced page is made from the layout after this and asks for its host then.
    mAdvHost = std::make_unique<CMainAdvHost>(*this);
    mToneTarget = std::make_unique<CPreviewToneTarget>(mImageView);
    CPageAdvanced::sMainUI = mAdvHost.get();
}

void CFarvellaUI::DrawSizeBox() {
    CIconDB* registry = CIconDB::GetIconDB();
    IconRef icon = registry ? registry->GetIcon(kSizeBoxIcon) : nullptr;
    if (!icon)
        return;
    // The 16-pixel square at the bottom right of the port, dimmed while the window is inactive.
    Rect port{};
    GetPortBounds(GetWindowPort(GetMacWindow()), &port);
    const Rect box{SInt16(port.bottom - 16), SInt16(port.right - 16), port.bottom, port.right};
    PlotIconRef(&box, kAlignNone, IsActive() ? kTransformNone : kTransformDisabled,
                kIconServicesNormalUsageFlag, icon);
}

void CFarvellaUI::RegisterIcons() {
    StCurResAndSetFVResFile resFile;
    CIconDB* registry = CIconDB::GetIconDB();
    if (!registry) {
        // The controller makes a registry only without a user interface: with the window the
        // window makes its own, over the framework's resource file (current under the guard),
        // or its tool bars stay blank and the tone windows with sliders cannot be made.
        mIconDB = std::make_unique<CIconDB>(kIconCreator, -1);
        registry = mIconDB.get();
    }
    for (SInt32 id : kToolbarIcons)
        if (!registry->GetIcon(id))
            registry->RegisterIcons(1, &id);
}

CFarvellaUI::~CFarvellaUI() {
    sMainUI = nullptr;
    if (CPageAdvanced::sMainUI == mAdvHost.get())
        CPageAdvanced::sMainUI = nullptr;
    StopIdling();
    CloseProgressWindow();
    DeleteThumbnailThread();
    // The thumbnails' images go with their pages.
    CThumbnailListView::Cleanup(true);
    // The information window is a sub-commander of this window and goes with it.
    mInfoWindow = nullptr;
    for (long n = 1, count = GetImageCount(); n <= count; ++n) {
        CImage* image = GetIndImage(n);
        if (image && image != mPreviewImage)
            delete image;
    }
    if (mImageView)
        mImageView->SetImage(nullptr);
    if (mScanner)
        mScanner->SetPreviewImage(nullptr);
    if (mPreviewImage != mUnzoomedImage)
        delete mPreviewImage;
    mPreviewImage = nullptr;
    delete mUnzoomedImage;
    mUnzoomedImage = nullptr;
    if (mBalloon) {
        CloseBalloonHelp(mBalloon);
        mBalloon = nullptr;
    }
    if (mShield) {
        // Leaving its host's list first, then gone.
        delete mShield;
        mShield = nullptr;
    }
    if (mFloatersShown)
        HideFloatingWindows();
}

void CFarvellaUI::FinishCreateSelf() {
    CFVWindow::FinishCreateSelf();
    InitializeSetting();
    Initialize();
    for (PaneIDT id : kStatusPanes)
        if (LPane* pane = FindPaneByID(id))
            pane->MoveBy(0, 1, false);
    if (LPane* statusLine = FindPaneByID(kStatusLine))
        statusLine->AddAttachment(new CDialogBackground, nullptr, true);
    mShield = new CShield(this);
    mShield->SetIgnoreMessage(kMsgThumbnailCheck);
    mShield->SetIgnoreMessage(kMsgReleaseCrop);
    // The controller (the top commander) sees every event of the source's windows.
    if (LCommander* controller = LCommander::GetTopCommander())
        controller->AddAttachment(mShield, nullptr, true);
}

void CFarvellaUI::InitializeSetting() {
    // Saved previews come back through the creators of their image kinds.
    CImage::Register(CImage::kFlattenKind, CImage::CreateImage);
    if (CScannerTables::GetDeviceType(kDeviceTypeFilmAdapter) != 0)
        CImage::Register(CFImage::kFlattenKindFilm, CFImage::CreateImage);
    mModeTabs = dynamic_cast<CFVTabsControl*>(FindPaneByID(kModeTabs));
    if (mModeTabs) {
        mModeTabs->SetMaxValue(2);
        mModeTabs->AddListener(this);
        // The tab titles are the localised ones of the string list, not the layout's.
        StCurResAndSetFVResFile resFile;
        for (SInt16 tab = 1; tab <= 2; ++tab) {
            ControlTabInfoRec info{};
            GetIndString(info.name, kModeTabTitles, tab);
            if (info.name[0] != 0)
                mModeTabs->SetDataTag(tab, 'tabi', sizeof info, &info);
        }
    }
    // The window hears every control of its layout.
    for (PaneIDT id : {PaneIDT('PrvB'), PaneIDT('Cler'), PaneIDT('Scan'), PaneIDT('ZomB'),
                       PaneIDT('tCrp'), PaneIDT('tMvI'), PaneIDT('tZom'), PaneIDT('AuCr'),
                       PaneIDT('NePo'), PaneIDT('Mirr'), PaneIDT('t 90'), PaneIDT('t270'),
                       PaneIDT('tRlr'), PaneIDT('tIfo'), PaneIDT('ThuB'), PaneIDT('StIf'),
                       PaneIDT('SMir'), PaneIDT('St27'), PaneIDT('St90'), PaneIDT('SAuC'),
                       PaneIDT('SThu')})
        if (auto* b = dynamic_cast<LBroadcaster*>(FindPaneByID(id)))
            b->AddListener(this);
    if (!mBalloon && LCommander::GetTopCommander())
        mBalloon = SetBalloonHelp(this, fv::mainwindow::BalloonTable(),
                                  fv::mainwindow::kBalloonCount, this);

    // The device before the pages: the advanced page asks for it while it is built (it
    // offers the film sources only when the device's film adapter is there).
    if (CIop* iop = CIop::GetIop())
        mScanner = iop->GetScanner();
    // Every panel is built, the first one ends up shown.
    mPageView = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPageView));
    if (mPageView) {
        for (UInt16 n = mPageView->GetPanelCount(); n >= 1; --n)
            mPageView->SwitchToPanel(n, false);
        mPageSimple = dynamic_cast<CPageSimple*>(mPageView->GetPanel(1));
        if (mPageView->GetPanelCount() >= 2)
            mPageAdvanced = dynamic_cast<CAdvancedPage*>(mPageView->GetPanel(2));
    }
    mImageView = dynamic_cast<CImageView*>(FindPaneByID(kImageView));
    if (mImageView)
        mImageView->AddListener(this);
    mPreviewFrame = dynamic_cast<CPreviewFrame*>(FindPaneByID(kPreviewFrame));

    if (mScanner) {
        mScanner->GetPreScanDPI(mPreviewRes, -1, 0);
        unsigned char name[256] = {};
        mScanner->GetDeviceName(name);
        std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
        CImage::SetDeviceName(text.c_str());
    }
}

void CFarvellaUI::Initialize() {
    try {
        LWindow* info = LWindow::CreateWindow(kInfoWindowID, this);
        mInfoWindow = dynamic_cast<CInfoWindow*>(info);
        if (mInfoWindow)
            mInfoWindow->SetupInfo();
        else
            delete info;
    } catch (...) {
        // The window works without its information window.
        mInfoWindow = nullptr;
    }
    if (mPageSimple)
        mPageSimple->Initialize();
    if (mPageAdvanced)
        mPageAdvanced->Initialize();
    if (mAdvHost)
        mAdvHost->ConnectPage();
    // The settings file gives the page the window opens on; without one the simple page.
    LoadSettingFile();
    if (mAdvancedMode)
        AdvancedMode();
    else
        SimpleMode();
    PreviewSetting();
    if (mLocaleChanged) {
        LocalizeAdjustSetting();
        // The paper size of a new localisation's default (code 0) replaces one of the other's,
        // on the glass.
        if (CAdvMain* adv = GetAdvMain()) {
            const TItem<unsigned long>& sizes =
                IsLayoutLanguage("Japanese") ? sSupportedSizeItemsJap : sSupportedSizeItems;
            const short p = sizes.GetIndex(0ul);
            const short q = sizes.GetIndex(static_cast<unsigned long>(Cap(ICAP_SUPPORTEDSIZES)));
            if (p != q && p > 0 && Cap(ICAP_LIGHTPATH) == 0)
                adv->OnPaperSize(p, true, true, true, false);
        }
    }
    mLocaleChanged = 0;
    AllInitializeSetting();
    if (mResetItemsAtStart) {
        if (mPageAdvanced) {
            mPageAdvanced->SetUnitsFlag(0xFF000008);
            if (Cap(kCapCropPreference) != 1)
                mPageAdvanced->ResetSavedCrop();
        }
        mResetItemsAtStart = 0;
    }
    if (CImageView* view = GetImageView(0)) {
        TRect<double> crop;
        view->GetCropRect(crop);
        if (Cap(kCapPreviewAtStart) == 0 && Cap(kCapCropPreference) != 1)
            view->SetCropRect(TRect<double>(), false);
    }
    // A preview saved in multi-crop mode: the advanced page renders its frames again.
    if (mLoadedMultiCrop)
        CMessageSender::GetCurrentSender()->SendMessage(nullptr, kMsgRenderPreviews, 0, 0);
    UpdateControls();
}

void CFarvellaUI::AllInitializeSetting() {
    StEnableAutoToneMenu autoTone(this);
    StDisableImageProDlg noDialog(this);
    if (IsSimpleMode()) {
        if (mPageSimple)
            mPageSimple->InitializeSetting();
    } else if (mPageAdvanced) {
        mPageAdvanced->InitializeSetting();
        // The keep-aspect state is not part of the record's settings: it is read again and
        // given to the views once the page has its own state.
        FSSpec settings{};
        std::vector<uint8_t> bytes;
        SUiInfo stored;
        if (GetPrefFileSpec(settings, false) == noErr &&
            LoadUiInfo(settings, kUiInfoWindowID, SUiInfo::kStoredSize, bytes) == noErr &&
            SetUIInfoSwapBigToHost(bytes.data(), bytes.size(), stored))
            ApllyKeepAspectRatio(stored.aspect.data());
    }
    ResetSavedSwapMode();
}

void CFarvellaUI::PreviewSetting() {
    switch (Cap(kCapPreviewAtStart)) {
    case 0:
        fv::mainwindow::SetCapValue(kCapNegaPosi, 0, 5);
        CMessageSender::GetCurrentSender()->PostMessage(this, kMsgAutoPreview, 0, 0, 0);
        break;
    case 2:
        fv::mainwindow::SetCapValue(kCapNegaPosi, 0, 5);
        if (mPageAdvanced)
            mPageAdvanced->OnScaleArrow(100, true, false);
        break;
    case 1:
        LoadPreviewImage(false);
        break;
    default:
        // Other values leave the preview empty.
        break;
    }
}

// --- Accessors ----------------------------------------------------------------------------

CImageView* CFarvellaUI::GetImageView(unsigned char forceMain) const {
    // Film thumbnails have views of their own once the thumbnail view exists; until then the
    // main view is the only one.
    if (FilmThumbnailMode() && !forceMain) {
        SThumbnail thumb;
        if (mZoomed && mZoomListView && mZoomListView->GetThumbnailInfo(1, thumb) && thumb.view)
            return thumb.view;
        if (CThumbnailListView::GetFocusedThumbnail(thumb) && thumb.view)
            return thumb.view;
        if (CThumbnailListView::GetIndThumbnail(1, thumb) && thumb.view)
            return thumb.view;
    }
    return mImageView;
}

CImage* CFarvellaUI::GetImage(unsigned char forceMain) const {
    if (FilmThumbnailMode() && !forceMain) {
        SThumbnail thumb;
        if (CThumbnailListView::GetFocusedThumbnail(thumb) && thumb.image)
            return thumb.image;
        return GetIndImage(1);
    }
    return mPreviewImage;
}

CImageView* CFarvellaUI::GetIndImageView(long n) const {
    SThumbnail thumb;
    if (FilmThumbnailMode() && CThumbnailListView::GetIndThumbnail(int32_t(n), thumb) &&
        thumb.view)
        return thumb.view;
    return mImageView;
}

CImage* CFarvellaUI::GetIndImage(long n) const {
    if (!FilmThumbnailMode())
        return mPreviewImage;
    SThumbnail thumb;
    return CThumbnailListView::GetIndThumbnail(int32_t(n), thumb) ? thumb.image : nullptr;
}

long CFarvellaUI::GetImageViewCount() const {
    if (FilmThumbnailMode())
        return long(CThumbnailListView::GetImageCount());
    return mImageView ? 1 : 0;
}

long CFarvellaUI::GetImageCount() const {
    if (FilmThumbnailMode())
        return long(CThumbnailListView::GetImageCount());
    return mPreviewImage ? 1 : 0;
}

EViewState CFarvellaUI::GetViewState(CImageView* view) const {
    if (!view)
        view = GetImageView(0);
    return view ? view->GetViewState() : EViewState(0);
}

bool CFarvellaUI::IgnoreSizeUpdate() const {
    return Cap(ICAP_LIGHTPATH) == 1 && GetImageView(0) && mThumbnailModeChanging;
}

void CFarvellaUI::CheckEditText() {
    if (auto* field = dynamic_cast<CFVEditText*>(LCommander::GetTarget()))
        if (field->IsDirty())
            field->Confirm(0);
}

void CFarvellaUI::SetDisableUI(unsigned char disable) {
    if (disable) {
        mSavedTarget = IsOnDuty() ? LCommander::GetTarget() : GetLatentSub();
        Disable();
    } else {
        EndStopButton();
        Enable();
        if (mSavedTarget) {
            LCommander::SwitchTarget(mSavedTarget);
            mSavedTarget = nullptr;
        }
    }
}

namespace {

// The window's titles; the second is the Preview button's while a preview runs.
constexpr short kWindowTitlesID = 17001;
constexpr short kStopTitleIndex = 2;

bool Contains(LPane* pane, LPane* inner) {
    for (LPane* p = inner; p; p = p->GetSuperView())
        if (p == pane)
            return true;
    return false;
}

// Disables every pane below the view that is enabled of its own and neither is nor holds the
// kept one, noting each.
void DisableAllBut(LView* view, LPane* keep, std::vector<LPane*>& disabled) {
    for (LPane* sub : std::vector<LPane*>(view->GetSubPanes())) {
        if (sub == keep)
            continue;
        if (Contains(sub, keep)) {
            if (auto* inner = dynamic_cast<LView*>(sub))
                DisableAllBut(inner, keep, disabled);
            continue;
        }
        if (sub->IsEnabled()) {
            sub->Disable();
            disabled.push_back(sub);
        }
    }
}

// Enables again the noted panes that are still in the view (a pane deleted meanwhile is only
// forgotten).
void EnableNoted(LView* view, std::vector<LPane*>& noted) {
    for (LPane* sub : std::vector<LPane*>(view->GetSubPanes())) {
        auto it = std::find(noted.begin(), noted.end(), sub);
        if (it != noted.end()) {
            noted.erase(it);
            sub->Enable();
        }
        if (auto* inner = dynamic_cast<LView*>(sub))
            EnableNoted(inner, noted);
    }
}

} // namespace

void CFarvellaUI::DisableUIButStop(unsigned char zoom) {
    const PaneIDT id = zoom ? PaneIDT('ZomB') : IsSimpleMode() ? PaneIDT('Prev') : PaneIDT('PrvB');
    LPane* button = FindPaneByID(id);
    Str255 stop{};
    {
        StCurResAndSetFVResFile resFile;
        GetIndString(stop, kWindowTitlesID, kStopTitleIndex);
    }
    if (!button || !button->IsVisible() || stop[0] == 0) {
        SetDisableUI(1);
        return;
    }
    EndStopButton();
    mSavedTarget = IsOnDuty() ? LCommander::GetTarget() : GetLatentSub();
    // No field keeps the keys while its control is disabled; the window takes them (Escape).
    if (IsOnDuty())
        LCommander::SwitchTarget(this);
    mStopButton = id;
    button->GetDescriptor(mStopSavedTitle);
    button->SetDescriptor(stop);
    if (!button->IsEnabled())
        button->Enable();
    DisableAllBut(this, button, mStopDisabled);
    UpdatePort();
}

void CFarvellaUI::EndStopButton() {
    if (!mStopButton)
        return;
    if (LPane* button = FindPaneByID(mStopButton))
        button->SetDescriptor(mStopSavedTitle);
    mStopButton = 0;
    EnableNoted(this, mStopDisabled);
    mStopDisabled.clear();
}

void CFarvellaUI::UpdatePort() {
    if (mNoUpdate.Get() != 0)
        return;
    LWindow::UpdatePort();
}

void CFarvellaUI::SetPreviewImage(CImage* image) {
    if (image == mPreviewImage)
        return;
    if (mImageView)
        mImageView->SetImage(image);
    delete mPreviewImage;
    mPreviewImage = image;
}

// --- Progress window 209 ------------------------------------------------------------------

LWindow* CFarvellaUI::CreateProgressWindow(unsigned char showNow, unsigned char noCancel) {
    LWindow* dialog = nullptr;
    try {
        StCurResAndSetFVResFile resFile;
        dialog = LWindow::CreateWindow(kPreviewProgressWindowID, nullptr);
    } catch (...) {
        return nullptr;
    }
    if (!dialog)
        return nullptr;
    SetWindowKind(dialog->GetMacWindow(), kFVWindowKind);
    LPane* cancel = dialog->FindPaneByID(kPreviewProgressCancel);
    if (noCancel) {
        if (cancel)
            cancel->Hide();
    } else {
        if (cancel)
            cancel->Show();
        if (auto* b = dynamic_cast<LBroadcaster*>(cancel))
            b->AddListener(this);
    }
    if (showNow) {
        dialog->Show();
        dialog->Select();
        dialog->UpdatePort();
        UpdatePort();
    }
    return dialog;
}

void CFarvellaUI::CloseProgressWindow() {
    if (LWindow* dialog = LWindow::FindWindowByID(kPreviewProgressWindowID))
        delete dialog;
}

void CFarvellaUI::ReadtoSetProgress() {
    if (mPreviewFlags & 0x2)
        return;
    if (!LWindow::FindWindowByID(kPreviewProgressWindowID) || !mPreviewImage || mBlankPreview)
        return;
    CPreProgDialog::SetProgress(mShownRows, static_cast<unsigned long>(mPreviewImage->GetHeight()),
                                1);
}

void CFarvellaUI::ImageProDlgCallBack(unsigned long done, unsigned long total, void* window,
                                      void* steps) {
    if (auto* self = static_cast<CFarvellaUI*>(window))
        self->ImageProDlgCallBackSelf(done, total, static_cast<SProcessingSteps*>(steps));
}

void CFarvellaUI::ImageProDlgCallBackSelf(unsigned long done, unsigned long total,
                                          SProcessingSteps* steps) {
    if (Cap(ICAP_LIGHTPATH) != 1 || mNoImageProDlg.Get() != 0)
        return;
    if (!LWindow::FindWindowByID(kPreviewProgressWindowID)) {
        if (LWindow* dialog = CreateProgressWindow(0, 1)) {
            dialog->Show();
            dialog->Select();
            dialog->UpdatePort();
            UpdatePort();
        }
    }
    if (!LWindow::FindWindowByID(kPreviewProgressWindowID))
        return;
    const bool finished = done >= total;
    if (steps) {
        CPreProgDialog::SetProgress(fv::mainwindow::ProcessingPercent(done, total, *steps), 0, 0);
        if (CIop* iop = CIop::GetIop())
            iop->GetWaitNextevent();
        if (finished) {
            if (steps->current >= steps->count) {
                CPreProgDialog::SetProgress(100, 100, 1);
                CloseProgressWindow();
            } else {
                ++steps->current;
            }
        }
    } else {
        CPreProgDialog::SetProgress(long(done), total, 1);
        if (CIop* iop = CIop::GetIop())
            iop->GetWaitNextevent();
        if (finished)
            CloseProgressWindow();
    }
}
