/*
 * Keeps a list of panels, each a layout ID and a view that stays null until it is built or
 * supplied. The switch message takes ListenToMessage to SwitchToPanel, which has CreatePanel build
 * the view if needed, hides the current panel and shows the new one. Callers count panels from 1,
 * so the vector is read at index minus 1, and a current index of 0 means no panel was chosen yet.
 */
#include "classlib/LMultiPanelView.h"

#include "classlib/LException.h"
#include "classlib/LStream.h"
#include "classlib/LWindow.h"
#include "classlib/UReanimator.h"

namespace {

// At most this many panels come from a layout.
constexpr UInt16 kMaxLayoutPanels = 256;

} // namespace

LMultiPanelView::LMultiPanelView(const SPaneInfo& inPaneInfo, MessageT inSwitchMessage)
    : LView(inPaneInfo), mSwitchMessage(inSwitchMessage) {}

LMultiPanelView::LMultiPanelView(LStream* inStream) : LView(inStream) {
    SInt32 message = 0;
    *inStream >> message;
    mSwitchMessage = message;
    UInt16 count = 0;
    *inStream >> count;
    if (count > kMaxLayoutPanels)
        Throw_(err_BadLayout);
    for (UInt16 i = 0; i < count; ++i) {
        SInt16 layout = 0;
        *inStream >> layout;
        mPanels.push_back(Panel{layout, nullptr});
    }
}

LView* LMultiPanelView::GetPanel(UInt16 inIndex) const {
    return inIndex >= 1 && inIndex <= mPanels.size() ? mPanels[inIndex - 1].view : nullptr;
}

ResIDT LMultiPanelView::GetPanelLayoutID(UInt16 inIndex) const {
    return inIndex >= 1 && inIndex <= mPanels.size() ? mPanels[inIndex - 1].layoutID : 0;
}

UInt16 LMultiPanelView::AddPanel(ResIDT inLayoutID, LView* inPanel, UInt16 inIndex) {
    // An index of 0 or past the count appends. This position is zero-based but mCurrentIndex is
    // not: inserting at 2 gives 1 here, so current panel 2 becomes 3 while current panel 1 stays.
    const size_t at = inIndex >= 1 && inIndex <= mPanels.size() ? inIndex - 1u : mPanels.size();
    mPanels.insert(mPanels.begin() + static_cast<long>(at), Panel{inLayoutID, inPanel});
    if (inPanel) {
        inPanel->Hide();
        inPanel->PutInside(this);
    }
    // The shown panel keeps its place in the list.
    if (mCurrentIndex > at)
        ++mCurrentIndex;
    return static_cast<UInt16>(at + 1);
}

void LMultiPanelView::FitPanel(LView* inPanel) {
    Rect panel{};
    inPanel->CalcPortFrameRect(panel);
    // Both frames are in window coordinates, so the difference of their corners is the move: a
    // panel at left 10 in a view at left 30 moves by 20.
    inPanel->MoveBy(mFrame.left - panel.left, mFrame.top - panel.top, false);
    inPanel->ResizeFrameTo(static_cast<SInt16>(mFrame.right - mFrame.left),
                           static_cast<SInt16>(mFrame.bottom - mFrame.top), false);
}

LView* LMultiPanelView::CreatePanel(UInt16 inIndex) {
    if (inIndex < 1 || inIndex > mPanels.size())
        return nullptr;
    Panel& panel = mPanels[inIndex - 1];
    if (panel.view)
        return panel.view;
    LWindow* window = GetWindow();
    // Made inside this view, so that its controls find their window.
    LPane* made = UReanimator::ReadObjects('PPob', panel.layoutID, window, this);
    auto* view = dynamic_cast<LView*>(made);
    // A null result fails the cast too, and deleting null does nothing, so both cases end in the
    // same error.
    if (!view) {
        delete made;
        Throw_(err_NilPointer);
    }
    view->Hide();
    FitPanel(view);
    panel.view = view;
    return view;
}

void LMultiPanelView::SwitchToPanel(UInt16 inIndex, Boolean inRefresh) {
    if (inIndex < 1 || inIndex > mPanels.size() || inIndex == mCurrentIndex)
        return;
    // Built before anything changes: if this throws, the current panel stays shown and current.
    LView* next = CreatePanel(inIndex);
    if (LView* current = GetCurrentPanel())
        current->Hide();
    mCurrentIndex = inIndex;
    next->Show();
    if (inRefresh)
        Refresh();
}

void LMultiPanelView::ListenToMessage(MessageT inMessage, void* ioParam) {
    // The parameter is read as a pointer to an SInt32, so whoever sends the switch message must
    // pass one or null.
    if (inMessage == mSwitchMessage && ioParam)
        SwitchToPanel(static_cast<UInt16>(*static_cast<SInt32*>(ioParam)));
}
