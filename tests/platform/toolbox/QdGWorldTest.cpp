/*
 * Checks how offscreen worlds are made, refused, selected and disposed of, and how they depend on
 * the screens and on a colour table. The tests look at the pixel map, at error codes and at single
 * pixels. Several change state that outlives a world: the current port and device, the list of
 * screens and the count of allocations set to fail. They put it back before they end, since later
 * tests in the same run start from it.
 */
#include "QdTestSupport.h"

#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fv::test::PixelOf;

TEST(QdGWorld, DepthsRowBytesAndWhitePixels) {
    struct Case {
        short depth;
        short expectedDepth;
        bool indexed;
    };
    // Depth 0 takes its depth from the screens, so the last case relies on the default screen list
    // being in force.
    const Case cases[] = {
        {1, 1, true}, {8, 8, true}, {16, 16, false}, {32, 32, false}, {0, 32, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Rect bounds{10, 20, 40, 77}; // 57 x 30
        GWorldPtr gw = nullptr;
        ASSERT_EQ(NewGWorld(&gw, c.depth, &bounds, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(gw);
        EXPECT_TRUE(LockPixels(pm));
        EXPECT_EQ(GetPixDepth(pm), c.expectedDepth);
        long rowBytes = GetPixRowBytes(pm);
        // A row of 57 pixels needs at least 8 bytes at 1 bit and 228 at 32 bits; the next check
        // asks for whole groups of four bytes as well.
        EXPECT_GE(rowBytes * 8, 57L * c.expectedDepth);
        EXPECT_EQ(rowBytes % 4, 0);
        EXPECT_NE(GetPixBaseAddr(pm), nullptr);
        Rect pixBounds;
        GetPixBounds(pm, &pixBounds);
        EXPECT_TRUE(EqualRect(&pixBounds, &bounds));
        Rect portBounds;
        GetPortBounds(gw, &portBounds);
        EXPECT_TRUE(EqualRect(&portBounds, &bounds));
        EXPECT_EQ((**pm).pmTable != nullptr, c.indexed);
        // PixelOf takes coordinates within the world's bounds, so the opposite corners are (20,
        // 10) and (76, 39), not counted from zero.
        EXPECT_EQ(PixelOf(gw, 20, 10), 0xFFFFFFu);
        EXPECT_EQ(PixelOf(gw, 76, 39), 0xFFFFFFu);
        UnlockPixels(pm);
        DisposeGWorld(gw);
    }
}

TEST(QdGWorld, RefusesBadRequestsAndReportsMemory) {
    GWorldPtr gw = nullptr;
    Rect bounds{0, 0, 10, 10};
    EXPECT_EQ(NewGWorld(&gw, 24, &bounds, nullptr, nullptr, 0), cDepthErr);
    EXPECT_EQ(gw, nullptr);
    Rect empty{0, 0, 0, 10};
    EXPECT_EQ(NewGWorld(&gw, 32, &empty, nullptr, nullptr, 0), paramErr);
    Rect tooWide{0, 0, 10, 5000}; // 20000 row bytes at 32 bits
    EXPECT_EQ(NewGWorld(&gw, 32, &tooWide, nullptr, nullptr, 0), paramErr);
    // The same width passes at one bit, where a row needs only 625 bytes before padding: the limit
    // is on row bytes, not on pixels.
    Rect wideAtOneBit{0, 0, 10, 5000};
    ASSERT_EQ(NewGWorld(&gw, 1, &wideAtOneBit, nullptr, nullptr, 0), noErr);
    DisposeGWorld(gw);

    for (GWorldFlags flags : {GWorldFlags(0), GWorldFlags(useTempMem)}) {
        // The failures are armed anew for each kind of memory. Setting the count to 0 below clears
        // those not used up, which would otherwise hit later allocations.
        fv::memory::FailNextAllocationsForTesting(3);
        gw = nullptr;
        EXPECT_EQ(NewGWorld(&gw, 32, &bounds, nullptr, nullptr, flags), memFullErr);
        EXPECT_EQ(gw, nullptr);
        fv::memory::FailNextAllocationsForTesting(0);
    }
}

TEST(QdGWorld, DepthZeroFollowsTheDeepestScreenUnderTheRect) {
    // Two screens stand side by side and meet at column 1440. The first is the main one.
    ASSERT_EQ(fv::qd::SetScreens({{{0, 0, 900, 1440}, 8}, {{0, 1440, 900, 2880}, 32}}), noErr);
    struct Case {
        Rect global;
        short depth;
    };
    const Case cases[] = {
        {{10, 10, 50, 50}, 8},
        {{10, 1500, 50, 1600}, 32},
        {{10, 1400, 50, 1500}, 32},    // across both screens
        {{-500, -500, -400, -400}, 8}, // under none: the main screen's
    };
    for (const Case& c : cases) {
        GWorldPtr gw = nullptr;
        ASSERT_EQ(NewGWorld(&gw, 0, &c.global, nullptr, nullptr, 0), noErr);
        EXPECT_EQ(GetPixDepth(GetGWorldPixMap(gw)), c.depth);
        DisposeGWorld(gw);
    }
    Rect spanning{10, 1400, 50, 1500};
    GDHandle max = GetMaxDevice(&spanning);
    ASSERT_NE(max, nullptr);
    // The left edge tells the two screens apart: 1440 is that of the 32-bit one.
    EXPECT_EQ((**max).gdRect.left, 1440);
    // A device loop visits each screen under the drawing region, with its depth.
    CGrafPtr saved;
    GDHandle savedDevice;
    GetGWorld(&saved, &savedDevice);
    GWorldPtr wide = nullptr;
    Rect wideBounds{0, 0, 10, 2000};
    ASSERT_EQ(NewGWorld(&wide, 32, &wideBounds, nullptr, nullptr, 0), noErr);
    SetGWorld(wide, nullptr);
    RgnHandle area = NewRgn();
    // The callback lambda captures nothing, so it can reach the vector only because it is static.
    // For the same reason the vector must be cleared before each loop.
    static std::vector<short> depths;
    depths.clear();
    auto record = [](short depth, short, GDHandle, long) { depths.push_back(depth); };
    // SetRectRgn takes left, top, right, bottom, unlike Rect. Columns 1300 to 1499 lie on both
    // sides of the seam at 1440.
    SetRectRgn(area, 1300, 0, 1500, 10);
    DeviceLoop(area, record, 0, 0);
    EXPECT_EQ(depths, (std::vector<short>{8, 32}));
    depths.clear();
    SetRectRgn(area, 0, 0, 10, 10);
    DeviceLoop(area, record, 0, 0);
    EXPECT_EQ(depths, (std::vector<short>{8}));
    depths.clear();
    // The region still touches only the first screen; allDevices makes the loop visit both.
    DeviceLoop(area, record, 0, allDevices);
    EXPECT_EQ(depths.size(), 2u);
    DisposeRgn(area);
    SetGWorld(saved, savedDevice);
    DisposeGWorld(wide);

    EXPECT_EQ(fv::qd::SetScreens({}), paramErr);
    // Brings back the single default screen, which other tests count on.
    fv::qd::ResetScreens();
    EXPECT_EQ((**GetMainDevice()).gdRect.right, 1440);
    EXPECT_EQ(GetNextDevice(GetMainDevice()), nullptr);
}

TEST(QdGWorld, CurrentWorldOriginAndDisposal) {
    CGrafPtr saved;
    GDHandle savedDevice;
    GetGWorld(&saved, &savedDevice);

    GWorldPtr gw = nullptr;
    Rect bounds{0, 0, 20, 30};
    ASSERT_EQ(NewGWorld(&gw, 32, &bounds, nullptr, nullptr, 0), noErr);
    SetGWorld(gw, nullptr);
    CGrafPtr current;
    GDHandle device;
    GetGWorld(&current, &device);
    EXPECT_EQ(current, gw);
    // A null device in SetGWorld selects the device that belongs to the world.
    EXPECT_EQ(device, GetGWorldDevice(gw));

    // Moving the origin moves the port rectangle and pixel bounds, not the clip.
    ClipRect(&bounds);
    SetOrigin(100, 50);
    Rect moved;
    GetPortBounds(gw, &moved);
    EXPECT_EQ(moved.left, 100);
    EXPECT_EQ(moved.top, 50);
    Rect topLeft{50, 100, 52, 102};
    RGBColor red = fv::test::Color(0xFF0000);
    RGBForeColor(&red);
    Rect everything{-1000, -1000, 1000, 1000};
    // The clip did not follow the origin and still covers columns 0-29 and rows 0-19. Without a
    // wider one, nothing painted at (100, 50) would show.
    ClipRect(&everything);
    PaintRect(&topLeft);
    // Point holds v before h, so this is the new top left corner, and it maps to global (0, 0).
    Point pt{50, 100};
    LocalToGlobal(&pt);
    EXPECT_EQ(pt.h, 0);
    EXPECT_EQ(pt.v, 0);
    // With the origin back at zero, the 2 x 2 square painted at (100, 50) is found at (0, 0), and
    // (2, 2) is the first pixel diagonally past it.
    SetOrigin(0, 0);
    EXPECT_EQ(PixelOf(gw, 0, 0), 0xFF0000u);
    EXPECT_EQ(PixelOf(gw, 2, 2), 0xFFFFFFu);

    // The world is disposed of while it is still current, so the port must change to another by
    // itself.
    DisposeGWorld(gw);
    GetPort(&current);
    EXPECT_NE(current, gw);
    EXPECT_FALSE(IsValidPort(gw));
    SetGWorld(saved, savedDevice);
}

TEST(QdGWorld, IndexedWorldsUseTheirColourTable) {
    // A grey table whose index 0 is black: new pixels still read white.
    const int count = 256;
    // ColorTable already holds one ColorSpec, so only count - 1 more are added. ctSize likewise
    // holds the last index, not the number of entries.
    auto table = reinterpret_cast<CTabHandle>(
        NewHandleClear(Size(sizeof(ColorTable) + sizeof(ColorSpec) * (count - 1))));
    (**table).ctSeed = GetCTSeed();
    (**table).ctFlags = int16_t(0x8000);
    (**table).ctSize = count - 1;
    ColorSpec* specs = (**table).ctTable;
    for (int e = 0; e < count; ++e) {
        specs[e].value = int16_t(e);
        // Multiplying by 257 repeats the byte in both halves: 0x40 becomes 0x4040 and 255 becomes
        // 0xFFFF.
        uint16_t g = uint16_t(e * 257);
        specs[e].rgb = RGBColor{g, g, g};
    }
    GWorldPtr gw = nullptr;
    Rect bounds{0, 0, 4, 4};
    ASSERT_EQ(NewGWorld(&gw, 8, &bounds, table, nullptr, 0), noErr);
    DisposeCTable(table); // the world keeps its own copy
    PixMapHandle pm = GetGWorldPixMap(gw);
    // White is the last entry here, so the fill of a new world must look it up in the table
    // instead of writing zeros.
    EXPECT_EQ(uint8_t(GetPixBaseAddr(pm)[0]), 255);
    EXPECT_EQ(PixelOf(gw, 0, 0), 0xFFFFFFu);

    CGrafPtr saved;
    GDHandle savedDevice;
    GetGWorld(&saved, &savedDevice);
    SetGWorld(gw, nullptr);
    RGBColor grey = fv::test::Color(0x404040);
    RGBForeColor(&grey);
    Rect one{0, 0, 1, 1};
    PaintRect(&one);
    SetGWorld(saved, savedDevice);
    // Entry 0x40 is exactly the grey that was painted, so the stored index equals the level.
    EXPECT_EQ(uint8_t(GetPixBaseAddr(pm)[0]), 0x40);
    DisposeGWorld(gw);
}

} // namespace
