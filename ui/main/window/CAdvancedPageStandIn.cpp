/*
 * Applies choices made on the page to the scanner's capabilities. Most handlers take a pop-up
 * index, turn it into a value (usually through an item table) and write that value as a
 * capability. The source, colour-mode and resolution handlers then move their own pop-up to the
 * same index with its broadcasts stopped. Some calls are also logged by name in mCalls, and the
 * purpose and output ids are kept in members for GetCurrentItemID to hand back. Creating the page
 * also fills the shared item tree if it is still empty.
 */
#include "ui/main/window/CAdvancedPageStandIn.h"
#include "ui/main/window/MainWindowCaps.h"

#include "classlib/LPopupButton.h"
#include "classlib/URegistrar.h"
#include "core/controller/CIopCaps.h"
#include "core/twain/CCapMgr.h"
#include "platform/twain/TWAIN.h"
#include "ui/framework/UIGuards.h"
#include "ui/framework/UUI.h"
#include "ui/simple/items/CSimItem.h"
#include "ui/advanced/main/CSimItemFactory.h"
#include "ui/main/tables/PopupItemTables.h"
#include "ui/simple/items/SimItemTables.h"
#include "pipeline/device/CScanner.h"
#include "core/controller/CIop.h"
#include "pipeline/device/CScannerTables.h"

namespace {

constexpr uint32_t kCapColorMode = 0x8001;
constexpr uint32_t kCapDescreen = 0x8417;
constexpr uint32_t kCapUnsharp = 0x8418;
constexpr uint32_t kCapScale = 0x801C;
constexpr PaneIDT kSourcePopup = 'aIms';
constexpr PaneIDT kColorPopup = 'aCMd';
constexpr PaneIDT kResolutionPopup = 'aCRs';

// English layout; the film adapter as the device reports it.
class StandInContext : public CSimItemContext {
public:
    bool IsJapaneseLayout() const override { return false; }
    bool IsEnglishLayout() const override { return true; }
    // Three things must hold: a nonzero film adapter entry in the device table, a scanner, and
    // that scanner reporting the unit enabled. With no CIop the scanner is null and the answer is
    // false.
    bool IsFilmAdapterEnabled() const override {
        CIop* iop = CIop::GetIop();
        CScanner* scanner = iop ? iop->GetScanner() : nullptr;
        return CScannerTables::GetDeviceType(kDeviceTypeFilmAdapter) != 0 && scanner &&
               scanner->IsEnableFAU();
    }
    void AppendCustomOutputSizeItem(CSimItem*) override {}
};

} // namespace

CAdvancedPageStandIn::CAdvancedPageStandIn(LStream* inStream) : LView(inStream) {}

// Defined here because the unique_ptr members need the complete factory and context types to
// delete them, and the header only forward-declares both.
CAdvancedPageStandIn::~CAdvancedPageStandIn() = default;

void CAdvancedPageStandIn::FinishCreateSelf() {
    LView::FinishCreateSelf();
    // A nonzero count means the tree already exists, so a second set is not added; mContext and
    // mFactory then stay null.
    if (CSimItem::GetRegisteredCount() != 0)
        return;
    // The factory is constructed on this context, so the context comes first. Members are
    // destroyed in reverse order of declaration, so the factory also goes before it.
    mContext = std::make_unique<StandInContext>();
    mFactory = std::make_unique<CSimItemFactory>(*mContext);
    mFactory->CreateSimItems(sOutputSizeItemDesc, sOutputSizeItemCount);
    mFactory->CreateSimItems(sPurposeItemDesc, sPurposeItemCount);
    mFactory->CreateSimItems(sImageSourceItemDesc, sImageSourceItemCount);
}

void CAdvancedPageStandIn::RegisterIfMissing() {
    if (!URegistrar::IsRegistered(class_ID))
        URegistrar::RegisterClass<CAdvancedPageStandIn>();
}

void CAdvancedPageStandIn::Initialize() {
    mCalls.push_back("Initialize");
}

void CAdvancedPageStandIn::InitializeSetting() {
    mCalls.push_back("InitializeSetting");
}

void CAdvancedPageStandIn::EnterAdvanceMode() {
    mCalls.push_back("EnterAdvanceMode");
}

bool CAdvancedPageStandIn::LeaveAdvanceMode() {
    mCalls.push_back("LeaveAdvanceMode");
    return !mRefuseLeave;
}

void CAdvancedPageStandIn::OnScaleArrow(long percent, bool, bool) {
    mScale = percent;
    fv::mainwindow::SetCapValue(kCapScale, uint32_t(percent), TWTY_UINT32);
}

// The flag stays set when SetSavedCrop later stores a new crop: it tells that a reset happened,
// not that the crop is empty now.
void CAdvancedPageStandIn::ResetSavedCrop() {
    mSavedCrop = TRect<double>();
    mSavedCropReset = true;
}

void CAdvancedPageStandIn::OnImageSource(long index, bool, unsigned char) {
    mCalls.push_back("OnImageSource");
    // A refused film source leaves both the capability and the pop-up untouched, though the call
    // is already logged.
    if (index > 1 && mRefuseFilm)
        return;
    // Index 1 gives light path 0; 2 and 3 both give 1.
    fv::mainwindow::SetCapValue(iopcaps::kLightPath, index > 1 ? 1 : 0, TWTY_UINT16);
    if (auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(kSourcePopup))) {
        // Without this guard, setting the value would notify the pop-up's listeners as if the user
        // had chosen the item.
        StStopBroadcaster quiet(popup);
        popup->SetValue(SInt32(index));
    }
}

void CAdvancedPageStandIn::GetCurrentItemID(uint32_t* purposeId, uint32_t* outputId, CImage*) {
    if (purposeId)
        *purposeId = mPurposeId;
    if (outputId)
        *outputId = mOutputId;
}

const TItem<unsigned long>& CAdvancedPageStandIn::GetResolutionItems() {
    return mResolutionTable ? *mResolutionTable : sResolutionItems;
}

void CAdvancedPageStandIn::OnResolution(long index, bool) {
    // Recorded before validation, so mResolutionIndex can hold an index that set no capability.
    mResolutionIndex = index;
    const TItem<unsigned long>& table = GetResolutionItems();
    if (index >= 1 && table.IsValidIndex(short(index))) {
        const unsigned long dpi = table.GetValue(short(index));
        fv::mainwindow::SetCapValue(ICAP_XRESOLUTION, uint32_t(dpi), 5);
        fv::mainwindow::SetCapValue(ICAP_YRESOLUTION, uint32_t(dpi), 5);
        if (auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(kResolutionPopup))) {
            StStopBroadcaster quiet(popup);
            // The table may be longer than the menu: with a maximum of 6, a valid index 8 still
            // sets both resolutions but leaves the pop-up where it was.
            if (index <= popup->GetMaxValue())
                popup->SetValue(SInt32(index));
        }
    }
}

void CAdvancedPageStandIn::OnCommonOutputSizeItem(long index, bool, bool, LPopupButton*,
                                                  LPopupButton* outputPopup, bool, bool, bool) {
    if (outputPopup) {
        StStopBroadcaster quiet(outputPopup);
        outputPopup->SetValue(SInt32(index));
        // The menu item's reference constant is read as a CSimItem pointer, so whoever fills this
        // menu must store one there or leave it zero; zero keeps the previous mOutputId.
        if (auto* item = reinterpret_cast<CSimItem*>(
                UUI::GetMenuItemRefCon(outputPopup, index)))
            mOutputId = item->GetItemID();
    }
}

short CAdvancedPageStandIn::GetColorModeIndex(EColorMode mode) {
    return sColorModeItems.GetIndex(mode);
}

void CAdvancedPageStandIn::OnColorMode(long index, unsigned char, unsigned char) {
    // Unlike OnResolution, an invalid index changes nothing at all here.
    if (!sColorModeItems.IsValidIndex(short(index)))
        return;
    fv::mainwindow::SetCapValue(kCapColorMode, uint32_t(sColorModeItems.GetValue(short(index))),
                         TWTY_UINT32);
    if (auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(kColorPopup))) {
        StStopBroadcaster quiet(popup);
        if (index <= popup->GetMaxValue())
            popup->SetValue(SInt32(index));
    }
}

void CAdvancedPageStandIn::OnFilterDescreen(long index, unsigned char) {
    // The index is kept even when the on/off table rejects it; only the capability write depends
    // on the check.
    mDescreenIndex = index;
    if (sOnOffItems.IsValidIndex(short(index)))
        fv::mainwindow::SetCapValue(kCapDescreen, uint32_t(sOnOffItems.GetValue(short(index))),
                             TWTY_UINT32);
}

void CAdvancedPageStandIn::OnFilterUnSharp(long index, unsigned char, unsigned char) {
    mUnsharpIndex = index;
    if (sOnOffItems.IsValidIndex(short(index)))
        fv::mainwindow::SetCapValue(kCapUnsharp, uint32_t(sOnOffItems.GetValue(short(index))),
                             TWTY_UINT32);
}
