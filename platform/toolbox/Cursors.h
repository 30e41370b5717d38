// Cursors: the pointer's shape over the windows. A cursor is set from a cursor resource, from
// one of the system's cursors by id, or from the theme's cursors; each id the system knows
// stands for a shape of the window server (PointerShape.h), which a display shows with its own
// cursor of that kind. Any other cursor (a resource of the caller's, a record it filled in)
// shows its own 16 by 16 picture, mask and hot spot.
#pragma once

#include "toolbox/MacErrors.h"
#include "toolbox/MacTypes.h"
#include "toolbox/PointerShape.h"
#include "toolbox/QuickDrawTypes.h"

using Bits16 = SInt16[16];
struct Cursor {
    Bits16 data;
    Bits16 mask;
    Point hotSpot;
};
using CursPtr = Cursor*;
using CursHandle = CursPtr*;

// The system's cursors by id.
enum : SInt16 {
    iBeamCursor = 1,
    crossCursor = 2,
    plusCursor = 3,
    watchCursor = 4,
};

using ThemeCursor = UInt32;
enum : ThemeCursor {
    kThemeArrowCursor = 0,
    kThemeCopyArrowCursor = 1,
    kThemeAliasArrowCursor = 2,
    kThemeContextualMenuArrowCursor = 3,
    kThemeIBeamCursor = 4,
    kThemeCrossCursor = 5,
    kThemePlusCursor = 6,
    kThemeWatchCursor = 7,
    kThemeClosedHandCursor = 8,
    kThemeOpenHandCursor = 9,
    kThemePointingHandCursor = 10,
    kThemeCountingUpHandCursor = 11,
    kThemeCountingDownHandCursor = 12,
    kThemeCountingUpAndDownHandCursor = 13,
    kThemeSpinningCursor = 14,
    kThemeResizeLeftCursor = 15,
    kThemeResizeRightCursor = 16,
    kThemeResizeLeftRightCursor = 17,
    kThemeNotAllowedCursor = 18,
    kThemeResizeUpCursor = 19,
    kThemeResizeDownCursor = 20,
    kThemeResizeUpDownCursor = 21,
    kThemePoofCursor = 22,
};

// The arrow.
void InitCursor();
// The cursor of a resource ('CURS' in the resource chain) or a system cursor by id: null when
// there is neither. A handle of a system cursor is the system's and stays valid.
CursHandle GetCursor(SInt16 cursorID);
// Sets a cursor got from GetCursor (its master pointer) or a cursor record of the caller's;
// null shows the arrow.
void SetCursor(const Cursor* crsr);
// appearanceBadCursorIndexErr (-30565) for a theme cursor that does not exist.
OSStatus SetThemeCursor(ThemeCursor inCursor);

namespace fv::cursors {

// The shape a cursor id stands for; the arrow for an id the system does not know.
fv::windows::PointerShape ShapeOfCursorID(SInt16 cursorID);
// The id of a cursor got from GetCursor; 0 for any other.
SInt16 IDOfCursor(const Cursor* crsr);

} // namespace fv::cursors
