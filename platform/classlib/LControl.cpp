/*
 * Holds a value inside a range and tells listeners about it. SetValue clamps, stores, calls
 * ValueChanged and then broadcasts, so both see the new value. A click ends in HotSpotResult,
 * which broadcasts even though the value may be the same.
 */
#include "classlib/LControl.h"

#include "classlib/LStream.h"

#include <algorithm>

LControl::LControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                   SInt32 inMinValue, SInt32 inMaxValue)
    : LPane(inPaneInfo), mValueMessage(inValueMessage), mMinValue(inMinValue),
      mMaxValue(std::max(inMinValue, inMaxValue)) {
    // The maximum was raised to at least the minimum first, as std::clamp requires: a range of 5
    // to 3 becomes 5 to 5.
    mValue = std::clamp(inValue, mMinValue, mMaxValue);
}

LControl::LControl(LStream* inStream) : LPane(inStream) {
    SInt32 message = 0;
    *inStream >> message >> mValue >> mMinValue >> mMaxValue;
    mValueMessage = message;
    // Must be saved before the clamp below, which can lose the value from the layout.
    mLayoutValue = mValue;
    mMaxValue = std::max(mMinValue, mMaxValue);
    mValue = std::clamp(mValue, mMinValue, mMaxValue);
}

void LControl::SetValue(SInt32 inValue) {
    inValue = std::clamp(inValue, mMinValue, mMaxValue);
    if (inValue == mValue)
        return;
    mValue = inValue;
    ValueChanged();
    BroadcastValueMessage();
}

void LControl::SetMinValue(SInt32 inMinValue) {
    mMinValue = inMinValue;
    // A minimum above the maximum pushes it up: with 0 to 10 and value 3, a minimum of 12 makes
    // all three 12. The value then changes without a broadcast.
    mMaxValue = std::max(mMaxValue, mMinValue);
    if (mValue < mMinValue) {
        mValue = mMinValue;
        ValueChanged();
    }
}

void LControl::SetMaxValue(SInt32 inMaxValue) {
    mMaxValue = inMaxValue;
    mMinValue = std::min(mMinValue, mMaxValue);
    if (mValue > mMaxValue) {
        mValue = mMaxValue;
        ValueChanged();
    }
}

void LControl::SimulateHotSpotClick(SInt16 inHotSpot) {
    if (!IsEnabled())
        return;
    HotSpotAction(inHotSpot, true, false);
    HotSpotAction(inHotSpot, false, true);
    HotSpotResult(inHotSpot);
}

void LControl::BroadcastValueMessage() {
    if (mValueMessage == msg_Nothing)
        return;
    // Listeners get a copy, so writing through the pointer does not alter the control.
    SInt32 value = mValue;
    BroadcastMessage(mValueMessage, &value);
}

void LControl::HotSpotResult(SInt16) {
    BroadcastValueMessage();
}

void LControl::HotSpotAction(SInt16, Boolean, Boolean) {}
