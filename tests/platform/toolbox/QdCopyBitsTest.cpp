/*
 * Copies pixels between small offscreen worlds and compares the results with values worked out
 * from the source pattern. Sources come from paint functions that give each position a known
 * colour, so a test can call the same function to get the pixel it expects. The fixture's world is
 * both the current port and the usual destination, which means its foreground, background and clip
 * affect the copies. Tests that change a port colour and then copy something else have to put it
 * back first.
 */
#include "QdTestSupport.h"

#include "toolbox/QuickDraw.h"

#include <gtest/gtest.h>

namespace {

using fv::test::Color;
using fv::test::PixelOf;

// A world of the given size and depth filled by `paint(h, v)` pixel by pixel.
GWorldPtr MakeWorld(short width, short height, short depth, uint32_t (*paint)(short, short)) {
    // SetCPixel draws into the current port, so the new world is made current while it is filled,
    // and the former port and device are restored before returning. The caller must dispose of the
    // result. Failure is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    GWorldPtr gw = nullptr;
    Rect bounds{0, 0, height, width};
    EXPECT_EQ(NewGWorld(&gw, depth, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr saved;
    GDHandle savedDevice;
    GetGWorld(&saved, &savedDevice);
    SetGWorld(gw, nullptr);
    for (short v = 0; v < height; ++v) {
        for (short h = 0; h < width; ++h) {
            RGBColor c = Color(paint(h, v));
            SetCPixel(h, v, &c);
        }
    }
    SetGWorld(saved, savedDevice);
    return gw;
}

uint32_t Checker(short h, short v) {
    return (h + v) % 2 ? 0xFF0000 : 0x0000FF;
}
// Red grows with h and green with v, so neighbours differ and a swapped axis shows: (3, 2) gives
// 0x302000. Coordinates must stay below 16, or a level no longer fits its byte.
uint32_t Gradient(short h, short v) {
    return uint32_t(h * 16) << 16 | uint32_t(v * 16) << 8;
}
uint32_t Black(short, short) {
    return 0;
}
uint32_t White(short, short) {
    return 0xFFFFFF;
}
uint32_t Green(short, short) {
    return 0x00FF00;
}

class QdCopyBits : public fv::test::OffscreenTest {
protected:
    void Copy(GWorldPtr src, const Rect& s, const Rect& d, short mode, RgnHandle mask = nullptr) {
        CopyBits(GetPortBitMapForCopyBits(src), GetPortBitMapForCopyBits(world_), &s, &d, mode,
                 mask);
    }
};

TEST_F(QdCopyBits, SameSizeCopyKeepsColours) {
    GWorldPtr src = MakeWorld(8, 8, 32, Gradient);
    Copy(src, Rect{0, 0, 8, 8}, Rect{10, 20, 18, 28}, srcCopy);
    for (short v = 0; v < 8; ++v) {
        for (short h = 0; h < 8; ++h)
            EXPECT_EQ(At(short(20 + h), short(10 + v)), Gradient(h, v));
    }
    EXPECT_EQ(At(28, 10), 0xFFFFFFu);
    DisposeGWorld(src);
}

TEST_F(QdCopyBits, ScalingReplicatesAndDropsPixels) {
    GWorldPtr src = MakeWorld(2, 2, 32, Checker);
    Copy(src, Rect{0, 0, 2, 2}, Rect{0, 0, 6, 6}, srcCopy); // 3x up
    for (short v = 0; v < 6; ++v) {
        for (short h = 0; h < 6; ++h)
            EXPECT_EQ(At(h, v), Checker(short(h / 3), short(v / 3))) << h << "," << v;
    }
    DisposeGWorld(src);

    GWorldPtr big = MakeWorld(8, 8, 32, Gradient);
    Copy(big, Rect{0, 0, 8, 8}, Rect{50, 50, 52, 54}, srcCopy); // 4x2 from 8x8
    // The source pixel under each centre is taken: columns 1, 3, 5 and 7, and rows 2 and 6.
    for (short v = 0; v < 2; ++v) {
        for (short h = 0; h < 4; ++h)
            EXPECT_EQ(At(short(50 + h), short(50 + v)),
                      Gradient(short(2 * h + 1), short(4 * v + 2)));
    }
    DisposeGWorld(big);
}

TEST_F(QdCopyBits, BooleanModesWithBlackAndWhiteSource) {
    // Left half black, right half white; destination green.
    struct Case {
        short mode;
        uint32_t underBlack;
        uint32_t underWhite;
    };
    // Over green, srcXor inverts under black, giving 0xFF00FF, and srcBic clears to the white
    // background there. The plain modes other than srcCopy leave green under white; the `not`
    // modes swap the roles of black and white.
    const Case cases[] = {
        {srcCopy, 0x000000, 0xFFFFFF},    {srcOr, 0x000000, 0x00FF00},
        {srcXor, 0xFF00FF, 0x00FF00},     {srcBic, 0xFFFFFF, 0x00FF00},
        {notSrcCopy, 0xFFFFFF, 0x000000}, {notSrcOr, 0x00FF00, 0x000000},
    };
    GWorldPtr src =
        MakeWorld(2, 1, 32, [](short h, short) -> uint32_t { return h ? 0xFFFFFF : 0; });
    GWorldPtr green = MakeWorld(2, 1, 32, Green);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Refills the destination with green, since most modes depend on what is already there.
        Copy(green, Rect{0, 0, 1, 2}, Rect{0, 0, 1, 2}, srcCopy);
        Copy(src, Rect{0, 0, 1, 2}, Rect{0, 0, 1, 2}, c.mode);
        EXPECT_EQ(At(0, 0), c.underBlack);
        EXPECT_EQ(At(1, 0), c.underWhite);
    }
    // With other port colours the source is colourised: black takes the foreground.
    RGBColor red = Color(0xFF0000);
    RGBColor yellow = Color(0xFFFF00);
    RGBForeColor(&red);
    RGBBackColor(&yellow);
    Copy(src, Rect{0, 0, 1, 2}, Rect{0, 0, 1, 2}, srcCopy);
    EXPECT_EQ(At(0, 0), 0xFF0000u);
    EXPECT_EQ(At(1, 0), 0xFFFF00u);
    DisposeGWorld(src);
    DisposeGWorld(green);
}

TEST_F(QdCopyBits, DepthConversions) {
    GWorldPtr bits =
        MakeWorld(8, 1, 1, [](short h, short) -> uint32_t { return h % 2 ? 0 : 0xFFFFFF; });
    RGBColor blue = Color(0x0000FF);
    RGBForeColor(&blue);
    Copy(bits, Rect{0, 0, 1, 8}, Rect{0, 0, 1, 8}, srcCopy);
    EXPECT_EQ(At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(At(1, 0), 0x0000FFu);
    RGBColor black{0, 0, 0};
    // Back to black, or the colour copies below would be tinted blue.
    RGBForeColor(&black);

    GWorldPtr indexed = MakeWorld(4, 4, 8, Checker);
    Copy(indexed, Rect{0, 0, 4, 4}, Rect{10, 10, 14, 14}, srcCopy);
    EXPECT_EQ(At(10, 10), 0x0000FFu);
    EXPECT_EQ(At(11, 10), 0xFF0000u);

    // 32 bits into an 8-bit world and back: palette colours survive.
    GWorldPtr back = MakeWorld(4, 4, 8, White);
    Rect from{10, 10, 14, 14};
    Rect to{0, 0, 4, 4};
    // Called directly because Copy always targets world_; here world_ is the source, though it
    // stays the current port.
    CopyBits(GetPortBitMapForCopyBits(world_), GetPortBitMapForCopyBits(back), &from, &to, srcCopy,
             nullptr);
    EXPECT_EQ(PixelOf(back, 0, 0), 0x0000FFu);
    EXPECT_EQ(PixelOf(back, 3, 0), 0xFF0000u);
    DisposeGWorld(bits);
    DisposeGWorld(indexed);
    DisposeGWorld(back);
}

TEST_F(QdCopyBits, MaskRegionAndPortClipLimitTheCopy) {
    GWorldPtr black = MakeWorld(20, 20, 32, Black);
    RgnHandle mask = NewRgn();
    // SetRectRgn takes left, top, right, bottom, unlike a Rect. The right and bottom edges are
    // exclusive, so column 10 is already outside.
    SetRectRgn(mask, 5, 5, 10, 10);
    Copy(black, Rect{0, 0, 20, 20}, Rect{0, 0, 20, 20}, srcCopy, mask);
    EXPECT_EQ(At(5, 5), 0u);
    EXPECT_EQ(At(4, 5), 0xFFFFFFu);
    EXPECT_EQ(At(10, 9), 0xFFFFFFu);

    // The destination is the current port: its clip applies too.
    Rect clip{0, 50, 100, 60};
    ClipRect(&clip);
    Copy(black, Rect{0, 0, 20, 20}, Rect{40, 40, 60, 60}, srcCopy);
    EXPECT_EQ(At(45, 45), 0xFFFFFFu);
    EXPECT_EQ(At(55, 45), 0u);
    DisposeRgn(mask);
    DisposeGWorld(black);
}

TEST_F(QdCopyBits, AColouredForegroundTintsAColourCopy) {
    // srcCopy mixes foreground and background by the source: with a red foreground and the
    // white background, red is full everywhere and green and blue keep the source's levels.
    GWorldPtr src = MakeWorld(8, 8, 32, Gradient);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    Copy(src, Rect{0, 0, 8, 8}, Rect{0, 0, 8, 8}, srcCopy);
    // For example, the source 0x203000 at (2, 3) must become 0xFF3000.
    for (short v = 0; v < 8; ++v)
        for (short h = 0; h < 8; ++h)
            EXPECT_EQ(At(h, v), Gradient(h, v) | 0xFF0000u) << h << "," << v;
    DisposeGWorld(src);
}

TEST_F(QdCopyBits, UnevenScalingPicksTheNearestSourcePixelOnEachAxis) {
    // 8 x 6 onto 5 x 9 at an offset: each destination pixel takes the source pixel under its
    // centre, floor((2i + 1) * source / (2 * destination)) on each axis.
    GWorldPtr src = MakeWorld(8, 6, 32, Gradient);
    Copy(src, Rect{0, 0, 6, 8}, Rect{30, 40, 39, 45}, srcCopy);
    // For the five columns the formula picks source columns 0, 2, 4, 5 and 7, and for the nine
    // rows 0, 1, 1, 2, 3, 3, 4, 5 and 5.
    for (short v = 0; v < 9; ++v)
        for (short h = 0; h < 5; ++h)
            EXPECT_EQ(At(short(40 + h), short(30 + v)),
                      Gradient(short((2 * h + 1) * 8 / 10), short((2 * v + 1) * 6 / 18)))
                << h << "," << v;
    EXPECT_EQ(At(45, 30), 0xFFFFFFu);
    EXPECT_EQ(At(40, 39), 0xFFFFFFu);
    DisposeGWorld(src);
}

TEST_F(QdCopyBits, OverlappingCopyWithinOneWorld) {
    // A row of distinct colours shifted right by one pixel inside the same world.
    for (short h = 0; h < 10; ++h) {
        RGBColor c = Color(uint32_t(h * 20) << 16);
        SetCPixel(h, 0, &c);
    }
    // Source and destination share nine pixels. Copying left to right in place would overwrite
    // each pixel before it is read and spread the first colour along the row.
    Copy(world_, Rect{0, 0, 1, 10}, Rect{0, 1, 1, 11}, srcCopy);
    EXPECT_EQ(At(0, 0), 0u);
    for (short h = 1; h <= 10; ++h)
        EXPECT_EQ(At(h, 0), uint32_t((h - 1) * 20) << 16) << h;
}

TEST_F(QdCopyBits, DeepMaskMixesByGreyLevel) {
    GWorldPtr red = MakeWorld(3, 1, 32, [](short, short) -> uint32_t { return 0xFF0000; });
    // Mask: black, mid grey, white.
    GWorldPtr mask = MakeWorld(3, 1, 32, [](short h, short) -> uint32_t {
        return h == 0 ? 0 : (h == 1 ? 0x808080 : 0xFFFFFF);
    });
    GWorldPtr blue = MakeWorld(3, 1, 32, [](short, short) -> uint32_t { return 0x0000FF; });
    Rect r{0, 0, 1, 3};
    Copy(blue, r, r, srcCopy);
    CopyDeepMask(GetPortBitMapForCopyBits(red), GetPortBitMapForCopyBits(mask),
                 GetPortBitMapForCopyBits(world_), &r, &r, &r, srcCopy, nullptr);
    EXPECT_EQ(At(0, 0), 0xFF0000u);
    // Black in the mask takes the source and white keeps the destination. At 0x80 the red source
    // counts 255 - 128 = 127, or 0x7F, and the blue destination 128, or 0x80.
    EXPECT_EQ(At(1, 0), 0x7F0080u);
    EXPECT_EQ(At(2, 0), 0x0000FFu);

    // A one-bit mask copies where it is black only.
    GWorldPtr bitMask =
        MakeWorld(3, 1, 1, [](short h, short) -> uint32_t { return h == 1 ? 0 : 0xFFFFFF; });
    // Blue is laid down again because the deep mask copy changed these pixels.
    Copy(blue, r, r, srcCopy);
    CopyMask(GetPortBitMapForCopyBits(red), GetPortBitMapForCopyBits(bitMask),
             GetPortBitMapForCopyBits(world_), &r, &r, &r);
    EXPECT_EQ(At(0, 0), 0x0000FFu);
    EXPECT_EQ(At(1, 0), 0xFF0000u);
    DisposeGWorld(red);
    DisposeGWorld(mask);
    DisposeGWorld(blue);
    DisposeGWorld(bitMask);
}

} // namespace
