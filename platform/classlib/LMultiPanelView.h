// A view that shows one of several panels (views) at a time, filling its frame. A panel is
// built from its layout when first shown, or added ready-made. Listening to a broadcaster
// (a tab control, a pop-up), the view switches to the panel the switch message names by its
// value.
//
// Layout description, after the view's: the switch message (32 bits), the panel count
// (16 bits) and each panel's layout id (16 bits).
#pragma once

#include "classlib/LListener.h"
#include "classlib/LView.h"

#include <vector>

class LMultiPanelView : public LView, public LListener {
public:
    static constexpr ClassIDT class_ID = 'mpvw';

    LMultiPanelView(const SPaneInfo& inPaneInfo, MessageT inSwitchMessage);
    explicit LMultiPanelView(LStream* inStream);

    UInt16 GetPanelCount() const { return static_cast<UInt16>(mPanels.size()); }
    // 1-based; 0 before the first switch.
    UInt16 GetCurrentIndex() const { return mCurrentIndex; }
    LView* GetCurrentPanel() const { return GetPanel(mCurrentIndex); }
    // The panel, null when it is not built yet (or out of range).
    LView* GetPanel(UInt16 inIndex) const;
    ResIDT GetPanelLayoutID(UInt16 inIndex) const;
    MessageT GetSwitchMessage() const { return mSwitchMessage; }
    void SetSwitchMessage(MessageT inMessage) { mSwitchMessage = inMessage; }

    // Adds a panel at `inIndex` (past the count: last) from its layout id, or ready-made
    // (`inPanel`, which the view then owns and hides); answers its index.
    UInt16 AddPanel(ResIDT inLayoutID, LView* inPanel, UInt16 inIndex);
    // Builds the panel when needed and shows it in place of the current one; an index out
    // of range changes nothing. A panel whose layout builds nothing throws err_NilPointer.
    void SwitchToPanel(UInt16 inIndex, Boolean inRefresh = true);
    // Builds the panel (in the view's frame, hidden) when it is not built yet.
    LView* CreatePanel(UInt16 inIndex);

    void ListenToMessage(MessageT inMessage, void* ioParam) override;

private:
    struct Panel {
        ResIDT layoutID = 0;
        LView* view = nullptr;
    };
    void FitPanel(LView* inPanel);

    MessageT mSwitchMessage = msg_Nothing;
    std::vector<Panel> mPanels;
    UInt16 mCurrentIndex = 0;
};
