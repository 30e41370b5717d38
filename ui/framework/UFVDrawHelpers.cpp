/*
 * Gives the pixels of whichever port is current and blends a rectangle there toward a colour by
 * setting the pen and foreground, painting, and putting both back.
 */
#include "ui/framework/UFVDrawHelpers.h"

namespace UFVDraw {

const BitMap* PortBits() {
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    return GetPortBitMapForCopyBits(port);
}

void BlendRect(const Rect& inRect, const RGBColor& inToward, UInt16 inWeight) {
    Rect r = inRect;
    // An empty or inverted rectangle leaves before any port state changes.
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    RGBColor fore;
    GetForeColor(&fore);
    PenState pen;
    GetPenState(&pen);
    const RGBColor weight = Grey(inWeight);
    OpColor(&weight);
    RGBForeColor(&inToward);
    PenMode(blend);
    PaintRect(&r);
    SetPenState(&pen);
    RGBForeColor(&fore);
}

} // namespace UFVDraw
