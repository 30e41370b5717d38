// The pointer shapes the window server knows: every cursor the system sets is one of them, and
// a presenter shows each with the display's own cursor of that kind.
#pragma once

#include <cstdint>

namespace fv::windows {

enum class PointerShape : uint8_t {
    Arrow,
    IBeam,
    Cross,
    Plus,
    Watch,
    ClosedHand, // a grabbed image being moved
    OpenHand,
    PointingHand,
    ResizeLeftRight,
    ResizeUpDown,
    ResizeTopLeftBottomRight, // the diagonal from the top-left corner
    ResizeTopRightBottomLeft,
    Move, // a selection dragged as a whole
    NotAllowed,
    ZoomIn,
    ZoomOut,
    ZoomLimit, // zooming can go no further
    Eyedropper,
    EyedropperBlack, // picks the black point
    EyedropperWhite, // picks the white point
};

} // namespace fv::windows
