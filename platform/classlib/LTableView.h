// A table of text cells in rows and columns of fixed size, with one selected cell at most.
// A click (or a drag, which follows the mouse) selects the cell under the mouse; the up and
// down arrows move the selection while the table is the target. A change of selection
// broadcasts the value message with the selected cell. The table scrolls vertically inside a
// scroller.
//
// Layout description, after the pane's: the value message (32 bits), the row and column
// counts, the row height and the column width (16 bits each).
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LCommander.h"
#include "classlib/LPane.h"
#include "classlib/LScroller.h"

#include <string>
#include <vector>

struct STableCell {
    SInt32 row = 0; // 1-based; 0: none
    SInt32 col = 0;
    bool operator==(const STableCell&) const = default;
};

class LTableView : public LPane, public LCommander, public LBroadcaster, public LScrollable {
public:
    static constexpr ClassIDT class_ID = 'tabl';

    LTableView(const SPaneInfo& inPaneInfo, LCommander* inSuper, MessageT inValueMessage,
               SInt16 inRowHeight, SInt16 inColWidth);
    explicit LTableView(LStream* inStream);

    SInt32 GetRowCount() const { return static_cast<SInt32>(mCells.size()); }
    SInt32 GetColCount() const { return mCols; }
    // New rows after `inAfterRow` (0: first), each with the given texts.
    void InsertRows(SInt32 inCount, SInt32 inAfterRow, const std::vector<std::string>& inTexts);
    void RemoveAllRows();
    void SetColCount(SInt32 inCols);
    void SetCellText(const STableCell& inCell, const std::string& inText);
    std::string GetCellText(const STableCell& inCell) const;
    void SetColWidth(SInt16 inWidth);
    SInt16 GetColWidth() const { return mColWidth; }
    void SetRowHeight(SInt16 inHeight) {
        mRowHeight = inHeight > 0 ? inHeight : SInt16(1);
        Refresh();
    }

    STableCell GetSelectedCell() const { return mSelected; }
    // Selects the cell (or nothing, with row 0) and broadcasts when the selection changed.
    void SelectCell(const STableCell& inCell);
    void UnselectAllCells() { SelectCell(STableCell{}); }
    // Scrolls the least that shows the whole cell.
    void ScrollCellIntoFrame(const STableCell& inCell);
    STableCell CellAt(SInt32 inHorizPort, SInt32 inVertPort) const;

    SInt32 GetImageHeight() const override;
    SInt32 GetFrameHeightForScrolling() const override;
    void ScrollImageTo(SInt32 inTop) override;
    SInt32 GetScrollTop() const override { return mScrollTop; }
    SInt32 GetScrollUnit() const override { return mRowHeight; }

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    virtual void DrawCell(const STableCell& inCell, const Rect& inFrame);
    virtual void SelectionChanged();

private:
    bool IsValidCell(const STableCell& inCell) const;

    MessageT mValueMessage = msg_Nothing;
    SInt32 mCols = 1;
    SInt16 mRowHeight = 16;
    SInt16 mColWidth = 100;
    SInt32 mScrollTop = 0;
    STableCell mSelected;
    std::vector<std::vector<std::string>> mCells;
};
