#include "toolbox/Cursors.h"

#include "toolbox/Appearance.h"
#include "toolbox/WindowServer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fv::windows::PointerShape;

class ShapeWatcher : public fv::windows::WindowObserver {
public:
    ShapeWatcher() { fv::windows::AddObserver(this); }
    ~ShapeWatcher() override { fv::windows::RemoveObserver(this); }
    void WindowChanged(const fv::windows::WindowChange&) override {}
    void CursorChanged(PointerShape shape) override { heard.push_back(shape); }
    std::vector<PointerShape> heard;
};

TEST(CursorsTest, CursorIdsStandForTheShapesOfTheirTools) {
    struct Case {
        SInt16 id;
        PointerShape shape;
    };
    // The preview's tools and the crop frame's handles, and the system's own cursors.
    const Case cases[] = {
        {iBeamCursor, PointerShape::IBeam},
        {watchCursor, PointerShape::Watch},
        {16000, PointerShape::Cross},
        {16001, PointerShape::OpenHand},
        {16002, PointerShape::ZoomIn},
        {16003, PointerShape::ZoomOut},
        {16004, PointerShape::ZoomLimit},
        {16005, PointerShape::ResizeUpDown},
        {16006, PointerShape::ResizeLeftRight},
        {16007, PointerShape::ResizeTopLeftBottomRight},
        {16008, PointerShape::ResizeTopRightBottomLeft},
        {16009, PointerShape::Move},
        {16010, PointerShape::EyedropperBlack},
        {16011, PointerShape::Eyedropper},
        {16012, PointerShape::EyedropperWhite},
    };
    InitCursor();
    for (const Case& c : cases) {
        CursHandle cursor = GetCursor(c.id);
        ASSERT_NE(cursor, nullptr) << c.id;
        SetCursor(*cursor);
        EXPECT_EQ(fv::windows::CurrentPointerShape(), c.shape) << c.id;
        EXPECT_EQ(GetCursor(c.id), cursor) << "the system's handle stays the same";
    }
    // An id nobody knows has no cursor; a cursor record of the caller's own shows the arrow.
    EXPECT_EQ(GetCursor(15999), nullptr);
    Cursor own{};
    SetCursor(&own);
    EXPECT_EQ(fv::windows::CurrentPointerShape(), PointerShape::Arrow);
}

TEST(CursorsTest, ThemeCursorsAndTheArrow) {
    InitCursor();
    ShapeWatcher watcher;
    EXPECT_EQ(SetThemeCursor(kThemeIBeamCursor), noErr);
    EXPECT_EQ(SetThemeCursor(kThemeIBeamCursor), noErr);
    EXPECT_EQ(SetThemeCursor(kThemePointingHandCursor), noErr);
    EXPECT_EQ(SetThemeCursor(kThemeResizeUpDownCursor), noErr);
    EXPECT_EQ(SetThemeCursor(kThemePoofCursor + 1), appearanceBadCursorIndexErr);
    InitCursor();
    // Observers hear of changes only.
    EXPECT_EQ(watcher.heard,
              (std::vector<PointerShape>{PointerShape::IBeam, PointerShape::PointingHand,
                                         PointerShape::ResizeUpDown, PointerShape::Arrow}));
}

} // namespace
