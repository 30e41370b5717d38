/*
 * Resizes a class-library window and its system window in one step, then redraws it. The relative
 * form reads the current size, adds the deltas and goes through the absolute form, which does the
 * clamping. A null window is ignored, and its size reads as zero.
 */
#include "ui/framework/UWindowSize.h"

#include "toolbox/MacWindows.h"

#include <algorithm>

void fv::ui::ResizeWindowTo(LWindow* inWindow, SInt16 inWidth, SInt16 inHeight) {
    if (!inWindow)
        return;
    // A window keeps at least one pixel each way.
    const SInt16 width = std::max<SInt16>(inWidth, 1);
    const SInt16 height = std::max<SInt16>(inHeight, 1);
    inWindow->ResizeFrameTo(width, height, true);
    if (WindowRef window = inWindow->GetMacWindow())
        SizeWindow(window, width, height, true);
    inWindow->Refresh();
}

void fv::ui::ResizeWindowBy(LWindow* inWindow, SInt16 inWidthDelta, SInt16 inHeightDelta) {
    if (!inWindow)
        return;
    const SDimension16 size = WindowSize(inWindow);
    ResizeWindowTo(inWindow, SInt16(size.width + inWidthDelta),
                   SInt16(size.height + inHeightDelta));
}

SDimension16 fv::ui::WindowSize(const LWindow* inWindow) {
    SDimension16 size{};
    if (inWindow)
        inWindow->GetFrameSize(size);
    return size;
}
