#include "toolbox/Cursors.h"

#include "toolbox/Appearance.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/WindowServer.h"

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
    fv::windows::SetPointerShape(fv::cursors::ShapeOfCursorID(fv::cursors::IDOfCursor(crsr)));
}

OSStatus SetThemeCursor(ThemeCursor inCursor) {
    if (inCursor >= sizeof fv::cursors::kThemeShapes / sizeof fv::cursors::kThemeShapes[0])
        return appearanceBadCursorIndexErr;
    fv::windows::SetPointerShape(fv::cursors::kThemeShapes[inCursor]);
    return noErr;
}
