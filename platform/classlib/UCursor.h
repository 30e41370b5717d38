// The class library's cursor helpers: the arrow, the theme's cursors and cursor resources by
// id. A cursor id or theme cursor that does not exist leaves the arrow.
#pragma once

#include "classlib/PP_Types.h"
#include "toolbox/Cursors.h"

class UCursor {
public:
    static void SetArrow();
    static void SetIBeam() { SetTheme(kThemeIBeamCursor); }
    static void SetWatch() { SetTheme(kThemeWatchCursor); }
    static void SetCross() { SetTheme(kThemeCrossCursor); }
    static void SetTheme(ThemeCursor inCursor);
    // A cursor resource (or a system cursor) by id.
    static void Set(ResIDT inCursorID);
};
