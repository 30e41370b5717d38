// What the scanning window keeps between uses: its record and the simple page's block in the
// settings file, the last and the un-zoomed preview, and the film exposure file. The records'
// stored forms and the files themselves are ui/main/settings'; here the window fills them from
// its state and applies them back.
#include "core/twain/PrivateCaps.h"
#include "ui/main/window/CFarvellaUI.h"

#include "ui/framework/UIGuards.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/MainWindowPanes.h"
#include "ui/main/window/MainWindowPlacement.h"

#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/messages/ShowMessage.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/LayoutLanguage.h"
#include "film/CFImage.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/image/CImage.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/PrivateFiles.h"
#include "toolbox/Resources.h"
#include "toolbox/MacWindows.h"
#include "ui/advanced/image/CFilmExposure.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/main/settings/AGDataFile.h"
#include "ui/main/settings/SPrevData.h"
#include "ui/main/settings/SUiInfo.h"
#include "ui/main/settings/SavedFilePaths.h"
#include "ui/main/settings/UiInfoFile.h"
#include "ui/main/window/CAdvancedPage.h"
#include "ui/simple/page/CPageSimple.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/windows/CToneWindow.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Item types handed to SetCapValue, numbered as TWAIN's TWTY_UINT32 and TWTY_BOOL. The type has to
// match the capability it is passed with.
constexpr int16_t kTypeUInt32 = 5;
constexpr int16_t kTypeBool = 6;
// The window's smallest size when it is placed from the record.
constexpr short kMinWidth = 600;
// Both minimums also win over the screen size in SetUIInfo, so the window never gets smaller than
// this even on a screen that is smaller itself.
constexpr short kMinHeight = 400;

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

// True for film (light path 1) with the thumbnail view switched on. In this mode previews are
// stored as a whole-holder image followed by the frames, which is why saving and loading both ask
// here before they touch a preview file.
bool FilmThumbnailMode() {
    return Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
}

// Null when the page is null or is not a CPageAdvanced, so the helpers below and their callers can
// pass mPageAdvanced unchecked and test only the result.
CPageAdvanced* AdvancedPage(CAdvancedPage* page) {
    return dynamic_cast<CPageAdvanced*>(page);
}

CAdvMain* AdvMain(CAdvancedPage* page) {
    CPageAdvanced* p = AdvancedPage(page);
    return p ? p->GetAdvMain() : nullptr;
}

CAdvTone* AdvTone(CAdvancedPage* page) {
    CPageAdvanced* p = AdvancedPage(page);
    return p ? p->GetAdvTone() : nullptr;
}

// Copies stored slots into a live choice: entries 0 and 1 are the two values, entry 2 tells which
// of them is current. GetChoice is the reverse and must keep the same order.
template <class T>
void PutChoice(SCorrectionChoice<T>& choice, const SCorrectionSlots& slots) {
    choice.value[0] = slots[0];
    choice.value[1] = slots[1];
    // Only two slots exist; a damaged index must not reach past them.
    choice.slot = slots[2] ? 1 : 0;
}

// Packs a choice as {value 0, value 1, current slot}, the layout PutChoice unpacks.
template <class T>
SCorrectionSlots GetChoice(const SCorrectionChoice<T>& choice) {
    return {choice.value[0], choice.value[1], choice.slot};
}

// Content area in global coordinates. Without a window, or before its Mac window exists, the
// result is an all-zero rectangle, which SetUIInfo later takes as "no stored size" because width
// and height must be above zero.
Rect GlobalBounds(LWindow* window) {
    Rect r{};
    if (window && window->GetMacWindow())
        GetWindowBounds(window->GetMacWindow(), kWindowContentRgn, &r);
    return r;
}

} // namespace

// --- Settings record ------------------------------------------------------------------------

void CFarvellaUI::SaveSettingUIFile(unsigned char resetMultiCrop) {
    // Counted before the UI-off test, so a call that saves nothing is counted too.
    ++mCloseSaves;
    if (Cap(kCapUIOffMode) != 0)
        return;
    // The multi-crop reset comes before SaveUiInfo because GetUIInfo reads the crop from the same
    // view and page; done later, the record would still hold the state from before the reset.
    if (mImageView && mImageView->GetMultiCropMode() && mPreviewImage && resetMultiCrop &&
        mPageAdvanced)
        mPageAdvanced->OnResetMultipleCrop();
    SaveUiInfo();
    if (CIop* iop = CIop::GetIop())
        iop->SaveLocalizeInfoRes();
    SavePreviewImage(false);
}

// Writes the capability block, then gathers the simple page's block and the window's record and
// adds both to the same file. If the file spec cannot be had, the records are dropped silently,
// but the capability block has already been dealt with by then.
void CFarvellaUI::SaveUiInfo() {
    // The capability block goes first: it makes the settings file the records are added to.
    if (CIop* iop = CIop::GetIop())
        iop->SaveCapabilities();
    std::vector<uint8_t> simple;
    if (mPageSimple) {
        // Starts as an empty handle that the page fills; its size is read back with GetHandleSize.
        // The handle belongs to this function and is disposed whether or not the page succeeded.
        Handle block = NewHandle(0);
        if (block && mPageSimple->GetUIInfo(block)) {
            // The stored form is big-endian, so the block is swapped in place before it is copied
            // out. LoadSettingFile swaps it back before the page sees it.
            CPageSimple::GetUIInfoSwapHostToBig(block);
            simple.assign(reinterpret_cast<uint8_t*>(*block),
                          reinterpret_cast<uint8_t*>(*block) + GetHandleSize(block));
        }
        if (block)
            DisposeHandle(block);
    }
    SUiInfo record;
    GetUIInfo(record);
    FSSpec settings{};
    if (GetPrefFileSpec(settings, true) != noErr)
        return;
    // Failures are not the user's concern: the older records stay whole.
    SaveSettingRecords(settings, record, simple);
}

// Fills the record from the live window; SetUIInfo is its counterpart, and a field added here
// needs its line there. Parts that do not exist, such as the advanced page, the tone windows or
// the view, leave their fields at the defaults.
void CFarvellaUI::GetUIInfo(SUiInfo& info) {
    info = SUiInfo{};
    info.notJapanese = IsLayoutLanguage("Japanese") ? 0 : 1;
    info.advancedMode = mAdvancedMode ? 1 : 0;
    // The ruler state lives in two places: mRulersShown while the advanced page is in use,
    // mSavedRulers while it is not. SetUIInfo writes back to the same one according to the stored
    // mode.
    info.rulers = mAdvancedMode ? mRulersShown : mSavedRulers;
    {
        Str255 language{};
        GetIndString(language, 17000, 1);
        // Pascal strings: byte 0 is the length and the text follows. The length is cut to 63, so a
        // 70-character name is stored as length 63 plus its first 63 characters, taking bytes 0 to
        // 63 of the field.
        const uint8_t length = std::min<uint8_t>(language[0], 63);
        info.localisation[0] = length;
        std::memcpy(info.localisation + 1, language + 1, length);
    }
    CAdvMain* adv = AdvMain(mPageAdvanced);
    CAdvTone* tone = AdvTone(mPageAdvanced);
    if (tone)
        info.toneFileSpec = tone->GetLastAccSpec();
    if (adv) {
        const uint64_t purposes = adv->GetAdvPurposeItemID();
        const uint64_t outputs = adv->GetAdvOutPutItemID();
        // The 64-bit IDs are stored as low half, then high half: 0x0000000200000005 becomes {5,
        // 2}. SetUIInfo joins them in the same order.
        info.purposeIDs = {uint32_t(purposes), uint32_t(purposes >> 32)};
        info.outputSizeIDs = {uint32_t(outputs), uint32_t(outputs >> 32)};
        info.removeDust = GetChoice(adv->RemoveDustChoice());
        info.gercC = GetChoice(adv->GercCChoice());
        info.gercG = GetChoice(adv->GercGChoice());
        info.backLight = GetChoice(adv->BackLightChoice());
    }
    info.swapItemID = mSavedSwapItemID;
    info.swapMode = mSavedSwapMode;
    info.previewPrefWas2 = Cap(kCapPreviewAtStart) == 2 ? 1 : 0;

    // The crop: of a zoom preview, the crop on the whole preview it came from; in multi-crop
    // mode the page's saved single crop.
    const bool havePreview = GetImage(0) != nullptr || mBlankPreview;
    if (CImageView* view = GetImageView(0)) {
        TRect<double> savedCrop;
        if (adv)
            savedCrop = adv->GetSavedCrop();
        // The order of the cases matters: a zoomed view's own crop is relative to the zoom, so it
        // is converted first; the multi-crop case is next and needs a non-empty saved crop;
        // otherwise the view's crop is taken as it is.
        if (mZoomed && Cap(kCapPreviewAtStart) != 1 && havePreview)
            GetCropAfterUndoZoom(info.crop);
        else if (view->GetMultiCropMode() && mPreviewImage && !savedCrop.IsEmpty())
            info.crop = savedCrop;
        else
            view->GetCropRect(info.crop);
        // The aspect values are left at the record's defaults when the preview-at-start preference
        // is 2 and a preview, blank or not, is present.
        if (!(Cap(kCapPreviewAtStart) == 2 && havePreview))
            GainKeepAspectRatio(info.aspect.data());
    }

    if (tone)
        tone->GetToneInfo(info.tone);
    info.bounds = GlobalBounds(this);
    if (mAdvHost) {
        for (int i = 0; i < CAdvHost::kToneWindowCount; ++i) {
            LWindow* window = mAdvHost->GetToneWindow(i);
            if (!window)
                continue;
            const Rect r = GlobalBounds(window);
            info.toneWindowPos[size_t(i)] = Point{r.top, r.left};
            auto* toneWindow = dynamic_cast<CToneWindow*>(window);
            // A tone window counts as shown if it is visible now or is marked to become visible
            // with its owner. Testing IsShown alone would lose windows that are hidden only
            // because the main window is.
            info.toneWindowShown[size_t(i)] =
                (toneWindow && (toneWindow->GetLatentVisible() || toneWindow->IsShown())) ? 1 : 0;
            if (toneWindow && i == 0)
                info.briContExpanded = toneWindow->IsViewExpanded() ? 1 : 0;
            if (toneWindow && i == 1)
                info.gammaExpanded = toneWindow->IsViewExpanded() ? 1 : 0;
        }
        // Sections are matched by index alone, here and in SetUIInfo, so the order of
        // GetKeptSection's results is part of the stored format. A section without its expand
        // control keeps the default.
        for (int i = 0; i < CAdvHost::kKeptSectionCount; ++i)
            if (LView* section = mAdvHost->GetKeptSection(i))
                if (LPane* control = section->FindPaneByID(CPageAdvanced::kExpandControl))
                    info.sectionsExpanded[size_t(i)] = control->GetUserCon() != 0 ? 1 : 0;
    }
    if (mInfoWindow) {
        info.infoAlwaysOnTop = mInfoWindow->GetAlwaysOnTop() ? 1 : 0;
        const Rect r = GlobalBounds(mInfoWindow);
        info.infoPos = Point{r.top, r.left};
    } else {
        // Marks a position that was never set, so that SetUIInfo does not pull this value onto a
        // screen as if the user had chosen it.
        info.infoPos = Point{fv::ui::kNeverPlaced, fv::ui::kNeverPlaced};
    }
    const uint16_t* scales = GetSavedScale();
    // Two 16-bit scales in one word, the first in the high half: 100 and 50 give 0x00640032.
    // SetUIInfo shifts by 16 to take them apart again.
    info.scalePair = uint32_t(scales[0]) << 16 | scales[1];
    info.lightPath = Cap(ICAP_LIGHTPATH);
    info.filmType = Cap(kCapFilmType);
    info.filmFrameArea = mCapsCropArea;
}

// Collects what the default record needs from the live window: language, centred bounds, usable
// screen, tone defaults and the tone windows' widths. It only fills the record; the caller applies
// it with SetUIInfo. It also deletes both saved previews, so calling it is not free of side
// effects.
void CFarvellaUI::SetDefaultUiInfo(SUiInfo& info) {
    SUiInfoDefaults defaults;
    defaults.notJapanese = !IsLayoutLanguage("Japanese");
    // Starts from the current bounds; GetCenterOfMainScreen then adjusts them with the window's
    // minimum size.
    defaults.centredBounds = GlobalBounds(this);
    fv::mainwindow::GetCenterOfMainScreen(this, defaults.centredBounds, kMinWidth, kMinHeight);
    defaults.screen = fv::mainwindow::UsableScreenRect(0);
    if (CAdvTone* tone = AdvTone(mPageAdvanced))
        defaults.toneFileSpec = tone->GetLastAccSpec();
    CAdvTone::GetDefaultToneInfo(defaults.tone);
    if (mAdvHost)
        for (int i = 0; i < CAdvHost::kToneWindowCount; ++i)
            if (LWindow* window = mAdvHost->GetToneWindow(i)) {
                const Rect r = GlobalBounds(window);
                defaults.toneWindowWidths[size_t(i)] = short(r.right - r.left);
            }
    ::SetDefaultUiInfo(info, defaults);
    ::DeletePreviewImage(0);
    ::DeletePreviewImage(1);
}

// Applies a record to the window. False is returned only for a record of another version, and then
// nothing but mLocaleChanged has been altered, so the caller can go on with defaults. The steps
// run from mode and corrections through scan settings to window placement.
bool CFarvellaUI::SetUIInfo(const SUiInfo& info) {
    const uint8_t notJapanese = IsLayoutLanguage("Japanese") ? 0 : 1;
    // Noted ahead of the version test, so a change of language is noticed even when the rest of
    // the record cannot be used.
    if (info.notJapanese != notJapanese)
        mLocaleChanged = 1;
    if (info.version != SUiInfo::kVersion)
        return false;
    CAdvMain* adv = AdvMain(mPageAdvanced);
    CAdvTone* tone = AdvTone(mPageAdvanced);
    if (tone)
        tone->SetLastAccSpec(info.toneFileSpec);
    mAdvancedMode = info.advancedMode != 0 ? 1 : 0;
    const uint32_t preference = Cap(kCapPreviewAtStart);
    // With any other preview-at-start preference the stored ruler state is ignored and both ruler
    // fields keep what they have.
    if (preference == 1 || preference == 2) {
        if (mAdvancedMode) {
            // Shown as the tool shows them: the flag alone would leave them unmade.
            OnRulerTool(info.rulers != 0);
            fv::mainwindow::SetPaneValue(this, 'tRlr', SInt32(mRulersShown));
        } else {
            mSavedRulers = info.rulers != 0 ? 1 : 0;
        }
    }
    if (adv) {
        PutChoice(adv->RemoveDustChoice(), info.removeDust);
        PutChoice(adv->GercCChoice(), info.gercC);
        PutChoice(adv->GercGChoice(), info.gercG);
        PutChoice(adv->BackLightChoice(), info.backLight);
    }

    // A record of the other light path with no film adapter to go with it: its scan settings
    // cannot be used. A stored record always carries the current light path, so only the
    // default one (flatbed) comes here, when the source was left on film.
    const uint32_t lightPath = Cap(ICAP_LIGHTPATH);
    if (info.lightPath != lightPath && !(mScanner && mScanner->IsEnableFAU())) {
        using fv::mainwindow::SetCapValue;
        // The light path itself is reset to 0 only in advanced mode; the settings after it are
        // reset in either mode.
        if (mAdvancedMode)
            SetCapValue(ICAP_LIGHTPATH, 0, kTypeUInt32);
        SetCapValue(kCapDescreen, 0, kTypeUInt32);
        SetCapValue(kCapUnsharp, 1, kTypeUInt32);
        SetCapValue(kCapDustRemoval, 3, kTypeUInt32);
        SetCapValue(kCapExposureMode, 1, kTypeBool);
        SetCapValue(kCapFixedExposure, 0, kTypeBool);
        SetCapValue(kCapHighQuality, 0, kTypeUInt32);
        SetCapValue(kCapLampOffCount, 12, kTypeUInt32);
        SetCapValue(kCapFading, 0, kTypeUInt32);
        SetCapValue(kCapGrain, 0, kTypeUInt32);
        SetCapValue(kCapBacklight, 0, kTypeUInt32);
        SetCapValue(kCapUnits, IsLayoutLanguage("English") ? 0 : 1, kTypeUInt32);
        // Follows the capability writes above, so the reset runs with the basic values already in
        // place. Placement further down still comes from the record in this case.
        DoReset(true, true);
        if (mAdvHost)
            mAdvHost->GetOutputSettings().ResetOutputSizeItem(true, true, true, false);
    } else {
        // The saved crop is what SetPreviewData puts into the view once a stored preview is shown,
        // so the record has to be applied before the preview is loaded.
        if (GetImageView(0) && mPageAdvanced)
            mPageAdvanced->SetSavedCrop(info.crop);
        if (mAdvHost)
            mAdvHost->GetOutputSettings().SetSavedScales(uint16_t(info.scalePair >> 16),
                                                         uint16_t(info.scalePair));
        // The frame area only has a meaning on film; on any other light path it is cleared so that
        // an area from an earlier film session does not linger.
        mCapsCropArea = lightPath == 1 ? info.filmFrameArea : TRect<uint32_t>();
        if (adv) {
            adv->SetAdvPurposeItemID(uint64_t(info.purposeIDs[0]) |
                                     uint64_t(info.purposeIDs[1]) << 32);
            adv->SetAdvOutPutItemID(uint64_t(info.outputSizeIDs[0]) |
                                    uint64_t(info.outputSizeIDs[1]) << 32);
        }
        SetSavedSwapMode(info.swapItemID, info.swapMode);
        mRecordWithoutPreview = info.previewPrefWas2;
        if (tone)
            tone->SetToneInfo(info.tone, true, false);
    }

    // Placement: the stored size, pulled onto a screen.
    const short width = short(info.bounds.right - info.bounds.left);
    const short height = short(info.bounds.bottom - info.bounds.top);
    // A record with empty or inverted bounds leaves the window where it is and at its present
    // size.
    if (width > 0 && height > 0 && GetMacWindow()) {
        const Rect now = GlobalBounds(this);
        // A stored size is never taken beyond the screen: a damaged record must not make a
        // window of any size before it is fitted.
        const Rect usable = fv::mainwindow::UsableScreenRect(0);
        // The screen limit is applied first and the minimum last. On a screen with 1440 usable
        // points, a stored width of 3000 becomes 1440 and one of 200 becomes 600; if only 500
        // points are usable, the result is still 600.
        const short w = std::max<short>(std::min<short>(width, short(usable.right - usable.left)),
                                        kMinWidth);
        const short h = std::max<short>(std::min<short>(height, short(usable.bottom - usable.top)),
                                        kMinHeight);
        // The Mac window and the framework's pane frame are sized together, as the one does not
        // follow from the other here. When the size already fits, both calls are skipped.
        if (w != now.right - now.left || h != now.bottom - now.top) {
            SizeWindow(GetMacWindow(), w, h, true);
            ResizeFrameTo(w, h, true);
        }
        // Moved after sizing, since fitting the window onto a screen depends on its final size.
        fv::mainwindow::MoveWindowInScreen(this, info.bounds.left, info.bounds.top, true,
                                           kMinWidth, kMinHeight);
    }
    if (mAdvHost) {
        for (int i = 0; i < CAdvHost::kToneWindowCount; ++i) {
            LWindow* window = mAdvHost->GetToneWindow(i);
            if (!window)
                continue;
            const Point p = info.toneWindowPos[size_t(i)];
            fv::mainwindow::MoveWindowInScreen(window, p.h, p.v, false, 0, 0);
            auto* toneWindow = dynamic_cast<CToneWindow*>(window);
            if (!toneWindow)
                continue;
            // Only a stored "shown" is acted on; a stored 0 does not hide a window that is already
            // marked visible.
            if (info.toneWindowShown[size_t(i)])
                toneWindow->SetLatentVisible(true);
            if (i == 0)
                toneWindow->ExpandView(info.briContExpanded != 0);
            if (i == 1)
                toneWindow->ExpandView(info.gammaExpanded != 0);
        }
        if (CPageAdvanced* page = AdvancedPage(mPageAdvanced))
            for (int i = 0; i < CAdvHost::kKeptSectionCount; ++i)
                if (LView* section = mAdvHost->GetKeptSection(i))
                    page->OnExpandView(section, info.sectionsExpanded[size_t(i)] ? 1 : 0);
    }
    if (mInfoWindow) {
        if (info.infoPos.h == fv::ui::kNeverPlaced && info.infoPos.v == fv::ui::kNeverPlaced)
            MoveWindow(mInfoWindow->GetMacWindow(), info.infoPos.h, info.infoPos.v, false);
        else
            fv::mainwindow::MoveWindowInScreen(mInfoWindow, info.infoPos.h, info.infoPos.v, true,
                                               0, 0);
        mInfoWindow->SetAlwaysOnTop(info.infoAlwaysOnTop != 0);
    }
    return true;
}

// Reads the file, applies its record, and falls back to the window's defaults if there is no file,
// no usable record or a record of another version. The simple page follows the same outcome: its
// stored block goes with an applied record, its own defaults with the fallback.
void CFarvellaUI::LoadSettingFile() {
    FSSpec settings{};
    const bool haveFile = GetPrefFileSpec(settings, false) == noErr;
    SLoadedUiInfo loaded;
    if (haveFile) {
        // The reader makes its own defaults without a usable record; the window's own are
        // applied below in that case.
        SUiInfoDefaults readerDefaults;
        loaded =
            LoadSettingRecords(settings, Cap(ICAP_LIGHTPATH), Cap(kCapFilmType), readerDefaults);
    }
    // The language mark is checked apart from the record, so a change is noticed even if the
    // record itself is not applied.
    if (loaded.storedNotJapanese &&
        *loaded.storedNotJapanese != (IsLayoutLanguage("Japanese") ? 0 : 1))
        mLocaleChanged = 1;
    const bool applied = loaded.fromFile && SetUIInfo(loaded.record);
    if (!applied) {
        SUiInfo defaults;
        SetDefaultUiInfo(defaults);
        // Defaults take the same path as a stored record, including its light path test, which is
        // how a source left on film gets its scan settings reset.
        SetUIInfo(defaults);
    }
    if (!mPageSimple)
        return;
    if (applied) {
        // With an applied record but no block, the simple page is left as it is and is not sent to
        // its defaults.
        if (loaded.simpleBlock && !loaded.simpleBlock->empty()) {
            // Swapped to host order in place, hence a copy: the loaded block stays in its stored
            // byte order.
            std::vector<uint8_t> block = *loaded.simpleBlock;
            CPageSimple::SetUIInfoSwapBigToHost(reinterpret_cast<char*>(block.data()));
            mPageSimple->SetUIInfo(reinterpret_cast<const char*>(block.data()), block.size());
        }
    } else {
        mPageSimple->SetUIInfo(nullptr);
    }
}

// --- Saved previews ---------------------------------------------------------------------------

bool CFarvellaUI::PreviewImageFileExists(bool unzoomed) const {
    // The :: is needed here and in the wrappers below: without it the name would find the method
    // itself and not the function from ui/main/settings.
    return ::PreviewImageFileExists(unzoomed);
}

void CFarvellaUI::DeletePreviewImage(unsigned long which) {
    ::DeletePreviewImage(which);
}

// Writes the current preview, or with unzoomed the one kept from before a zoom, to its own file.
// Having nothing to show deletes that file; a failed write leaves it. The images are only lent to
// the writer, apart from the blank one, which is made and freed here.
void CFarvellaUI::SavePreviewImage(bool unzoomed) {
    const bool thumbnails = FilmThumbnailMode();
    // Thumbnails have a single preview file; there is no un-zoomed one beside it, and
    // SetPreviewData refuses to load one in the same way.
    if (thumbnails && unzoomed)
        return;
    std::string path;
    if (PreviewFilePath(unzoomed, path) != noErr)
        return;
    CImageView* view = GetIndImageView(1);
    CImage* image = GetImage(1);
    if (!image)
        image = mPreviewImage;
    if (!view || (!image && !mBlankPreview)) {
        // Nothing to keep: an older file would show a preview that is gone.
        ::DeletePreviewImage(unzoomed ? 1 : 0);
        return;
    }
    std::unique_ptr<CImage> blank;
    if (mBlankPreview && !image) {
        const bool film = Cap(ICAP_LIGHTPATH) == 1;
        // A blank preview is stored as an image with an empty rectangle carrying the present tone,
        // negative and colour settings. SetPreviewData recognises it by those empty bounds and
        // sets mBlankPreview again.
        blank = std::make_unique<CImage>(Rect{0, 0, 0, 0}, long(GetPreviewDPI()), 8, 3,
                                         long(Cap(ICAP_ORIENTATION)),
                                         film ? kImageClassFilm : kImageClassFlatbed, 0);
        if (CAdvTone* tone = AdvTone(mPageAdvanced)) {
            SToneInfo info;
            tone->GetToneInfo(info);
            blank->SetToneInfo(&info, long(sizeof info));
        }
        blank->NegaPosiImage(Cap(kCapNegaPosi) != 0, false);
        blank->ConvertColor(EColorMode(Cap(kCapColorMode)), false);
        image = blank.get();
    }

    SPrevData header;
    header.areaLeft = mPreviewArea.left;
    header.areaTop = mPreviewArea.top;
    // The area is stored as origin and size, and the loaders add them up again: left 1.5 and right
    // 4.0 are kept as 1.5 and 2.5.
    header.areaWidth = mPreviewArea.right - mPreviewArea.left;
    header.areaHeight = mPreviewArea.bottom - mPreviewArea.top;
    if (CAdvTone* tone = AdvTone(mPageAdvanced))
        header.toneChannel = tone->GetActiveChannel();
    header.zoomed = mZoomed ? 1 : 0;
    header.zoomCrop = mZoomCrop;
    if (Cap(ICAP_LIGHTPATH) == 1) {
        if (thumbnails) {
            // Called before mThumbnailCheck goes into the header below, so that the check marks
            // stored are the current ones.
            SaveThumbnailChecks();
            header.filmBlock[1] = uint32_t(CThumbnailListView::GetFocus());
        }
        // One slot with two meanings: the thumbnail maximum in thumbnail mode, the preview-cut
        // flag otherwise. Each loader reads it in the sense of its own mode.
        header.filmBlock[0] = thumbnails ? uint32_t(GetThumbnailMaximum()) : mFilmPreviewCut;
        header.filmBlock[2] = mThumbnailCheck;
    }
    std::vector<CImage*> images;
    const long count = mBlankPreview ? 1 : GetImageCount();
    header.imageCount = uint32_t(count);
    // Set when the image chosen above is not image 1 of the window. It is then written ahead of
    // the numbered ones, as the whole holder is with thumbnails, and SetThumbnailPreviewData
    // relies on this flag to tell such a file.
    header.extraFirst = GetIndImage(1) != image ? 1 : 0;
    header.multiCrop = (mImageView && mImageView->GetMultiCropMode() && mPreviewImage) ? 1 : 0;
    std::copy(std::begin(mFrameBackLight), std::end(mFrameBackLight),
              header.frameBackLight.begin());
    if (header.extraFirst)
        images.push_back(image);
    for (long n = 1; n <= count; ++n) {
        CImageView* v = mBlankPreview ? view : GetIndImageView(n);
        CImage* im = mBlankPreview ? image : GetIndImage(n);
        if (!v || !im)
            continue;
        // In multi-crop mode the rectangle keeps its default value, as there is no single crop to
        // store. Otherwise each image carries its own view's crop, which the thumbnail loader puts
        // back through GetSelectInfo.
        TRect<double> crop;
        if (!v->GetMultiCropMode())
            v->GetCropRect(crop);
        im->SetSelectInfo(crop);
        images.push_back(im);
    }
    // Counted again from what was gathered, because the loop skips numbers without a view or an
    // image. With a leading holder and 3 of 4 frames present, images holds 4 entries and the count
    // is 3.
    header.imageCount = uint32_t(images.size() - (header.extraFirst ? 1 : 0));
    int systemError = 0;
    const OSErr err = WritePreviewFile(path, header, images, &systemError);
    if (err != noErr) {
        // The older file is kept whole; the user hears which file failed and why, and the
        // source closes.
        if (systemError != 0) {
            const std::string reason = fv::files::ErrnoReason(systemError);
            SFileProblem problem{path.c_str(), reason.c_str()};
            ShowMessage(kFileNotSavedErr, &problem, 0, 0);
        } else {
            ShowMessage(err, nullptr, 0, 0);
        }
        CIop::SetExitDriverFlag(false);
    }
}

// Rebuilds the thumbnail view from a stored file: first the holder, then each frame with its
// colour, tone and crop. The file is checked completely before DeletePreview, so a false result
// leaves the preview on screen untouched.
bool CFarvellaUI::SetThumbnailPreviewData(const std::string& path) {
    SPreviewFile file;
    if (ReadPreviewFile(path, false, file) != noErr || file.images.empty())
        return false;
    const SPrevData& header = file.header;
    // Only a file written with the thumbnails holds the whole holder first.
    if (!header.extraFirst)
        return false;
    for (const auto& image : file.images)
        if (!dynamic_cast<CFImage*>(image.get()))
            return false;
    DeletePreview();
    mThumbnailCheck = header.filmBlock[2];
    SetThumbnailMaximum(long(header.filmBlock[0]));
    // Released from the file's list because the window and the frames go on using it after this
    // function ends. The list's first entry is null from here on, and the loop below starts at 1.
    CImage* holder = file.images.front().release();
    const TRect<double> area(header.areaLeft, header.areaTop, header.areaLeft + header.areaWidth,
                             header.areaTop + header.areaHeight);
    ShowStoredPreview(holder, area, static_cast<unsigned long>(holder->GetResolution()));
    if (mImageView)
        mImageView->SetImage(nullptr);
    std::copy(header.frameBackLight.begin(), header.frameBackLight.end(),
              std::begin(mFrameBackLight));
    CAdvTone* tone = AdvTone(mPageAdvanced);
    CAdvMain* adv = AdvMain(mPageAdvanced);
    for (size_t i = 1; i < file.images.size(); ++i) {
        std::unique_ptr<CImage> frame = std::move(file.images[i]);
        frame->ConvertColor(EColorMode(Cap(kCapColorMode)), false);
        frame->SetColorSetting(EColorSetting(Cap(kCapColorSetting)), false,
                               mScanner ? mScanner->GetCMProf(kInputProfile, 1) : nullptr,
                               mScanner ? mScanner->GetCMProf(kOutputProfile, 1) : nullptr);
        frame->AttachBaseImage(holder);
        if (tone) {
            SToneInfo record;
            // The frame's own tone is used only if its size matches SToneInfo exactly; otherwise
            // null is passed and the tone page supplies the curves without a record of the frame's
            // own.
            const bool own = frame->GetToneInfo() && frame->GetToneInfoSize() == long(sizeof record);
            if (own)
                std::memcpy(&record, frame->GetToneInfo(), sizeof record);
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            uint16_t *hr = nullptr, *hg = nullptr, *hb = nullptr;
            tone->GetToneCurve16(own ? &record : nullptr, &r, &g, &b, &hr, &hg, &hb);
            // Curves are set as complete triples or not at all, for the tone curve and for the
            // histogram curve separately.
            if (r && g && b)
                frame->SetToneCurve(r, g, b, false);
            if (hr && hg && hb)
                frame->SetHistCurve(hr, hg, hb);
        }
        SThumbnail added;
        // The frame is still owned here while it is being added; ownership is given up only once
        // added.view shows that it was taken.
        AddThumbnailImage(frame.get(), added, false);
        if (!added.view)
            continue; // refused: the image goes with `frame`
        CImage* shown = frame.release();
        {
            // Broadcasting is held off for this block only, so restoring a crop is not reported as
            // a change made by the user.
            StStopBroadcaster quiet(added.view);
            added.view->SetCropRect(shown->GetSelectInfo(), false);
        }
        if (adv) {
            CImageValue w, h;
            TRect<double> crop = shown->GetSelectInfo();
            adv->CalcCropSize(crop.Width(), crop.Height(), &w, &h, added.view);
            CThumbnailListView::SetImageValue(w, h, added.number);
        }
        if (shown->IsDirty())
            shown->ImageProcessing(0, shown->GetHeight(), true, true);
    }
    {
        // Live preview is off while focus and check marks are restored, and comes back at the end
        // of the block.
        StDisableLivePreview noLivePreview(adv);
        // A stored focus of 0 means none was recorded, and the first thumbnail is taken.
        CThumbnailListView::SetFocus(header.filmBlock[1] != 0 ? int32_t(header.filmBlock[1]) : 1,
                                     true);
        CThumbnailListView::SetThumbnailCheckState(mThumbnailCheck);
    }
    mZoomed = 0;
    return true;
}

// Loads a stored preview into the window. Un-zoomed, it only prepares mPreviewImage for the
// caller; otherwise it also sets the image capabilities, shows the image and restores zoom, crop
// and frame state. Thumbnail mode is handed over whole to SetThumbnailPreviewData.
bool CFarvellaUI::SetPreviewData(bool unzoomed, const std::string& path) {
    // Thumbnail previews come back with the thumbnail view itself.
    if (FilmThumbnailMode())
        return !unzoomed && SetThumbnailPreviewData(path);
    SPreviewFile file;
    if (ReadPreviewFile(path, true, file) != noErr || file.images.empty())
        return false;
    std::unique_ptr<CImage> image = std::move(file.images.front());
    const SPrevData& header = file.header;

    // Taken before DeletePreview discards the old un-zoomed image, then given to the one loaded in
    // its place. For any other load both stay 0 and the file's own IDs stand.
    uint32_t keptPurpose = 0, keptOutput = 0;
    if (mPreviewImage && unzoomed) {
        keptPurpose = mPreviewImage->GetPurItemID();
        keptOutput = mPreviewImage->GetOutItemID();
    }
    DeletePreview();
    if (keptPurpose || keptOutput) {
        image->SetPurItemID(keptPurpose);
        image->SetOutItemID(keptOutput, false);
    }
    const Rect bounds = image->GetBounds();
    mBlankPreview = (bounds.right <= bounds.left || bounds.bottom <= bounds.top) ? 1 : 0;

    // The old preview is already gone at this point, so this false, unlike the one for an
    // unreadable file, leaves the window without any.
    if (!IsPreviewOfLightPath(image->GetImageClass(), Cap(ICAP_LIGHTPATH))) {
        // A preview of the other light path: dropped, with the crop made on it.
        if (mPageAdvanced)
            mPageAdvanced->ResetSavedCrop();
        mBlankPreview = 0;
        return false;
    }
    mPreviewRes = static_cast<unsigned long>(image->GetResolution());
    mPreviewArea = TRect<double>(header.areaLeft, header.areaTop,
                                 header.areaLeft + header.areaWidth,
                                 header.areaTop + header.areaHeight);
    if (mImageView)
        mImageView->SetImageFrame(mPreviewArea);
    image->ConvertColor(EColorMode(Cap(kCapColorMode)), false);
    image->SetThreshold(Cap(ICAP_THRESHOLD), false);
    image->SetUnsharp(Cap(kCapUnsharp) != 0, false);

    if (unzoomed) {
        // The caller puts the un-zoomed image into the view with its own state.
        mPreviewImage = image.release();
        return true;
    }
    using fv::mainwindow::SetCapValue;
    // The capabilities are brought in line with the stored image, so that the controls and the
    // next scan agree with what is shown. The un-zoomed image returned above does not touch them.
    SetCapValue(kCapNegaPosi, image->GetNegaPosi() ? 1 : 0, kTypeBool);
    SetCapValue(kCapMirror, image->GetMirror() ? 1 : 0, kTypeBool);
    SetCapValue(ICAP_ORIENTATION, uint32_t(image->GetRotate()), kTypeUInt32);
    SetCapValue(kCapAutoToneApplied, image->IsStadMode() ? 1 : 0, kTypeBool);
    SetCapValue(kCapScale, uint32_t(image->GetScale()), kTypeUInt32);
    if (mBlankPreview)
        return true; // nothing to show; the image goes with `image`
    CImage* shown = image.release();
    ShowStoredPreview(shown, mPreviewArea, static_cast<unsigned long>(shown->GetResolution()));
    // Showing it started a fresh preview state; the stored one follows.
    if (Cap(ICAP_LIGHTPATH) == 1) {
        mThumbnailCheck = header.filmBlock[2];
        mFilmPreviewCut = header.filmBlock[0] != 0 ? 1 : 0;
    }
    std::copy(header.frameBackLight.begin(), header.frameBackLight.end(),
              std::begin(mFrameBackLight));
    mZoomed = header.zoomed;
    mZoomCrop = header.zoomCrop;
    if (CAdvTone* tone = AdvTone(mPageAdvanced))
        tone->UpdateToneInfo();
    // Processed last, after the stored state and tone are in place, and only if the changes made
    // while loading left the image dirty.
    if (shown->IsDirty())
        shown->ImageProcessing(0, shown->GetHeight(), true, true);
    if (mImageView) {
        mImageView->SetRotate(long(shown->GetRotate()));
        mImageView->SetMirror(shown->GetMirror() ? 1 : 0);
        if (CAdvMain* adv = AdvMain(mPageAdvanced)) {
            // The crop comes from the page's saved crop, which SetUIInfo took from the record. An
            // empty one leaves the view's crop alone.
            const TRect<double> crop = adv->GetSavedCrop();
            if (!crop.IsEmpty())
                mImageView->SetCropRect(crop, false);
        }
        if (header.multiCrop)
            mLoadedMultiCrop = 1;
    }
    return true;
}

// Loads one of the two stored previews and, on film, gives it its exposure. A missing or unusable
// preview file is not an error: the exposure steps are still gone through.
void CFarvellaUI::LoadPreviewImage(bool unzoomed) {
    {
        // Scoped so that live preview is held off while the image is set up, and is released
        // before the exposure is applied.
        StDisableLivePreview noLivePreview(AdvMain(mPageAdvanced));
        std::string path;
        if (PreviewFilePath(unzoomed, path) == noErr && SetPreviewData(unzoomed, path))
            CalcFrameRect(false);
    }
    if (Cap(ICAP_LIGHTPATH) != 1)
        return;
    if (Cap(kCapFixedExposure) != 0 || IsFinalZoomMode(unzoomed ? 1 : (mZoomed ? 1 : 0)))
        LoadAGAndApplyImage(nullptr, false, false);
    // The un-zoomed image is not among the window's shown images, so its exposure mode and ratio
    // are set directly.
    if (unzoomed && !FilmThumbnailMode())
        if (auto* film = dynamic_cast<CFImage*>(mPreviewImage)) {
            film->SetAGMode(Cap(kCapExposureMode) != 0);
            film->SetMERatio(Cap(kCapExposureRatio));
        }
}

// --- Film exposure file ---------------------------------------------------------------------

void CFarvellaUI::SaveAGData(CImage* image) {
    std::string path;
    if (SavedFilePath(kFilmExposureItem, path) != noErr)
        return;
    if (!image)
        image = GetImage(0);
    auto* film = dynamic_cast<CFImage*>(image);
    // Covers a missing image as well as one that is not film, since the cast gives null for both.
    if (!film) {
        TouchAGFile(path);
        return;
    }
    SAGData record{};
    static_assert(sizeof record == CFImage::kAgDataSize);
    film->GetAGData(record.data());
    unsigned short* red = nullptr;
    unsigned short* green = nullptr;
    unsigned short* blue = nullptr;
    film->GetFirstGamma(&red, &green, &blue);
    // Without all three tables nothing is written, and an existing file stays as it is.
    if (!red || !green || !blue)
        return;
    const TRect<double>& selection = film->GetSelectInfo();
    // The selection is in doubles and the copy wants whole numbers; the casts cut the fraction, so
    // an edge at 10.7 becomes 10.
    const Rect area{short(selection.top), short(selection.left), short(selection.bottom),
                    short(selection.right)};
    std::unique_ptr<CFImage> copy(film->CopyImage(area));
    // Errors are the user's no concern here: an older file stays whole.
    WriteAGFile(path, record, SFirstGamma{red, green, blue}, copy.get());
}

// Reads the exposure file into a film image. An image that is null or not film is allowed: the
// file is still read, for copyOut alone. agOut, when given, must have room for a whole SAGData. On
// an error the image and agOut are not touched.
short CFarvellaUI::LoadAGData(CImage* image, void* agOut, std::unique_ptr<CImage>* copyOut) {
    std::string path;
    if (const OSErr err = SavedFilePath(kFilmExposureItem, path))
        return err;
    auto* film = dynamic_cast<CFImage*>(image);
    SAGData record{};
    std::vector<uint16_t> tables;
    SFirstGammaOut out{};
    if (film) {
        // One block for all three tables, with green starting at kAGGammaEntries and blue at twice
        // that. Three separate buffers would not do, as SetFirstGamma takes a single pointer.
        tables.resize(3 * kAGGammaEntries);
        out = SFirstGammaOut{tables.data(), tables.data() + kAGGammaEntries,
                             tables.data() + 2 * kAGGammaEntries};
    }
    const OSErr err = ReadAGFile(path, film ? &record : nullptr, film ? &out : nullptr, copyOut);
    if (err != noErr)
        return err;
    if (film) {
        film->SetAGData(record.data());
        if (agOut)
            std::memcpy(agOut, record.data(), sizeof record);
        // The three tables lie one after the other, as the image takes its first gamma.
        film->SetFirstGamma(tables.data());
    }
    return noErr;
}

// Brings the images' exposure in line with the stored one when it is locked or the final zoom is
// on, and clears whichever state can no longer be kept if the file cannot be read. Without either
// state the file is not opened and the record passed on is all zeros.
void CFarvellaUI::LoadAGAndApplyImage(CImage* image, bool measure, bool render) {
    if (Cap(ICAP_LIGHTPATH) != 1)
        return;
    SAGData record{};
    const bool locked = Cap(kCapFixedExposure) != 0;
    const bool finalZoom = IsFinalZoomMode(-1);
    if ((locked || finalZoom) &&
        LoadAGData(image ? image : GetImage(0), record.data(), nullptr) != noErr) {
        record.fill(0);
        if (finalZoom) {
            // The zoom's exposure is gone: the zoom preview is made again.
            OnZoomPreview();
        } else {
            // The exposure it was locked to is gone: the lock goes with it, and the images
            // measure their own again.
            fv::mainwindow::SetCapValue(kCapFixedExposure, 0, kTypeBool);
            DeleteSaveAGFile();
        }
    }
    // Read again, not taken from `locked`: the failure branch above may just have cleared the
    // lock.
    const bool stillLocked = Cap(kCapFixedExposure) != 0;
    std::vector<CImage*> images;
    for (long n = 1, count = GetImageCount(); n <= count; ++n)
        if (CImage* im = GetIndImage(n))
            images.push_back(im);
    // With no numbered images, the kept preview image is adjusted in their place.
    if (images.empty() && mPreviewImage)
        images.push_back(mPreviewImage);
    CFilmExposure::SetAGToAllImage(record.data(), images, stillLocked, finalZoom, measure,
                                   render);
}

OSErr CFarvellaUI::DeleteSaveAGFile() {
    return ::DeleteSaveAGFile();
}
