// The simple page: its pop-ups, the translation of its choices into the advanced page's
// settings, and its block in the settings file.
#include "ui/simple/page/CPageSimple.h"
#include "core/twain/PrivateCaps.h"
#include "ui/main/window/MainWindowCaps.h"
#include "ui/main/window/MainWindowPanes.h"

#include "classlib/LPopupButton.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/messages/ShowMessage.h"
#include "core/twain/CCapMgr.h"
#include "core/types/BigEndian.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/CScannerTables.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "toolbox/Appearance.h"
#include "ui/framework/UIGuards.h"
#include "ui/framework/UUI.h"
#include "ui/main/output/COutputSizeSettings.h"
#include "ui/main/tables/PopupItemTables.h"
#include "ui/main/window/CAdvancedPage.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/simple/items/CImageSourceItem.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"
#include "ui/simple/items/CSimItem.h"
#include "ui/simple/multi/CMultiWizardWindow.h"

#include <algorithm>
#include <cstring>

// Shared by all instances and null until a main window is set, in which case Advanced() gives null
// too.
CFarvellaUI* CPageSimple::sMainUI = nullptr;

namespace {

constexpr PaneIDT kSourcePopup = 'sIms';
constexpr PaneIDT kPurposePopup = 'sPps';
constexpr PaneIDT kOutputPopup = 'sOsz';
constexpr PaneIDT kAdvancedSourcePopup = 'aIms';
constexpr PaneIDT kAdvancedColorPopup = 'aCMd';

uint32_t Cap(uint32_t id) {
    return fv::mainwindow::CapValue(id);
}

// Two bits of an item's ID hold its light class; comparing them tells whether two sources need the
// same kind of light.
uint32_t LightClass(uint32_t id) {
    return id & 0x03000000;
}

bool IsFilmId(uint32_t id) {
    return LightClass(id) == simitem::kFilmSource;
}

// Forces the film bit on before comparing, so only the 0x0C000000 bits decide. The answer means
// something only for an ID already known to be film.
bool IsPositiveId(uint32_t id) {
    return ((id & 0x0C000000) | 0x02000000) == simitem::kPositiveFilm;
}

// The colour mode a source's flags imply: black and white, grey or colour.
EColorMode SourceColorMode(const CSimItem* item) {
    // Black and white is tested before gray, so a source with both flags counts as black and
    // white. Null, or an item that is not an image source, gives colour.
    const auto* source = dynamic_cast<const CImageSourceItem*>(item);
    if (!source)
        return kColor8Mode;
    if (source->IsBW())
        return kBlackWhiteMode;
    if (source->IsGray())
        return kGray8Mode;
    return kColor8Mode;
}

// Every image source of the registry, in order, under a temporary root.
struct SAllSources {
    SAllSources() { CSimItem::FindItemByCategory(simitem::kImageSourceCategory, &root); }
    CSimItem root;
};

// Positions count from 1. The entry's reference constant is read as an item pointer, so this suits
// only menus whose entries carry one; a position below 1 gives null.
CSimItem* ItemAt(LPopupButton* popup, long index) {
    if (!popup || index < 1)
        return nullptr;
    return reinterpret_cast<CSimItem*>(UUI::GetMenuItemRefCon(popup, index));
}

// Silences the pop-up itself, so none of its listeners hears the change, whereas a StStopListener
// on the page would silence the page alone.
void SetQuietly(LPopupButton* popup, long index) {
    if (!popup)
        return;
    StStopBroadcaster quiet(popup);
    popup->SetValue(SInt32(index));
}

// Rebuilds the menu from the parent's sub-items and then tells the pop-up, which would otherwise
// go on with what it knew of the old menu.
void FillPopup(LPopupButton* popup, const CSimItem& parent) {
    if (!popup)
        return;
    StStopBroadcaster quiet(popup);
    parent.BuildMenu(popup->GetMacMenuH(), 0);
    popup->MenuChanged();
}

} // namespace

// Starts from the capabilities in force; SetUIInfo or EnterSimpleMode replaces these values later.
CPageSimple::CPageSimple(LStream* inStream) : LView(inStream) {
    mDescreen = uint8_t(Cap(kCapDescreen));
    mUnsharp = uint8_t(Cap(kCapUnsharp));
    mColorMode = Cap(kCapColorMode);
    mLightPath = Cap(ICAP_LIGHTPATH);
}

CPageSimple::~CPageSimple() {
    CSimItem::Release();
}

void CPageSimple::FinishCreateSelf() {
    LView::FinishCreateSelf();
    // A pop-up missing from the layout stays null, which ItemAt, SetQuietly and FillPopup accept.
    mSourcePopup = dynamic_cast<LPopupButton*>(FindPaneByID(kSourcePopup));
    mPurposePopup = dynamic_cast<LPopupButton*>(FindPaneByID(kPurposePopup));
    mOutputPopup = dynamic_cast<LPopupButton*>(FindPaneByID(kOutputPopup));
    for (PaneIDT id : {kSourcePopup, kPurposePopup, kOutputPopup, PaneIDT('MuPh'),
                       PaneIDT('sAsp')})
        if (auto* b = dynamic_cast<LBroadcaster*>(FindPaneByID(id)))
            b->AddListener(this);
    // The page's Preview and Scan buttons are the window's.
    if (sMainUI)
        for (PaneIDT id : {PaneIDT('SScn'), PaneIDT('Prev')})
            if (auto* b = dynamic_cast<LBroadcaster*>(FindPaneByID(id)))
                b->AddListener(sMainUI);
}

void CPageSimple::DrawSelf() {
    // The film frames beside the page leave their own colour in the port.
    SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true);
}

// Null without a main window; callers test the result before using it.
CAdvancedPage* CPageSimple::Advanced() const {
    return sMainUI ? sMainUI->GetPageAdvanced() : nullptr;
}

// Gives the position in the full list of sources; callers take a value below 1 as not found.
long CPageSimple::SourcePosition(uint32_t id) {
    SAllSources all;
    return all.root.GetIndex(id);
}

void CPageSimple::RefreshInfo() {}

// Must run before OnImageSource, which looks its choice up in this menu and does nothing when the
// entry has no item.
void CPageSimple::Initialize() {
    StStopListener quiet(this);
    SAllSources all;
    FillPopup(mSourcePopup, all.root);
}

// --- The block ----------------------------------------------------------------------------

bool CPageSimple::GetUIInfo(Handle handle) const {
    if (!handle)
        return false;
    if (GetHandleSize(handle) < Size(sizeof(SSimpleUIInfo))) {
        // Growing a handle can fail for lack of memory, so both the error and the resulting size
        // are checked before anything is written.
        SetHandleSize(handle, sizeof(SSimpleUIInfo));
        if (MemError() != noErr || GetHandleSize(handle) < Size(sizeof(SSimpleUIInfo)))
            return false;
    }
    // Clearing the block first gives every byte a defined value before it is copied out whole.
    SSimpleUIInfo block{};
    block.version = kBlockVersion;
    const bool simple = !sMainUI || sMainUI->IsSimpleMode();
    // Outside simple mode the four settings are written as all ones, while the source ID is kept.
    // SetUIInfo cuts 0xFFFF to 0xFF, and LeaveSimpleMode, finding it above 1, uses the capability
    // instead.
    block.descreen = simple ? mDescreen : 0xFFFF;
    block.unsharp = simple ? mUnsharp : 0xFFFF;
    block.colorMode = simple ? mColorMode : 0xFFFFFFFF;
    block.lightPath = simple ? mLightPath : 0xFFFFFFFF;
    block.sourceId = mSourceId;
    // The handle is dereferenced only now, because resizing may have moved its memory.
    std::memcpy(*handle, &block, sizeof block);
    return true;
}

namespace {

// Converts in place, with offsets that must follow SSimpleUIInfo: a 32-bit value at 0, 16-bit
// values at 4 and 6, and 32-bit values at 8, 12 and 16, 20 bytes in all. Copying through memcpy
// avoids any demand on alignment.
void SwapBlock(char* bytes, bool toBig) {
    auto* p = reinterpret_cast<uint8_t*>(bytes);
    auto u32 = [&](size_t at) {
        uint32_t v;
        if (toBig) {
            std::memcpy(&v, p + at, 4);
            be::Put32(p + at, v);
        } else {
            v = be::Get32(p + at);
            std::memcpy(p + at, &v, 4);
        }
    };
    auto u16 = [&](size_t at) {
        uint16_t v;
        if (toBig) {
            std::memcpy(&v, p + at, 2);
            be::Put16(p + at, v);
        } else {
            v = be::Get16(p + at);
            std::memcpy(p + at, &v, 2);
        }
    };
    u32(0);
    u16(4);
    u16(6);
    u32(8);
    u32(12);
    u32(16);
}

} // namespace

void CPageSimple::GetUIInfoSwapHostToBig(Handle handle) {
    // The block must be in host order on entry: on a little-endian machine a second call would
    // turn the bytes back.
    if (handle && *handle && GetHandleSize(handle) >= Size(sizeof(SSimpleUIInfo)))
        SwapBlock(*handle, true);
}

void CPageSimple::SetUIInfoSwapBigToHost(char* block) {
    // Only null is checked, so the caller must supply at least the 20 bytes that are converted.
    if (block)
        SwapBlock(block, false);
}

// Expects host order, so SetUIInfoSwapBigToHost comes first for a block from the file. A short
// block or one of another version does not count, and the capabilities supply the values instead.
void CPageSimple::SetUIInfo(const char* block, size_t size) {
    SSimpleUIInfo stored{};
    bool counts = false;
    // 20 bytes reach to the end of the last field at offset 16. A longer block is accepted, but no
    // more than the structure holds is copied.
    if (block && size >= 20) {
        std::memcpy(&stored, block, std::min(size, sizeof stored));
        counts = stored.version == kBlockVersion;
    }
    // A stored ID of 0 means no source and gives the default as well.
    mSourceId = counts && stored.sourceId ? stored.sourceId : kDefaultSource;
    if (IsFilmId(mSourceId)) {
        // A film source saved while the adapter was attached cannot be used without it, so the
        // page returns to the default source.
        CScanner* scanner = sMainUI ? sMainUI->GetScanner() : nullptr;
        if (!scanner || !scanner->IsEnableFAU())
            mSourceId = kDefaultSource;
    }
    mDescreen = counts ? uint8_t(stored.descreen & 0xFF) : uint8_t(Cap(kCapDescreen));
    mUnsharp = counts ? uint8_t(stored.unsharp & 0xFF) : uint8_t(Cap(kCapUnsharp));
    mColorMode = counts ? stored.colorMode : Cap(kCapColorMode);
    // Taken from the capability even when the block counts; the stored light path is not used.
    mLightPath = Cap(ICAP_LIGHTPATH);
}

// --- Messages -----------------------------------------------------------------------------

void CPageSimple::ListenToMessage(MessageT inMessage, void* ioParam) {
    const long value = ioParam ? *static_cast<SInt32*>(ioParam) : 0;
    switch (inMessage) {
    case kSourcePopup: {
        // Marks the time during which a choice made in the pop-up is being carried out; calls of
        // OnImageSource from elsewhere leave it unset.
        mSourceChanging = true;
        OnImageSource(value, false, true);
        mSourceChanging = false;
        break;
    }
    case kPurposePopup:
        // A purpose picked by hand asks for a new crop, but a free crop survives if the free crop
        // item is in force before and after.
        OnPurposeItem(value, true, true, false, true, true);
        break;
    case kOutputPopup:
        OnOutputSizeItem(value, true, true);
        break;
    case 'sAsp':
        if (CAdvancedPage* adv = Advanced())
            adv->OutSizeProportion();
        break;
    case 'MuPh':
        if (sMainUI)
            sMainUI->DoMultiplePhoto();
        break;
    default:
        break;
    }
}

void CPageSimple::HandleMessage(long code, unsigned long p1, unsigned long) {
    if (code != kMsgSimpleSizesChanged)
        return;
    CSimItem* source = CSimItem::FindItem(mSourceId);
    uint32_t purpose = 0;
    if (CAdvancedPage* adv = Advanced())
        adv->GetCurrentItemID(&purpose, nullptr, nullptr);
    // If the current purpose does not exist under this source, the default purpose takes its place
    // before the position is looked up.
    if (!source || !source->FindSubItem(purpose))
        purpose = kDefaultPurpose;
    const long index = source ? source->GetIndex(purpose) : 0;
    // p1 carries two flags: the low 16 bits ask for a crop reset, and the bits above are passed as
    // the last argument. 0x00010000 therefore gives false for the reset and true for the last.
    OnPurposeItem(index, (p1 & 0xFFFF) != 0, true, false, true, (p1 >> 16) != 0);
    if (CAdvancedPage* adv = Advanced())
        adv->ApplyOtherImageforCustom();
}

// --- Choices ------------------------------------------------------------------------------

long CPageSimple::SimpleToAdvanceIndex(uint32_t sourceId) {
    const bool film = IsFilmId(sourceId);
    const long source = sImageSourceItems.GetIndex(film ? 1ul : 0ul);
    const long kind = film ? sFilmTypeItems.GetIndex(IsPositiveId(sourceId) ? 1ul : 0ul) : 1;
    return source + kind - 1;
}

// Tells only the two film kinds and the flatbed apart; gray and black-and-white flatbed settings
// also return kDefaultSource.
uint32_t CPageSimple::GetSourceItemFromAdvToSim() {
    if (Cap(ICAP_LIGHTPATH) == 1)
        return Cap(kCapNegativeFilm) != 0 ? kNegativeFilmSource : kPositiveFilmSource;
    return kDefaultSource;
}

// The advanced page is asked first, because it may refuse the source. Only then does this page
// take over the new ID, rebuild its purposes, apply the purpose and pass the source's filters and
// colour mode to the advanced page.
void CPageSimple::OnImageSource(long index, bool initialising, bool forceRefresh) {
    StStopListener quiet(this);
    CAdvancedPage* adv = Advanced();
    SAllSources all;
    CSimItem* chosen = ItemAt(mSourcePopup, index);
    if (!chosen)
        return;
    const long advancedIndex = SimpleToAdvanceIndex(chosen->GetItemID());
    LPane* advancedSource = sMainUI ? sMainUI->FindPaneByID(kAdvancedSourcePopup) : nullptr;
    bool advancedSourceChanged = false;
    if (adv && advancedSource && advancedSource->GetValue() != advancedIndex) {
        adv->OnImageSource(advancedIndex, initialising, 1);
        advancedSourceChanged = true;
        if (!initialising && advancedSource->GetValue() != advancedIndex) {
            // The advanced page kept its source (no film adapter): so does this page.
            SetQuietly(mSourcePopup, all.root.GetIndex(mSourceId));
            return;
        }
    }
    SetQuietly(mSourcePopup, index);
    const uint32_t newId = chosen->GetItemID();
    uint32_t purposeId = 0;
    if (adv)
        adv->GetCurrentItemID(&purposeId, nullptr, nullptr);

    bool classChange = false;
    bool kindChange = false;
    // Old and new source are compared before mSourceId is overwritten below; after that the change
    // could no longer be seen.
    if (LightClass(newId) != LightClass(mSourceId)) {
        if (adv)
            adv->ChangeToAdaptationItem();
        classChange = true;
        if (sMainUI)
            sMainUI->ResetSavedScale();
        // A film size means nothing on the flatbed, so it is cleared when film is left.
        if (!IsFilmId(newId))
            fv::mainwindow::SetCapValue(kCapFilmSize, 0, 5);
    } else if (IsFilmId(newId) && IsPositiveId(newId) != IsPositiveId(mSourceId)) {
        // Changing between negative and positive film forces a refresh, but unlike a change of
        // light class it keeps the crop and size.
        kindChange = true;
    }
    mSourceId = newId;
    FillPopup(mPurposePopup, *chosen);

    bool purposeLost = false;
    // The purpose in force may not exist under the new source; the default purpose then also
    // forces the default size.
    if (!chosen->FindSubItem(purposeId)) {
        purposeId = kDefaultPurpose;
        purposeLost = true;
    }
    const long purposeIndex = chosen->GetIndex(purposeId);
    SetQuietly(mPurposePopup, purposeIndex);
    // From flatbed to film this passes true, false, true, true: new crop, no free crop kept,
    // default size, refresh. Within one class, with the purpose still there, it passes false,
    // true, false and forceRefresh.
    OnPurposeItem(purposeIndex, classChange, !classChange, purposeLost || classChange,
                  classChange || kindChange || forceRefresh, true);

    const bool holderOnly = CScannerTables::GetDeviceType(kDeviceTypeFilmHolderOnly) != 0;
    for (PaneIDT id : {PaneIDT('Sepl'), PaneIDT('MuPh')}) {
        // On a device with only a film holder, the multi-photo button and its separator pane are
        // hidden for film sources; otherwise they are shown again.
        if (holderOnly && IsFilmId(newId))
            fv::mainwindow::HidePane(this, id);
        else
            fv::mainwindow::ShowPane(this, id);
    }
    if (adv) {
        const auto* source = dynamic_cast<const CImageSourceItem*>(chosen);
        const unsigned long unsharp = source && source->IsUSM() ? 1 : 0;
        const unsigned long descreen = source && source->IsDescreen() ? 1 : 0;
        adv->OnFilterUnSharp(sOnOffItems.GetIndex(unsharp), 0, advancedSourceChanged);
        adv->OnFilterDescreen(sOnOffItems.GetIndex(descreen), 0);
        const short position = adv->GetColorModeIndex(SourceColorMode(chosen));
        LPane* colorPopup = sMainUI ? sMainUI->FindPaneByID(kAdvancedColorPopup) : nullptr;
        // A position of 0 or less means the mode is not offered. If the pop-up already shows the
        // right mode, the call is left out.
        if (position > 0 && (!colorPopup || colorPopup->GetValue() != position))
            adv->OnColorMode(position, !advancedSourceChanged, 0);
        adv->StatusColorMode();
    }
    RefreshInfo();
}

// Applies a purpose in a fixed order: the free crop state is noted, the purpose and its resolution
// go to the advanced page, the output menu is rebuilt, and finally a size is chosen and applied.
// An index without a purpose item ends it after the pop-up is set.
void CPageSimple::OnPurposeItem(long index, bool resetCrop, bool keepFreeCrop,
                                bool forceDefaultSize, bool forceRefresh, bool) {
    StStopListener quiet(this);
    CAdvancedPage* adv = Advanced();
    SetQuietly(mPurposePopup, index);
    auto* purpose = dynamic_cast<CPurposeItem*>(ItemAt(mPurposePopup, index));
    if (!purpose)
        return;
    uint32_t currentPurpose = 0;
    uint32_t currentOutput = 0;
    if (adv)
        adv->GetCurrentItemID(&currentPurpose, &currentOutput, nullptr);
    // Worked out before FillPopup replaces the output menu, since the old entry is looked up
    // there.
    const long oldPosition = purpose->GetIndex(currentOutput);
    CSimItem* oldEntry = ItemAt(mOutputPopup, oldPosition);
    const bool oldWasFreeCrop =
        oldEntry ? COutputSizeItem::IsFreeCropItem(oldEntry->GetItemID())
                 : (oldPosition > 0 && oldPosition == purpose->GetIndex(kFreeCropSize));

    // Another purpose asks for a new crop even if the caller did not; only the free crop rule
    // further down can withdraw that.
    if (purpose->GetItemID() != currentPurpose)
        resetCrop = true;
    if (adv)
        adv->SetCurrentPurposeItemID(purpose->GetItemID());

    // A purpose resolution that the resolution table lacks is set directly.
    const unsigned long resolution = purpose->GetResolution();
    if (adv) {
        short position = adv->GetResolutionItems().GetIndex(resolution);
        if (position < 1) {
            fv::mainwindow::SetCapValue(ICAP_XRESOLUTION, uint32_t(resolution), 5);
            fv::mainwindow::SetCapValue(ICAP_YRESOLUTION, uint32_t(resolution), 5);
            position = 0;
        }
        adv->OnResolution(position, true);
    }

    FillPopup(mOutputPopup, *purpose);
    uint32_t outputId = currentOutput;
    const bool localeChanged = sMainUI && sMainUI->IsLocaleChanged();
    // The current size is kept if the new purpose offers it too. It gives way to free crop if it
    // is missing, if the caller demands the default, or if it is a custom size and the locale has
    // changed.
    CSimItem* kept = purpose->FindSubItem(outputId);
    const bool userSize = kept && dynamic_cast<COutputSizeItem*>(kept) &&
                          static_cast<COutputSizeItem*>(kept)->IsCustomItem();
    if (!kept || forceDefaultSize || (localeChanged && userSize)) {
        outputId = kFreeCropSize;
        resetCrop = true;
        if (adv)
            adv->ResetSavedCrop();
    }
    const long newPosition = purpose->GetIndex(outputId);
    // Has to follow the tests above, because it overrides a reset they requested: going from free
    // crop to free crop keeps the crop.
    if (keepFreeCrop && oldWasFreeCrop && COutputSizeItem::IsFreeCropItem(outputId))
        resetCrop = false;
    OnOutputSizeItem(newPosition, resetCrop, forceRefresh);
}

// The advanced page does the work, with this page's pop-ups handed in, so without it a size has no
// effect. The saved crop is dropped before the new size is applied.
void CPageSimple::OnOutputSizeItem(long index, bool resetCrop, bool forceRefresh) {
    CAdvancedPage* adv = Advanced();
    if (!adv)
        return;
    if (resetCrop)
        adv->ResetSavedCrop();
    adv->OnCommonOutputSizeItem(index, resetCrop, forceRefresh, mPurposePopup, mOutputPopup,
                                false, false, false);
}

// Makes the pop-ups follow the image's own purpose and size. An ID that is not in the menu leaves
// that pop-up as it was.
void CPageSimple::RefrectOutputSize(CImage* image) {
    if (!image || !mPurposePopup || !mOutputPopup)
        return;
    const CSimItem* selected = ItemAt(mPurposePopup, mPurposePopup->GetValue());
    if (!selected)
        return;
    {
        // Both guards last only to the end of this block, so the controls and the port are updated
        // once, after all changes.
        StDisableUpdateControls noControls(sMainUI);
        StDisableUpdate noUpdate(sMainUI);
        const auto purposeId = uint32_t(image->GetPurItemID());
        const bool purposeDiffers = selected->GetItemID() != purposeId;
        if (purposeDiffers) {
            const long position =
                COutputSizeSettings::FindItemFromSimID(mPurposePopup->GetMacMenuH(), purposeId);
            if (position > 0) {
                {
                    StHideItem hidden(mPurposePopup);
                    SetQuietly(mPurposePopup, position);
                }
                // No crop reset is requested, as the image brings its own settings and is not
                // being given new ones.
                OnPurposeItem(position, false, true, false, true, true);
            }
        }
        // Read only after the purpose is handled, since OnPurposeItem may have rebuilt this menu.
        const CSimItem* shown = ItemAt(mOutputPopup, mOutputPopup->GetValue());
        const auto outputId = uint32_t(image->GetOutItemID());
        if (shown && shown->GetItemID() != outputId) {
            const long position =
                COutputSizeSettings::FindItemFromSimID(mOutputPopup->GetMacMenuH(), outputId);
            if (position > 0) {
                {
                    StHideItem hidden(mOutputPopup);
                    SetQuietly(mOutputPopup, position);
                }
                // Under the same purpose the page already holds the image's size; a new
                // purpose rebuilt the menu and its size still has to be applied.
                if (purposeDiffers)
                    OnOutputSizeItem(position, false, true);
            }
        }
    }
    if (sMainUI) {
        sMainUI->UpdateControls();
        sMainUI->UpdatePort();
    }
}

CSimItem* CPageSimple::ReturnSimOutputSizeItem() const {
    return mOutputPopup ? ItemAt(mOutputPopup, mOutputPopup->GetValue()) : nullptr;
}

bool CPageSimple::UseFreeCropItem() const {
    CSimItem* item = ReturnSimOutputSizeItem();
    return item && COutputSizeItem::IsFreeCropItem(item->GetItemID());
}

// The image's purpose is searched for under the current source; with no image or no match, the
// purpose shown in the pop-up is used.
CSimItem* CPageSimple::ReturnSimPurposeSizeItem(CImage* image) const {
    if (image)
        if (const CSimItem* source = CSimItem::FindItem(mSourceId))
            if (CSimItem* purpose = source->FindSubItem(uint32_t(image->GetPurItemID())))
                return purpose;
    return mPurposePopup ? ItemAt(mPurposePopup, mPurposePopup->GetValue()) : nullptr;
}

unsigned long CPageSimple::GetSimItemResolution(CImage* image) const {
    if (mPurposePopup) {
        // Each film frame scans at its own purpose's resolution.
        if (image) {
            // An image whose purpose is not in the menu falls through to the selected purpose, and
            // without that to the resolution capability.
            const long position = COutputSizeSettings::FindItemFromSimID(
                mPurposePopup->GetMacMenuH(), uint32_t(image->GetPurItemID()));
            if (auto* purpose = dynamic_cast<CPurposeItem*>(ItemAt(mPurposePopup, position)))
                return purpose->GetResolution();
        }
        if (auto* purpose =
                dynamic_cast<CPurposeItem*>(ItemAt(mPurposePopup, mPurposePopup->GetValue())))
            return purpose->GetResolution();
    }
    return Cap(ICAP_XRESOLUTION);
}

// Returns the source that fits the colour mode shown on the advanced page. If a colour flatbed
// source is stored but the pop-up shows gray, the result is kGreySource; a mode that matches none
// of the three leaves the ID unchanged.
uint32_t CPageSimple::AdjustItemAplAppoint(CSimItem* source) const {
    if (!source)
        return kDefaultSource;
    uint32_t id = source->GetItemID();
    CAdvancedPage* adv = Advanced();
    LPane* colorPopup = sMainUI ? sMainUI->FindPaneByID(kAdvancedColorPopup) : nullptr;
    if (!adv || !colorPopup)
        return id;
    const short implied = adv->GetColorModeIndex(SourceColorMode(source));
    const long shown = colorPopup->GetValue();
    if (implied == shown)
        return id;
    if (!IsFilmId(id)) {
        if (shown == adv->GetColorModeIndex(kGray8Mode))
            id = kGreySource;
        else if (shown == adv->GetColorModeIndex(kColor8Mode))
            id = kDefaultSource;
        else if (shown == adv->GetColorModeIndex(kBlackWhiteMode))
            id = kBlackWhiteSource;
    } else if (Cap(kCapColorMode) == kGray8Mode) {
        id = kGreySource;
    }
    return id;
}

// Needs the menu from Initialize and the source ID from SetUIInfo. An unknown source becomes the
// default one, and a source missing from the list becomes entry 1.
void CPageSimple::InitializeSetting() {
    SAllSources all;
    CSimItem* source = all.root.FindSubItem(mSourceId);
    const uint32_t id = AdjustItemAplAppoint(source);
    const long position = all.root.GetIndex(id);
    OnImageSource(position > 0 ? position : 1, true, false);
}

// --- Entering and leaving -----------------------------------------------------------------

void CPageSimple::EnterSimpleMode(bool fromAdvanced, unsigned long sourceIndex) {
    CIop* iop = CIop::GetIop();
    if (!iop || iop->GetState() == 0)
        return;
    if (fromAdvanced) {
        const bool film = Cap(ICAP_LIGHTPATH) == 1;
        CScanner* scanner = sMainUI ? sMainUI->GetScanner() : nullptr;
        if (scanner && CScannerTables::GetDeviceType(kDeviceTypeFilmAdapter) != 0) {
            // The lamp is brought in line with the light path first. If that fails, the method
            // returns before the page's own settings are overwritten.
            const short result = scanner->ChangeTheLamp(film, Cap(kCapFilmType), 1);
            if (result != 0) {
                ShowMessage(result, nullptr, 0, 1);
                // The driver is to be left: the flag that says so is raised.
                CIop::SetExitDriverFlag(false);
                return;
            }
        }
        mDescreen = uint8_t(Cap(kCapDescreen));
        mUnsharp = uint8_t(Cap(kCapUnsharp));
        mColorMode = Cap(kCapColorMode);
        mLightPath = Cap(ICAP_LIGHTPATH);
        // Because mSourceId now matches the light path in force, OnImageSource sees no change of
        // light class when it selects that same source, and so does not discard the crop for that
        // reason.
        mSourceId = GetSourceItemFromAdvToSim();
    }
    if (mSourceId == 0)
        mSourceId = kDefaultSource;
    // A sourceIndex of 0 means that mSourceId decides.
    const long index = sourceIndex ? long(sourceIndex) : SourcePosition(mSourceId);
    OnImageSource(index > 0 ? index : 1, false, false);
    if (CAdvancedPage* adv = Advanced()) {
        // These calls come after OnImageSource, so they pass on the settings it has just applied;
        // the scale is adjusted only under the free crop item.
        adv->CheckAndApplyOtherImage();
        if (UseFreeCropItem())
            adv->ScaleAdjust(nullptr, 1);
        adv->ApplyLivePreviewOtherImage(0, 1);
        adv->ApplyUnitsOtherImage();
    }
    RefreshInfo();
}

// Turns the wizard's choice into a source ID: light path 1 with film type 0 gives
// kNegativeFilmSource, and light path 0 with gray gives kGreySource. The colour mode is ignored
// for film.
void CPageSimple::DoApplyMultiSetting(const SMultiParam& param) {
    uint32_t id = kDefaultSource;
    if (param.lightPath == 1)
        id = param.filmType == 1 ? kPositiveFilmSource : kNegativeFilmSource;
    else if (param.colorMode == kGray8Mode)
        id = kGreySource;
    else if (param.colorMode == kBlackWhiteMode)
        id = kBlackWhiteSource;
    StDisableErr quiet;
    const long position = SourcePosition(id);
    // Passing false skips the lamp change and the re-reading of settings from the advanced page.
    // An unknown position is passed as 0, so mSourceId is used.
    EnterSimpleMode(false, position > 0 ? static_cast<unsigned long>(position) : 0);
}

// Hands the page's choices to the advanced page. Both ways out return true, including the early
// one without a controller or in state 0.
bool CPageSimple::LeaveSimpleMode() {
    CIop* iop = CIop::GetIop();
    if (!iop || iop->GetState() == 0)
        return true;
    // Film is in force but the page held a flatbed setting, so its colour mode is saved under the
    // flatbed's own capability.
    if (Cap(ICAP_LIGHTPATH) == 1 && mLightPath == 0)
        fv::mainwindow::SetCapValue(kCapFlatbedColorMode, mColorMode, 5);
    CAdvancedPage* adv = Advanced();
    if (adv) {
        // A choice stored outside the simple page (0xFF) has no on/off entry: the setting in
        // force is carried instead.
        const unsigned long descreen = mDescreen <= 1 ? mDescreen : Cap(kCapDescreen);
        const unsigned long unsharp = mUnsharp <= 1 ? mUnsharp : Cap(kCapUnsharp);
        adv->OnFilterDescreen(sOnOffItems.GetIndex(descreen), 0);
        adv->OnFilterUnSharp(sOnOffItems.GetIndex(unsharp), 0, 0);
    }
    if (sMainUI) {
        // The way round of the size in force goes over to the advanced page's own item.
        if (CMainAdvHost* host = sMainUI->GetAdvHost())
            host->GetOutputSettings().GetSavedSwapMode();
        sMainUI->SetSavedScale(uint16_t(Cap(kCapScale)));
    }
    if (adv) {
        // Only kColor8AltMode on the flatbed is carried over; any other mode, gray and black and
        // white included, becomes kColor8Mode.
        const EColorMode mode = (Cap(ICAP_LIGHTPATH) == 0 && mColorMode == kColor8AltMode)
                                    ? kColor8AltMode
                                    : kColor8Mode;
        short position = adv->GetColorModeIndex(mode);
        // If the table does not offer the mode, its first entry is used.
        if (position < 1)
            position = 1;
        adv->OnColorMode(position, 0, 0);
        adv->BuildPurposeItem(0, 1, 0, 0, 0);
        adv->ApplyUnitsOtherImage();
    }
    return true;
}
