/*
 * Switches off the previous button of a group when another comes on. A radio button whose value
 * becomes nonzero looks up through its superviews for a group, which records it as current, sets
 * the old one to 0 and broadcasts the new pane id. The group holds only a pointer to the current
 * button; its own value is derived from that button's id.
 */
#include "classlib/LRadioButton.h"

#include "classlib/LStream.h"

LRadioButton::LRadioButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                           ConstStringPtr inTitle)
    : LControlPane(inPaneInfo, radioButProc, inTitle, inValueMessage, inValue, 0, 1) {}

LRadioButton::LRadioButton(LStream* inStream) : LControlPane(inStream, radioButProc) {}

void LRadioButton::HotSpotResult(SInt16) {
    SetValue(1);
}

void LRadioButton::ValueChanged() {
    LControlPane::ValueChanged();
    // Going off is not reported, so the group's SetValue(0) on the previous button does not come
    // back to it as a new choice.
    if (mValue != 0)
        LRadioGroupView::ControlTurnedOn(this);
}

void LRadioGroupView::ControlTurnedOn(LControl* inControl) {
    for (LView* view = inControl->GetSuperView(); view; view = view->GetSuperView()) {
        // The nearest group wins: with nested groups a button affects only the inner one, and
        // outside a group nothing happens.
        if (auto* group = dynamic_cast<LRadioGroupView*>(view)) {
            group->RadioTurnedOn(inControl);
            return;
        }
    }
}

LRadioGroupView::LRadioGroupView(const SPaneInfo& inPaneInfo, PaneIDT inCurrentRadioID)
    : LView(inPaneInfo), mInitialRadioID(inCurrentRadioID) {}

LRadioGroupView::LRadioGroupView(LStream* inStream) : LView(inStream) {
    SInt32 id = 0;
    *inStream >> id;
    mInitialRadioID = id;
}

void LRadioGroupView::FinishCreateSelf() {
    // The first button found on becomes the current one; any other that is on goes off.
    ForEachPane([this](LPane* pane) {
        auto* radio = dynamic_cast<LControl*>(pane);
        if (radio && radio->GetValue() != 0 && radio != mCurrentRadio)
            RadioTurnedOn(radio);
    });
    if (mInitialRadioID != 0)
        SetCurrentRadioID(mInitialRadioID);
}

PaneIDT LRadioGroupView::GetCurrentRadioID() const {
    return mCurrentRadio ? mCurrentRadio->GetPaneID() : 0;
}

void LRadioGroupView::SetCurrentRadioID(PaneIDT inRadioID) {
    // An id that is not found, or belongs to a pane that is no control, leaves the current choice
    // as it is.
    auto* radio = dynamic_cast<LControl*>(FindPaneByID(inRadioID));
    if (radio)
        radio->SetValue(1);
}

void LRadioGroupView::RadioTurnedOn(LControl* inRadio) {
    // A repeated report from the current button would otherwise switch it off as its own
    // predecessor and broadcast again.
    if (inRadio == mCurrentRadio)
        return;
    LControl* previous = mCurrentRadio;
    mCurrentRadio = inRadio;
    if (previous)
        previous->SetValue(0);
    PaneIDT id = inRadio->GetPaneID();
    // The parameter points to a local variable, so a listener that needs the id later must copy
    // it.
    BroadcastMessage(class_ID, &id);
}
