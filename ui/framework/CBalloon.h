// Help tags of a window's controls. A window describes its tags with a table from pane ids to
// texts of string lists and calls SetBalloonHelp when it is built; the attachment, on the top
// commander, sees every event the data source handles and shows a control's tag once the mouse
// has rested on it for a second, replaces it when the mouse moves on, and hides it when the
// mouse leaves, a button is pressed, or the window or the application goes to the background.
// A clicked control shows no tag again until the mouse has left it.
#pragma once

#include "classlib/LAttachment.h"
#include "classlib/LWindow.h"

#include <vector>

// One row of a window's table.
struct SBalloonTip {
    uint32_t paneID;
    int16_t listID;
    int16_t index;
};

// What a window whose tags depend on its state answers.
class CBalloonHandler {
public:
    virtual ~CBalloonHandler() = default;
    // Before a tag is shown (`tip` holds the pane id and zeroes): true uses the table's text;
    // false means the handler put the list id and index of the text to show into `tip`.
    virtual bool GetBalloonStrByPaneID(SBalloonTip* tip, LPane* pane);
    // At every event while the mouse stays on the pane whose tag is shown (`tip` holds its
    // pane id and text): false has the tag shown again, after the delay, with its text asked
    // anew.
    virtual bool GetBalloonConfirmStrByPaneID(SBalloonTip* tip);
    // Whether the pane's tag applies to the connected device (the attachment does not ask).
    virtual bool GetIgnoreBalloonByPaneID(long paneID);
};

class CBalloon : public LAttachment {
public:
    // The mouse rests this long on a control before its tag shows.
    static constexpr UInt32 kDelayTicks = 60;

    CBalloon(LWindow* inWindow, const SBalloonTip* inTips, short inCount,
             CBalloonHandler* inHandler);
    ~CBalloon() override;

    // The windows of all live attachments.
    static const std::vector<LWindow*>& GetTargetWindows() { return sTargetWindows; }
    static void AddTargetWindow(LWindow* inWindow) { sTargetWindows.push_back(inWindow); }
    long GetShownPane() const { return mShownPane; }
    bool IsDelayRunning() const { return mDelayRunning; }

protected:
    void ExecuteSelf(MessageT inMessage, void* ioParam) override;

private:
    const SBalloonTip* FindTip(LPane*& ioPane) const;
    void Forget();
    void Show(LPane* inPane, const SBalloonTip& inTip);

    LWindow* mWindow;
    std::vector<SBalloonTip> mTips;
    long mShownPane = -1;
    int16_t mShownList = 0;
    int16_t mShownIndex = 0;
    bool mTagShown = false;
    bool mDelayRunning = false;
    long mDelayPane = 0;
    UInt32 mDelayStart = 0;
    // The control last clicked: its tag stays away until the pointer has left it, as the user
    // is at work with it and the tag would cover what the click changed.
    long mClickedPane = -1;
    CBalloonHandler* mHandler;

    static std::vector<LWindow*> sTargetWindows;
};

// Makes the attachment for the window, adds it to the top commander (which owns it) and
// answers it.
CBalloon* SetBalloonHelp(LWindow* inWindow, SBalloonTip* inTips, short inCount,
                         CBalloonHandler* inHandler);
// Takes the attachment off the top commander and deletes it; null does nothing.
void CloseBalloonHelp(CBalloon* inBalloon);
