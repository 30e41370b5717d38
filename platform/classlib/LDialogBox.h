// A dialog box: a window that listens to every control inside it, passes their messages on
// to its super commander when that is a listener (a dialog handler), and answers Return and
// Enter with its default button, Escape and Command-period with its cancel button.
//
// Layout description, after the window's: the pane ids of the default and the cancel button
// (32 bits each; 0 for none).
#pragma once

#include "classlib/LListener.h"
#include "classlib/LWindow.h"

constexpr MessageT msg_OK = 900;
constexpr MessageT msg_Cancel = 901;

class LDialogBox : public LWindow, public LListener {
public:
    static constexpr ClassIDT class_ID = 'dlog';

    LDialogBox(const SPaneInfo& inPaneInfo, const SWindowInfo& inWindowInfo, LCommander* inSuper);
    explicit LDialogBox(LStream* inStream);

    void SetDefaultButton(PaneIDT inButtonID) { mDefaultButtonID = inButtonID; }
    PaneIDT GetDefaultButtonID() const { return mDefaultButtonID; }
    void SetCancelButton(PaneIDT inButtonID) { mCancelButtonID = inButtonID; }
    PaneIDT GetCancelButtonID() const { return mCancelButtonID; }

    // Makes the dialog box listen to every control inside it.
    void LinkToControls();

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

protected:
    void FinishCreateSelf() override;

private:
    // Clicks the button when it is an enabled control; false when there is none.
    bool ClickButton(PaneIDT inButtonID);

    PaneIDT mDefaultButtonID = 0;
    PaneIDT mCancelButtonID = 0;
};
