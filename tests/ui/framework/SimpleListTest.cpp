// The simple list: rows with data words, the arrow keys, its two messages, the keyboard
// command of tab groups, the column fitted to the widest text, and the rows' drawing.
#include "FrameworkFixture.h"

#include "toolbox/QuickDraw.h"
#include "ui/framework/CSimpleList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace fv::test;

// These are the Mac character codes of the arrow keys, not virtual key codes, so Key() can narrow
// them to one byte.
constexpr UInt16 kLeft = 28, kRight = 29, kUp = 30, kDown = 31;

// Messages and their parameters go into two vectors in step: params[i] came with messages[i], and
// params.back() with the last message heard.
class ListHeard : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void* ioParam) override {
        messages.push_back(inMessage);
        params.push_back(ioParam);
    }
    int Count(MessageT m) const { return int(std::count(messages.begin(), messages.end(), m)); }
    std::vector<MessageT> messages;
    std::vector<void*> params;
};

class SimpleListTest : public FrameworkTest {
protected:
    // The list goes into the window before FinishCreate, and the rows follow once the window is
    // up. Each row's data word is 100 times the length of its text: "Letter" 600, "A4" 200,
    // "Postcard" 800, "Photo 10 x 15" 1300.
    void SetUp() override {
        FrameworkTest::SetUp();
        window_.reset(NewWindow(260, 160));
        list_ =
            new CSimpleList(PaneIn(window_.get(), 'kLst', 20, 20, 120, 54), window_.get(), 18, 0);
        window_->FinishCreate();
        window_->Show();
        window_->Select();
        for (const char* text : {"Letter", "A4", "Postcard", "Photo 10 x 15"})
            Add(text, SInt32(std::strlen(text)) * 100);
        // Listening starts after the rows are in, so the counts hold only what a test itself
        // causes.
        list_->AddListener(&heard_);
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down. The list is a pane inside it, so
        // list_ must not be used after this.
        window_.reset();
        FrameworkTest::TearDown();
    }
    // Makes a Pascal string, a length byte and then the characters, so the text may have 255 at
    // most. Passing the row count as the row to insert after appends the new one.
    void Add(const char* text, SInt32 data) {
        Str255 p;
        p[0] = static_cast<unsigned char>(std::strlen(text));
        std::memcpy(p + 1, text, p[0]);
        list_->InsertCell(UInt32(list_->GetRowCount()), p, data, true);
    }
    // Key presses go to the current target, so the list is made the target before the event is
    // posted. The event has been handled when this returns.
    void Key(UInt16 ch) {
        LCommander::SwitchTarget(list_);
        PostKeyDown(static_cast<unsigned char>(ch));
        RunEvents();
    }
    SInt32 Row() const { return list_->GetSelectedCell().row; }

    std::unique_ptr<CFVWindow> window_;
    CSimpleList* list_ = nullptr;
    ListHeard heard_;
};

TEST_F(SimpleListTest, RowsKeepTheirTextAndData) {
    ASSERT_EQ(list_->GetRowCount(), 4);
    Str255 mid{3, 'M', 'i', 'd'};
    // The first argument is the row to insert after, with 0 for the top. This "Mid" becomes row 2,
    // and the next insertion at the top pushes it to row 3 and "Letter" to row 2.
    list_->InsertCell(1, mid, 77, false);
    list_->InsertCell(0, mid, 11, false);
    STableItem item{};
    ASSERT_TRUE(list_->GetItem(STableCell{3, 1}, item));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(item.text + 1), item.text[0]), "Mid");
    EXPECT_EQ(item.data, 77);
    SInt32 data = 0;
    ASSERT_TRUE(list_->GetItemData(STableCell{1, 1}, &data));
    EXPECT_EQ(data, 11);
    ASSERT_TRUE(list_->GetItemData(STableCell{2, 1}, &data));
    EXPECT_EQ(data, 600) << "\"Letter\" moved down";
    EXPECT_FALSE(list_->GetItemData(STableCell{9, 1}, &data));
    item.data = 5;
    list_->SetItem(STableCell{3, 1}, item);
    list_->GetItemData(STableCell{3, 1}, &data);
    EXPECT_EQ(data, 5);
}

TEST_F(SimpleListTest, ArrowKeysMoveTheSelectionAndStopAtTheEnds) {
    Key(kUp);
    EXPECT_EQ(Row(), 1) << "no selection: row 1";
    Key(kUp);
    EXPECT_EQ(Row(), 1);
    Key(kDown);
    Key(kDown);
    Key(kDown);
    EXPECT_EQ(Row(), 4);
    EXPECT_EQ(list_->GetScrollTop(), 4 * 18 - 54) << "the last row scrolled into view";
    Key(kDown);
    EXPECT_EQ(Row(), 4);
    // Only real changes are announced: the first Up selects row 1 and three Downs reach row 4,
    // which makes four. The second Up and the last Down change nothing.
    EXPECT_EQ(heard_.Count(CSimpleList::msg_SelectionChanged), 4);
    EXPECT_EQ(heard_.params.back(), static_cast<void*>(list_));
}

TEST_F(SimpleListTest, LeftAndRightScrollAsFarAsTheImageReaches) {
    Add("A custom size with a long, long name", 1);
    list_->AdjustCellSize();
    const SInt16 wide = list_->GetColWidth();
    EXPECT_GT(wide, 120);
    Key(kDown);
    ASSERT_EQ(Row(), 1);
    Key(kRight);
    EXPECT_EQ(Row(), 1) << "one column: the selection stays";
    EXPECT_EQ(list_->GetScrollLeft(), CSimpleList::kHorizontalScrollUnit);
    for (int i = 0; i < 40; ++i)
        Key(kRight);
    // The furthest offset is the column's width less the 120-pixel frame; presses beyond it are
    // absorbed.
    EXPECT_EQ(list_->GetScrollLeft(), wide - 120);
    for (int i = 0; i < 40; ++i)
        Key(kLeft);
    EXPECT_EQ(list_->GetScrollLeft(), 0);
}

TEST_F(SimpleListTest, TheColumnFitsTheWidestTextButNeverTheFrameLess) {
    list_->AdjustCellSize();
    EXPECT_EQ(list_->GetColWidth(), 120) << "short texts: the frame's width";
    Add("A custom size with a long, long name", 1);
    list_->AdjustCellSize();
    Str255 longest;
    list_->GetItemStr(STableCell{5, 1}, longest);
    // The rows' text starts 4 pixels in, so 8 over its width leaves 4 after it. StringWidth
    // measures in the current port's font, so this leans on the list using the same one.
    EXPECT_EQ(list_->GetColWidth(), StringWidth(longest) + 8);
    list_->SetColWidth(30, 1, 1);
    EXPECT_EQ(list_->GetColWidth(), 120);
}

TEST_F(SimpleListTest, AClickTakesTheKeyboardAndBelowTheRowsKeepsTheSelection) {
    // Make another pane the target first.
    LCommander::SwitchTarget(window_.get());
    // The list starts at 20 and rows are 18 high, so 43 is 5 pixels into row 2, which spans 38 to
    // 56.
    PostClick(window_->GetMacWindow(), 40, 20 + 18 + 5);
    RunEvents();
    EXPECT_TRUE(list_->IsTarget());
    EXPECT_EQ(Row(), 2);
    EXPECT_EQ(heard_.Count(CSimpleList::msg_BecameTarget), 1);
    list_->ScrollImageTo(4 * 18 - 54);
    window_->UpdatePort();
    // Four rows of 18 in a frame of 54, scrolled to the end: nothing is below them; a smaller
    // list shows the gap.
    auto* shortList =
        new CSimpleList(PaneIn(window_.get(), 'shrt', 150, 20, 100, 80), window_.get(), 18, 0);
    Str255 one{3, 'O', 'n', 'e'};
    shortList->InsertCell(0, one, 1, true);
    shortList->SelectCell(STableCell{1, 1});
    // The single row ends at 38 and the frame at 100, so a click at 80 hits the list but no row.
    PostClick(window_->GetMacWindow(), 170, 20 + 60);
    RunEvents();
    EXPECT_EQ(shortList->GetSelectedCell().row, 1);
}

TEST_F(SimpleListTest, TheKeyboardCommandNeedsAVisibleList) {
    EXPECT_TRUE(list_->ObeyCommand(CSimpleList::cmd_TakeKeyboard));
    list_->Hide();
    EXPECT_FALSE(list_->ObeyCommand(CSimpleList::cmd_TakeKeyboard));
}

TEST_F(SimpleListTest, RowsAreDrawnFourPixelsInAndGreyWhenInactive) {
    window_->UpdatePort();
    WindowRef w = window_->GetMacWindow();
    // Gives the lowest blue byte in a half-open rectangle, which is enough for black or grey text
    // on white. An area without ink gives 0xFF.
    const auto darkestIn = [&](short fromH, short toH, short top, short bottom) {
        uint32_t darkest = 0xFF;
        for (short v = top; v < bottom; ++v)
            for (short h = fromH; h < toH; ++h)
                darkest = std::min<uint32_t>(darkest, WindowPixel(w, h, v) & 0xFF);
        return darkest;
    };
    // Row 1 {20, 20, 38, 140}: nothing in the first 4 pixels, black text after them.
    EXPECT_EQ(darkestIn(21, 24, 21, 37), 0xFFu);
    EXPECT_LT(darkestIn(24, 60, 21, 37), 0x40u);
    // Vertically centred: no ink on the row's first line or its last (the frame lies on 20).
    EXPECT_EQ(darkestIn(24, 60, 21, 22), 0xFFu);
    EXPECT_EQ(darkestIn(24, 60, 36, 37), 0xFFu);
    window_->Deactivate();
    window_->UpdatePort();
    EXPECT_GT(darkestIn(24, 60, 21, 37), 0x40u) << "grey text while inactive";
}

} // namespace
