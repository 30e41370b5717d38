// Pages of film thumbnails in a window without a display: the grid's cells, the fit of each
// image in its cell, numbering, checks and focus across pages, what a click tells the
// listeners, and the frames as drawn.
#include "ui/main/thumbnails/CThumbnailListView.h"

#include "classlib/LControl.h"
#include "classlib/LListener.h"
#include "classlib/LWindow.h"
#include "pipeline/image/CImage.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/FrameworkResources.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "toolbox/Timer.h"
#include "ui/main/preview/CImageView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace fv::test {
namespace {

std::string Code(MessageT m) {
    return {char(m >> 24), char(m >> 16), char(m >> 8), char(m)};
}

// What the pages broadcast: the code and the number of the thumbnail carried.
class PageLog : public LListener {
public:
    void ListenToMessage(MessageT message, void* param) override {
        std::string entry = Code(message);
        if (param && (message == CThumbnailListView::msg_FocusChanging ||
                      message == CThumbnailListView::msg_FocusChanged))
            entry.append(" ").append(std::to_string(static_cast<SThumbnail*>(param)->number));
        entries.push_back(entry);
    }
    std::vector<std::string> entries;
};

class ThumbnailPageTest : public ::testing::Test {
protected:
    // The first page: 300 pixels wide and 400 high at (10, 20) of the window.
    static constexpr short kLeft = 10, kTop = 20, kWidth = 300, kHeight = 400;

    void SetUp() override {
        FlushEventQueue(GetMainEventQueue());
        ASSERT_EQ(OpenFrameworkResources(&file_), noErr);
        UseResFile(file_);
        SPaneInfo info;
        info.width = 700;
        info.height = 460;
        info.left = 40;
        info.top = 60;
        window_ = std::make_unique<LWindow>(info, SWindowInfo{}, nullptr);
        window_->Show();
    }
    void TearDown() override {
        CThumbnailListView::Cleanup(false);
        CThumbnailListView::SetCheckButtonOffMode(false);
        CThumbnailListView::SetFocusOffMode(false);
        window_.reset();
        fv::events::SetInputState(Point{0, 0}, 0, false);
        FlushEventQueue(GetMainEventQueue());
        CloseResFile(file_);
    }

    CThumbnailListView* MakePage(uint32_t rows, uint32_t columns, short left = kLeft,
                                 short width = kWidth, short height = kHeight, bool bind = true) {
        auto* page = new CThumbnailListView(PaneInfoIn(window_.get(), 0, left, kTop, width, height),
                                            rows, columns, 0, bind, true);
        page->FinishCreate();
        page->AddListener(&log_);
        return page;
    }
    // A film image 60 pixels wide and 40 high.
    CImage* NewImage(short width = 60, short height = 40) {
        images_.push_back(
            std::make_unique<CImage>(Rect{0, 0, height, width}, 75, 8, 3, 0, EImageClass(1), 0));
        return images_.back().get();
    }
    void Fill(CThumbnailListView* page, int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_NE(page->AddThumbnail(NewImage(), false), 0);
    }

    Point Global(Point port) const { return GlobalOf(window_->GetMacWindow(), port.h, port.v); }
    // A press and release at a window-local point of the window as drawn, given to the pane the
    // window finds there.
    void ClickAt(short h, short v) {
        window_->UpdatePort();
        const Point port{v, h};
        fv::events::SetInputState(Global(port), 0, false);
        PostMouse(kEventMouseUp, Global(port));
        SMouseDownEvent down{};
        down.wherePort = port;
        down.macEvent.what = mouseDown;
        down.macEvent.when = TickCount();
        down.macEvent.where = Global(port);
        LPane* hit = window_->FindSubPaneHitBy(h, v);
        ASSERT_NE(hit, nullptr);
        hit->Click(down);
        FlushEventQueue(GetMainEventQueue());
    }
    static Rect PortFrame(const LPane* pane) {
        Rect r{};
        pane->CalcPortFrameRect(r);
        return r;
    }

    ResFileRefNum file_ = kResFileNotOpened;
    std::unique_ptr<LWindow> window_;
    std::vector<std::unique_ptr<CImage>> images_;
    PageLog log_;
};

// The cells keep 4 : 5 and the grid is centred: in 300 x 400, 3 columns of 4 rows give cells
// of 100 x 100, cut to 80 x 100, the grid 240 wide starting at 30.
TEST_F(ThumbnailPageTest, CellsAreFourToFiveAndCentred) {
    CThumbnailListView* page = MakePage(4, 3);
    struct Case {
        int n;
        Rect frame;
    };
    for (const Case& c : {Case{1, {0, 30, 100, 110}}, Case{3, {0, 190, 100, 270}},
                          Case{4, {100, 30, 200, 110}}, Case{12, {300, 190, 400, 270}}}) {
        SThumbnail t;
        ASSERT_TRUE(page->GetThumbnailInfo(c.n, t)) << c.n;
        EXPECT_EQ(t.frame.left, c.frame.left) << c.n;
        EXPECT_EQ(t.frame.top, c.frame.top) << c.n;
        EXPECT_EQ(t.frame.right, c.frame.right) << c.n;
        EXPECT_EQ(t.frame.bottom, c.frame.bottom) << c.n;
    }
    SThumbnail none;
    EXPECT_FALSE(page->GetThumbnailInfo(13, none));
    EXPECT_FALSE(page->GetThumbnailInfo(0, none));

    // A wide, low page: 2 columns of 3 rows in 500 x 300 are cells of 250 x 100, cut to
    // 80 x 100 and centred at 170.
    page->ResizeFrameTo(500, 300, false);
    page->SetBounds(3, 2, false);
    SThumbnail t;
    ASSERT_TRUE(page->GetThumbnailInfo(6, t));
    EXPECT_EQ(t.frame.left, 250);
    EXPECT_EQ(t.frame.top, 200);
    EXPECT_EQ(t.frame.right - t.frame.left, 80);
    EXPECT_EQ(t.frame.bottom - t.frame.top, 100);
    EXPECT_FALSE(page->GetThumbnailInfo(7, t));

    struct Best {
        uint32_t rows, columns;
        int16_t width, height, bestWidth, bestHeight;
    };
    for (const Best& b : {Best{4, 3, 300, 400, 240, 400}, Best{3, 2, 500, 300, 160, 300},
                          Best{2, 2, 400, 150, 120, 150}, Best{1, 1, 90, 300, 90, 112},
                          Best{0, 3, 77, 55, 77, 55}}) {
        int16_t w = b.width, h = b.height;
        CThumbnailListView::CalcBestThumbnailViewFrameSize(b.rows, b.columns, w, h);
        EXPECT_EQ(w, b.bestWidth) << b.rows << "x" << b.columns;
        EXPECT_EQ(h, b.bestHeight) << b.rows << "x" << b.columns;
    }
}

TEST_F(ThumbnailPageTest, WindowMarginsByCellCount) {
    struct Case {
        int cells, top, left, bottom, right;
    };
    for (const Case& c :
         {Case{1, 36, 6, 35, 6}, Case{4, 36, 6, 35, 6}, Case{5, 10, 59, 9, 59},
          Case{6, 10, 59, 9, 59}, Case{7, 14, 29, 13, 29}, Case{12, 14, 29, 13, 29}}) {
        int32_t top = 0, left = 0, bottom = 0, right = 0;
        CThumbnailListView::GetViewMargin(top, left, bottom, right, c.cells);
        EXPECT_EQ(top, c.top) << c.cells;
        EXPECT_EQ(left, c.left) << c.cells;
        EXPECT_EQ(bottom, c.bottom) << c.cells;
        EXPECT_EQ(right, c.right) << c.cells;
    }
}

// A 60 x 40 image in an 80 x 100 cell of a twelve-cell page: margins 10 and 8, room 58 x 63;
// wider than high, so 58 wide and 40 x 58 / 60 = 38 high, centred in the room. A 30 x 90
// image is as high as the room (63) and 30 x 63 / 90 = 21 wide. The check box is 38 x 18,
// 31 from the cell's left and 28 above its bottom.
TEST_F(ThumbnailPageTest, ImagesFitTheirCells) {
    CThumbnailListView* page = MakePage(4, 3);
    ASSERT_EQ(page->AddThumbnail(NewImage(60, 40), false), 1);
    ASSERT_EQ(page->AddThumbnail(NewImage(30, 90), false), 2);
    SThumbnail t;
    ASSERT_TRUE(page->GetThumbnailInfo(1, t));
    ASSERT_NE(t.view, nullptr);
    EXPECT_EQ(t.view->GetImage(), t.image);
    Rect v = PortFrame(t.view);
    EXPECT_EQ(v.left, kLeft + 30 + 10);
    EXPECT_EQ(v.top, kTop + 0 + 8 + (63 - 38) / 2);
    EXPECT_EQ(v.right - v.left, 58);
    EXPECT_EQ(v.bottom - v.top, 38);
    ASSERT_NE(t.checkBox, nullptr);
    Rect box = PortFrame(t.checkBox);
    EXPECT_EQ(box.left, kLeft + 30 + 31);
    EXPECT_EQ(box.top, kTop + 100 - 28);
    EXPECT_EQ(box.right - box.left, 38);
    EXPECT_EQ(box.bottom - box.top, 18);

    ASSERT_TRUE(page->GetThumbnailInfo(2, t));
    v = PortFrame(t.view);
    EXPECT_EQ(v.right - v.left, 21);
    EXPECT_EQ(v.bottom - v.top, 63);
    EXPECT_EQ(v.left, kLeft + 110 + 10 + (58 - 21) / 2);
    EXPECT_EQ(v.top, kTop + 8);

    // Refitted when the page changes size: 2 x 2 cells in 300 x 400 are 150 x 187, margins 15
    // and 13, room 118 x 145, so the first image is 118 x 78.
    page->SetBounds(2, 2, false);
    page->ResizeFrameTo(300, 400, false);
    ASSERT_TRUE(page->GetThumbnailInfo(1, t));
    v = PortFrame(t.view);
    EXPECT_EQ(v.right - v.left, 118);
    EXPECT_EQ(v.bottom - v.top, 78);
}

// Numbers run on across bound pages; a full page refuses more, as does a null image.
TEST_F(ThumbnailPageTest, NumbersRunAcrossPagesAndAFullPageRefuses) {
    CThumbnailListView* first = MakePage(2, 2, kLeft, 280, 400);
    Fill(first, 4);
    EXPECT_TRUE(first->IsFull());
    EXPECT_EQ(first->AddThumbnail(NewImage(), false), 0);
    EXPECT_EQ(first->GetThumbnailCount(), 4u);
    CThumbnailListView* second = MakePage(2, 2, 320, 280, 400);
    EXPECT_EQ(second->AddThumbnail(nullptr, false), 0);
    Fill(second, 3);
    EXPECT_EQ(CThumbnailListView::GetCurrentListView(), second);
    EXPECT_EQ(CThumbnailListView::GetImageCount(), 7u);

    SThumbnail t;
    CThumbnailListView* holder = nullptr;
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(6, t, &holder));
    EXPECT_EQ(holder, second);
    EXPECT_EQ(t.number, 6);
    EXPECT_EQ(t.image, images_[5 + 1].get()); // the refused image was the fifth made
    Str255 title{};
    t.checkBox->GetDescriptor(title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "6");
    EXPECT_FALSE(CThumbnailListView::GetIndThumbnail(8, t));
    EXPECT_FALSE(CThumbnailListView::GetIndThumbnail(0, t));
    EXPECT_EQ(CThumbnailListView::GetThumbnailViewToIndex(nullptr), 0);
    ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(3, t));
    EXPECT_EQ(CThumbnailListView::GetThumbnailViewToIndex(t.view), 3);

    // An unbound page counts for nothing class-wide.
    CThumbnailListView* loose = MakePage(1, 1, 20, 100, 100, false);
    Fill(loose, 1);
    EXPECT_EQ(CThumbnailListView::GetImageCount(), 7u);
    EXPECT_EQ(CThumbnailListView::GetCurrentListView(), second);
    delete loose;

    // Values per thumbnail; number 0 is the focused one.
    CThumbnailListView::SetFocus(5, true);
    CThumbnailListView::SetImageValue(CImageValue(2.0, 300, 0), CImageValue(3.0, 300, 0), 0);
    CImageValue w, h;
    ASSERT_TRUE(CThumbnailListView::GetImageValue(w, h, 5));
    EXPECT_DOUBLE_EQ(w.Pixels(), 600.0);
    EXPECT_DOUBLE_EQ(h.Pixels(), 900.0);
    ASSERT_TRUE(CThumbnailListView::GetImageValue(w, h, 4));
    EXPECT_DOUBLE_EQ(w.Pixels(), 0.0);
}

// Thumbnail n is bit (n - 1) mod 32 of the mask: thumbnail 33 shares bit 0 with thumbnail 1.
TEST_F(ThumbnailPageTest, CheckMaskWrapsAfterThirtyTwo) {
    // Each page numbers on from the thumbnails there are when it is made.
    Fill(MakePage(4, 3), 12);
    CThumbnailListView* b = MakePage(4, 3, 320);
    Fill(b, 12);
    CThumbnailListView* c = MakePage(4, 3, 330);
    Fill(c, 10);
    SThumbnail last;
    ASSERT_TRUE(c->GetThumbnailInfo(10, last));
    EXPECT_EQ(last.number, 34);
    EXPECT_TRUE(CThumbnailListView::IsNonSelected());
    CThumbnailListView::SetSelect(33, true);
    CThumbnailListView::SetSelect(14, true);
    EXPECT_EQ(CThumbnailListView::GetThumbnailCheckState(), (1u << 0) | (1u << 13));
    EXPECT_FALSE(CThumbnailListView::IsNonSelected());
    EXPECT_TRUE(c->GetCheck(9));
    EXPECT_TRUE(b->GetCheck(2));

    // Writing sets thumbnails 2 and 34 from bit 1 and clears 14 and 33.
    CThumbnailListView::SetThumbnailCheckState(1u << 1);
    EXPECT_TRUE(CThumbnailListView::IsSelect(2));
    EXPECT_TRUE(CThumbnailListView::IsSelect(34));
    EXPECT_FALSE(CThumbnailListView::IsSelect(33));
    EXPECT_FALSE(CThumbnailListView::IsSelect(14));
    EXPECT_FALSE(CThumbnailListView::IsSelect(35));

    TArray<CImage*> checked;
    CThumbnailListView::GetAllImage(checked, true);
    ASSERT_EQ(checked.GetCount(), 2u);
    EXPECT_EQ(checked[1], images_[1].get());
    EXPECT_EQ(checked[2], images_[33].get());
    CThumbnailListView::SetSelectAll(true);
    EXPECT_TRUE(CThumbnailListView::IsAllSelected());
    TArray<CImage*> all;
    CThumbnailListView::GetAllImage(all, false);
    EXPECT_EQ(all.GetCount(), 34u);
}

// A click on an unfocused thumbnail's frame focuses it: 'TFCi' then 'TFCd'. A click on the
// check box of another toggles the box and leaves the focus. A second click at once at the
// same place is a double click: the thumbnail has the focus, only 'TFDc' follows.
TEST_F(ThumbnailPageTest, ClicksMoveFocusThenDoubleClick) {
    CThumbnailListView* page = MakePage(4, 3);
    Fill(page, 3);
    const short h2 = kLeft + 110 + 40, v2 = kTop + 5; // top of the second cell's frame
    ClickAt(h2, v2);
    EXPECT_EQ(log_.entries, (std::vector<std::string>{"TFCi 2", "TFCd 2"}));
    EXPECT_EQ(CThumbnailListView::GetFocus(), 2);
    EXPECT_FALSE(CThumbnailListView::WasViewClicked());

    log_.entries.clear();
    SThumbnail third;
    ASSERT_TRUE(page->GetThumbnailInfo(3, third));
    const Rect box = PortFrame(third.checkBox);
    ClickAt(short(box.left + 5), short(box.top + 9));
    EXPECT_TRUE(log_.entries.empty());
    EXPECT_EQ(CThumbnailListView::GetFocus(), 2);
    EXPECT_TRUE(page->GetCheck(3));

    log_.entries.clear();
    ClickAt(h2, v2);
    ClickAt(h2, v2);
    EXPECT_EQ(log_.entries, (std::vector<std::string>{"TFDc"}));

    // A click on the first thumbnail's image moves the focus there; only one thumbnail holds it.
    log_.entries.clear();
    SThumbnail first;
    ASSERT_TRUE(page->GetThumbnailInfo(1, first));
    const Rect image = PortFrame(first.view);
    ClickAt(short(image.left + 10), short(image.top + 10));
    EXPECT_EQ(log_.entries, (std::vector<std::string>{"TFCi 1", "TFCd 1"}));
    EXPECT_TRUE(page->IsFocus(1));
    EXPECT_FALSE(page->IsFocus(2));
    EXPECT_EQ(CImageView::GetFocusImageView(), first.view);
}

// A double click is timed by the presses as they were made, not as they are handled: two
// presses made 20 ticks apart are one double click though the first takes a second to handle,
// and so are presses 30 ticks apart (the double-click time); 31 or 40 apart are two clicks.
TEST_F(ThumbnailPageTest, DoubleClickTimedByThePressesNotTheirHandling) {
    struct Case {
        UInt32 apartTicks;
        std::vector<std::string> second; // what the second press tells
    };
    const Case cases[] = {
        {20, {"TFDc"}},
        {30, {"TFDc"}},
        {31, {}},
        {40, {}},
    };
    CThumbnailListView* page = MakePage(4, 3);
    Fill(page, 3);
    window_->UpdatePort();
    const Point at = Global(Point{short(kTop + 5), short(kLeft + 110 + 40)}); // second frame
    fv::clock::ScopedSimulatedTime simulated(0);
    // Ticks in microseconds, a little over so that rounding never takes one away.
    const auto ticks = [](UInt32 n) { return uint64_t(n) * 1000000 / 60 + 100; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apartTicks);
        fv::clock::Advance(ticks(600)); // far from the case before
        CThumbnailListView::SetFocus(1, true);
        log_.entries.clear();
        fv::events::SetInputState(at, 0, false);
        // Both presses wait in the queue, as the window server's input thread posts them.
        PostMouse(kEventMouseDown, at);
        PostMouse(kEventMouseUp, at);
        fv::clock::Advance(ticks(c.apartTicks));
        PostMouse(kEventMouseDown, at);
        PostMouse(kEventMouseUp, at);

        EventRecord first{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &first));
        window_->ClickInContent(first);
        EXPECT_EQ(log_.entries, (std::vector<std::string>{"TFCi 2", "TFCd 2"}));
        fv::clock::Advance(ticks(60)); // the focus change took a second

        log_.entries.clear();
        EventRecord second{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &second));
        window_->ClickInContent(second);
        EXPECT_EQ(log_.entries, c.second);
        FlushEventQueue(GetMainEventQueue());
    }
}

// While selection changes are locked, a click moves no focus and the image view under it
// does not get it.
TEST_F(ThumbnailPageTest, LockedPageKeepsTheFocus) {
    CThumbnailListView* page = MakePage(4, 3);
    Fill(page, 2);
    CThumbnailListView::SetFocus(1, true);
    page->DisableSelChange();
    log_.entries.clear();
    SThumbnail second;
    ASSERT_TRUE(page->GetThumbnailInfo(2, second));
    PageLog viewLog;
    second.view->AddListener(&viewLog);
    const Rect image = PortFrame(second.view);
    ClickAt(short(image.left + 10), short(image.top + 10));
    EXPECT_TRUE(log_.entries.empty());
    EXPECT_TRUE(viewLog.entries.empty());
    EXPECT_EQ(CThumbnailListView::GetFocus(), 1);

    page->EnableSelChange();
    page->EnableSelChange(); // never below zero
    ClickAt(short(image.left + 12), short(image.top + 20));
    EXPECT_EQ(CThumbnailListView::GetFocus(), 2);
    ASSERT_FALSE(viewLog.entries.empty());
    EXPECT_EQ(viewLog.entries.front(), "mCVw");
}

// Class-wide focus moves: the old thumbnail quietly loses it, the new page tells both steps.
TEST_F(ThumbnailPageTest, SetFocusAcrossPages) {
    CThumbnailListView* a = MakePage(2, 2, kLeft, 280, 400);
    Fill(a, 4);
    CThumbnailListView* b = MakePage(2, 2, 320, 280, 400);
    Fill(b, 2);
    CThumbnailListView::SetFocus(2, true);
    log_.entries.clear();
    CThumbnailListView::SetFocus(6, true);
    EXPECT_EQ(log_.entries, (std::vector<std::string>{"TFCi 6", "TFCd 6"}));
    EXPECT_FALSE(a->IsFocus(2));
    EXPECT_TRUE(b->IsFocus(2));
    EXPECT_EQ(b->FindFocus(), 2);
    EXPECT_EQ(a->FindFocus(), 0);
    log_.entries.clear();
    CThumbnailListView::SetFocus(6, true);
    EXPECT_TRUE(log_.entries.empty());
}

// The frames as drawn: the page's grey between the cells, a light ring round an unfocused
// thumbnail, a blue one round the focused thumbnail.
TEST_F(ThumbnailPageTest, FramesDrawnInFocusAndFrameColours) {
    CThumbnailListView* page = MakePage(4, 3);
    Fill(page, 2);
    CThumbnailListView::SetFocus(2, true);
    window_->UpdatePort();
    WindowRef w = window_->GetMacWindow();
    EXPECT_EQ(WindowPixel(w, kLeft + 5, kTop + 50), 0xAAAAAAu);  // left of the grid
    EXPECT_EQ(WindowPixel(w, kLeft + 70, kTop + 4), 0xDDDDDDu);  // first cell's ring
    EXPECT_EQ(WindowPixel(w, kLeft + 150, kTop + 4), 0x0000FFu); // second cell's ring
    EXPECT_EQ(WindowPixel(w, kLeft + 230, kTop + 4), 0xAAAAAAu); // third cell is empty
    // Without check boxes every thumbnail is checked when drawn, and none shows its box.
    CThumbnailListView::SetCheckButtonOffMode(true);
    window_->UpdatePort();
    EXPECT_TRUE(CThumbnailListView::IsAllSelected());
    SThumbnail t;
    ASSERT_TRUE(page->GetThumbnailInfo(1, t));
    EXPECT_FALSE(t.checkBox->IsVisible());
}

TEST_F(ThumbnailPageTest, CleanupDeletesPagesAndImages) {
    CThumbnailListView* page = MakePage(2, 2);
    Fill(page, 3);
    uint32_t purpose = 0, size = 0;
    CImage* first = images_[0].get();
    CThumbnailListView::SetCurrentItemID(0xA0000001, 0, first);
    ASSERT_TRUE(CThumbnailListView::GetCurrentItemID(&purpose, &size, first));
    EXPECT_EQ(purpose, 0xA0000001u);
    CImage* stranger = NewImage();
    EXPECT_FALSE(CThumbnailListView::GetCurrentItemID(&purpose, &size, stranger));
    for (auto& image : images_)
        if (image.get() != stranger)
            (void)image.release();
    CThumbnailListView::Cleanup(true);
    EXPECT_EQ(CThumbnailListView::GetCurrentListView(), nullptr);
    EXPECT_EQ(CThumbnailListView::GetImageCount(), 0u);
    EXPECT_TRUE(window_->GetSubPanes().empty());
}

} // namespace
} // namespace fv::test
