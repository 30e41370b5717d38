/*
 * Draws with QuickDraw shapes, pens, patterns, transfer modes and clips, then checks single pixels
 * and pixel counts against values worked out by hand. The fixture tests set the port state, draw,
 * and read colours back through At or Ink. Pen mode, pattern, colours and clip stay in the port
 * between calls, so the order of setup matters inside a test, above all in the loops. The last
 * test stands apart and makes a world of its own for each case.
 */
#include "QdTestSupport.h"

#include "toolbox/QuickDraw.h"

#include <gtest/gtest.h>

namespace {

using fv::test::Color;

// Colours come in as 0xRRGGBB and are turned into RGBColor here. Ink takes whatever is not pure
// white as drawn, so it is of use only where the ground under the shape is white.
class QdDrawing : public fv::test::OffscreenTest {
protected:
    void Fore(uint32_t rgb) {
        RGBColor c = Color(rgb);
        RGBForeColor(&c);
    }
    void Back(uint32_t rgb) {
        RGBColor c = Color(rgb);
        RGBBackColor(&c);
    }
    // Paints through the pen as it stands, so the area becomes rgb only with a solid pattern and a
    // plain copying mode. It leaves the foreground black; a test that wants another colour has to
    // set it afterwards.
    void FillAll(uint32_t rgb) {
        Fore(rgb);
        Rect all{0, 0, 100, 100};
        PaintRect(&all);
        Fore(0);
    }
    bool Ink(short h, short v) { return At(h, v) != 0xFFFFFF; }
};

TEST_F(QdDrawing, PaintedRectCoversExactlyItsPixels) {
    Fore(0x123456);
    // Rect lists top, left, bottom, right, while At takes h before v. The columns are 20 to 49 and
    // the rows 10 to 29, which makes 600 pixels; the count below catches strays that the edge
    // probes miss.
    Rect r{10, 20, 30, 50};
    PaintRect(&r);
    EXPECT_EQ(At(20, 10), 0x123456u);
    EXPECT_EQ(At(49, 29), 0x123456u);
    EXPECT_EQ(At(50, 29), 0xFFFFFFu);
    EXPECT_EQ(At(49, 30), 0xFFFFFFu);
    EXPECT_EQ(At(19, 10), 0xFFFFFFu);
    EXPECT_EQ(fv::test::CountPixels(world_, Rect{0, 0, 100, 100},
                                    [](uint32_t c) { return c == 0x123456; }),
              20 * 30);

    // Erase takes the background colour; invert the complement of each colour.
    Back(0x00FF00);
    Rect inner{12, 22, 14, 24};
    EraseRect(&inner);
    EXPECT_EQ(At(22, 12), 0x00FF00u);
    InvertRect(&inner);
    EXPECT_EQ(At(22, 12), 0xFF00FFu);
}

TEST_F(QdDrawing, FramesLinesAndPens) {
    Rect r{10, 10, 20, 30};
    // The pen is 2 wide and 3 high and draws inside the rectangle, so at the top left the band
    // takes columns 10-11 and rows 10-12.
    PenSize(2, 3);
    FrameRect(&r);
    EXPECT_TRUE(Ink(10, 10));
    EXPECT_TRUE(Ink(11, 12));  // inside the 2 x 3 pen band
    EXPECT_FALSE(Ink(12, 13)); // inside the frame
    EXPECT_TRUE(Ink(29, 19));
    EXPECT_FALSE(Ink(30, 19));
    PenNormal();

    // Both end points are drawn.
    MoveTo(40, 50);
    LineTo(50, 50);
    // Columns 40 to 50 make 11 pixels. The counted area also takes in rows 49 and 51, so a line
    // thicker than one row would fail.
    EXPECT_EQ(
        fv::test::CountPixels(world_, Rect{49, 30, 52, 60}, [](uint32_t c) { return c == 0; }), 11);
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, 50);

    // A diagonal has one pixel per column; a thick pen hangs below and right of it.
    MoveTo(60, 60);
    Line(9, 9);
    for (short i = 0; i < 10; ++i)
        EXPECT_TRUE(Ink(short(60 + i), short(60 + i)));
    EXPECT_FALSE(Ink(61, 60));
    PenSize(3, 3);
    // A line of no length still stamps the pen once, here on the 3 x 3 pixels from (80, 5) to (82,
    // 7).
    MoveTo(80, 5);
    LineTo(80, 5);
    EXPECT_TRUE(Ink(82, 7));
    EXPECT_FALSE(Ink(83, 7));

    // A hidden pen moves but draws nothing.
    HidePen();
    MoveTo(0, 90);
    LineTo(99, 90);
    ShowPen();
    EXPECT_FALSE(Ink(50, 90));
    GetPen(&pen);
    EXPECT_EQ(pen.h, 99);
}

TEST_F(QdDrawing, FramedOvalIsSymmetric) {
    Rect r{10, 10, 31, 46}; // 36 x 21
    FrameOval(&r);
    // Mirror partners add up to 55 across (10 and 45) and to 40 down (10 and 30).
    for (short v = 10; v < 31; ++v) {
        for (short h = 10; h < 46; ++h) {
            bool ink = Ink(h, v);
            EXPECT_EQ(ink, Ink(short(10 + 45 - h), v)) << h << "," << v;
            EXPECT_EQ(ink, Ink(h, short(10 + 30 - v))) << h << "," << v;
        }
    }
    EXPECT_TRUE(Ink(10, 20));  // left extreme of the middle row
    EXPECT_TRUE(Ink(27, 10));  // top extreme of the middle column
    EXPECT_FALSE(Ink(10, 10)); // corner outside the oval
    EXPECT_FALSE(Ink(27, 20)); // centre inside the frame

    Rect circle{50, 50, 90, 90};
    PaintOval(&circle);
    int area = fv::test::CountPixels(world_, circle, [](uint32_t c) { return c == 0; });
    // A radius of 20 gives about 1257 pixels; the margin of 30 allows for the stepped edge.
    EXPECT_NEAR(area, 3.14159 * 20 * 20, 30);

    Rect rr{0, 50, 20, 90};
    Pattern black;
    // Corner ovals of 16 x 16 take 8 pixels from each end of a side, so in the top row column 50
    // is cut away and column 58 is the first past the curve.
    FillRoundRect(&rr, 16, 16, GetQDGlobalsBlack(&black));
    EXPECT_FALSE(Ink(50, 0));
    EXPECT_TRUE(Ink(58, 0));
    EXPECT_TRUE(Ink(50, 10));
}

TEST_F(QdDrawing, PenModesOnColour) {
    // The arithmetic modes treat each channel by itself. With red painted, addOver wraps 0x20 +
    // 0xFF to 0x1F and subOver wraps 0x20 - 0xFF to 0x21, while addMax and adMin keep the larger
    // or the smaller value.
    struct Case {
        short mode;
        uint32_t dst;
        uint32_t expected;
    };
    // Foreground red, background blue, solid black pattern.
    const Case cases[] = {
        {patCopy, 0x00FF00, 0xFF0000},     {patOr, 0x00FF00, 0xFF0000},
        {patXor, 0x00FF00, 0xFF00FF},      {patBic, 0x00FF00, 0x0000FF},
        {notPatCopy, 0x00FF00, 0x0000FF},  {srcCopy, 0x00FF00, 0xFF0000},
        {addMax, 0x00FF40, 0xFFFF40},      {adMin, 0x80FF40, 0x800000},
        {addOver, 0x20FF40, 0x1FFF40},     {subOver, 0x20FF40, 0x21FF40},
        {transparent, 0x00FF00, 0xFF0000},
    };
    Rect r{0, 0, 4, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // This has to come before FillAll, which paints through the pen: the mode left by the
        // previous case would otherwise mix into the new ground.
        PenNormal();
        FillAll(c.dst);
        Fore(0xFF0000);
        Back(0x0000FF);
        PenMode(c.mode);
        PaintRect(&r);
        EXPECT_EQ(At(1, 1), c.expected);
    }
}

TEST_F(QdDrawing, PatternsTakeForeAndBackColours) {
    Fore(0xFF0000);
    Back(0x0000FF);
    Pattern grey;
    Rect r{0, 0, 8, 8};
    // Set bits take the foreground and clear bits the background, which gives a checkerboard. The
    // call also fills in grey, which PenPat uses again below.
    FillRect(&r, GetQDGlobalsGray(&grey));
    EXPECT_EQ(At(0, 0), 0xFF0000u);
    EXPECT_EQ(At(1, 0), 0x0000FFu);
    EXPECT_EQ(At(0, 1), 0x0000FFu);
    EXPECT_EQ(At(1, 1), 0xFF0000u);

    // The classic colour numbers.
    ForeColor(blueColor);
    RGBColor classic;
    GetForeColor(&classic);
    EXPECT_EQ(fv::test::Rgb(classic), 0x0000D4u);
    BackColor(whiteColor);
    GetBackColor(&classic);
    EXPECT_EQ(fv::test::Rgb(classic), 0xFFFFFFu);

    // patOr leaves the clear bits untouched.
    FillAll(0x00FF00);
    // FillAll left the foreground black, so red is set again. The background is white by now, so
    // green at (1, 0) shows that the clear bits wrote nothing.
    Fore(0xFF0000);
    PenPat(&grey);
    PenMode(patOr);
    PaintRect(&r);
    EXPECT_EQ(At(0, 0), 0xFF0000u);
    EXPECT_EQ(At(1, 0), 0x00FF00u);
}

TEST_F(QdDrawing, BlendUsesTheOpColourAsWeight) {
    struct Case {
        uint16_t weight;
        uint32_t expected;
    };
    // Black blended onto white: each channel becomes 0xFFFF - weight.
    const Case cases[] = {{0x6666, 0x999999}, {0x2222, 0xDDDDDD}, {0, 0xFFFFFF}, {0xFFFF, 0}};
    Rect r{0, 0, 2, 2};
    for (const Case& c : cases) {
        FillAll(0xFFFFFF);
        RGBColor op{c.weight, c.weight, c.weight};
        OpColor(&op);
        Fore(0);
        PenMode(blend);
        PaintRect(&r);
        // The next round's FillAll must not paint in blend mode.
        PenNormal();
        EXPECT_EQ(At(0, 0), c.expected) << c.weight;
    }
}

TEST_F(QdDrawing, ClipAndRegionDifferenceLimitDrawing) {
    RgnHandle outer = NewRgn();
    RgnHandle inner = NewRgn();
    SetRectRgn(outer, 10, 10, 40, 40);
    SetRectRgn(inner, 20, 20, 30, 30);
    // The result goes into one of the operands. A ring is left, 30 x 30 less 10 x 10.
    DiffRgn(outer, inner, outer);
    SetClip(outer);
    Rect all{0, 0, 100, 100};
    PaintRect(&all);
    EXPECT_TRUE(Ink(10, 10));
    EXPECT_TRUE(Ink(39, 25));
    EXPECT_FALSE(Ink(25, 25));
    EXPECT_FALSE(Ink(5, 5));
    EXPECT_FALSE(Ink(40, 40));
    EXPECT_EQ(fv::test::CountPixels(world_, all, [](uint32_t c) { return c == 0; }), 900 - 100);

    RgnHandle saved = NewRgn();
    GetClip(saved);
    EXPECT_TRUE(EqualRgn(saved, outer));
    // With the clip wide open again, the hole that stayed white can be painted.
    ClipRect(&all);
    PaintRgn(inner);
    EXPECT_TRUE(Ink(25, 25));
    DisposeRgn(saved);
    DisposeRgn(outer);
    DisposeRgn(inner);
}

TEST(QdDrawingDepths, IndexedAndOneBitWorlds) {
    struct Case {
        short depth;
        uint32_t paint;
        uint32_t expected;
    };
    // At 16 bits a channel keeps its top five bits and is widened by repeating the upper ones:
    // 0x12 becomes 2 and reads back as 0x10, 0x80 becomes 16 and reads back as 0x84.
    const Case cases[] = {
        {8, 0xFF0000, 0xFF0000}, // in the standard palette
        {8, 0x7F7F7F, 0x777777}, // nearest grey of the palette
        {16, 0x12FF80, 0x10FF84}, {1, 0x333333, 0x000000}, {1, 0xCCCCCC, 0xFFFFFF},
    };
    CGrafPtr saved;
    GDHandle savedDevice;
    GetGWorld(&saved, &savedDevice);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        GWorldPtr gw = nullptr;
        Rect bounds{0, 0, 8, 8};
        ASSERT_EQ(NewGWorld(&gw, c.depth, &bounds, nullptr, nullptr, 0), noErr);
        SetGWorld(gw, nullptr);
        RGBColor color = Color(c.paint);
        RGBForeColor(&color);
        PaintRect(&bounds);
        EXPECT_EQ(fv::test::PixelOf(gw, 3, 3), c.expected);
        // Another world is made current before this one is disposed of.
        SetGWorld(saved, savedDevice);
        DisposeGWorld(gw);
    }
}

} // namespace
