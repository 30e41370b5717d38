/*
 * Sends each failure to SetArrow: an error from the theme call, or a null or emptied cursor
 * handle.
 */
#include "classlib/UCursor.h"

void UCursor::SetArrow() {
    InitCursor();
}

void UCursor::SetTheme(ThemeCursor inCursor) {
    if (SetThemeCursor(inCursor) != noErr)
        SetArrow();
}

void UCursor::Set(ResIDT inCursorID) {
    CursHandle cursor = GetCursor(inCursorID);
    if (cursor && *cursor)
        SetCursor(*cursor);
    else
        SetArrow();
}
