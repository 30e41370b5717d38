// Radio buttons and the view that makes a group of them: a click turns a button on (never
// off); the group turns its other buttons off when one comes on, and its value is the pane id
// of the button that is on. Any control inside the group that says so when it comes on
// (ControlTurnedOn) is one of its buttons, as sticky bevel buttons of a tool bar are.
//
// Layout descriptions: a radio button as a check box; a radio group view as a view, then the
// pane id of the button on at first (32 bits, 0 for none).
#pragma once

#include "classlib/LControlPane.h"
#include "classlib/LView.h"

class LRadioButton : public LControlPane {
public:
    static constexpr ClassIDT class_ID = 'rdbt';

    LRadioButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                 ConstStringPtr inTitle);
    explicit LRadioButton(LStream* inStream);

protected:
    void HotSpotResult(SInt16 inHotSpot) override;
    // A button that came on tells the group around it.
    void ValueChanged() override;
};

class LRadioGroupView : public LView, public LBroadcaster {
public:
    static constexpr ClassIDT class_ID = 'rgpv';

    explicit LRadioGroupView(const SPaneInfo& inPaneInfo, PaneIDT inCurrentRadioID = 0);
    explicit LRadioGroupView(LStream* inStream);

    // The button that is on (null when none).
    LControl* GetCurrentRadioButton() const { return mCurrentRadio; }
    PaneIDT GetCurrentRadioID() const;
    // Turns that button on (and the others off).
    void SetCurrentRadioID(PaneIDT inRadioID);
    SInt32 GetValue() const override { return static_cast<SInt32>(GetCurrentRadioID()); }
    void SetValue(SInt32 inValue) override { SetCurrentRadioID(inValue); }

    // A button of the group came on: the one on before goes off, and the group broadcasts its
    // class id with the new button's pane id.
    void RadioTurnedOn(LControl* inRadio);
    // Tells the group around a control (if any) that the control came on.
    static void ControlTurnedOn(LControl* inControl);

protected:
    void FinishCreateSelf() override;

private:
    LControl* mCurrentRadio = nullptr;
    PaneIDT mInitialRadioID = 0;
};
