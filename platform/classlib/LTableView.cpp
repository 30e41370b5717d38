/*
 * Keeps a grid of strings, draws the part of it that the scroll position shows, and turns clicks
 * and arrow keys into a selected cell. Cells are numbered from 1 with row 0 meaning none, while
 * the stored vectors count from 0, so each access subtracts 1 after a validity check or from a row
 * known to exist. Mouse and keyboard both go through SelectCell, which redraws and broadcasts only
 * on a real change. Every stored row holds exactly mCols strings, and changes to the rows or
 * columns must keep it so.
 */
#include "classlib/LTableView.h"

#include "classlib/LStream.h"
#include "classlib/LWindow.h"
#include "classlib/StClipRgnState.h"
#include "classlib/UMouseTracking.h"
#include "toolbox/Appearance.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawRegions.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr SInt32 kMaxRows = 100000;
constexpr SInt32 kMaxCols = 256;
// A layout names at most this many cells; code may add rows up to kMaxRows.
constexpr SInt32 kMaxLayoutCells = 65536;

} // namespace

// Row height and column width are kept at 1 or more because CellAt divides by both and DrawSelf by
// the height.
LTableView::LTableView(const SPaneInfo& inPaneInfo, LCommander* inSuper, MessageT inValueMessage,
                       SInt16 inRowHeight, SInt16 inColWidth)
    : LPane(inPaneInfo), LCommander(inSuper), mValueMessage(inValueMessage),
      mRowHeight(std::max<SInt16>(inRowHeight, 1)), mColWidth(std::max<SInt16>(inColWidth, 1)) {}

LTableView::LTableView(LStream* inStream) : LPane(inStream), LCommander(GetContainingCommander()) {
    SInt32 message = 0;
    SInt16 rows = 0;
    SInt16 cols = 0;
    *inStream >> message >> rows >> cols >> mRowHeight >> mColWidth;
    // Stream values are checked before any row is allocated, and out-of-range ones throw instead
    // of being clamped. 256 rows of 256 columns are just accepted; one more row is refused.
    if (rows < 0 || cols < 1 || cols > kMaxCols || mRowHeight < 1 || mColWidth < 1 ||
        SInt32(rows) * cols > kMaxLayoutCells)
        Throw_(err_AssertFailed);
    mValueMessage = message;
    // Must be set before InsertRows, which sizes each new row from it.
    mCols = cols;
    InsertRows(rows, 0, {});
}

bool LTableView::IsValidCell(const STableCell& inCell) const {
    return inCell.row >= 1 && inCell.row <= GetRowCount() && inCell.col >= 1 &&
           inCell.col <= mCols;
}

void LTableView::InsertRows(SInt32 inCount, SInt32 inAfterRow,
                            const std::vector<std::string>& inTexts) {
    // The count is cut to the room left below kMaxRows before it is used, so the shift of the
    // selection below matches the rows really added.
    inCount = std::clamp<SInt32>(inCount, 0, kMaxRows - GetRowCount());
    inAfterRow = std::clamp<SInt32>(inAfterRow, 0, GetRowCount());
    std::vector<std::string> row(static_cast<size_t>(mCols));
    // Texts beyond the last column are ignored, and columns without a text stay empty.
    for (size_t i = 0; i < row.size() && i < inTexts.size(); ++i)
        row[i] = inTexts[i];
    mCells.insert(mCells.begin() + inAfterRow, size_t(inCount), row);
    // Keeps the selection on the same content: with row 5 selected, 2 rows inserted after row 3
    // make it row 7, while inserting after row 5 leaves it alone. No selection, row 0, never
    // moves.
    if (mSelected.row > inAfterRow)
        mSelected.row += inCount;
    ImageChanged();
    Refresh();
}

// Clears the selection directly rather than through SelectCell, so no value message is sent.
void LTableView::RemoveAllRows() {
    mCells.clear();
    mSelected = STableCell{};
    mScrollTop = 0;
    ImageChanged();
    Refresh();
}

// Resizes every row to the new count; text in columns cut off is lost, and added columns start
// empty.
void LTableView::SetColCount(SInt32 inCols) {
    mCols = std::clamp<SInt32>(inCols, 1, kMaxCols);
    for (auto& row : mCells)
        row.resize(size_t(mCols));
    if (mSelected.col > mCols)
        mSelected = STableCell{};
    Refresh();
}

void LTableView::SetCellText(const STableCell& inCell, const std::string& inText) {
    if (!IsValidCell(inCell))
        return;
    mCells[size_t(inCell.row - 1)][size_t(inCell.col - 1)] = inText;
    Refresh();
}

std::string LTableView::GetCellText(const STableCell& inCell) const {
    return IsValidCell(inCell) ? mCells[size_t(inCell.row - 1)][size_t(inCell.col - 1)]
                               : std::string();
}

void LTableView::SetColWidth(SInt16 inWidth) {
    mColWidth = std::max<SInt16>(inWidth, 1);
    Refresh();
}

void LTableView::SelectCell(const STableCell& inCell) {
    // A cell outside the table becomes the empty selection, so mSelected never takes a position
    // that does not exist.
    const STableCell cell = IsValidCell(inCell) ? inCell : STableCell{};
    if (cell == mSelected)
        return;
    mSelected = cell;
    Refresh();
    SelectionChanged();
}

void LTableView::SelectionChanged() {
    if (mValueMessage == msg_Nothing)
        return;
    // Listeners get the address of a local copy, valid only during the broadcast; one that needs
    // the cell later must copy it.
    STableCell cell = mSelected;
    BroadcastMessage(mValueMessage, &cell);
}

SInt32 LTableView::GetImageHeight() const {
    return GetRowCount() * mRowHeight;
}

SInt32 LTableView::GetFrameHeightForScrolling() const {
    return mFrame.bottom - mFrame.top;
}

// The lowest position shows the last row at the bottom of the frame: 20 rows of 16 in a frame 100
// high allow 0 to 220. An image shorter than the frame stays at 0.
void LTableView::ScrollImageTo(SInt32 inTop) {
    const SInt32 top =
        std::clamp<SInt32>(inTop, 0, std::max<SInt32>(0, GetImageHeight() - GetFrameHeightForScrolling()));
    if (top == mScrollTop)
        return;
    mScrollTop = top;
    Refresh();
    ImageChanged();
}

void LTableView::ScrollCellIntoFrame(const STableCell& inCell) {
    if (!IsValidCell(inCell))
        return;
    const SInt32 cellTop = (inCell.row - 1) * mRowHeight;
    const SInt32 frameHeight = GetFrameHeightForScrolling();
    // A cell above the view is aligned with the top edge, one below with the bottom edge. Row 10
    // at height 16 spans 144 to 160, so a frame 100 high at position 0 scrolls to 60.
    if (cellTop < mScrollTop)
        ScrollImageTo(cellTop);
    else if (cellTop + mRowHeight > mScrollTop + frameHeight)
        ScrollImageTo(cellTop + mRowHeight - frameHeight);
}

// Only the vertical axis takes scrolling into account. With the frame top at 50, a scroll position
// of 40 and rows of 16, a point at 60 is 50 into the image, which is row 4. The space past the
// last row or column gives no cell.
STableCell LTableView::CellAt(SInt32 inHorizPort, SInt32 inVertPort) const {
    if (!Contains(inHorizPort, inVertPort))
        return STableCell{};
    const STableCell cell{(inVertPort - mFrame.top + mScrollTop) / mRowHeight + 1,
                          (inHorizPort - mFrame.left) / mColWidth + 1};
    return IsValidCell(cell) ? cell : STableCell{};
}

void LTableView::DrawSelf() {
    Rect frame = mFrame;
    // Held in an optional so that clipping can end before the border is drawn, ahead of the end of
    // the function.
    std::optional<StClipRgnState> clip(std::in_place, frame);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBColor savedBack;
    GetBackColor(&savedBack);
    RGBBackColor(&white);
    EraseRect(&frame);
    // Only rows touching the frame are visited. Scrolled to 40 with rows of 16 and a frame 100
    // high, that is rows 3 to 9, or fewer if the table ends sooner; the clip cuts the partial
    // ones.
    const SInt32 first = mScrollTop / mRowHeight + 1;
    const SInt32 last = std::min(GetRowCount(), (mScrollTop + GetFrameHeightForScrolling()) /
                                                        mRowHeight + 1);
    for (SInt32 row = first; row <= last; ++row) {
        for (SInt32 col = 1; col <= mCols; ++col) {
            // Computed in long because Rect coordinates are 16-bit and a column far to the right
            // could exceed them.
            const long top = long(frame.top) + (row - 1) * mRowHeight - mScrollTop;
            const long left = long(frame.left) + (col - 1) * mColWidth;
            if (left >= frame.right)
                break;
            Rect cell{fv::qd::ClampCoord(top), fv::qd::ClampCoord(left),
                      fv::qd::ClampCoord(top + mRowHeight), fv::qd::ClampCoord(left + mColWidth)};
            DrawCell(STableCell{row, col}, cell);
        }
    }
    RGBBackColor(&savedBack);
    clip.reset();
    const RGBColor frameColor{0x7777, 0x7777, 0x7777};
    RGBColor savedFore;
    GetForeColor(&savedFore);
    RGBForeColor(&frameColor);
    // Drawn after the cells so that their highlight cannot cover the border.
    FrameRect(&frame);
    RGBForeColor(&savedFore);
}

// Indexes the cell without a check, so callers must pass an existing one, as DrawSelf does.
void LTableView::DrawCell(const STableCell& inCell, const Rect& inFrame) {
    const bool selected = inCell == mSelected;
    RGBColor savedFore;
    GetForeColor(&savedFore);
    if (selected) {
        const RGBColor highlight{0x3333, 0x6666, 0xCCCC};
        RGBForeColor(&highlight);
        PaintRect(&inFrame);
    }
    const std::string& text = mCells[size_t(inCell.row - 1)][size_t(inCell.col - 1)];
    Str255 label;
    // A Pascal string's length is one byte, so only the first 255 bytes of a longer text are
    // drawn.
    label[0] = static_cast<unsigned char>(std::min<size_t>(text.size(), 255));
    std::memcpy(label + 1, text.data(), label[0]);
    Rect box = inFrame;
    InsetRect(&box, 4, 1);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    const RGBColor black{0, 0, 0};
    RGBForeColor(selected ? &white : &black);
    fv::appearance::DrawTextBox(label, kThemeSystemFont,
                                IsActive() ? kThemeStateActive : kThemeStateInactive, false, box,
                                teFlushLeft);
    RGBForeColor(&savedFore);
}

void LTableView::ClickSelf(const SMouseDownEvent& inMouseDown) {
    SwitchTarget(this);
    // A press on empty space selects nothing and so clears the selection, whereas dragging over
    // empty space keeps the last cell.
    SelectCell(CellAt(inMouseDown.wherePort.h, inMouseDown.wherePort.v));
    // Dragging selects the cell under the mouse until the button comes up.
    UMouseTracking::FollowPress(GetMacWindow(), [this](Point local, bool) {
        const STableCell cell = CellAt(local.h, local.v);
        if (cell.row != 0)
            SelectCell(cell);
    });
    // Left until the press is over, so the rows do not shift under the mouse during a drag.
    ScrollCellIntoFrame(mSelected);
}

Boolean LTableView::HandleKeyPress(const EventRecord& inKeyEvent) {
    const UInt16 ch = static_cast<UInt16>(inKeyEvent.message & charCodeMask);
    if (ch != 0x1E && ch != 0x1F)
        return LCommander::HandleKeyPress(inKeyEvent);
    // The arrow is still consumed when the table is empty, and not passed on to LCommander.
    if (GetRowCount() == 0)
        return true;
    // With nothing selected, either arrow picks the first cell. Otherwise 0x1E goes up and 0x1F
    // down in the same column, stopping at the first and last row; there SelectCell sees no
    // change, but the cell is still scrolled into view.
    STableCell cell = mSelected.row == 0 ? STableCell{1, 1} : mSelected;
    if (mSelected.row != 0)
        cell.row = std::clamp<SInt32>(cell.row + (ch == 0x1E ? -1 : 1), 1, GetRowCount());
    SelectCell(cell);
    ScrollCellIntoFrame(cell);
    return true;
}
