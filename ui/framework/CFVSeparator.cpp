/*
 * Draws a two-tone groove through the middle of the pane's frame, along its longer side; a square
 * frame counts as horizontal.
 */
#include "ui/framework/CFVSeparator.h"

#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawPorts.h"

CFVSeparator::CFVSeparator(const SPaneInfo& inPaneInfo) : LPane(inPaneInfo) {}

CFVSeparator::CFVSeparator(LStream* inStream) : LPane(inStream) {}

void CFVSeparator::DrawSelf() {
    const bool horizontal = mFrame.right - mFrame.left >= mFrame.bottom - mFrame.top;
    // A dark line with a light one beside it, as the system's separators look.
    const RGBColor dark{0x8000, 0x8000, 0x8000};
    const RGBColor light{0xFFFF, 0xFFFF, 0xFFFF};
    const short h = mFrame.left;
    const short v = short((mFrame.top + mFrame.bottom) / 2);
    const short hMid = short((mFrame.left + mFrame.right) / 2);
    RGBForeColor(&dark);
    if (horizontal) {
        // QuickDraw's pen hangs below and to the right of its point, so the line ends at right -
        // 1. With top 10 and bottom 12, v is 11: dark on row 10, light on row 11.
        MoveTo(h, short(v - 1));
        LineTo(short(mFrame.right - 1), short(v - 1));
    } else {
        MoveTo(short(hMid - 1), mFrame.top);
        LineTo(short(hMid - 1), short(mFrame.bottom - 1));
    }
    RGBForeColor(&light);
    if (horizontal) {
        MoveTo(h, v);
        LineTo(short(mFrame.right - 1), v);
    } else {
        MoveTo(hMid, mFrame.top);
        LineTo(hMid, short(mFrame.bottom - 1));
    }
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
}
