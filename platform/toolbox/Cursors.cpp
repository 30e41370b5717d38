#include "toolbox/Cursors.h"

#include "toolbox/Appearance.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/WindowServer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

namespace fv::cursors {

namespace {

using fv::windows::PointerShape;

// The cursors the system knows by id: its own four, and the data source's cursor resources
// (the preview's tools and the crop frame's handles).
const std::map<SInt16, PointerShape>& CursorTable() {
    static const auto* table = new std::map<SInt16, PointerShape>{
        {iBeamCursor, PointerShape::IBeam},
        {crossCursor, PointerShape::Cross},
        {plusCursor, PointerShape::Plus},
        {watchCursor, PointerShape::Watch},
        {16000, PointerShape::Cross},                    // crop
        {16001, PointerShape::OpenHand},                 // move the image
        {16002, PointerShape::ZoomIn},                   // zoom in
        {16003, PointerShape::ZoomOut},                  // zoom out (Option held)
        {16004, PointerShape::ZoomLimit},                // zoom at its end step
        {16005, PointerShape::ResizeUpDown},             // frame's top or bottom edge
        {16006, PointerShape::ResizeLeftRight},          // frame's left or right edge
        {16007, PointerShape::ResizeTopLeftBottomRight}, // top-left or bottom-right corner
        {16008, PointerShape::ResizeTopRightBottomLeft}, // top-right or bottom-left corner
        {16009, PointerShape::Move},                     // inside the frame, or on a curve point
        {16010, PointerShape::EyedropperBlack},          // the black point
        {16011, PointerShape::Eyedropper},               // the middle and gray points
        {16012, PointerShape::EyedropperWhite},          // the white point
    };
    return *table;
}

// The shape of each theme cursor; the counting and spinning hands are the watch.
constexpr PointerShape kThemeShapes[] = {
    PointerShape::Arrow,
    PointerShape::Arrow,
    PointerShape::Arrow,
    PointerShape::Arrow,
    PointerShape::IBeam,
    PointerShape::Cross,
    PointerShape::Plus,
    PointerShape::Watch,
    PointerShape::ClosedHand,
    PointerShape::OpenHand,
    PointerShape::PointingHand,
    PointerShape::Watch,
    PointerShape::Watch,
    PointerShape::Watch,
    PointerShape::Watch,
    PointerShape::ResizeLeftRight,
    PointerShape::ResizeLeftRight,
    PointerShape::ResizeLeftRight,
    PointerShape::NotAllowed,
    PointerShape::ResizeUpDown,
    PointerShape::ResizeUpDown,
    PointerShape::ResizeUpDown,
    PointerShape::NotAllowed,
};

// The cursors handed out by GetCursor, by master pointer: their ids.
std::map<const Cursor*, SInt16>& HandedOut() {
    static auto* cursors = new std::map<const Cursor*, SInt16>;
    return *cursors;
}

// A system cursor without a resource: a handle of the system's, kept for the process.
CursHandle SystemCursor(SInt16 id) {
    static auto* handles = new std::map<SInt16, CursHandle>;
    auto it = handles->find(id);
    if (it != handles->end())
        return it->second;
    Handle h = NewHandleClear(sizeof(Cursor));
    if (!h)
        return nullptr;
    auto cursor = reinterpret_cast<CursHandle>(h);
    (*handles)[id] = cursor;
    return cursor;
}

// A cursor record's picture. A cursor resource holds its rows and hot spot as the resource
// file stores them (big-endian); a record the caller filled in holds them as numbers.
fv::windows::PointerImage ImageOf(const Cursor& crsr, bool fromResource) {
    auto value = [fromResource](const void* field) {
        const auto* bytes = static_cast<const uint8_t*>(field);
        uint16_t native = 0;
        std::memcpy(&native, bytes, 2);
        return fromResource ? uint16_t(bytes[0] << 8 | bytes[1]) : native;
    };
    fv::windows::PointerImage image;
    for (int row = 0; row < 16; ++row) {
        image.image[row] = value(&crsr.data[row]);
        image.mask[row] = value(&crsr.mask[row]);
    }
    // A hot spot off the picture points from its nearest edge.
    image.hotV = int16_t(std::clamp<int>(int16_t(value(&crsr.hotSpot.v)), 0, 15));
    image.hotH = int16_t(std::clamp<int>(int16_t(value(&crsr.hotSpot.h)), 0, 15));
    return image;
}

} // namespace

fv::windows::PointerShape ShapeOfCursorID(SInt16 cursorID) {
    auto it = CursorTable().find(cursorID);
    return it == CursorTable().end() ? PointerShape::Arrow : it->second;
}

SInt16 IDOfCursor(const Cursor* crsr) {
    auto it = HandedOut().find(crsr);
    return it == HandedOut().end() ? 0 : it->second;
}

} // namespace fv::cursors

void InitCursor() {
    fv::windows::SetPointerShape(fv::windows::PointerShape::Arrow);
}

CursHandle GetCursor(SInt16 cursorID) {
    CursHandle cursor = reinterpret_cast<CursHandle>(GetResource('CURS', cursorID));
    if (cursor && GetHandleSize(reinterpret_cast<Handle>(cursor)) < Size(sizeof(Cursor)))
        cursor = nullptr; // a damaged resource is no cursor
    if (!cursor && fv::cursors::CursorTable().count(cursorID))
        cursor = fv::cursors::SystemCursor(cursorID);
    if (cursor && *cursor)
        fv::cursors::HandedOut()[*cursor] = cursorID;
    return cursor;
}

void SetCursor(const Cursor* crsr) {
    if (!crsr) {
        fv::windows::SetPointerShape(fv::windows::PointerShape::Arrow);
        return;
    }
    // A cursor the system knows by id shows the display's own cursor of its kind; any other
    // (a resource of the caller's, a record it filled in) shows its own picture.
    auto handed = fv::cursors::HandedOut().find(crsr);
    const bool fromResource = handed != fv::cursors::HandedOut().end();
    if (fromResource && fv::cursors::CursorTable().count(handed->second)) {
        fv::windows::SetPointerShape(fv::cursors::ShapeOfCursorID(handed->second));
        return;
    }
    fv::windows::SetPointerImage(fv::cursors::ImageOf(*crsr, fromResource));
}

OSStatus SetThemeCursor(ThemeCursor inCursor) {
    if (inCursor >= sizeof fv::cursors::kThemeShapes / sizeof fv::cursors::kThemeShapes[0])
        return appearanceBadCursorIndexErr;
    fv::windows::SetPointerShape(fv::cursors::kThemeShapes[inCursor]);
    return noErr;
}
