/*
 * Connects the controls in a window to a dialog handler. Once the window's contents are finished,
 * the box adds itself as listener to the controls, and their messages pass through it to the
 * super-commander. Return, Enter, Escape and Command-period become simulated clicks, so they take
 * the same path as the mouse.
 */
#include "classlib/LDialogBox.h"

#include "classlib/LControl.h"
#include "classlib/LStream.h"
#include "toolbox/Controls.h"

LDialogBox::LDialogBox(const SPaneInfo& inPaneInfo, const SWindowInfo& inWindowInfo,
                       LCommander* inSuper)
    : LWindow(inPaneInfo, inWindowInfo, inSuper) {}

LDialogBox::LDialogBox(LStream* inStream) : LWindow(inStream) {
    SInt32 defaultID = 0;
    SInt32 cancelID = 0;
    *inStream >> defaultID >> cancelID;
    mDefaultButtonID = defaultID;
    mCancelButtonID = cancelID;
}

void LDialogBox::FinishCreateSelf() {
    LWindow::FinishCreateSelf();
    LinkToControls();
}

void LDialogBox::LinkToControls() {
    ForEachPane([this](LPane* pane) {
        // The HasListener test lets this run again after panes are added, linking only the new
        // controls.
        if (auto* control = dynamic_cast<LControl*>(pane); control && !control->HasListener(this))
            control->AddListener(this);
    });
}

void LDialogBox::ListenToMessage(MessageT inMessage, void* ioParam) {
    // The super-commander need not be a listener; if it is not, the message stops here.
    if (auto* listener = dynamic_cast<LListener*>(GetSuperCommander()))
        listener->ListenToMessage(inMessage, ioParam);
}

bool LDialogBox::ClickButton(PaneIDT inButtonID) {
    if (inButtonID == 0)
        return false;
    auto* button = dynamic_cast<LControl*>(FindPaneByID(inButtonID));
    // A disabled or hidden button reports false, so the key is not used up.
    if (!button || !button->IsEnabled() || !button->IsVisible())
        return false;
    button->SimulateHotSpotClick(kControlButtonPart);
    return true;
}

Boolean LDialogBox::HandleKeyPress(const EventRecord& inKeyEvent) {
    const unsigned char ch = static_cast<unsigned char>(inKeyEvent.message & charCodeMask);
    if ((ch == char_Return || ch == char_Enter) && ClickButton(mDefaultButtonID))
        return true;
    const bool cancelKey = ch == char_Escape || ((inKeyEvent.modifiers & cmdKey) && ch == '.');
    if (cancelKey && ClickButton(mCancelButtonID))
        return true;
    // Reached also when Return or Escape found no button to click, so the key can still climb the
    // commander chain.
    return LWindow::HandleKeyPress(inKeyEvent);
}
