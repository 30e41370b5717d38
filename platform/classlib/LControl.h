// A control: a pane with a value within a range that broadcasts its value message when the
// value changes or when it is clicked.
//
// Layout description, after the pane description: the value message, the value, the minimum
// and the maximum (32 bits each).
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LPane.h"

class LControl : public LPane, public LBroadcaster {
public:
    static constexpr ClassIDT class_ID = 'cntl';

    LControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
             SInt32 inMinValue, SInt32 inMaxValue);
    explicit LControl(LStream* inStream);

    MessageT GetValueMessage() const { return mValueMessage; }
    void SetValueMessage(MessageT inMessage) { mValueMessage = inMessage; }

    // Kept within [min, max]; a change broadcasts the value message with the value.
    void SetValue(SInt32 inValue) override;
    SInt32 GetValue() const override { return mValue; }
    virtual void SetMinValue(SInt32 inMinValue);
    SInt32 GetMinValue() const { return mMinValue; }
    virtual void SetMaxValue(SInt32 inMaxValue);
    SInt32 GetMaxValue() const { return mMaxValue; }

    // Acts as a click on the hot spot would, without a mouse.
    virtual void SimulateHotSpotClick(SInt16 inHotSpot);
    virtual void BroadcastValueMessage();

protected:
    // The value changed (already stored).
    virtual void ValueChanged() {}
    // A hot spot was clicked and released inside: the control's own action.
    virtual void HotSpotResult(SInt16 inHotSpot);
    // The hot spot shows pressed (or not).
    virtual void HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside);

    MessageT mValueMessage = msg_Nothing;
    SInt32 mValue = 0;
    // The value a layout gave, before it was held to the range (a pop-up's range comes with
    // its menu, after the control's description).
    SInt32 mLayoutValue = 0;
    SInt32 mMinValue = 0;
    SInt32 mMaxValue = 0;
};
