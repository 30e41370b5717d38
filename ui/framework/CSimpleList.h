// A one-column list of text rows, each with a 32-bit data word: one row selected at a time,
// drawn in its own text style, greyed while inactive or disabled, its column as wide as its
// widest text. A click makes it the keyboard target; the arrow keys move the selection (up,
// down) or scroll it sideways (left, right). It broadcasts 12000 when the selection changes
// and 12001 when it becomes the target, both with the list as parameter.
//
// Layout description, after the table's: the row height and the text traits id (16 bits
// each).
#pragma once

#include "classlib/LAttachment.h"
#include "classlib/LTableView.h"

#include <vector>

struct STableItem {
    Str255 text;
    SInt32 data;
};

class CSimpleList : public LTableView {
public:
    static constexpr ClassIDT class_ID = 'kLst';
    static constexpr MessageT msg_SelectionChanged = 12000;
    static constexpr MessageT msg_BecameTarget = 12001;
    static constexpr CommandT cmd_TakeKeyboard = 201;
    static constexpr SInt16 kHorizontalScrollUnit = 16;

    CSimpleList(const SPaneInfo& inPaneInfo, LCommander* inSuper, SInt16 inRowHeight,
                SInt16 inTextTraitsID);
    explicit CSimpleList(LStream* inStream);

    // A row after row `inAfterRow` (0: at the top); the text is cut to 255 characters.
    virtual void InsertCell(UInt32 inAfterRow, const unsigned char* inText, SInt32 inData,
                            bool inRefresh);
    bool GetItem(const STableCell& inCell, STableItem& outItem) const;
    void SetItem(const STableCell& inCell, const STableItem& inItem);
    bool GetItemStr(const STableCell& inCell, unsigned char* outText) const;
    bool GetItemData(const STableCell& inCell, SInt32* outData) const;
    // The column as wide as the widest text plus 8, never narrower than the frame.
    void AdjustCellSize();
    void SetColWidth(UInt16 inWidth, UInt32 inFromCol, UInt32 inToCol);
    SInt32 GetScrollLeft() const { return mScrollLeft; }
    // Scrolls sideways by the distance, kept between the image's two ends.
    void ScrollImageBy(SInt32 inHorizDelta);

    void Click(SMouseDownEvent& inMouseDown) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam = nullptr) override;

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void DrawCell(const STableCell& inCell, const Rect& inFrame) override;
    void SelectionChanged() override;
    void BeTarget() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void EnableSelf() override;
    void DisableSelf() override;

private:
    void AddKeyAttachment();

    SInt16 mTextTraitsID = 0;
    SInt32 mScrollLeft = 0;
    std::vector<SInt32> mData;
};

// Takes the four arrow keys of a table's key presses (the table never sees them); every other
// key goes on to the table.
class CTableKeyScrollAttachment : public LAttachment {
public:
    explicit CTableKeyScrollAttachment(CSimpleList* inTable);

protected:
    void ExecuteSelf(MessageT inMessage, void* ioParam) override;

private:
    CSimpleList* mTable;
};
