/*
 * Sets cursors by resource ID, by record and by theme number, then asks the window server which
 * pointer shape or picture is now shown. That pointer is shared by all the tests in the process,
 * so each starts it from the arrow with InitCursor. Where the changes themselves matter, an
 * observer is made after that call and records them in order, which also shows that setting the
 * same cursor again is not reported.
 */
#include "toolbox/Cursors.h"

#include "platform/toolbox/UiTestSupport.h"
#include "support/TestEnvironment.h"
#include "toolbox/Appearance.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/WindowServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using fv::windows::PointerShape;

// Registers its own address for as long as it lives, so it must stay where it was made and not be
// copied. Unregistering in the destructor keeps the server from calling an object that is gone.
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
        // GetCursor returns a handle, a pointer to a pointer, while SetCursor wants the record,
        // hence the one dereference.
        SetCursor(*cursor);
        EXPECT_EQ(fv::windows::CurrentPointerShape(), c.shape) << c.id;
        EXPECT_EQ(GetCursor(c.id), cursor) << "the system's handle stays the same";
    }
    // An id nobody knows has no cursor.
    EXPECT_EQ(GetCursor(15999), nullptr);
    // Null is accepted and brings back the arrow; the last case left an eyedropper, so the change
    // can be seen.
    SetCursor(nullptr);
    EXPECT_EQ(fv::windows::CurrentPointerShape(), PointerShape::Arrow);
}

// A cursor of the caller's own shows its picture: a record filled in holds numbers, a cursor
// resource holds its rows big-endian as the file stores them.
TEST(CursorsTest, OwnCursorsShowTheirPicture) {
    fv::test::TempDir dir;
    FSSpec spec{};
    fv::files::PathToSpec(dir / "cursors.rsrc", spec);
    FSpCreateResFile(&spec, 'RSED', 'rsrc', smRoman);
    const ResFileRefNum file = FSpOpenResFile(&spec, fsRdWrPerm);
    ASSERT_NE(file, kResFileNotOpened);
    // Row 3 image 0x8001, mask row 3 0xC003; hot spot v 7, h 2; a short copy is damaged.
    std::vector<uint8_t> bytes(68, 0);
    // The 68 bytes are 16 image rows of two bytes, 16 mask rows of two bytes, then the hot spot's
    // v and h. Row 3 starts at 3 * 2 = 6 in the image and at 32 + 6 = 38 in the mask; v ends at
    // byte 65 and h at byte 67.
    bytes[6] = 0x80;
    bytes[7] = 0x01;
    bytes[32 + 6] = 0xC0;
    bytes[32 + 7] = 0x03;
    bytes[65] = 7;
    bytes[67] = 2;
    // The second resource gets only the first 40 bytes, so it breaks off after four mask rows and
    // has no hot spot.
    for (const auto& [id, size] : {std::pair<ResID, size_t>{20000, 68}, {20001, 40}}) {
        Handle h = NewHandle(Size(size));
        ASSERT_NE(h, nullptr);
        std::copy_n(bytes.begin(), size, reinterpret_cast<uint8_t*>(*h));
        // From here on the handle belongs to the resource file, so the test does not dispose of
        // it.
        AddResource(h, 'CURS', id, fv::test::PStr(""));
        ASSERT_EQ(ResError(), noErr);
    }
    InitCursor();
    ShapeWatcher watcher;
    CursHandle fromFile = GetCursor(20000);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(GetCursor(20001), nullptr) << "a damaged cursor resource is no cursor";
    SetCursor(*fromFile);
    EXPECT_EQ(fv::windows::CurrentPointerShape(), PointerShape::Image);
    // Holds rows as numbers, so the bytes 0x80, 0x01 have to arrive as 0x8001 whatever the byte
    // order of the machine.
    fv::windows::PointerImage expected;
    expected.image[3] = 0x8001;
    expected.mask[3] = 0xC003;
    expected.hotV = 7;
    expected.hotH = 2;
    EXPECT_EQ(fv::windows::CurrentPointerImage(), expected);

    Cursor own{};
    own.data[10] = SInt16(0x00F0);
    own.mask[10] = SInt16(0x01F8);
    // The picture is 16 pixels wide, columns 0 to 15, so h 40 is brought in to 15 while v 10 stays
    // as it is.
    own.hotSpot = Point{10, 40}; // off the picture: its nearest edge
    SetCursor(&own);
    fv::windows::PointerImage filledIn;
    filledIn.image[10] = 0x00F0;
    filledIn.mask[10] = 0x01F8;
    filledIn.hotV = 10;
    filledIn.hotH = 15;
    EXPECT_EQ(fv::windows::CurrentPointerImage(), filledIn);
    SetCursor(&own); // the same picture again: no change to tell
    InitCursor();
    // Image appears twice because the second picture differs from the first though the shape is
    // the same. The third SetCursor adds nothing, and InitCursor adds the arrow.
    EXPECT_EQ(watcher.heard, (std::vector<PointerShape>{PointerShape::Image, PointerShape::Image,
                                                        PointerShape::Arrow}));
    CloseResFile(file);
}

TEST(CursorsTest, ThemeCursorsAndTheArrow) {
    InitCursor();
    ShapeWatcher watcher;
    EXPECT_EQ(SetThemeCursor(kThemeIBeamCursor), noErr);
    // The repeated I-beam is accepted but must not show up a second time in the list below.
    EXPECT_EQ(SetThemeCursor(kThemeIBeamCursor), noErr);
    EXPECT_EQ(SetThemeCursor(kThemePointingHandCursor), noErr);
    EXPECT_EQ(SetThemeCursor(kThemeResizeUpDownCursor), noErr);
    // One past the last theme cursor is refused, and the pointer stays as it was: the list has no
    // entry for it.
    EXPECT_EQ(SetThemeCursor(kThemePoofCursor + 1), appearanceBadCursorIndexErr);
    InitCursor();
    // Observers hear of changes only.
    EXPECT_EQ(watcher.heard,
              (std::vector<PointerShape>{PointerShape::IBeam, PointerShape::PointingHand,
                                         PointerShape::ResizeUpDown, PointerShape::Arrow}));
}

} // namespace
