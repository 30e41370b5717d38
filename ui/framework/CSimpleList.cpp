/*
 * Each row's text lives in LTableView and its data word in a parallel vector, row r at mData[r -
 * 1], so an insertion has to extend both at the same place. Drawing and measuring fetch a row's
 * text through GetItemStr, which relies on the range check in GetItem. Sideways scrolling is a
 * single offset, mScrollLeft, clamped against the column and frame widths and applied to the text
 * as it is drawn. Arrow keys arrive through an attachment that calls back into the list, while
 * selection and target changes leave as broadcasts.
 */
#include "ui/framework/CSimpleList.h"

#include "classlib/LStream.h"
#include "toolbox/QuickDraw.h"
#include "ui/framework/UFVTracking.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::string Text(const unsigned char* s) {
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

} // namespace

CSimpleList::CSimpleList(const SPaneInfo& inPaneInfo, LCommander* inSuper, SInt16 inRowHeight,
                         SInt16 inTextTraitsID)
    : LTableView(inPaneInfo, inSuper, msg_Nothing, inRowHeight, inPaneInfo.width),
      mTextTraitsID(inTextTraitsID) {
    AddKeyAttachment();
}

// The stream is read in order: the base constructor takes the table's part, then the row height
// and traits id follow. The column starts as wide as the frame, which leaves no room to scroll.
CSimpleList::CSimpleList(LStream* inStream) : LTableView(inStream) {
    SInt16 rowHeight = 0;
    *inStream >> rowHeight >> mTextTraitsID;
    SetRowHeight(rowHeight);
    SDimension16 size;
    GetFrameSize(size);
    LTableView::SetColWidth(size.width);
    // Rows the layout made carry the data word 0.
    mData.assign(size_t(GetRowCount()), 0);
    AddKeyAttachment();
}

void CSimpleList::AddKeyAttachment() {
    AddAttachment(new CTableKeyScrollAttachment(this), nullptr, true);
}

void CSimpleList::InsertCell(UInt32 inAfterRow, const unsigned char* inText, SInt32 inData,
                             bool inRefresh) {
    // Clamping turns a too large row number into an append: with 3 rows and inAfterRow 9, after is
    // 3 and the new row becomes row 4. It also keeps the vector insert within bounds.
    const UInt32 after = std::min<UInt32>(inAfterRow, UInt32(GetRowCount()));
    InsertRows(1, SInt32(after), {Text(inText)});
    mData.insert(mData.begin() + long(after), inData);
    if (inRefresh)
        Refresh();
}

// The column of inCell is ignored, and on false outItem is left untouched. The text comes out as a
// length byte and its characters, without a terminating null.
bool CSimpleList::GetItem(const STableCell& inCell, STableItem& outItem) const {
    if (inCell.row < 1 || inCell.row > GetRowCount())
        return false;
    const std::string text = GetCellText(STableCell{inCell.row, 1});
    outItem.text[0] = static_cast<unsigned char>(std::min<size_t>(text.size(), 255));
    std::memcpy(outItem.text + 1, text.data(), outItem.text[0]);
    outItem.data = mData[size_t(inCell.row - 1)];
    return true;
}

void CSimpleList::SetItem(const STableCell& inCell, const STableItem& inItem) {
    if (inCell.row < 1 || inCell.row > GetRowCount())
        return;
    SetCellText(STableCell{inCell.row, 1}, Text(inItem.text));
    mData[size_t(inCell.row - 1)] = inItem.data;
}

bool CSimpleList::GetItemStr(const STableCell& inCell, unsigned char* outText) const {
    STableItem item{};
    if (!GetItem(inCell, item))
        return false;
    // Copies the length byte and the characters in use, so outText needs room for up to 256 bytes.
    std::memcpy(outText, item.text, size_t(item.text[0]) + 1);
    return true;
}

bool CSimpleList::GetItemData(const STableCell& inCell, SInt32* outData) const {
    STableItem item{};
    if (!GetItem(inCell, item) || !outData)
        return false;
    *outData = item.data;
    return true;
}

void CSimpleList::AdjustCellSize() {
    SInt32 widest = 0;
    for (SInt32 row = 1; row <= GetRowCount(); ++row) {
        Str255 text;
        GetItemStr(STableCell{row, 1}, text);
        widest = std::max<SInt32>(widest, StringWidth(text));
    }
    // The 8 pixels match DrawCell's left inset of 4, once for each side: a widest text of 200
    // gives 208. The cap keeps the width within SInt16 for the cast in SetColWidth.
    SetColWidth(UInt16(std::min<SInt32>(widest + 8, 0x7FFF)), 1, 1);
}

void CSimpleList::SetColWidth(UInt16 inWidth, UInt32, UInt32) {
    SDimension16 size;
    GetFrameSize(size);
    LTableView::SetColWidth(SInt16(std::max<SInt32>(inWidth, size.width)));
    // A zero move clamps the old offset again: if the column shrinks to 208 in a frame of 180, an
    // offset of 50 drops to 28.
    ScrollImageBy(0);
}

void CSimpleList::ScrollImageBy(SInt32 inHorizDelta) {
    SDimension16 size;
    GetFrameSize(size);
    // With a column of 208 and a frame of 150 the room is 58, so a step of 16 from 48 stops at 58
    // instead of 64.
    const SInt32 room = std::max<SInt32>(0, GetColWidth() - size.width);
    const SInt32 left = std::clamp<SInt32>(mScrollLeft + inHorizDelta, 0, room);
    if (left == mScrollLeft)
        return;
    mScrollLeft = left;
    Refresh();
}

void CSimpleList::Click(SMouseDownEvent& inMouseDown) {
    SwitchTarget(this);
    LTableView::Click(inMouseDown);
}

void CSimpleList::ClickSelf(const SMouseDownEvent& inMouseDown) {
    // Below the last row or beside the cells: the selection stays as it is.
    if (CellAt(inMouseDown.wherePort.h, inMouseDown.wherePort.v).row == 0)
        return;
    LTableView::ClickSelf(inMouseDown);
}

Boolean CSimpleList::ObeyCommand(CommandT inCommand, void* ioParam) {
    // A hidden list declines the keyboard.
    if (inCommand == cmd_TakeKeyboard)
        return IsVisible();
    return LTableView::ObeyCommand(inCommand, ioParam);
}

void CSimpleList::DrawCell(const STableCell& inCell, const Rect& inFrame) {
    Str255 text;
    if (!GetItemStr(inCell, text))
        return;
    RGBColor fore, back;
    // Colours and text mode belong to the port, so they are saved before the first change and put
    // back after the text is drawn.
    GetForeColor(&fore);
    GetBackColor(&back);
    const SInt16 mode = GetPortTextMode(GetQDGlobalsThePort());
    Rect cell = inFrame;
    OffsetRect(&cell, SInt16(-mScrollLeft), 0);
    if (inCell == GetSelectedCell()) {
        const RGBColor highlight{0x3333, 0x6666, 0xCCCC};
        RGBForeColor(&highlight);
        // The band takes the unshifted frame, so the highlight stays in place while the text moves
        // with mScrollLeft.
        Rect band = inFrame;
        PaintRect(&band);
        ForeColor(whiteColor);
    } else {
        ForeColor(blackColor);
    }
    FontInfo info{};
    GetFontInfo(&info);
    const SInt16 height = SInt16(cell.bottom - cell.top);
    // Centres the text's ascent and descent in the row: height 16, ascent 9 and descent 2 put the
    // baseline 4 above the bottom, leaving 3 pixels over the text and 2 under it.
    const SInt16 baseline = SInt16(cell.bottom - (height - info.ascent + info.descent) / 2);
    if (!(IsActive() && IsEnabled()))
        TextMode(grayishTextOr);
    MoveTo(SInt16(cell.left + 4), baseline);
    DrawString(text);
    TextMode(mode);
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

void CSimpleList::SelectionChanged() {
    BroadcastMessage(msg_SelectionChanged, this);
}

void CSimpleList::BeTarget() {
    Activate();
    if (GetSelectedCell().row != 0)
        UFVTracking::DrawNow(this);
    BroadcastMessage(msg_BecameTarget, this);
}

// DrawCell greys the text unless the list is both active and enabled. Each of these four hooks
// therefore redraws just when the other condition holds; otherwise the text is grey before and
// after.
void CSimpleList::ActivateSelf() {
    if (IsEnabled())
        Refresh();
}

void CSimpleList::DeactivateSelf() {
    if (IsEnabled())
        Refresh();
}

void CSimpleList::EnableSelf() {
    if (IsActive())
        Refresh();
}

void CSimpleList::DisableSelf() {
    if (IsActive())
        Refresh();
}

// The arrow keys ---------------------------------------------------------------------------------

CTableKeyScrollAttachment::CTableKeyScrollAttachment(CSimpleList* inTable)
    : LAttachment(msg_KeyPress, true), mTable(inTable) {}

void CTableKeyScrollAttachment::ExecuteSelf(MessageT inMessage, void* ioParam) {
    // The flag outlasts a call, so it is set afresh here; otherwise one arrow key would keep later
    // keys from the table.
    SetExecuteHost(true);
    if (inMessage != msg_KeyPress || !ioParam)
        return;
    const auto* event = static_cast<const EventRecord*>(ioParam);
    const UInt16 ch = UInt16(event->message & charCodeMask);
    if (ch < char_LeftArrow || ch > char_DownArrow)
        return;
    // Cleared before the empty check, so an arrow key is swallowed even when there is no row to
    // select.
    SetExecuteHost(false);
    if (mTable->GetRowCount() == 0 || mTable->GetColCount() == 0)
        return;
    const STableCell start = mTable->GetSelectedCell();
    // Without a selection any of the arrows selects the first cell, and scroll stays 0.
    STableCell target{1, 1};
    SInt32 scroll = 0;
    if (start.row != 0) {
        target = start;
        switch (ch) {
        default:
        case char_UpArrow:
            --target.row;
            break;
        case char_DownArrow:
            ++target.row;
            break;
        case char_LeftArrow:
            --target.col;
            scroll = -CSimpleList::kHorizontalScrollUnit;
            break;
        case char_RightArrow:
            ++target.col;
            scroll = CSimpleList::kHorizontalScrollUnit;
            break;
        }
        const bool exists = target.row >= 1 && target.row <= mTable->GetRowCount() &&
                            target.col >= 1 && target.col <= mTable->GetColCount();
        // At an edge the selection stays where it is. In a one-column table left and right end up
        // here too, but scroll keeps its value and the image still moves.
        if (!exists)
            target = start;
    }
    if (ch == char_UpArrow || ch == char_DownArrow || start.row == 0) {
        mTable->SelectCell(target);
        mTable->ScrollCellIntoFrame(target);
    }
    if (scroll != 0)
        mTable->ScrollImageBy(scroll);
}
