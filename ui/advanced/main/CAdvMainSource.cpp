// Image source, colour mode and paper size; film type and film size.
#include "core/twain/PrivateCaps.h"
#include "ui/advanced/main/CAdvMain.h"

#include "classlib/LPopupButton.h"
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "film/CFImage.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/image/CImage.h"
#include "toolbox/Menus.h"
#include "twain/TWAIN.h"
#include "ui/advanced/main/AdvItemTables.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/main/output/COutputSizeSettings.h"
#include "ui/main/preview/CImageView.h"
#include "ui/tone/owner/CAdvTone.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The entries of the colour-mode pop-up for each mode of its table.
const char* ColorModeName(EColorMode mode) {
    switch (mode) {
    case kBlackWhiteMode:
        return "Black & White";
    case kGray8Mode:
        return "8-bit Gray";
    case kGray16Mode:
        return "16-bit Gray";
    case kColor16Mode:
        return "48-bit Color";
    // Modes without a case of their own, kColor8Mode among them, take this name.
    default:
        return "24-bit Color";
    }
}

// Threshold and tones are reset on a change between these classes, not within one: 8-bit to 16-bit
// gray stays Gray, so OnColorMode keeps the tone work, while gray to black and white discards it.
enum class EModeClass { BlackWhite, Gray, Color };
EModeClass ClassOf(EColorMode mode) {
    return IsColorMode(mode) ? EModeClass::Color
                             : IsGrayMode(mode) ? EModeClass::Gray : EModeClass::BlackWhite;
}

// Black and white and the 8-bit modes pass through unchanged, so the result can be looked up in a
// table without testing the mode first.
EColorMode EightBitOf(EColorMode mode) {
    return mode == kColor16Mode ? kColor8Mode : mode == kGray16Mode ? kGray8Mode : mode;
}

} // namespace

// Callers must look at ended: true means the switch failed, the message has been shown, and they
// have to put the pop-up back and return. With no scanner ended stays false, so the settings still
// follow the user's choice. During init a failure is neither shown nor reported, and the start
// goes on.
void CAdvMain::ChangeTheLampOrExit(bool film, unsigned long filmType, bool checkOnly, bool init,
                                   bool& ended) {
    ended = false;
    CScanner* scanner = mHost ? mHost->GetScanner() : nullptr;
    if (!scanner)
        return;
    short result = scanner->ChangeTheLamp(film, filmType, checkOnly);
    // A user's switch of the light path waits for the new lamp, as a scan would.
    if (result == 0 && !checkOnly && !init)
        result = scanner->WarmUpTheLamp();
    // One test serves both steps, since result holds the warm-up's code when the lamp change
    // itself succeeded.
    if (result != 0 && !init) {
        ShowMessage(result, nullptr, 0, 0);
        CIop::SetExitDriverFlag(false);
        ended = true;
    }
}

// The result is about the source in force, not the adapter alone: it is false just when the light
// path is 1 and the adapter is not enabled. With light path 0 it is true even without an adapter.
bool CAdvMain::AvailableFAU(bool setMenu) {
    CScanner* scanner = mHost ? mHost->GetScanner() : nullptr;
    const bool enabled = scanner && scanner->IsEnableFAU();
    if (setMenu) {
        // Without the adapter the film entries are offered but cannot be chosen.
        if (auto* popup = dynamic_cast<LPopupButton*>(FindPane(kImageSourcePopup))) {
            MenuRef menu = popup->GetMacMenuH();
            // Entry 1, the source that needs no adapter, is left as it is. The loop starts at 2,
            // so a menu of four entries has 2, 3 and 4 switched.
            for (UInt16 i = 2; menu && i <= CountMenuItems(menu); ++i) {
                if (enabled)
                    EnableMenuItem(menu, i);
                else
                    DisableMenuItem(menu, i);
            }
        }
    }
    return !(Cap(ICAP_LIGHTPATH) == 1 && !enabled);
}

// Runs in a fixed order: ask about losing the image, move the lamp, store the light path, then set
// up the film or flatbed side. The first two can still refuse, and until then no capability has
// been written here, so putting the pop-up back is enough to undo the choice.
void CAdvMain::OnImageSource(long position, bool init, bool fromUser) {
    const bool listening = mListening;
    mListening = false;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    // Puts the listening flag back on each of the returns below, the refused ones included.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{mListening, listening};

    // Both old values are read before anything is stored, because they are needed later to restore
    // the pop-up and to tell SetResolutionType which source the current colour mode belongs to.
    const unsigned long oldPath = Cap(ICAP_LIGHTPATH);
    const unsigned long oldFilm = Cap(kCapFilmType);
    // At start-up a stored film source without a usable adapter falls back to the entry whose
    // value is 0. The test on init comes first, so the menu entries are enabled or disabled from
    // here at start-up alone.
    if (init && !AvailableFAU(true))
        position = sImageSourceItems.GetIndex(0ul);
    if (!sImageSourceItems.IsValidIndex(short(position)))
        return;
    const unsigned long path = sImageSourceItems.GetValue(short(position));
    const bool changed = path != oldPath;

    bool discarded = false;
    // An answer of 0 keeps the old source. Before the program has started no question is asked,
    // and the image counts as discarded straight away.
    if (changed && mHost && (mHost->HoldsImage() || (mHost->IsZoomMode() && mHost->HasZoomPreview()))) {
        if (ProgramStarted() && ShowMessage(kConfirmSourceChange, nullptr, 0, 0) == 0) {
            SetPopup(kImageSourcePopup, SourcePosition(oldPath, oldFilm));
            return;
        }
        discarded = true;
        if (mHost->IsPreviewMultiCrop())
            OnResetMultipleCrop();
    }
    // At start-up the lamp is set even when the path is unchanged.
    if (init || changed) {
        bool ended = false;
        ChangeTheLampOrExit(path == 1, oldFilm, false, init, ended);
        if (ended) {
            SetPopup(kImageSourcePopup, SourcePosition(oldPath, oldFilm));
            return;
        }
    }
    SetPopup(kImageSourcePopup, position);
    // The path has to be stored before the branches below: OnFilmType returns at once while it is
    // 0, and DoAdjustColorMenu and SetResolutionType choose their tables and slots by it.
    PutCap(ICAP_LIGHTPATH, uint32_t(path));
    if (mHost)
        mHost->GetOutputSettings().BuildItemResolution(changed, nullptr);

    if (path != 0) {
        const bool thumbnails = Cap(kCapThumbnailView) != 0;
        SetPaneIcon(FindMainPane(kThumbnailButton), thumbnails ? 20320 : 20322);
        SetPaneIcon(FindMainPane(kThumbnailSizeButton), thumbnails ? 20510 : 20512);
        // The pop-up holds the flatbed entry first and the film types after it, so the film type's
        // position is one less: entry 3 is film type 2.
        OnFilmType(position - 1, changed, fromUser, init);
        if (changed)
            OnScaleArrow(100, true, true);
        if (mHost) {
            mHost->SetThumbnailView();
            mHost->SetRemovalCropMode(false);
        }
        CMessageSender::GetCurrentSender()->RemoveMessage(kMsgThumbnailCheck, 0);
    } else {
        SetPaneIcon(FindMainPane(kThumbnailButton), 20322);
        SetPaneIcon(FindMainPane(kThumbnailSizeButton), 20512);
        if (mHost)
            mHost->SetFilmViewMode(discarded);
        const long paper = mSupportedSizeItems->GetIndex(Cap(ICAP_SUPPORTEDSIZES));
        if (init)
            OnPaperSize(paper, true, false, true, true);
        else
            OnPaperSize(paper, changed, true, true, true);
        SetResolutionItems(sResolutionItemsPlat);
        // The table for the new source must be in place before SetResolutionType and the lookup
        // below, as both search mColorModeItems.
        DoAdjustColorMenu(false);
        if (fromUser && changed)
            SetResolutionType(oldPath, oldFilm);
        // A mode that the new table lacks is replaced by the table's first entry.
        const long mode = mColorModeItems->GetIndex(EColorMode(Cap(kCapColorMode)));
        if (mode > 0) {
            SetPopup(kColorModePopup, mode);
            StatusColorMode();
        } else {
            OnColorMode(1, true, false);
        }
        if (mHost && !mHost->IsZoomMode())
            mHost->SetRemovalCropMode(true);
        if (CIop* iop = CIop::GetIop())
            iop->SetCurrentProfile();
    }
    if (changed) {
        if (mHost && mHost->IsAdvancedMode())
            ChangeToAdaptationItem();
        ChangeAdaptationItemMenu();
        SetUpAdaptationMenu();
    }
    if (!init) {
        // The other light path's sizes: a changed source starts from its default size.
        const bool listening = mListening;
        // Listening is switched on just for this call, although the rest of the handler runs with
        // it off. The inner copy puts it back to off, and Restore then sets the value the caller
        // had.
        mListening = true;
        BuildPurposeItem(changed, true, changed, changed, false);
        mListening = listening;
    }
    // The status line names the source in force, beside its colour mode and resolution.
    std::string source;
    CurrentItemText(FindPane(kImageSourcePopup), source);
    if (!source.empty())
        SetMainPaneText(kSourceCaption, source.c_str());
    if (mHost)
        mHost->UpdateControls();
    UpdateInfo('iSrc');
    UpdateInfo('Colr');
    UpdateInfo('dSiz');
}

// The default is read as a signed number, so that a negative one, which would be a huge unsigned
// threshold, becomes 0: 0xFFFFFFFF reads as -1 and is stored as 0.
void CAdvMain::ResetThreshold() {
    if (!CCapMgr::GetCapability(ICAP_THRESHOLD, false))
        return;
    const int32_t value = int32_t(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32));
    CCapMgr::SetCapValue(ICAP_THRESHOLD, uint32_t(value < 0 ? 0 : value), TWTY_UINT32);
}

// Takes the threshold and mode from the capabilities, so the caller must have stored both first;
// OnColorMode does so through PutCap and ResetThreshold. Image positions count from 1, and empty
// ones are skipped.
void CAdvMain::ResetToneOfImages(bool) {
    const uint32_t threshold = Cap(ICAP_THRESHOLD);
    const EColorMode mode = EColorMode(Cap(kCapColorMode));
    if (!mHost)
        return;
    for (long i = 1; i <= mHost->GetImageCount(); ++i) {
        CImage* image = mHost->GetImage(i);
        if (!image)
            continue;
        image->ConvertColor(mode, false);
        image->SetThreshold(threshold, false);
        image->ResetStadError();
    }
    mHost->SetThresholdWindowValue(threshold);
    if (mTone) {
        mTone->ToneAllReset();
        mTone->OnAutoToneReset();
    }
}

// The central place for a change of mode: it stores the mode, swaps the colour setting that goes
// with it, and on a change of class resets threshold and tones. The position refers to the current
// mColorModeItems, so the table must be chosen before the call.
void CAdvMain::OnColorMode(long position, bool showProgress, bool) {
    StDisableLivePreview noPreview(this);
    const bool listening = mListening;
    mListening = false;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{mListening, listening};

    if (!mColorModeItems->IsValidIndex(short(position)))
        return;
    const EColorMode oldMode = EColorMode(Cap(kCapColorMode));
    const EColorMode mode = mColorModeItems->GetValue(short(position));
    // Once the program has started, choosing the mode in force just refreshes the display. Before
    // that the whole path runs even for an equal mode, so that the controls get their first state.
    if (ProgramStarted() && oldMode == mode) {
        UpdateInfo('Colr');
        return;
    }
    PutCap(kCapColorMode, uint32_t(mode));
    const bool wasColor = IsColorMode(oldMode), isColor = IsColorMode(mode);
    // Colour and gray keep separate colour settings. With setting 3 in colour, a switch to gray
    // saves the 3 and loads the saved gray setting, and the way back to colour loads the 3 again.
    // Black and white gets 0. Between 24-bit and 48-bit colour the setting is left alone.
    if (wasColor && !isColor) {
        PutCap(kCapSavedColorSetting, Cap(kCapColorSetting));
        PutCap(kCapColorSetting, IsGrayMode(mode) ? Cap(kCapSavedGrayColorSetting) : 0);
    } else if (!wasColor && isColor) {
        PutCap(kCapColorSetting, Cap(kCapSavedColorSetting));
    } else if (!wasColor && !isColor) {
        PutCap(kCapColorSetting, IsGrayMode(mode) ? Cap(kCapSavedGrayColorSetting) : 0);
    }
    SetPopup(kColorModePopup, position);
    StatusColorMode();

    if (ClassOf(oldMode) != ClassOf(mode)) {
        ResetThreshold();
        // With no image held the tone panel is detached from its target and reset here; with one,
        // ResetToneOfImages does the reset after converting the images.
        if (mHost && !mHost->HoldsImage()) {
            if (mTone)
                mTone->SetTargetImage(nullptr, nullptr);
            mHost->SetThresholdWindowValue(Cap(ICAP_THRESHOLD));
            if (mTone) {
                mTone->ToneAllReset();
                mTone->OnAutoToneReset();
            }
        }
        CMessageSender* bus = CMessageSender::GetCurrentSender();
        // Image-changed messages still waiting were queued before this change of mode, so they are
        // dropped before the images are converted.
        bus->RemoveMessage(kMsgImageChangedAgain, 0);
        bus->RemoveMessage(kMsgImageChanged, 0);
        if (mHost && mHost->HoldsImage())
            ResetToneOfImages(showProgress);
    }
    if (mTone)
        mTone->UpdateHistogram(false);
    if (mHost)
        mHost->UpdateControls();
    UpdateInfo('SaAu');
    UpdateInfo('Colr');
    UpdateInfo('grcG');
}

// Applies the stored mode again through the current table. After start-up a mode found there
// equals the old one, so the call then ends in OnColorMode's early return.
void CAdvMain::AdjustColorMode() {
    OnColorMode(mColorModeItems->GetIndex(EColorMode(Cap(kCapColorMode))), true, false);
}

// Picks the table from the light path, the high-bits setting and multi-crop, then rebuilds the
// pop-up from it. On the flatbed, multi-crop gives the standard table even when 16-bit modes are
// allowed. Without apply the stored mode is left untouched, even if the new table lacks it, and
// the caller has to deal with that.
void CAdvMain::DoAdjustColorMenu(bool apply) {
    const bool allow16 = Cap(kCapApplyHighBits) != 0;
    if (Cap(ICAP_LIGHTPATH) == 1)
        mColorModeItems = allow16 ? &sColoFilmColorModeItems : &sMultiColoFilmColorModeItems;
    else if (!allow16 || (mHost && mHost->IsPreviewMultiCrop()))
        mColorModeItems = &sStdColorModeItems;
    else
        mColorModeItems = &sColorModeItems;

    if (auto* popup = dynamic_cast<LPopupButton*>(FindPane(kColorModePopup))) {
        const bool listening = mListening;
        mListening = false;
        MenuRef menu = NewMenu(0, reinterpret_cast<const unsigned char*>("\0"));
        for (short i = 1; i <= mColorModeItems->GetCount(); ++i) {
            const char* name = ColorModeName(mColorModeItems->GetValue(i));
            Str255 p;
            // A Pascal string keeps its length in byte 0 and has no terminator: "8-bit Gray" gives
            // p[0] = 10 followed by ten characters.
            p[0] = static_cast<unsigned char>(std::strlen(name));
            std::memcpy(p + 1, name, p[0]);
            AppendMenuItemText(menu, p);
        }
        popup->SetMacMenuH(menu, true);
        // The entry of the mode in force in the new table (the first when it has none).
        const long position = mColorModeItems->GetIndex(EColorMode(Cap(kCapColorMode)));
        popup->SetValue(SInt32(position > 0 ? position : 1));
        mListening = listening;
    }
    if (apply) {
        const EColorMode mode = EColorMode(Cap(kCapColorMode));
        // With high bits off a stored 16-bit mode drops to its 8-bit partner, so 48-bit colour
        // becomes 24-bit, before the pop-up is set from it.
        if (!allow16 && Is16bitMode(mode))
            PutCap(kCapColorMode, uint32_t(EightBitOf(mode)));
        SetPopup(kColorModePopup, mColorModeItems->GetIndex(EColorMode(Cap(kCapColorMode))));
    }
    StatusColorMode();
}

void CAdvMain::SetMultiCropModeColorType() {
    mColorModeItems = &sStdColorModeItems;
    DoAdjustColorMenu(false);
    // DoAdjustColorMenu chooses a table by its own rules, so the standard one is set again before
    // the lookup. The pop-up's entries agree with it when that call also chose the standard table,
    // as it does on the flatbed during a multi-crop preview.
    mColorModeItems = &sStdColorModeItems;
    SetPopup(kColorModePopup, mColorModeItems->GetIndex(EColorMode(Cap(kCapColorMode))));
}

void CAdvMain::SelectMultiCropModeColorType() {
    // A film source keeps its own colour table.
    if (Cap(ICAP_LIGHTPATH) == 0)
        SetMultiCropModeColorType();
}

// The caption is copied from the pop-up while the icon comes from the capability, so the pop-up
// must be set to the stored mode before this is called.
void CAdvMain::StatusColorMode() {
    const EColorMode mode = EColorMode(Cap(kCapColorMode));
    SetPaneIcon(FindMainPane(kColorModeIcon),
                mode == kBlackWhiteMode ? 20206 : IsGrayMode(mode) ? 20205 : 20200);
    std::string text;
    CurrentItemText(FindPane(kColorModePopup), text);
    SetMainPaneText(kColorModeCaption, text.c_str());
    CImageValue w, h;
    GetImageValue(w, h);
    DrawCropSize(w, h);
    UpdateInfo('Colr');
    UpdateInfo('dSiz');
}

// Each kind of source remembers its own colour mode: flatbed, colour film (types 0 and 1) and the
// other film types. Going from the flatbed to film type 2 in 24-bit colour stores that mode in the
// flatbed slot and loads the one in the mono film slot. The new light path and film type must
// already be stored, and kCapColorMode must still hold the old source's mode.
void CAdvMain::SetResolutionType(unsigned long oldLightPath, unsigned long oldFilmType) {
    const unsigned long path = Cap(ICAP_LIGHTPATH);
    const unsigned long film = Cap(kCapFilmType);
    const uint32_t mode = Cap(kCapColorMode);
    auto slot = [](unsigned long lightPath, unsigned long filmType) {
        if (lightPath != 1)
            return uint32_t(kCapFlatbedColorMode);
        return filmType == 0 || filmType == 1 ? uint32_t(kCapColorFilmColorMode)
                                              : uint32_t(kCapMonoFilmColorMode);
    };
    PutCap(slot(oldLightPath, oldFilmType), mode);
    const EColorMode remembered = EColorMode(Cap(slot(path, film)));
    long position = mColorModeItems->GetIndex(remembered);
    if (position < 0) {
        position = -1;
        // A remembered 48-bit mode with high bits off is tried as 24-bit first; if the table lacks
        // that too, its first entry is used.
        if (Cap(kCapApplyHighBits) == 0 && Is16bitMode(remembered))
            position = mColorModeItems->GetIndex(EightBitOf(remembered));
        if (position < 0)
            position = 1;
    }
    OnColorMode(position, true, false);
    // The film size is applied again on arrival from the flatbed, not on a change between film
    // types.
    if (path == 1 && oldLightPath != 1) {
        const long size = sSupportedFilmSizeItems.GetIndex(Cap(kCapFilmSize));
        OnFilmSize(size > 0 ? size : 1, true);
    }
}

void CAdvMain::OnPaperSize(long position, bool apply, bool reshape, bool resetCrop, bool confirm) {
    if (position == -1 || !mSupportedSizeItems->IsValidIndex(short(position)))
        return;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    // Read before the new size is stored; afterwards the comparisons with position would find no
    // change.
    const long current = mSupportedSizeItems->GetIndex(Cap(ICAP_SUPPORTEDSIZES));
    if (confirm && position != current && mHost && mHost->HoldsImage()) {
        if (ShowMessage(kConfirmPaperSize, nullptr, 0, 0) == 0) {
            if (current > 0)
                OnPaperSize(current, false, true, true, true);
            return;
        }
    }
    PutCap(ICAP_SUPPORTEDSIZES, uint32_t(mSupportedSizeItems->GetValue(short(position))));
    SetPopup(kPaperSizePopup, position);
    // The last argument is true just when reshape and resetCrop are both asked for and the size
    // really differs from the former one.
    if (apply && mHost)
        mHost->GetOutputSettings().SetPaperSize(reshape, reshape, resetCrop,
                                                reshape && resetCrop && position != current);
    UpdateInfo('PSiz');
    if (mHost)
        mHost->UpdateControls();
}

// --- Film ---------------------------------------------------------------------------------

void CAdvMain::OnFilmType(long position, bool sourceChanged, bool fromUser, bool init) {
    // Depends on the caller having stored the light path: on the flatbed this does nothing.
    if (Cap(ICAP_LIGHTPATH) == 0 || !sFilmTypeItems.IsValidIndex(short(position)))
        return;
    const bool listening = mListening;
    mListening = false;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{mListening, listening};

    const unsigned long oldType = Cap(kCapFilmType);
    const unsigned long type = sFilmTypeItems.GetValue(short(position));
    const bool step1 = sourceChanged || type != oldType;
    if (step1) {
        // A change of source has already asked its own question in OnImageSource, so this one is
        // for a change between film types in zoom mode with thumbnails off. Both refusals in this
        // block come before any capability is written.
        if (!sourceChanged && mHost && (mHost->HoldsImage() || mHost->HasZoomPreview()) &&
            mHost->IsZoomMode() && Cap(kCapThumbnailView) == 0) {
            if (ShowMessage(kConfirmFilmType, nullptr, 0, 0) == 0) {
                SetPopup(kImageSourcePopup, SourcePosition(1, oldType));
                return;
            }
            mHost->OnZoomPreview();
        }
        if (!sourceChanged && type != oldType) {
            bool ended = false;
            // Passes checkOnly, which also skips the warm-up. A failure is shown to the user and
            // the old film type stays in force.
            ChangeTheLampOrExit(true, type, true, false, ended);
            if (ended) {
                SetPopup(kImageSourcePopup, SourcePosition(1, oldType));
                return;
            }
        }
    }
    // Kept so that SetFilmType below can be told whether the negative flag stayed the same; its
    // last argument is true when it did and the change did not come from the user.
    const uint32_t oldNegative = Cap(kCapNegativeFilm);
    PutCap(kCapFilmType, uint32_t(type));
    PutCap(kCapNegativeFilm, IsNegativeFilm(type) ? 1 : 0);
    if (mHost)
        mHost->SetFilmViewMode(sourceChanged);
    SetPopup(kImageSourcePopup, SourcePosition(1, type));
    if ((init || sourceChanged) && mHost)
        mHost->SetFilmType(sourceChanged, sourceChanged,
                           Cap(kCapNegativeFilm) == oldNegative && !fromUser);

    SetResolutionItems(sResolutionItems);
    DoAdjustColorMenu(false);
    if (fromUser && step1) {
        // When the source has changed the old path must have been 0, because this point is reached
        // with a film path in force. Otherwise the old source was film of oldType, and its colour
        // mode goes to that film's slot.
        SetResolutionType(sourceChanged ? 0 : 1, oldType);
    } else {
        long resolution = mResolutionItems->GetIndex(Cap(ICAP_XRESOLUTION));
        if (resolution < 0) {
            resolution = 0;
            PutCap(ICAP_XRESOLUTION, Cap(ICAP_XRESOLUTION));
        }
        OnResolution(resolution, true);
    }
    const long mode = mColorModeItems->GetIndex(EColorMode(Cap(kCapColorMode)));
    if (mode > 0) {
        SetPopup(kColorModePopup, mode);
        StatusColorMode();
    } else {
        OnColorMode(1, true, false);
    }
    if (CIop* iop = CIop::GetIop())
        iop->SetCurrentProfile();

    CMessageSender* bus = CMessageSender::GetCurrentSender();
    if (type != oldType && !sourceChanged) {
        // Work queued for the old film type is dropped before the change is announced.
        for (long code :
             {kMsgLivePreview, kMsgFilmTypeChanged, kMsgImageChanged, kMsgImageChangedAgain})
            bus->RemoveMessage(code, 0);
        // The second parameter carries the user's part in bit 0 and has bit 16 set in either case:
        // 0x10001 for a user's change, 0x10000 otherwise.
        bus->SendMessage(nullptr, kMsgFilmTypeChanged, Cap(kCapNegativeFilm),
                         (fromUser ? 1u : 0u) | (1u << 16));
    } else if (fromUser) {
        // Removing the message before sending it leaves a single request in the queue, however
        // often the user chooses.
        bus->RemoveMessage(kMsgRenderPreviews, 0);
        bus->SendMessage(nullptr, kMsgRenderPreviews, 0, 0);
    }
}

void CAdvMain::OnFilmSize(long position, bool update) {
    if (!sSupportedFilmSizeItems.IsValidIndex(short(position)))
        return;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    const bool film = Cap(ICAP_LIGHTPATH) == 1;
    // Compares with the stored size, so it has to come before PutCap. On the flatbed the new size
    // is still stored and shown, but the output size is not touched.
    if (film && position != sSupportedFilmSizeItems.GetIndex(Cap(kCapFilmSize)) && mHost)
        mHost->GetOutputSettings().ResetOutputSizeItem(true, true, true, false);
    PutCap(kCapFilmSize, uint32_t(sSupportedFilmSizeItems.GetValue(short(position))));
    SetPopup(kFilmSizePopup, position);
    if (film && update) {
        UpdateInfo('PSiz');
        if (mHost)
            mHost->UpdateControls();
    }
}

// Resets threshold and tones first, then marks each film image and queues a live preview for its
// view, so the new renderings start from default tones.
void CAdvMain::HandleChangeFilmType(bool negative, bool) {
    if (Cap(ICAP_LIGHTPATH) != 1 || !mHost)
        return;
    ResetThreshold();
    mHost->SetThresholdWindowValue(Cap(ICAP_THRESHOLD));
    if (mTone) {
        mTone->ToneAllReset();
        mTone->OnAutoToneReset();
    }
    // Every view of a film frame turns to the new kind of film and renders its frame again.
    std::vector<CImageView*> views;
    if (CImageView* preview = mHost->GetPreviewView())
        views.push_back(preview);
    for (long i = 1, n = mHost->GetImageViewCount(); i <= n; ++i)
        if (CImageView* view = mHost->GetIndImageView(i);
            view && std::find(views.begin(), views.end(), view) == views.end())
            views.push_back(view);
    for (CImageView* view : views) {
        auto* film = dynamic_cast<CFImage*>(view->GetImage());
        // Views that are empty or hold something other than a film frame are passed over.
        if (!film)
            continue;
        StDisableDrawSelf noDraw(view);
        // The flag is set before the message is sent, so that the rendering it asks for finds the
        // new kind of film.
        film->SetIsNegativeFilm(negative);
        CMessageSender::GetCurrentSender()->SendMessage(
            nullptr, kMsgLivePreview, CLivePreviewQueue::MakeParam1(true, AutoToneLocked()),
            mLivePreview.TokenFor(view));
    }
}

void CAdvMain::HandleFilmViewModeChanged() {
    // Set ahead of the host test, so the units are taken from the capability again even when there
    // is no host.
    mUnitsFlags = kUnitsFromCapability;
    if (!mHost)
        return;
    if (Cap(kCapThumbnailView) != 0)
        mHost->EnterThumbnailMode(false);
    else
        mHost->ShowSingleFilmView();
}

void CAdvMain::HandleDummyImageProcessing() {
    if (!mHost)
        return;
    // Off the film path just the preview image is processed, with its crop and the fading,
    // backlight and Stad settings handed over beforehand, as ImageProcessing comes last. On film
    // each indexed view's frame is processed over its full height with the settings it already
    // has.
    if (Cap(ICAP_LIGHTPATH) != 1) {
        CImageView* view = mHost->GetPreviewView();
        CImage* image = view ? view->GetImage() : nullptr;
        if (!image)
            return;
        TRect<double> crop;
        view->GetCropRect(crop);
        image->SetSelectInfo(crop);
        image->SetGERCC(EGercC(Cap(kCapFading)), false, 0);
        image->SetLuFexImage(EBackLight(Cap(kCapBacklight)), false, 0);
        ApplyStadProcessing(false, view, false, true);
        image->ImageProcessing(0, image->GetHeight(), true, true);
        return;
    }
    for (long i = 1, n = mHost->GetImageViewCount(); i <= n; ++i) {
        CImageView* view = mHost->GetIndImageView(i);
        auto* film = view ? dynamic_cast<CFImage*>(view->GetImage()) : nullptr;
        if (!film)
            continue;
        StDisableDrawSelf noDraw(view);
        film->ImageProcessing(0, film->GetHeight(), true, true);
    }
}
