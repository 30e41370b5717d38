// Scope guards over the current port's colours and pen: what they change is put back at the
// end of the scope.
#pragma once

#include "toolbox/QuickDrawPorts.h"

namespace fv::qd {

// Keeps the foreground and background colours and the pen; optionally starts the scope with a
// normal pen, black on white.
class StColorPenState {
public:
    explicit StColorPenState(bool inNormalize = true) {
        GetForeColor(&mFore);
        GetBackColor(&mBack);
        GetPenState(&mPen);
        if (inNormalize) {
            PenNormal();
            ForeColor(blackColor);
            BackColor(whiteColor);
        }
    }
    ~StColorPenState() {
        RGBForeColor(&mFore);
        RGBBackColor(&mBack);
        SetPenState(&mPen);
    }
    StColorPenState(const StColorPenState&) = delete;
    StColorPenState& operator=(const StColorPenState&) = delete;

private:
    RGBColor mFore{};
    RGBColor mBack{};
    PenState mPen{};
};

// Black on white for a copy, so that the port's colours do not tint what is copied.
using StBlackOnWhite = StColorPenState;

} // namespace fv::qd
