/*
 * Runs the window in which the user adds, replaces and deletes custom output sizes for two
 * classes, print and screen. Setup copies the custom sizes of the purpose item into two lists that
 * the window owns, and the edits touch these copies alone. The current destination picks the list,
 * the units menu and the key filters, so it has to be set before any of them is built. The fields
 * show text, while the width and height behind them are kept as values that the add step stores.
 * Control messages arrive in ListenToMessage, and Finish broadcasts the lists with a changed flag
 * before the window closes itself. FinishCreateSelf must have found the panes before Setup runs.
 */
#include "ui/simple/custom/CCustomItemWindow.h"

#include "classlib/LControl.h"
#include "classlib/LException.h"
#include "classlib/LPopupButton.h"
#include "classlib/UKeyFilters.h"
#include "core/messages/ShowMessage.h"
#include "core/support/LayoutLanguage.h"
#include "core/support/NumberText.h"
#include "core/support/StringLists.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/types/UGeometry.h"
#include "toolbox/Controls.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/TextEncoding.h"
#include "toolbox/TextUtils.h"
#include "ui/framework/CBalloon.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CSimpleList.h"
#include "ui/framework/UDeferredClose.h"
#include "ui/framework/UUI.h"
#include "ui/framework/UUIKeyFilters.h"
#include "ui/simple/custom/CustomEntryChecks.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// ListenToMessage tells the controls apart by these values alone, so they must equal the messages
// that the panes of the layout broadcast.
constexpr MessageT msg_Name = 'TARU';
constexpr MessageT msg_Width = 'HABA';
constexpr MessageT msg_Height = 'TAKA';
constexpr MessageT msg_Units = 'CONT';
constexpr MessageT msg_Purpose = 'CUSY';
constexpr MessageT msg_Add = 'TUKA';
constexpr MessageT msg_Delete = 'SAKU';
constexpr MessageT msg_Save = 'HOZO';
constexpr MessageT msg_Close = 'TOJI';

constexpr UInt16 kPeriod = '.';

// String lists of the window's texts.
constexpr short kCustomEntryLabel = 17083;
constexpr short kDefaultNameList = 17084;
constexpr short kUnitNames = 17087;
constexpr short kHelpTags = 16110;

// A label: the string list in the low 16 bits, the item in the high ones.
constexpr uint32_t Label(short list, short item) {
    // Label(17087, 2) gives 0x000242BF: 0x42BF is the list and 2 the item. The casts to uint16_t
    // keep a negative short from spreading its sign into the other half.
    return uint32_t(uint16_t(list)) | (uint32_t(uint16_t(item)) << 16);
}

struct SUnitEntry {
    uint32_t label;
    uint32_t units;
};
struct SPurposeRow {
    uint32_t label;
    uint32_t purposeClass;
    // Says how many entries of units are in use, at most 3. BuildUnitsMenu reads no further, so
    // the unused entries of the screen row never become menu items.
    int unitCount;
    SUnitEntry units[3];
};

// The classes the window edits, in the order of the purpose pop-up: the position of a row is
// its destination.
const SPurposeRow sCtmPurItemDesc[] = {
    {Label(kPurposeNames, 7),
     simitem::kPrintPurpose,
     2,
     {{Label(kUnitNames, 1), simitem::kUnitsCentimetres}, {Label(kUnitNames, 2), simitem::kUnitsInches}}},
    {Label(kPurposeNames, 6),
     simitem::kScreenPurpose,
     1,
     {{Label(kUnitNames, 3), simitem::kUnitsPixels}}},
};

const SBalloonTip sBalloonCustom[] = {
    {CCustomItemWindow::kNameField, kHelpTags, 1},
    {CCustomItemWindow::kWidthField, kHelpTags, 2},
    {CCustomItemWindow::kHeightField, kHelpTags, 3},
    {CCustomItemWindow::kUnitsPopup, kHelpTags, 4},
    {CCustomItemWindow::kSizeList, kHelpTags, 5},
    {CCustomItemWindow::kSaveButton, kHelpTags, 6},
    {CCustomItemWindow::kDeleteButton, kHelpTags, 7},
    {CCustomItemWindow::kAddButton, kHelpTags, 8},
    {CCustomItemWindow::kCloseButton, kHelpTags, 9},
    {CCustomItemWindow::kPurposePopup, kHelpTags, 10},
};

// The print sizes' and the screen sizes' templates of a new size.
constexpr uint32_t kPrintTemplate = 0x41000004;
constexpr uint32_t kPrintTemplateOther = 0x42000010;
constexpr uint32_t kScreenTemplate = 0x43004000;

void LabelText(uint32_t label, Str255 out) {
    // Undoes Label: the low half is the list and the high half the item, so 0x000242BF asks for
    // item 2 of list 17087.
    GetIndString(out, short(label & 0xFFFF), short(label >> 16));
}

// Gives null for a class without a row, and BuildUnitsMenu then leaves its menu empty.
const SPurposeRow* RowOfClass(uint32_t purposeClass) {
    for (const SPurposeRow& row : sCtmPurItemDesc)
        if (row.purposeClass == purposeClass)
            return &row;
    return nullptr;
}

// Counts from 1, as menu items do, so the result serves both as the pop-up's value and as a
// destination. An unknown class falls back to the first row, print.
long GetPurIndex(uint32_t purposeClass) {
    for (size_t i = 0; i < std::size(sCtmPurItemDesc); ++i)
        if (sCtmPurItemDesc[i].purposeClass == purposeClass)
            return long(i + 1);
    return 1;
}

void DeleteMenuItemAll(MenuRef menu) {
    // Runs from the last item down, because deleting an item moves the later ones up by one and a
    // rising count would skip every second item.
    for (UInt16 n = CountMenuItems(menu); n > 0; --n)
        DeleteMenuItem(menu, n);
}

// Names kept while a check looks at them.
using NameBuffer = std::array<unsigned char, 256>;

// A Pascal string has its length in byte 0 and no end mark, so the length byte alone decides how
// much is copied.
std::string PText(const unsigned char* text) {
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void SetPText(Str255 out, const std::string& text) {
    // The length must fit in one byte, so longer text is cut at 255 characters, which also fills a
    // Str255 exactly.
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

// CCustomValue turns the value into a number in the given units and sets how many decimals to
// print, so the text follows the units and not the way the value was entered.
std::string ValueText(const CImageValue& value, uint32_t units) {
    uint32_t decimals = 0;
    const double shown = CCustomValue(value, units, decimals);
    Str255 text{};
    DoubleToStr(shown, text, short(decimals));
    return PText(text);
}

// A working copy of a size, kept out of the item registry: the window owns it.
COutputSizeItem* NewSize(const SSimItemDesc& desc, uint32_t purposeClass) {
    // The size built from the description is just a step and dies on return. The copy made from it
    // is what the caller gets and has to delete.
    COutputSizeItem registered(desc);
    auto* item = new COutputSizeItem(registered);
    item->SetPourType(purposeClass);
    return item;
}

SSimItemDesc DescOf(const COutputSizeItem& item) {
    SAdvItemDesc record;
    item.Flatten(&record);
    return record.desc;
}

// A null item or one of another type fails the cast and counts as not custom, so a caller may use
// static_cast after a true result.
bool IsCustomSize(const CSimItem* item) {
    auto* size = dynamic_cast<const COutputSizeItem*>(item);
    return size && size->IsCustomItem();
}

} // namespace

CCustomItemWindow::CCustomItemWindow(LStream* inStream) : CFVWindow(inStream) {
    // The result data points at the window's own lists and holds no copies, so it shows their
    // state at any moment but is valid no longer than the window.
    mData.printItems = &mPrintItems;
    mData.screenItems = &mScreenItems;
}

// The sizes die with the window, so a listener that wants to keep any of them must copy it while
// handling the result message.
CCustomItemWindow::~CCustomItemWindow() {
    for (COutputSizeItem* item : mPrintItems)
        delete item;
    for (COutputSizeItem* item : mScreenItems)
        delete item;
    mPrintItems.clear();
    mScreenItems.clear();
    CloseBalloonHelp(mBalloon);
}

void CCustomItemWindow::FinishCreateSelf() {
    CFVWindow::FinishCreateSelf();
    mList = dynamic_cast<CSimpleList*>(FindPaneByID(kSizeList));
    mNameField = dynamic_cast<CFVEditText*>(FindPaneByID(kNameField));
    mWidthField = dynamic_cast<CFVEditText*>(FindPaneByID(kWidthField));
    mHeightField = dynamic_cast<CFVEditText*>(FindPaneByID(kHeightField));
    // This pop-up may be missing, unlike the panes tested below. Setup then takes the class from
    // the caller's units, and nothing in the window switches it.
    mPurposePopup = dynamic_cast<LPopupButton*>(FindPaneByID(kPurposePopup));
    mUnitsPopup = dynamic_cast<LPopupButton*>(FindPaneByID(kUnitsPopup));
    // A layout that lacks one of the panes the window works with cannot make the window.
    if (!mList || !mNameField || !mWidthField || !mHeightField || !mUnitsPopup)
        throw LException(paramErr);
    if (mList)
        mList->AddListener(this);
    // The cast goes from the pane to its broadcaster side. An id that is missing from the layout,
    // or whose pane cannot broadcast, is passed over without an error.
    for (PaneIDT id : {kNameField, kWidthField, kHeightField, kUnitsPopup, kSaveButton,
                       kDeleteButton, kAddButton, kCloseButton, kPurposePopup})
        if (auto* control = dynamic_cast<LBroadcaster*>(FindPaneByID(id)))
            control->AddListener(this);
}

// Pixels win when the units capability is there and is set to pixels. Otherwise the layout
// language decides: inches for English, centimetres for the rest.
uint32_t CCustomItemWindow::GetDefaultUnits() {
    if (CCapMgr::GetCapability(kCapUnits, false) &&
        CCapMgr::GetCapValue(kCapUnits, -1) == simitem::kUnitsPixels)
        return simitem::kUnitsPixels;
    return IsLayoutLanguage("English") ? simitem::kUnitsInches : simitem::kUnitsCentimetres;
}

// Everything but the screen destination counts as print, including 0, the state before a
// destination is chosen.
std::vector<COutputSizeItem*>& CCustomItemWindow::CurrentItems() {
    return mDestination == kScreenDestination ? mScreenItems : mPrintItems;
}

std::vector<COutputSizeItem*>& CCustomItemWindow::OtherItems() {
    return mDestination == kScreenDestination ? mPrintItems : mScreenItems;
}

uint32_t CCustomItemWindow::CurrentClass() const {
    return mDestination == kScreenDestination ? simitem::kScreenPurpose : simitem::kPrintPurpose;
}

// Asks the purpose item and not the current destination, so the answer stays the same when the
// user switches the class being edited. No purpose item, or one of another type, gives false.
bool CCustomItemWindow::IsScreenPurpose() const {
    auto* purpose = dynamic_cast<const CPurposeItem*>(mPurposeItem);
    return purpose && purpose->IsScreenItem();
}

// Expects empty lists, because the copies are appended to them. The class comes from the caller's
// units: pixels open the screen sizes and other units the print sizes.
void CCustomItemWindow::Setup(const SUISettingInfo& inInfo) {
    mPurposeItem = inInfo.purposeItem;
    mResolution = inInfo.resolution;
    const bool pixels = inInfo.units == simitem::kUnitsPixels;
    if (!mPurposePopup)
        mDestination = pixels ? kScreenDestination : kPrintDestination;

    if (mPurposeItem && mPurposeItem->GetSubItems()) {
        for (CSimItem* sub : *mPurposeItem->GetSubItems()) {
            if (!IsCustomSize(sub))
                continue;
            auto* source = static_cast<COutputSizeItem*>(sub);
            // A size whose class is anything but screen goes to the print list, and NewSize marks
            // the copy as print to match.
            if (source->GetPourType() == simitem::kScreenPurpose)
                mScreenItems.push_back(NewSize(DescOf(*source), simitem::kScreenPurpose));
            else
                mPrintItems.push_back(NewSize(DescOf(*source), simitem::kPrintPurpose));
        }
    }
    if (mPurposePopup)
        BuildPurposeMenu();

    // An id of 0 means that no size has been added or replaced yet. Savearia fills these fields
    // and DeleteB may clear the id again.
    mData.currentItemID = 0;
    mData.currentPurpose = 0;
    mData.sameNameIDs.clear();

    if (mPurposePopup) {
        const long index = GetPurIndex(pixels ? simitem::kScreenPurpose : simitem::kPrintPurpose);
        // The pop-up's change of value fills the list; when it already shows that class there
        // is no change, so the list is filled here.
        const SInt32 before = mPurposePopup->GetValue();
        // If the pop-up stands at 1 and print is wanted, before and index are both 1, no message
        // comes, and CustomDestination is called directly. A destination still 0 after SetValue
        // shows that no message got through, and leads to the same call.
        mPurposePopup->SetValue(index);
        if (before == index || mDestination == 0)
            CustomDestination(index);
    } else {
        FillList();
    }

    // The units menu must hold its items before ResetItemScreen sets the pop-up to one of them.
    ResetUnitsMenu();
    ResetItemScreen();

    mNameField->SetKeyFilter(&UUIKeyFilters::PrintingCharField);
    // There is nothing to save yet. Savearia and DeleteB enable the button after the first change
    // to a list.
    SetButtonEnabled(kSaveButton, false);
    TargetField(mNameField, false);

    if (!mBalloon)
        mBalloon = SetBalloonHelp(this, const_cast<SBalloonTip*>(sBalloonCustom),
                                  short(std::size(sBalloonCustom)), nullptr);
}

// For the units and purpose messages ioParam points to the new pop-up value, and a null pointer is
// ignored. The three field messages just recheck whether Add may be pressed.
void CCustomItemWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
    switch (inMessage) {
    case msg_Name:
    case msg_Width:
    case msg_Height:
        CheckRegisterEntry();
        break;
    case msg_Units:
        if (ioParam)
            OnUnitsControl(*static_cast<SInt32*>(ioParam));
        break;
    case msg_Purpose:
        if (ioParam)
            CustomDestination(*static_cast<SInt32*>(ioParam));
        break;
    case CFVEditText::msg_Confirm:
        OnConfirmDescriptor(static_cast<SFVEditConfirm*>(ioParam));
        break;
    case msg_Add:
        AddB();
        break;
    case msg_Delete:
        DeleteB();
        break;
    case msg_Save:
        Finish(true);
        break;
    case msg_Close:
        Finish(false);
        break;
    case CSimpleList::msg_SelectionChanged:
        FlungB();
        break;
    default:
        break;
    }
}

// Escape and Command-period act as a press of the Close button, so the window ends by the same
// path as a mouse click. The keys count as handled even when the layout has no such button. In a
// window that is not in front they go on to the base class.
Boolean CCustomItemWindow::HandleKeyPress(const EventRecord& inKeyEvent) {
    const UInt16 ch = UInt16(inKeyEvent.message & charCodeMask);
    const bool escape = ch == char_Escape;
    const bool commandPeriod = ch == kPeriod && (inKeyEvent.modifiers & cmdKey) != 0;
    if ((escape || commandPeriod) && UUI::FrontWindow() == GetMacWindow()) {
        if (auto* close = dynamic_cast<LControl*>(FindPaneByID(kCloseButton)))
            close->SimulateHotSpotClick(kControlButtonPart);
        return true;
    }
    return CFVWindow::HandleKeyPress(inKeyEvent);
}

void CCustomItemWindow::BuildPurposeMenu() {
    MenuRef menu = mPurposePopup->GetMacMenuH();
    // A pop-up without a menu, or still with the controller's empty one, first gets a menu of its
    // own, so the items are not appended to that placeholder.
    if (!menu || menu == LMenuController::GetEmptyMenuH()) {
        mPurposePopup->SetMacMenuH(NewMenu(0, reinterpret_cast<const unsigned char*>("\0")), true);
        menu = mPurposePopup->GetMacMenuH();
    }
    DeleteMenuItemAll(menu);
    for (const SPurposeRow& row : sCtmPurItemDesc) {
        Str255 text{};
        LabelText(row.label, text);
        AppendMenuItemText(menu, text);
        // The item just appended is the last, so the count is its index. BuildUnitsMenu reads the
        // class back from this reference value.
        SetMenuItemRefCon(menu, CountMenuItems(menu), row.purposeClass);
    }
    mPurposePopup->MenuChanged();
}

// With a purpose pop-up the class comes from its chosen item, so BuildPurposeMenu must have run
// before. If the reference value cannot be read it stays 0, no row matches, and the units menu
// ends up empty.
void CCustomItemWindow::BuildUnitsMenu() {
    uint32_t purposeClass = CurrentClass();
    if (mPurposePopup) {
        URefCon refCon = 0;
        GetMenuItemRefCon(mPurposePopup->GetMacMenuH(), MenuItemIndex(mPurposePopup->GetValue()),
                          &refCon);
        purposeClass = uint32_t(refCon);
    }
    MenuRef menu = mUnitsPopup->GetMacMenuH();
    if (!menu || menu == LMenuController::GetEmptyMenuH()) {
        mUnitsPopup->SetMacMenuH(NewMenu(0, reinterpret_cast<const unsigned char*>("\0")), true);
        menu = mUnitsPopup->GetMacMenuH();
    }
    DeleteMenuItemAll(menu);
    if (const SPurposeRow* row = RowOfClass(purposeClass)) {
        // The order of the items matters: the pop-up's value goes to GetIndexToUnits as a
        // position. For print 1 is centimetres and 2 is inches, for screen 1 is pixels, and the
        // table must agree with that function.
        for (int i = 0; i < row->unitCount; ++i) {
            Str255 text{};
            LabelText(row->units[i].label, text);
            AppendMenuItemText(menu, text);
            SetMenuItemRefCon(menu, CountMenuItems(menu), row->units[i].units);
        }
    }
    mUnitsPopup->MenuChanged();
}

void CCustomItemWindow::ResetUnitsMenu() {
    // Without the purpose pop-up the units menu is the one of the class chosen by Setup.
    BuildUnitsMenu();
    // The fields take what the class edits: decimals for print sizes (inches and
    // centimetres), whole numbers for screen sizes (pixels).
    SetFieldFilters(mDestination == kScreenDestination);
}

// The filters limit which keys can be typed and nothing more. Whether the number is in range is
// decided in OnConfirmDescriptor.
void CCustomItemWindow::SetFieldFilters(bool inWholeNumbers) {
    const TEKeyFilterFunc filter =
        inWholeNumbers ? &UKeyFilters::IntegerField : &UUIKeyFilters::DecimalField;
    mWidthField->SetKeyFilter(filter);
    mHeightField->SetKeyFilter(filter);
}

// Changes nothing, in spite of its name: it gives the units that belong to the remembered pop-up
// index. That index follows the pop-up in OnUnitsControl and ResetItemScreen.
uint32_t CCustomItemWindow::SetUnitsValue() const {
    return GetIndexToUnits(mDestination, long(mUnitsIndex));
}

uint32_t CCustomItemWindow::GetItemSrcResolution(const COutputSizeItem* inItem,
                                                 long inUnits) const {
    // With a size given, its own units decide and inUnits is ignored, which is why a caller may
    // pass -1. Without one, the free function of the same name works from the units and the
    // purpose.
    if (inItem)
        return inItem->GetUnits() == simitem::kUnitsPixels ? kPixelSizeResolution : mResolution;
    return ::GetItemSrcResolution(inUnits, IsScreenPurpose(), mResolution);
}

void CCustomItemWindow::CustomDestination(long inDestination) {
    if (inDestination != long(kPrintDestination) && inDestination != long(kScreenDestination))
        return;
    // The destination is set first because all the steps below read it, directly or through
    // CurrentItems and CurrentClass. The units menu is rebuilt before ResetItemScreen picks an
    // item in it.
    mDestination = uint32_t(inDestination);
    FillList();
    SetFieldFilters(mDestination == kScreenDestination);
    BuildUnitsMenu();
    ResetItemScreen();
    mUnitsPopup->Refresh();
}

void CCustomItemWindow::FillList() {
    // Emptying and refilling the rows can change the selection. Listening is off so that FlungB
    // does not run on a half-filled list.
    StopListening();
    mList->RemoveAllRows();
    UInt32 row = 0;
    for (COutputSizeItem* item : CurrentItems()) {
        Str255 name{};
        item->GetItemName(name);
        // A row keeps the id of its size, which is unique in the class.
        mList->InsertCell(row++, name, SInt32(item->GetItemID()), false);
    }
    mList->AdjustCellSize();
    mList->Refresh();
    StartListening();
}

// The row holds an id and not a pointer, so the lookup still works after Savearia has put a new
// object in place of the old one. Row 0 means nothing is selected and gives null.
COutputSizeItem* CCustomItemWindow::SelectedItem() const {
    const STableCell cell = mList->GetSelectedCell();
    SInt32 data = 0;
    if (cell.row == 0 || !mList->GetItemData(cell, &data))
        return nullptr;
    const auto& items = mDestination == kScreenDestination ? mScreenItems : mPrintItems;
    for (COutputSizeItem* item : items)
        if (item->GetItemID() == uint32_t(data))
            return item;
    return nullptr;
}

void CCustomItemWindow::SelectLastRow() {
    // The largest allowed row is the last one just when the class is full, and the callers come
    // here when there is no room or no free id.
    const STableCell last{SInt32(kMaxCustomSizesPerClass), 1};
    mList->SelectCell(last);
    mList->ScrollCellIntoFrame(last);
}

// Puts the window in one of two states. With room in the class, nothing is selected, the fields
// offer a default name and a template's size, and Add is on. In a full class the last size is
// selected and shown, and Delete is on instead.
void CCustomItemWindow::ResetItemScreen() {
    StopListening();
    const COutputSizeItem* templ = nullptr;
    const bool room = CurrentItems().size() < kMaxCustomSizesPerClass;
    Str255 defaultName{};
    if (room) {
        Str255 base{};
        GetIndString(base, kDefaultNameList, 1);
        // Sized for all the names at once, because existing keeps pointers into it and growth
        // would leave them dangling. Names of both classes go in, since a new name may not clash
        // with either.
        std::vector<NameBuffer> names(mPrintItems.size() + mScreenItems.size());
        std::vector<const unsigned char*> existing;
        size_t n = 0;
        for (auto* list : {&mPrintItems, &mScreenItems})
            for (COutputSizeItem* item : *list) {
                item->GetItemName(names[n].data());
                existing.push_back(names[n++].data());
            }
        GetDefaultName(base, existing, defaultName);
        if (mPurposeItem && mPurposeItem->GetSubItems()) {
            for (CSimItem* sub : *mPurposeItem->GetSubItems()) {
                auto* size = dynamic_cast<const COutputSizeItem*>(sub);
                const uint32_t id = sub->GetItemID();
                // Print accepts either of two ids and the first match in the purpose item wins.
                // The free-crop test applies to the first of them and to the screen template.
                const bool print = mDestination == kPrintDestination &&
                                   ((size && !size->IsFreeCropItem() && id == kPrintTemplate) ||
                                    id == kPrintTemplateOther);
                const bool screen = mDestination == kScreenDestination && size &&
                                    !size->IsFreeCropItem() && id == kScreenTemplate;
                if (size && (print || screen)) {
                    templ = size;
                    break;
                }
            }
        }
        // Clearing the selection matters when no template is found: GetSelectedCellData would
        // otherwise fall back to the selected row.
        mList->UnselectAllCells();
    } else {
        SelectLastRow();
    }
    mList->AdjustCellSize();

    Str255 name{};
    std::string width;
    std::string height;
    // These units hold if no size can be read below. The width and height fields then keep their
    // text, and the pop-up stays at the units in use.
    uint32_t units = mDestination == kScreenDestination ? simitem::kUnitsPixels : SetUnitsValue();
    if (GetSelectedCellData(name, width, height, units, &mWidthValue, &mHeightValue, templ)) {
        Str255 text{};
        SetPText(text, width);
        mWidthField->SetDescriptor(text);
        SetPText(text, height);
        mHeightField->SetDescriptor(text);
    }
    mNameField->SetDescriptor(room ? defaultName : name);
    const long index = GetUnitsToIndex(units);
    mUnitsIndex = uint32_t(index);
    mUnitsPopup->SetValue(index);

    SetButtonEnabled(kAddButton, room);
    SetButtonEnabled(kDeleteButton, !room);
    StartListening();
}

// Reads inItem, or the selected size if that is null. Without either it returns false and leaves
// all outputs untouched. The two value pointers may be null when just the texts are wanted.
bool CCustomItemWindow::GetSelectedCellData(unsigned char* outName, std::string& outWidth,
                                            std::string& outHeight, uint32_t& outUnits,
                                            CImageValue* outWidthValue,
                                            CImageValue* outHeightValue,
                                            const COutputSizeItem* inItem) const {
    const COutputSizeItem* item = inItem ? inItem : SelectedItem();
    if (!item)
        return false;
    const double r = GetItemSrcResolution(item, -1);
    item->GetItemName(outName);
    outUnits = item->GetUnits();
    double w = item->GetWidth();
    double h = item->GetHeight();
    // Sizes that are not in pixels are stored in 1200ths of an inch and are scaled to r. A stored
    // width of 2400 at r = 300 becomes 600 pixels, which is shown as 2 inches.
    if (outUnits != simitem::kUnitsPixels) {
        w = ConvertRes_(w, 1200.0, r);
        h = ConvertRes_(h, 1200.0, r);
    }
    CImageValue width;
    CImageValue height;
    // Both numbers are pixels at r by now, whatever units the size has, so they are passed as
    // pixels. ValueText brings them back to the size's own units for display.
    CImageValue::MakeValue(w, r, simitem::kUnitsPixels, width);
    CImageValue::MakeValue(h, r, simitem::kUnitsPixels, height);
    outWidth = ValueText(width, outUnits);
    outHeight = ValueText(height, outUnits);
    if (outWidthValue)
        *outWidthValue = width;
    if (outHeightValue)
        *outHeightValue = height;
    return true;
}

void CCustomItemWindow::SetValueToEditText(CFVEditText* inField, const CImageValue& inValue,
                                           uint32_t inUnits) {
    Str255 text{};
    SetPText(text, ValueText(inValue, inUnits));
    inField->SetDescriptor(text);
}

// A selected size is shown in the fields with Delete on and Add off. Add comes back through
// CheckRegisterEntry once the entry allows it. A lost selection returns the window to the state
// for a new size.
void CCustomItemWindow::FlungB() {
    if (const COutputSizeItem* item = SelectedItem()) {
        SetButtonEnabled(kDeleteButton, true);
        SetButtonEnabled(kAddButton, false);
        Str255 name{};
        std::string width;
        std::string height;
        uint32_t units = 0;
        GetSelectedCellData(name, width, height, units, &mWidthValue, &mHeightValue, item);
        mNameField->SetDescriptor(name);
        Str255 text{};
        SetPText(text, width);
        mWidthField->SetDescriptor(text);
        SetPText(text, height);
        mHeightField->SetDescriptor(text);
        // A change of the pop-up's value comes back as its message and rewrites the fields.
        mUnitsPopup->SetValue(GetUnitsToIndex(units));
    } else {
        ResetItemScreen();
    }
    UpdatePort();
}

void CCustomItemWindow::OnUnitsControl(long inIndex) {
    // Setting the pop-up would send the units message again and lead back here, so listening is
    // off. That also mutes the fields, hence the explicit CheckRegisterEntry at the end.
    StopListening();
    mUnitsIndex = uint32_t(inIndex);
    mUnitsPopup->SetValue(inIndex);
    const uint32_t units = SetUnitsValue();
    // The texts are made from the held values and are not read back, so switching between
    // centimetres and inches many times adds up no rounding.
    SetValueToEditText(mWidthField, mWidthValue, units);
    SetValueToEditText(mHeightField, mHeightValue, units);
    StartListening();
    CheckRegisterEntry();
}

// Checks a width or height when its field is confirmed, and sets result to true if the entry is
// refused. A name is not checked here, since that waits until the size is added.
void CCustomItemWindow::OnConfirmDescriptor(SFVEditConfirm* ioParam) {
    if (!ioParam || !ioParam->field)
        return;
    CFVEditText* field = ioParam->field;
    if (field == mNameField) {
        if (field->IsDirty()) {
            field->SelectAll();
            CheckRegisterEntry();
        }
        return;
    }
    if ((field != mWidthField && field != mHeightField) || !field->IsDirty())
        return;
    const bool isWidth = field == mWidthField;
    CImageValue& target = isWidth ? mWidthValue : mHeightValue;
    const uint32_t units = SetUnitsValue();
    const short decimals = units == simitem::kUnitsPixels ? 0 : 2;
    const double r = GetItemSrcResolution(nullptr, long(units));

    Str255 text{};
    field->GetDescriptor(text);
    // A lone decimal point holds no digits. The held value is not touched, so the field goes back
    // to the last value.
    if (text[0] == 1 && text[1] == static_cast<unsigned char>(GetLocalizedDecPointChar())) {
        ShowMessage(kValueRangeErr, nullptr, 0, 0);
        SetValueToEditText(field, target, units);
        ioParam->result = true;
        CheckRegisterEntry();
        return;
    }
    double value = 0.0;
    try {
        value = StrToDouble(text, 1);
    } catch (...) {
        value = 0.0; // no number parts: the text counts as no number, and is refused below
    }
    // The number is brought to the field's decimals before it is stored, none for pixels and two
    // otherwise, so finer digits do not stay behind in the held value.
    CImageValue::OmitValue(value, decimals);
    CImageValue::MakeValue(value, r, units, target);
    SCropErrorParam err{};
    // The target already holds the typed number here. Whatever it holds after the check is what
    // the field shows, whether the entry was accepted or not.
    const bool accepted = CheckOutputLimitsValue(target, units, isWidth, r, &err);
    if (!accepted) {
        ShowMessage(kCustomSizeRangeErr, &err, 0, 0);
        SetValueToEditText(field, target, units);
        field->SelectAll();
        UpdatePort();
    } else {
        SetValueToEditText(field, target, units);
    }
    ioParam->result = !accepted;
    CheckRegisterEntry();
}

// The add button's check and the add itself both take the name from here, so they judge the same
// adjusted text. The output needs room for a full Str255, and no end mark is written.
void CCustomItemWindow::FieldName(unsigned char* outName) const {
    Str255 name{};
    mNameField->GetDescriptor(name);
    AdjustTitleString(name, fv::text::SystemScript());
    std::memcpy(outName, name, size_t(name[0]) + 1);
}

void CCustomItemWindow::CheckRegisterEntry() {
    if (!mUnitsPopup)
        return;
    Str255 name{};
    FieldName(name);
    Str255 text{};
    // Braces evaluate from left to right and PText makes a copy, so one buffer can serve both
    // fields. The entry uses the texts as they stand, confirmed or not.
    SSizeEntryText entry{name, PText(mWidthField->GetDescriptor(text)),
                         PText(mHeightField->GetDescriptor(text)),
                         GetIndexToUnits(mDestination, mUnitsPopup->GetValue())};
    Str255 selectedName{};
    // This entry points at selectedName, which the call below fills, so the buffer must live as
    // long as the entry does.
    SSizeEntryText selected{selectedName, {}, {}, 0};
    const bool hasSelected = GetSelectedCellData(selectedName, selected.width, selected.height,
                                                 selected.units, nullptr, nullptr, nullptr);
    SetButtonEnabled(kAddButton, IsAddEnabled(entry, hasSelected ? &selected : nullptr));
}

void CCustomItemWindow::AddB() {
    // A width or height typed but not confirmed yet counts as confirmed now.
    for (CFVEditText* field : {mWidthField, mHeightField})
        if (field->IsDirty() && field->Confirm(false))
            return;
    const uint32_t units = GetIndexToUnits(mDestination, mUnitsPopup->GetValue());
    const double r = GetItemSrcResolution(nullptr, long(units));
    // Each side was checked alone when its field was confirmed. The ratio needs both, so it is
    // checked here, before anything is stored.
    if (!CheckRatioLimitsValue(mWidthValue, mHeightValue, units, r)) {
        ShowMessage(kCustomRatioErr, nullptr, 0, 0);
        TargetField(mWidthField, false);
        return;
    }
    Savearia();
}

// Goes ahead on answer 1 alone. Any other answer changes nothing and puts the focus back on the
// list.
void CCustomItemWindow::DeleteB() {
    COutputSizeItem* item = SelectedItem();
    if (!item)
        return;
    Str255 name{};
    item->GetItemName(name);
    if (ShowMessage(kCustomDeleteConfirm, name, 0, 0) != 1) {
        SwitchTarget(mList);
        return;
    }
    auto& items = CurrentItems();
    // The pointer leaves the list before the object is deleted, because FillList reads every size
    // still in it. The object itself is needed once more, for its id.
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
    if (item->GetItemID() == mData.currentItemID)
        mData.currentItemID = 0;
    delete item;
    SetButtonEnabled(kSaveButton, true);
    FillList();
    ResetItemScreen();
    TargetField(mNameField, false);
}

// The flag lets the first call win: a second Save or Close that arrives before the delayed close
// sends no second result. The changed flag tells the listener which button ended the window.
void CCustomItemWindow::Finish(bool inSaved) {
    if (mFinished)
        return;
    mFinished = true;
    mData.changed = inSaved;
    Hide();
    BroadcastMessage(msg_Result, &mData);
    // Deleted at the next turn: the button whose message brought us here is still running.
    fv::ui::CloseWindowLater(this);
}

// Decides whether the name may be stored and under which id. A name that is taken elsewhere is
// refused, one used in the same class may replace that size if the user answers 1, and a free name
// gets a new id.
bool CCustomItemWindow::IsAddedTargetItem(unsigned char* ioName, uint32_t& outID,
                                          bool& outReplace) {
    outID = 0;
    outReplace = false;
    std::vector<NameBuffer> builtInNames;
    if (mPurposeItem && mPurposeItem->GetSubItems()) {
        for (CSimItem* sub : *mPurposeItem->GetSubItems()) {
            if (dynamic_cast<COutputSizeItem*>(sub) && !IsCustomSize(sub)) {
                // This vector grows as names are found, and growth moves its buffers. The pointers
                // are therefore collected in a second pass, once it is complete.
                builtInNames.emplace_back();
                sub->GetItemName(builtInNames.back().data());
            }
        }
    }
    std::vector<const unsigned char*> builtIn;
    for (const NameBuffer& name : builtInNames)
        builtIn.push_back(name.data());
    Str255 label{};
    GetIndString(label, kCustomEntryLabel, 1);

    // Has room for both lists from the start, so the pointers handed out below stay valid. The
    // counter n runs on from the first list to the second, and no slot is used twice.
    std::vector<NameBuffer> storage(mPrintItems.size() + mScreenItems.size());
    size_t n = 0;
    auto named = [&](const std::vector<COutputSizeItem*>& items) {
        std::vector<SNamedSize> out;
        for (COutputSizeItem* item : items) {
            item->GetItemName(storage[n].data());
            out.push_back(SNamedSize{storage[n++].data(), item->GetItemID()});
        }
        return out;
    };
    const std::vector<SNamedSize> other = named(OtherItems());
    const std::vector<SNamedSize> same = named(CurrentItems());

    uint32_t sameID = 0;
    switch (CheckCustomName(ioName, builtIn, label, other, same, sameID)) {
    case ECustomName::kTaken:
        ShowMessage(kCustomNameTakenErr, ioName, 0, 0);
        return false;
    case ECustomName::kTakenInClass:
        if (ShowMessage(kCustomSameNameInClassErr, ioName, 0, 0) != 1)
            return false;
        outReplace = true;
        outID = sameID;
        return true;
    case ECustomName::kFree:
        break;
    }
    std::vector<uint32_t> used;
    for (COutputSizeItem* item : CurrentItems())
        used.push_back(item->GetItemID());
    // An id has to be unique just within its class, so the ids of the other list are not passed. A
    // result of 0 means none is free.
    outID = FirstFreeCustomID(CurrentClass(), used);
    if (outID == 0) {
        ShowMessage(kCustomNoFreeIDErr, nullptr, 0, 0);
        SelectLastRow();
        return false;
    }
    return true;
}

void CCustomItemWindow::Savearia() {
    const uint32_t units = SetUnitsValue();
    Str255 name{};
    FieldName(name);
    uint32_t id = 0;
    bool replace = false;
    // An empty name is turned away without a message. For a refused name IsAddedTargetItem has
    // already shown one. Both put the focus back on the name with nothing stored.
    if (name[0] == 0 || !IsAddedTargetItem(name, id, replace)) {
        TargetField(mNameField, true);
        return;
    }
    const SAdvItemDesc record =
        MakeCustomSizeRecord(id, name, mWidthValue, mHeightValue, units, mResolution);
    const uint32_t purposeClass = CurrentClass();
    auto& items = CurrentItems();
    if (!replace) {
        items.push_back(NewSize(record.desc, purposeClass));
        FillList();
        // Notes the new id if the purpose item already has an item of that name. This can happen
        // when a size was deleted in this window and its name is added again: the deletion took
        // the copy, and the original is still there.
        if (mPurposeItem && mPurposeItem->GetSubItems()) {
            for (CSimItem* sub : *mPurposeItem->GetSubItems()) {
                Str255 subName{};
                sub->GetItemName(subName);
                if (CompareText(subName + 1, name + 1, subName[0], name[0], nullptr) == 0) {
                    mData.sameNameIDs.push_back(id);
                    break;
                }
            }
        }
    } else {
        for (COutputSizeItem*& item : items) {
            if (item->GetItemID() != id)
                continue;
            // The size keeps its name and its place in the list.
            SSimItemDesc desc = record.desc;
            Str255 kept{};
            item->GetItemName(kept);
            SetDescName(desc, kept);
            // The new object is made before the old one is deleted, so the list never holds a dead
            // pointer, even if the making throws. Id and name stay the same, so the rows need no
            // refill.
            COutputSizeItem* replacement = NewSize(desc, purposeClass);
            delete item;
            item = replacement;
            break;
        }
    }
    mData.currentPurpose = purposeClass;
    mData.currentItemID = id;
    // ResetItemScreen below has the last word on Delete: if this add filled the class, it selects
    // the last row and turns the button on again.
    SetButtonEnabled(kDeleteButton, false);
    SetButtonEnabled(kSaveButton, true);
    ResetItemScreen();
    TargetField(mNameField, true);
}

void CCustomItemWindow::SetButtonEnabled(PaneIDT inButton, bool inEnabled) {
    // A button that the layout lacks is skipped, so callers need not test for it.
    if (LPane* pane = FindPaneByID(inButton)) {
        if (inEnabled)
            pane->Enable();
        else
            pane->Disable();
    }
}

void CCustomItemWindow::TargetField(CFVEditText* inField, bool inSelectAll) {
    SwitchTarget(inField);
    if (inSelectAll)
        inField->SelectAll();
}
