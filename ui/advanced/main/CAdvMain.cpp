/*
 * Keeps the advanced page's input and output settings in step with the scanner capabilities, the
 * main window and the current image. Control broadcasts enter through ListenToMessage and coded
 * messages through HandleMessage, and both pass them on to a handler for the setting concerned.
 * The constructor builds the shared item tree, and Initialize must follow, because it makes the
 * panel's own purpose on which the output-size methods depend. A chosen output size goes from menu
 * position to item, is checked against the largest area, is stored in the image and the panel's
 * ids, and ends as a crop on the view. While code moves a pop-up itself, mListening is off so that
 * the change is not taken for a user's choice.
 */
#include "ui/advanced/main/CAdvMain.h"

#include "ui/simple/items/CSimItem.h"

#include "classlib/LEditText.h"
#include "classlib/LException.h"
#include "classlib/LPopupButton.h"
#include "classlib/LString.h"
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/image/CImage.h"
#include "toolbox/Menus.h"
#include "twain/TWAIN.h"
#include "ui/advanced/image/CAdvImage.h"
#include "ui/advanced/main/AdvItemTables.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/UUI.h"
#include "ui/main/output/COutputSizeSettings.h"
#include "ui/main/preview/CImageView.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"
#include "ui/simple/items/SimItemTables.h"
#include "ui/tone/owner/CAdvTone.h"

#include <algorithm>
#include <cstring>
#include <string>

CPageAdvanced* CAdvMain::sPageAdvanced = nullptr;

CAdvMain::CAdvMain(CPageAdvanced* page, CAdvHost* host, CAdvTone* tone)
    : mPage(page),
      mHost(host),
      mTone(tone),
      mFactory(*this),
      mColorModeItems(&sColorModeItems),
      mResolutionItems(&sResolutionItemsPlat) {
    sPageAdvanced = page;
    // Without a host the layout counts as not Japanese, which selects the general tables.
    const bool japanese = host && host->IsJapaneseLayout();
    mPaperSizeItems = japanese ? &sPaperSizeJapItems : &sPaperSizeItems;
    mSupportedSizeItems = japanese ? &sSupportedSizeItemsJap : &sSupportedSizeItems;
    // Purposes look up output sizes, sources look up purposes.
    CreateSimItems(sOutputSizeItemDesc, sOutputSizeItemCount);
    CreateSimItems(sPurposeItemDesc, sPurposeItemCount);
    CreateSimItems(sImageSourceItemDesc, sImageSourceItemCount);
}

CAdvMain::~CAdvMain() {
    // The static pointer is cleared only while it still names this page, since another panel may
    // have been constructed and registered its own page before this one goes.
    if (sPageAdvanced == mPage)
        sPageAdvanced = nullptr;
    // The purposes built here point at free-crop sizes this panel's factory owns: the tree
    // goes with the panel, so that no later page finds purposes whose sizes are gone.
    CSimItem::Release();
}

CSimItem* CAdvMain::CreateSimItems(const SSimItemDesc* table, long count) {
    return mFactory.CreateSimItems(table, count);
}

bool CAdvMain::IsJapaneseLayout() const { return mHost && mHost->IsJapaneseLayout(); }
bool CAdvMain::IsEnglishLayout() const { return mHost && mHost->IsEnglishLayout(); }

// Two conditions must hold: the device reports a film adapter type and the scanner has the adapter
// enabled. Without a host or scanner the answer is false.
bool CAdvMain::IsFilmAdapterEnabled() const {
    CScanner* scanner = mHost ? mHost->GetScanner() : nullptr;
    return CScanner::GetDeviceType(kDeviceTypeFilmAdapter) != 0 && scanner &&
           scanner->IsEnableFAU();
}

void CAdvMain::AppendCustomOutputSizeItem(CSimItem* purpose) {
    if (mHost)
        mHost->AppendCustomOutputSizeItem(purpose);
}

// --- Small helpers ------------------------------------------------------------------------

LPane* CAdvMain::FindPane(PaneIDT id) const {
    return mPage ? mPage->FindPaneByID(id) : nullptr;
}

LPane* CAdvMain::FindMainPane(PaneIDT id) const {
    return mHost ? mHost->FindMainPane(id) : nullptr;
}

// Answers 0 for a capability that cannot be had as well as for one whose value is 0, so callers
// cannot tell the two apart.
uint32_t CAdvMain::Cap(uint32_t id) {
    return CCapMgr::GetCapability(id, false) ? CCapMgr::GetCapValue(id, TWTY_UINT32) : 0;
}

void CAdvMain::PutCap(uint32_t id, uint32_t value) {
    if (CCapMgr::GetCapability(id, false))
        CCapMgr::SetCapValue(id, value, TWTY_UINT32);
}

bool CAdvMain::ProgramStarted() {
    CIop* iop = CIop::GetIop();
    return iop && iop->GetState() != kProgramState_Initial;
}

// The pending check is removed before a new one is posted, so several calls in a row do not pile
// up checks in the queue.
void CAdvMain::RepostSizeChecks() {
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    bus->RemoveMessage(kMsgPrintSizeCheck, 0);
    bus->PostMessage(nullptr, kMsgPrintSizeCheck, 0, 0, 0);
}

// Moves a pop-up without its broadcast being handled here. The former mListening is put back
// rather than true, so a call made while listening is already off does not turn it on early. A
// control that was hidden before stays hidden.
void CAdvMain::SetPopup(PaneIDT id, long position, bool hideMeanwhile) {
    auto* control = dynamic_cast<LControl*>(FindPane(id));
    if (!control)
        return;
    const bool shown = control->IsVisibleSelf();
    if (hideMeanwhile && shown)
        control->Hide();
    const bool listening = mListening;
    mListening = false;
    control->SetValue(SInt32(position));
    mListening = listening;
    if (hideMeanwhile && shown)
        control->Show();
}

// Builds a Pascal string: byte 0 holds the length and the characters follow, so "300" becomes 3,
// '3', '0', '0'. One length byte allows 255 characters, and longer text is cut there. The text
// must not be null.
void CAdvMain::SetPaneText(LPane* pane, const char* text) {
    if (!pane)
        return;
    Str255 p;
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    p[0] = static_cast<unsigned char>(n);
    std::memcpy(p + 1, text, n);
    pane->SetDescriptor(p);
}

// The icon is set by pane ID through the enclosing view, so a pane without one is left as it is.
void CAdvMain::SetPaneIcon(LPane* pane, SInt32 icon) {
    if (pane && pane->GetSuperView())
        UIcons::SetIcon(pane->GetSuperView(), pane->GetPaneID(), icon);
}

// Text is emptied first, so a missing pop-up gives an empty string and not the caller's old one.
// The Pascal string has no closing zero, which is why its length byte is passed along.
void CAdvMain::CurrentItemText(LPane* popup, std::string& text) {
    text.clear();
    if (!popup)
        return;
    Str255 p;
    popup->GetDescriptor(p);
    text.assign(reinterpret_cast<const char*>(p + 1), p[0]);
}

void CAdvMain::UpdateInfo(EInfoTag tag) {
    if (CInfoWindow* info = CInfoWindow::GetInfoWindow())
        info->UpdateInfo(tag);
}

// Film types take consecutive positions starting at the entry of light path 1. If that entry is at
// 2, the third film type gives 2 + 3 - 1 = 4, and an unknown film type counts as the first. The
// result is at least 1, so it can be used as a menu position.
long CAdvMain::SourcePosition(unsigned long lightPath, unsigned long filmType) {
    long position = sImageSourceItems.GetIndex(lightPath);
    if (lightPath == 1) {
        const long film = sFilmTypeItems.GetIndex(filmType);
        position += (film > 0 ? film : 1) - 1;
    }
    return position > 0 ? position : 1;
}

// --- Initialisation and the page switches -------------------------------------------------

void CAdvMain::Initialize() {
    // The pop-up must be found and the purpose made before any setting is applied, because the
    // handlers below may ask for the current output size. The settings then follow in a fixed
    // order: units, source, film or paper size, colour mode, resolution, scale.
    mOutputSizePopup = dynamic_cast<LPopupButton*>(FindPane(kOutputSizePopup));
    mAdvPurposeItem =
        dynamic_cast<CPurposeItem*>(CreateSimItems(sAdvPurposeItemDesc, sAdvPurposeItemCount));
    if (!mAdvPurposeItem)
        Throw_(memFullErr);
    if (mOutputSizePopup) {
        const bool listening = mListening;
        mListening = false;
        mAdvPurposeItem->BuildMenu(mOutputSizePopup->GetMacMenuH(), 0);
        mOutputSizePopup->MenuChanged();
        mListening = listening;
    }
    // Only the first slot is tested. At 0 both slots take the default; otherwise both keep what
    // was put there earlier, for example through SetAdvPurposeItemID.
    if (mPurposeItemID[0] == 0)
        mPurposeItemID[0] = mPurposeItemID[1] = kDefaultPurposeID;
    if (mOutputSizeItemID[0] == 0)
        mOutputSizeItemID[0] = mOutputSizeItemID[1] = kDefaultOutputSizeID;

    // A lookup result below 1 becomes 1, so a value outside the table selects the first entry.
    OnUnits(std::max<long>(1, sUnitsItems.GetIndex(Cap(kCapUnits))));

    // Light path 1 together with black and white starts on the entry of light path 0 instead of a
    // film entry; in the other colour modes the film type picks the entry.
    long source = sImageSourceItems.GetIndex(Cap(ICAP_LIGHTPATH));
    if (Cap(ICAP_LIGHTPATH) == 1) {
        if (Cap(kCapColorMode) == kBlackWhiteMode)
            source = sImageSourceItems.GetIndex(0ul);
        else
            source = SourcePosition(1, Cap(kCapFilmType));
    }
    OnImageSource(source > 0 ? source : 1, true, false);
    // The light path is read again after OnImageSource, so that the choice between film and paper
    // size follows the source now in force and not the one found at the start.
    if (Cap(ICAP_LIGHTPATH) == 1)
        OnFilmSize(std::max<long>(1, sSupportedFilmSizeItems.GetIndex(Cap(kCapFilmSize))), false);
    else
        OnPaperSize(mSupportedSizeItems->GetIndex(Cap(ICAP_SUPPORTEDSIZES)), true, false, false,
                    true);

    OnColorMode(std::max<long>(1, mColorModeItems->GetIndex(EColorMode(Cap(kCapColorMode)))), true,
                false);
    // Unlike the settings above, a resolution outside the table is passed as 0 and not as the
    // first entry: the resolution can also be typed, and position 0 means that no entry of the
    // list applies.
    const long resolution = mResolutionItems->GetIndex(Cap(ICAP_XRESOLUTION));
    OnResolution(resolution > 0 ? resolution : 0, true);
    OnScaleArrow(long(Cap(kCapScale)), true, false);
    if (CInfoWindow* info = CInfoWindow::GetInfoWindow())
        info->AddInfoProvider(this);
}

// Applies the source again from the capabilities, in advanced mode only. Light path 1 is placed by
// film type here even in black and white, unlike in Initialize.
void CAdvMain::InitializeSetting() {
    if (!mHost || !mHost->IsAdvancedMode())
        return;
    OnImageSource(SourcePosition(Cap(ICAP_LIGHTPATH), Cap(kCapFilmType)), false, false);
}

// The resolution list and scale are brought up to date before the image is applied, and the lamp
// comes last. Nothing happens before the program has started.
void CAdvMain::EnterAdvanceMode() {
    if (!ProgramStarted() || !mHost)
        return;
    mHost->GetOutputSettings().BuildItemResolution(false, nullptr);
    mHost->GetOutputSettings().ChangeScale();
    CheckAndApplyOtherImage();
    if (CScanner::GetDeviceType(kDeviceTypeFilmAdapter) != 0) {
        // When the lamp change sets this flag, the method returns at once and leaves out the
        // status update below.
        bool ended = false;
        ChangeTheLampOrExit(Cap(ICAP_LIGHTPATH) != 0, Cap(kCapFilmType), true, false, ended);
        if (ended)
            return;
    }
    UpdateInfo('iSrc');
}

// Brings film type, film size and paper size to values the simple page can take over. False means
// that a setting did not change and the page should not be left. The handlers' outcome is judged
// by reading the capability back afterwards, so each check must stay behind its handler. Steps
// already done are not undone on failure.
bool CAdvMain::LeaveAdvanceMode() {
    const unsigned long filmType = Cap(kCapFilmType);
    // Film types 1 and 3 become 1 and the others 0. The film type is changed only if it and its
    // replacement differ in being negative film, so a type on the same side is kept.
    const unsigned long simple = filmType == 1 || filmType == 3 ? 1 : 0;
    if (IsNegativeFilm(filmType) != IsNegativeFilm(simple)) {
        if (Cap(ICAP_LIGHTPATH) == 1) {
            OnFilmType(sFilmTypeItems.GetIndex(simple), false, false, false);
            if (Cap(kCapFilmType) != simple)
                return false;
        } else {
            // Away from the film light path the value is stored directly, without the work
            // OnFilmType does for a film source.
            PutCap(kCapFilmType, uint32_t(simple));
        }
    }
    if (ProgramStarted()) {
        // The first film size entry must bring the capability to 0. With light path 1 and a
        // current image the film size is kept, as that image was made with it.
        if (Cap(ICAP_LIGHTPATH) == 0 || !mHost || !mHost->GetCurrentImage()) {
            OnFilmSize(1, true);
            if (Cap(kCapFilmSize) != 0)
                return false;
        }
        if (mHost)
            mHost->GetOutputSettings().SetSavedSwapMode();
    }
    // Paper size 0 is set through the handler on light path 0, where the size is in use, and only
    // stored on the others.
    if (Cap(ICAP_SUPPORTEDSIZES) != 0) {
        if (Cap(ICAP_LIGHTPATH) == 0) {
            OnPaperSize(mSupportedSizeItems->GetIndex(0ul), true, true, true, true);
            if (Cap(ICAP_SUPPORTEDSIZES) != 0)
                return false;
        } else {
            PutCap(ICAP_SUPPORTEDSIZES, 0);
        }
    }
    return true;
}

// --- Dispatch -----------------------------------------------------------------------------

void CAdvMain::ListenToMessage(MessageT message, void* param) {
    // Broadcasts caused by the panel's own SetValue calls end here; without this test a handler
    // could call itself through the control it sets.
    if (!mListening)
        return;
    // The controls' messages carry a 32-bit value; others (a view's click carries one byte)
    // are read only as their own handlers know them.
    auto value = [&]() -> long { return param ? *static_cast<SInt32*>(param) : 0; };
    switch (message) {
    case msg_ImageSource:
        OnImageSource(value(), false, true);
        break;
    case msg_ColorMode:
        OnColorMode(value(), true, true);
        break;
    case msg_PaperSize:
        OnPaperSize(value(), true, true, true, true);
        break;
    case msg_FilmSize:
        OnFilmSize(value(), true);
        break;
    case msg_Resolution:
        OnResolution(value(), true);
        break;
    case msg_OutputSize:
        OnCommonOutputSizeItem(value(), true, true, nullptr, mOutputSizePopup, false, true, true);
        break;
    case msg_Units:
        OnUnits(value());
        break;
    case msg_ScaleArrows:
        OnScaleArrow(value(), true, false);
        break;
    case msg_MultiCrop:
        if (!InFilmThumbnailMode())
            OnMultipleCrop();
        break;
    case msg_ResetMultiCrop:
        if (!InFilmThumbnailMode())
            OnResetMultipleCrop();
        break;
    case CImageView::msg_EmptyMultiCrop:
        OnEndMultiCrop();
        break;
    case msg_SwapOutputSize:
        OutSizeProportion();
        break;
    case msg_KeepProportions:
        OnKeepProportions(value(), true, nullptr);
        break;
    case CImageView::msg_CropChanging:
        if (param)
            OnCropChanging(*static_cast<TRect<double>*>(param));
        break;
    case CImageView::msg_CropChanged:
    case CImageView::msg_DeleteCrops:
        if (param)
            OnCropChanged(*static_cast<TRect<double>*>(param));
        break;
    case CFVEditText::msg_Confirm:
        OnConfirmDescriptor(static_cast<SFVEditConfirm*>(param));
        break;
    case msg_CustomSizes:
        OnRebuildOutputSizeMenu(static_cast<const SCustomItemData*>(param));
        break;
    default:
        break;
    }
}

// The answer goes back to the edit field in the message record itself. For a field not listed here
// the result stays as the sender set it.
void CAdvMain::OnConfirmDescriptor(SFVEditConfirm* confirm) {
    if (!confirm || !confirm->field)
        return;
    // The guard needs a name so that it lives until the function returns; an unnamed object would
    // be destroyed before the handler runs.
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    switch (confirm->field->GetPaneID()) {
    case kResolutionField:
        confirm->result = OnResolutionEdit(confirm->interactive);
        break;
    case kOutputWidthField:
    case kOutputHeightField:
        confirm->result = OnPrintSizeEdit(confirm->field->GetPaneID(), confirm->interactive);
        break;
    case kScaleField:
        confirm->result = OnScaleEdit(confirm->interactive, true);
        break;
    case kInputWidthField:
    case kInputHeightField:
        confirm->result = OnImageSizeEdit(confirm->field->GetPaneID(), confirm->interactive);
        break;
    default:
        break;
    }
}

bool CAdvMain::AutoToneLocked() const {
    return mTone && mTone->AutoToneDisabled();
}

// Here the value travels in p1 and p2, not behind a pointer as in ListenToMessage, and mListening
// is not consulted.
void CAdvMain::HandleMessage(long code, unsigned long p1, unsigned long p2) {
    switch (code) {
    case kMsgFilmTypeChanged:
        HandleChangeFilmType(p1 != 0, (p2 & 0xFFFF) != 0);
        break;
    case kMsgLivePreview:
        HandleLivePreviewMessage(p1, p2);
        break;
    case kMsgReleaseCrop:
        // The message carries a token, and the view is looked up only now, when the message is
        // handled.
        ExecuteReleaseCrop(ViewOfToken(uint32_t(p1)));
        break;
    case kMsgFilmViewModeChanged:
        HandleFilmViewModeChanged();
        break;
    case kMsgRenderPreviews:
        HandleDummyImageProcessing();
        break;
    case kMsgCustomSize:
        if (mHost)
            mHost->OnMakeCustomOutputSizeItem();
        break;
    // As an example, p1 = 0x00010000 means saved without naming a current size, and 0x00010001
    // means both. The sizes must be rebuilt before they are applied to the image.
    case kMsgAdvancedSizesChanged:
        // Low half: a saved window names a current size; high half: it was saved.
        BuildPurposeItem(false, true, (p1 & 0xFFFF) != 0, p2 != 0, (p1 >> 16) != 0);
        ApplyOtherImageforCustom();
        break;
    default:
        break;
    }
}

// --- Item ids -----------------------------------------------------------------------------

COutputSizeItem* CAdvMain::ReturnAdvOutputSizeItem() {
    if (!mAdvPurposeItem)
        return nullptr;
    // The pop-up decides as long as it stands on one of the sizes. With five sizes, value 6 is the
    // entry behind them, and the stored id answers instead, as it does when there is no pop-up.
    if (mOutputSizePopup) {
        const auto* items = mAdvPurposeItem->GetSubItems();
        const long value = mOutputSizePopup->GetValue();
        if (items && value >= 1 && size_t(value) <= items->size())
            return dynamic_cast<COutputSizeItem*>((*items)[size_t(value - 1)]);
    }
    return dynamic_cast<COutputSizeItem*>(mAdvPurposeItem->FindSubItem(mOutputSizeItemID[0]));
}

LControl* CAdvMain::GetAdvOutputSizeMenuPtr() { return mOutputSizePopup; }

// An id of 0 means "leave as it is", so purpose and size can be set separately. A given image
// takes the ids even if it is not the current one.
void CAdvMain::SetCurrentItemID(uint32_t purpose, uint32_t output, CImage* image) {
    // The page's own ids follow the current image only.
    const bool current = !image || !mHost || image == mHost->GetCurrentImage();
    if (purpose != 0) {
        if (image)
            image->SetPurItemID(purpose);
        if (current)
            mPurposeItemID[0] = purpose;
    }
    if (output != 0) {
        if (image)
            image->SetOutItemID(output, false);
        if (current)
            mOutputSizeItemID[0] = output;
    }
}

// Works out which purpose and units belong to an image's output size. Either result pointer may be
// null. If no purpose or size is found, the answers are the default purpose and unit 1.
void CAdvMain::GetPurposeItemIDAndUnits(uint32_t* purposeOut, uint32_t* unitsOut, CImage* image,
                                        bool languageUnits) {
    uint32_t p = kDefaultPurposeID, u = 1;
    CPurposeItem* purpose = mHost ? mHost->GetOutputSettings().GetPurposeItem(image, false) : nullptr;
    COutputSizeItem* item =
        mHost && purpose ? mHost->GetOutputSettings().GetOutputSizeItem(image, nullptr) : nullptr;
    if (purpose && item) {
        const bool advanced = mHost->IsAdvancedMode();
        const bool free = advanced && item->IsFreeCropItem();
        const uint32_t shown = Cap(kCapUnits);
        const uint32_t ofImage = image ? uint32_t(image->GetUnits()) : shown;
        // The two masks share the bit of value 2, so the order of the tests below matters and the
        // typed states must come first. A flag value of 1 gives typed 0 and plain 1.
        const uint32_t typed = mUnitsFlags & 0xFF00000E;
        const uint32_t plain = mUnitsFlags & 3;
        // Where the units come from: the typed states first, then the plain ones.
        if (free)
            u = typed == kUnitsFromItemTyped ? item->GetUnits() : shown;
        else if (typed == kUnitsFromCapabilityTyped)
            u = shown;
        else if (typed == kUnitsFromItemTyped)
            u = item->GetUnits();
        else if (typed == kUnitsFromCapability)
            u = ofImage;
        else if (plain == kUnitsFromItem)
            u = item->GetUnits();
        else if (plain == kUnitsFromImage)
            u = ofImage;
        else
            u = shown;
        const uint32_t languageDefault = IsEnglishLayout() ? 0 : 1;
        if (!item->IsFreeCropItem()) {
            // An image whose purpose id has bit 0x8 takes its purpose from the size itself, as
            // advanced mode does for every fixed size.
            const bool either = image && (image->GetPurItemID() & 0x8) != 0;
            p = advanced || either ? item->GetPourType() : purpose->GetItemID();
        } else if (advanced) {
            // The purpose is decided before languageUnits may replace the units, so the screen
            // purpose can be answered together with unit 0 or 1. Swapping these steps would lose
            // the pixel case.
            p = u == simitem::kUnitsPixels ? simitem::kScreenPurpose : kDefaultPurposeID;
            if (languageUnits && ProgramStarted())
                u = languageDefault;
        } else {
            p = purpose->GetItemID();
            u = p == simitem::kScreenPurpose ? simitem::kUnitsPixels : languageDefault;
        }
    }
    if (purposeOut)
        *purposeOut = p;
    if (unitsOut)
        *unitsOut = u;
}

// Tells whether width and height are exchanged. Mode -1 asks for the state in force; 0 answers
// false and other values true. Without an image the active view's image is used, if there is one.
bool CAdvMain::GetCurrentSwapMode(CImage* image, short mode) {
    if (!image)
        if (CImageView* view = ActiveView())
            image = view->GetImage();
    // The size of the page in force, not the advanced page's own copy: the simple page's
    // W/H turns the simple page's item, and the way round it left is carried over to the
    // other page's item when the page changes.
    COutputSizeItem* item = ReturnAdvOutputSizeItem();
    if (mHost) {
        item = mHost->GetOutputSettings().GetOutputSizeItem(image, nullptr);
        mHost->GetOutputSettings().SetSavedSwapMode();
    }
    // A given mode answers only after SetSavedSwapMode was called above, so even such a call has
    // that effect on the output settings.
    if (mode != -1)
        return mode != 0;
    // Film thumbnails each carry their own orientation, so the image is asked before the shared
    // size item.
    if (image && InFilmThumbnailMode())
        return image->GetOutputSwapMode();
    return item && item->GetSwapMode();
}

namespace {

// The 1-based position of an item id among the purpose's sizes; 0 when it is not there.
long PositionOfSize(const CPurposeItem* purpose, uint32_t id) {
    const auto* items = purpose ? purpose->GetSubItems() : nullptr;
    if (!items)
        return 0;
    for (size_t i = 0; i < items->size(); ++i)
        if ((*items)[i] && (*items)[i]->GetItemID() == id)
            return long(i + 1);
    return 0;
}

// The reverse of PositionOfSize, counting from 1. Null for a position outside the list or an entry
// that is not an output size, so callers must test the result.
COutputSizeItem* SizeAt(const CPurposeItem* purpose, long position) {
    const auto* items = purpose ? purpose->GetSubItems() : nullptr;
    if (!items || position < 1 || size_t(position) > items->size())
        return nullptr;
    return dynamic_cast<COutputSizeItem*>((*items)[size_t(position - 1)]);
}

} // namespace

// True when the size does not fit the largest area at the preview resolution. A missing item is
// invalid, while a free crop always passes because it has no fixed size to compare; that makes it
// the fallback in OnCommonOutputSizeItem. A swapHint of -1 uses the orientation in force.
bool CAdvMain::IsInvalidOutputSizeItem(COutputSizeItem* item, short swapHint, CImageView* view) {
    if (!item)
        return true;
    if (item->IsFreeCropItem())
        return false;
    if (!view)
        view = ActiveView();
    CImage* image = view ? view->GetImage() : nullptr;
    double w = item->GetWidth(), h = item->GetHeight();
    if (GetCurrentSwapMode(image, swapHint))
        std::swap(w, h);
    // Pixel sizes are kept at 300 dpi, physical ones in 1/1200 inch.
    const double base = item->GetUnits() == 5 ? 300.0 : 1200.0;
    const double P = PreviewResolution();
    // At a preview resolution of 75, a physical width of 4800 gives 4800 * 75 / 1200 = 300 preview
    // pixels, and a pixel width of 600 gives 600 * 75 / 300 = 150.
    w = w * P / base;
    h = h * P / base;
    double areaW = 0, areaH = 0;
    GetMaxAreaSize(EColorMode(Cap(kCapColorMode)), (unsigned long)P, &areaW, &areaH, nullptr, image,
                   false);
    // A size exactly as large as the area still fits.
    return w > areaW || h > areaH;
}

// Applies the output size at a menu position, counted from 1, with -1 for the default size. The
// item is found and checked first, then its id is stored in the image and the panel, the pop-up is
// moved to it, and the crop, fields and scale limit follow. The later steps read the size through
// the image, so the ids have to be stored before them.
void CAdvMain::OnCommonOutputSizeItem(long index, bool resetCrop, bool setCrop,
                                      LControl* purposePopup, LControl* outputPopup, bool, bool,
                                      bool) {
    // The entries of a pop-up are the sub-items of its own purpose: the simple page's pop-ups
    // list the purpose chosen there, the advanced page's its own sorted copy. An index is a
    // position in the pop-up that was passed, never in the other page's list.
    CPurposeItem* purpose = mAdvPurposeItem;
    // Each entry of the purpose menu holds the address of its item as reference value. If it
    // yields no purpose, the panel's own one stays in use.
    if (purposePopup && purposePopup->GetValue() >= 1)
        if (auto* chosen = dynamic_cast<CPurposeItem*>(reinterpret_cast<CSimItem*>(
                UUI::GetMenuItemRefCon(purposePopup, purposePopup->GetValue()))))
            purpose = chosen;
    if (!purpose)
        return;
    LControl* popup = outputPopup ? outputPopup : mOutputSizePopup;
    const auto* items = purpose->GetSubItems();
    // Kept before anything changes, since the fallback for a size that is too large returns to
    // this id.
    mBeforeItemID = mOutputSizeItemID[0];
    if (index == -1)
        index = std::max<long>(1, PositionOfSize(purpose, kDefaultOutputSizeID));
    COutputSizeItem* item = SizeAt(purpose, index);
    if (!item) {
        // The entry after the sizes opens the custom-size dialog.
        if (popup && popup->GetMaxValue() != 0 && items && size_t(index) > items->size())
            CMessageSender::GetCurrentSender()->PostMessage(nullptr, kMsgCustomSize, 0, 0, 0);
        // The stored size id is unchanged at this point, so ReturnAdvOutputSizeItem still finds
        // the former size while the pop-up stands on the dialog's entry.
        return;
    }
    if (IsInvalidOutputSizeItem(item, -1, nullptr)) {
        // A fixed size larger than the preview: back to the size before, or the free crop.
        mUnitsFlags = kUnitsFromCapabilityTyped;
        // During start-up a stored size that does not fit is replaced without a message.
        if (ProgramStarted())
            ShowMessage(kOutputSizeTooLarge, nullptr, 0, 0);
        long previous = PositionOfSize(purpose, mBeforeItemID);
        COutputSizeItem* before = SizeAt(purpose, previous);
        // The former size is no use if it is missing from this purpose, is the very entry just
        // refused, or does not fit either; then the default size is taken, or position 1 if the
        // list lacks it.
        if (!before || previous == index || IsInvalidOutputSizeItem(before, -1, nullptr))
            previous = std::max<long>(1, PositionOfSize(purpose, kDefaultOutputSizeID));
        index = previous;
        item = SizeAt(purpose, index);
        if (!item)
            return;
    }
    // The current image carries the size chosen, so that everything that reads a size through
    // the image (the frame, the fields, the status line, the scan) reads this one.
    CImage* current = mHost ? mHost->GetCurrentImage() : nullptr;
    // The purpose id is passed on only when the caller gave a purpose pop-up; otherwise 0 leaves
    // the image's purpose alone.
    SetCurrentItemID(purpose->GetItemID() != 0 && purposePopup ? purpose->GetItemID() : 0,
                     item->GetItemID(), current);
    if (current) {
        // The purpose is derived from the image's output size, so this second call has to come
        // after the one that stored the size.
        uint32_t p = 0;
        GetPurposeItemIDAndUnits(&p, nullptr, current, false);
        SetCurrentItemID(p, 0, current);
    }
    mOutputSizeItemID[0] = item->GetItemID();
    if (popup && popup->GetValue() != index) {
        const bool listening = mListening;
        mListening = false;
        popup->SetValue(SInt32(index));
        mListening = listening;
    }
    // A new size starts from its own crop when asked to, when the size needs one, or when a
    // crop was kept aside for it; the scale goes back to 100 % with a new crop.
    CImageView* view = ActiveView();
    if (view && (resetCrop || IsForceResetCrop(item) || !mSavedCrop.IsEmpty())) {
        ScaleAdjust(view->GetImage(), !resetCrop);
        // When the size gets no crop, the fields and the scale limit keep their former values.
        if (!SetSimpleDefaultCrop(setCrop, item, view))
            return;
    } else {
        ScaleAdjust(nullptr, !resetCrop);
    }
    // Read only after the crop has been set, so the fields and the largest scale follow the new
    // frame.
    CImageValue w, h;
    GetImageValue(w, h);
    DrawCropSize(w, h);
    SetScaleMax();
    UpdateInfo('OpSn');
}

// Applies only if cropping is available and the view shows no crop, so a frame drawn by the user
// is never replaced on this ground. A fixed size then needs a frame, whereas a free crop needs one
// only for film outside the thumbnail view.
bool CAdvMain::IsForceResetCrop(COutputSizeItem* item) {
    CImageView* view = ActiveView();
    if (!view || !mHost || !mHost->IsAvailableCropMode())
        return false;
    TRect<double> crop;
    view->GetCropRect(crop);
    if (!crop.IsEmpty())
        return false;
    if (item && !item->IsFreeCropItem())
        return true;
    return Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) == 0;
}

// Gives the view its first crop for a size: the crop kept in mSavedCrop if there is one, else one
// made from the size. False means there is no item or view, or the size does not fit.
bool CAdvMain::SetSimpleDefaultCrop(bool redraw, COutputSizeItem* item, CImageView* view) {
    if (!view)
        view = ActiveView();
    if (!item || !view || IsInvalidOutputSizeItem(item, -1, view))
        return false;
    const bool zoomed = mHost && mHost->IsZoomMode();
    const bool saved = !mSavedCrop.IsEmpty();
    TRect<double> crop;
    if (saved) {
        // The crop on the view is the newer one when the user drew another since.
        TRect<double> shown;
        view->GetCropRect(shown);
        if (!shown.IsEmpty() && !(shown == mSavedCrop))
            mSavedCrop = shown;
        crop = mSavedCrop;
    } else {
        // The item, the image and the output settings each hold orientation state. All three are
        // reset before the new frame is made, so that none of them turns it again.
        item->ResetSwapWH();
        if (CImage* image = view->GetImage())
            image->ResetOutputItemWH();
        if (mHost)
            mHost->GetOutputSettings().ResetSavedSwapMode();
        const TRect<double> normal = mHost ? mHost->GetNormalDefaultCrop() : TRect<double>();
        if (item->IsFreeCropItem()) {
            crop = normal;
        } else if (Cap(ICAP_LIGHTPATH) == 1 && !InFilmThumbnailMode() && !zoomed) {
            // A film frame as a whole: the film size's frame takes the size's proportion.
            crop = normal;
            // The whole frame is narrowed to the size's proportion instead of being cut at the
            // size's own dimensions.
            CropAfterAdjustingRatio(crop, true, item, false);
        } else {
            // Pixel sizes count at 300 dpi, physical ones in 1/1200 inch; zoomed in, the
            // size is taken at 300 dpi.
            const double base = zoomed ? 300.0 : (item->GetUnits() == 5 ? 300.0 : 1200.0);
            const double P = PreviewResolution();
            // With a normal crop starting at 0, 0 and a resolution of 75, a physical size of 4800
            // by 7200 becomes a frame of 300 by 450.
            crop = TRect<double>(normal.left, normal.top, normal.left + item->GetWidth() * P / base,
                                 normal.top + item->GetHeight() * P / base);
        }
    }
    // Without cropping this still counts as success, so that the caller goes on to update the
    // fields. The saved crop is dropped and will not turn up on a later size.
    if (mHost && !mHost->IsAvailableCropMode()) {
        mSavedCrop = TRect<double>();
        return true;
    }
    // A new crop is moved by the origin of the largest area: with area.left at 10, 0 to 300
    // becomes 10 to 310. A saved crop came from the view and already has its place, and when
    // zoomed in outside thumbnails the normal crop is the zoomed area itself.
    if (!saved && !crop.IsEmpty() && (!zoomed || InFilmThumbnailMode())) {
        double w = 0, h = 0;
        TRect<double> area;
        GetMaxAreaSize(EColorMode(Cap(kCapColorMode)), (unsigned long)PreviewResolution(), &w, &h,
                       &area, view->GetImage(), false);
        crop = TRect<double>(crop.left + area.left, crop.top + area.top, crop.right + area.left,
                             crop.bottom + area.top);
    }
    // Through SetCrop, not the view alone: the fields and the scale follow the new frame (a
    // size turned before, then put upright here, would otherwise keep the turned scale).
    SetCrop(item, crop, redraw, view, false);
    // A saved crop serves once; if it were kept, the next size would start from it instead of its
    // own frame.
    mSavedCrop = TRect<double>();
    return true;
}

// Packs both slots into one value, the first in the low 32 bits: ids 1 and 2 give
// 0x0000000200000001. SetAdvPurposeItemID takes it apart in the same order.
uint64_t CAdvMain::GetAdvPurposeItemID() const {
    return uint64_t(mPurposeItemID[0]) | uint64_t(mPurposeItemID[1]) << 32;
}
// A value whose low half is 0 leaves the first slot at 0, which Initialize takes as not set and
// replaces with the defaults.
void CAdvMain::SetAdvPurposeItemID(uint64_t ids) {
    mPurposeItemID[0] = uint32_t(ids);
    mPurposeItemID[1] = uint32_t(ids >> 32);
}
// The same layout as for the purpose ids, so both pairs can be stored and restored alike.
uint64_t CAdvMain::GetAdvOutPutItemID() const {
    return uint64_t(mOutputSizeItemID[0]) | uint64_t(mOutputSizeItemID[1]) << 32;
}
void CAdvMain::SetAdvOutPutItemID(uint64_t ids) {
    mOutputSizeItemID[0] = uint32_t(ids);
    mOutputSizeItemID[1] = uint32_t(ids >> 32);
}
// The first slot is the one in use. Purpose and size are exchanged together so that they stay a
// matching pair, and a second call brings back the former state.
void CAdvMain::ChangeToAdaptationItem() {
    std::swap(mPurposeItemID[0], mPurposeItemID[1]);
    std::swap(mOutputSizeItemID[0], mOutputSizeItemID[1]);
}

// Flips only the four stored choices. SetUpAdaptationMenu hands their current values to the image
// panel and therefore has to be called afterwards.
void CAdvMain::ChangeAdaptationItemMenu() {
    mRemoveDustItem.Flip();
    mGercCItem.Flip();
    mGercGItem.Flip();
    mBackLightItem.Flip();
}

// The image panel's handlers take menu positions, so each stored value is first looked up in its
// table. Without a page or image panel nothing is passed on.
void CAdvMain::SetUpAdaptationMenu() {
    CAdvImage* image = mPage ? mPage->GetAdvImage() : nullptr;
    if (!image)
        return;
    // The light path's own choices go back into the capabilities through their pop-ups.
    image->OnRemoveDust(sRemoveDustItems.GetIndex(ERemoveDust(mRemoveDustItem.GetCurrent())));
    image->OnGercC(sGercCTableItems.GetIndex(EGercC(mGercCItem.GetCurrent())));
    image->OnGercG(sGercGTableItems.GetIndex(EGercG(mGercGItem.GetCurrent())));
    image->OnBackLight(sBackLightTableItems.GetIndex(EBackLight(mBackLightItem.GetCurrent())));
}

// Keeps the address of the table and not a copy, so the table must live as long as the panel uses
// it. The table is switched even when the page has no resolution pop-up.
void CAdvMain::SetResolutionItems(const TItem<unsigned long>& table) {
    mResolutionItems = &table;
    mResolutionTableChanged = true;
    // The pop-up lists the table's values and shows the resolution in force (none when typed).
    auto* popup = dynamic_cast<LPopupButton*>(FindPane(kResolutionPopup));
    if (!popup)
        return;
    // Replacing the menu and its value could broadcast a resolution the user did not choose, so
    // listening stays off until both are in place.
    const bool listening = mListening;
    mListening = false;
    MenuRef menu = NewMenu(0, reinterpret_cast<const unsigned char*>("\0"));
    for (short i = 1; i <= table.GetCount(); ++i) {
        const std::string text = std::to_string(table.GetValue(i));
        Str255 p;
        // No cut to 255 is needed here, as the digits of an unsigned long are far fewer.
        p[0] = static_cast<unsigned char>(text.size());
        std::memcpy(p + 1, text.data(), text.size());
        AppendMenuItemText(menu, p);
    }
    popup->SetMacMenuH(menu, true);
    // The value has to follow the new menu because positions count in the new table. A resolution
    // that is not listed gives 0, and the minimum is then lowered to 0 so that the pop-up can show
    // no entry instead of the first one.
    const long position = std::max<long>(0, table.GetIndex(Cap(ICAP_XRESOLUTION)));
    popup->SetMinValue(position != 0 ? 1 : 0);
    popup->SetValue(SInt32(position));
    mListening = listening;
}

