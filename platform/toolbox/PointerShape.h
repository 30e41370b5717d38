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
    Image,           // a picture of the caller's own (CurrentPointerImage)
};

// A 16 by 16 picture of two colours. Each row is 16 pixels, the leftmost in the top bit.
// Where the mask is set the pixel is black when the image's bit is set and white when not;
// where the mask is clear the pixel shows what is below, unless the image's bit is set, which
// shows black. The hot spot is the pixel that points.
struct PointerImage {
    uint16_t image[16] = {};
    uint16_t mask[16] = {};
    int16_t hotH = 0;
    int16_t hotV = 0;
    bool operator==(const PointerImage&) const = default;
};

} // namespace fv::windows
