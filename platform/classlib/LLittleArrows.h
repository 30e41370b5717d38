// Little arrows: an up and a down arrow beside a field. Each step of a held arrow moves the
// value by one within the range (up adds), and every change broadcasts the value message
// with the new value. A listener that wants the steps alone keeps the range at -1 to 1 and
// puts the value back to 0 after each.
//
// Layout description: the control's (value message, value, minimum, maximum), then a title
// (a Pascal string, not shown).
#pragma once

#include "classlib/LControlPane.h"

class LLittleArrows : public LControlPane {
public:
    static constexpr ClassIDT class_ID = 'larr';

    LLittleArrows(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                  SInt32 inMinValue, SInt32 inMaxValue);
    explicit LLittleArrows(LStream* inStream);
    ~LLittleArrows() override;

    // One step: +1 for the up arrow (kControlUpButtonPart), -1 for the down arrow.
    void Step(SInt16 inHotSpot);

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;

private:
    static void TrackAction(ControlRef inControl, ControlPartCode inPart);
    static LLittleArrows* sTracking;
};
