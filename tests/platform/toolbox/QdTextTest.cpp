/*
 * Checks text measuring, drawing, truncation and font lookup against an offscreen world that the
 * fixture makes current. Font, size, face, mode and pen are state of the current port, so the
 * order of the setting calls within a test matters. Drawn text is judged by reading pixels back:
 * the box around the ink, counts by colour, or single points. Exact widths are avoided in favour
 * of relations between measurements, because the glyph sizes come from the fonts in use.
 */
#include "QdTestSupport.h"

#include "support/TestEnvironment.h"
#include "toolbox/MacErrors.h"
#include "toolbox/QuickDraw.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using fv::test::Color;

// The bounding box of every non-white pixel of a rectangle ({0,0,0,0} when none).
Rect InkBounds(CGrafPtr port, const Rect& area) {
    // The box starts inside out, so the first inked pixel sets all four sides. If no pixel is
    // inked, top keeps SHRT_MAX, which the return line turns into an empty rectangle.
    Rect box{SHRT_MAX, SHRT_MAX, SHRT_MIN, SHRT_MIN};
    for (short v = area.top; v < area.bottom; ++v) {
        for (short h = area.left; h < area.right; ++h) {
            if (fv::test::PixelOf(port, h, v) == 0xFFFFFF)
                continue;
            box.top = std::min(box.top, v);
            box.left = std::min(box.left, h);
            // The bottom and right sides are exclusive, hence one past the inked pixel.
            box.bottom = std::max(box.bottom, short(v + 1));
            box.right = std::max(box.right, short(h + 1));
        }
    }
    return box.top == SHRT_MAX ? Rect{0, 0, 0, 0} : box;
}

class QdText : public fv::test::OffscreenTest {
protected:
    // Replaces the base class's 100 by 100 world with one 200 wide and 60 high, which is why the
    // areas scanned below are written {0, 0, 60, 200}.
    void SetUp() override { Make(200, 60); }
};

TEST_F(QdText, WidthsAddUpAndTheStringLiesInItsExtent) {
    fv::test::PStr hello("Hello");
    short width = StringWidth(hello);
    EXPECT_GT(width, 20);
    EXPECT_LT(width, 60);
    short sum = 0;
    // Byte 0 of a Pascal string is its length, so the five letters are at 1 to 5. The sum must
    // match exactly, which leaves no room for kerning between letters.
    for (int i = 1; i <= 5; ++i)
        sum = short(sum + CharWidth(static_cast<const unsigned char*>(hello)[i]));
    EXPECT_EQ(width, sum);
    EXPECT_EQ(TextWidth(static_cast<const unsigned char*>(hello), 1, 5), width);
    // The arguments are a byte offset and a count. Offset 2 is past the length byte and the H, so
    // this measures "el".
    EXPECT_EQ(TextWidth(static_cast<const unsigned char*>(hello), 2, 2),
              short(CharWidth('e') + CharWidth('l')));

    FontInfo info;
    GetFontInfo(&info);
    EXPECT_GE(info.ascent, 9);
    EXPECT_GE(info.descent, 2);
    EXPECT_GT(info.ascent, info.descent);
    EXPECT_GT(info.widMax, 0);

    MoveTo(10, 30);
    DrawString(hello);
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, 10 + width);
    EXPECT_EQ(pen.v, 30);
    Rect ink = InkBounds(world_, Rect{0, 0, 60, 200});
    EXPECT_GE(ink.left, 10);
    // One extra pixel is allowed on the right for ink that reaches past the last letter's advance.
    EXPECT_LE(ink.right, 10 + width + 1);
    EXPECT_GE(ink.top, 30 - info.ascent);
    EXPECT_LE(ink.bottom, 30 + info.descent);
    EXPECT_GT(ink.right - ink.left, width - 6);
    // Capital H reaches near the ascent; nothing of "Hello" goes below the baseline.
    EXPECT_LE(ink.top, 30 - 7);
    EXPECT_EQ(ink.bottom, 30);
}

TEST_F(QdText, StylesAndSizesChangeWidths) {
    fv::test::PStr text("Wide words");
    short plain = StringWidth(text);
    TextFace(bold);
    EXPECT_GT(StringWidth(text), plain);
    // Setting a face replaces the earlier one, so bold no longer adds to the width. The text has
    // 10 characters and each loses one pixel here, then gains one under extend.
    TextFace(condense);
    EXPECT_EQ(StringWidth(text), plain - 10);
    TextFace(extend);
    EXPECT_EQ(StringWidth(text), plain + 10);
    TextFace(normal);
    TextSize(24);
    EXPECT_GT(StringWidth(text), plain * 3 / 2);
    TextSize(12);
    EXPECT_EQ(StringWidth(text), plain);
    // Size 0 stands for the default size, which is expected to measure like 12.
    TextSize(0);
    EXPECT_EQ(StringWidth(text), plain);
    TextFont(kFontIDMonaco);
    EXPECT_EQ(CharWidth('i'), CharWidth('W'));
    TextFont(systemFont);
    EXPECT_LT(CharWidth('i'), CharWidth('W'));
}

TEST_F(QdText, ColoursAndModes) {
    RGBColor red = Color(0xFF0000);
    RGBForeColor(&red);
    MoveTo(5, 20);
    DrawString(fv::test::PStr("HHH"));
    // Glyphs are the foreground colour blended over white by their coverage.
    int solid =
        fv::test::CountPixels(world_, Rect{0, 0, 30, 60}, [](uint32_t c) { return c == 0xFF0000; });
    // Red mixed with white keeps red at 0xFF and leaves green equal to blue. Solid red fits that
    // test too, so this count includes the solid pixels.
    int tinted = fv::test::CountPixels(world_, Rect{0, 0, 30, 60}, [](uint32_t c) {
        return c != 0xFFFFFF && (c >> 16) == 0xFF && ((c >> 8) & 0xFF) == (c & 0xFF);
    });
    int other = fv::test::CountPixels(world_, Rect{0, 0, 30, 60}, [](uint32_t c) {
        return c != 0xFFFFFF && !((c >> 16) == 0xFF && ((c >> 8) & 0xFF) == (c & 0xFF));
    });
    EXPECT_GT(solid, 10);
    EXPECT_GT(tinted, 20);
    EXPECT_EQ(other, 0);

    // srcCopy fills the cell behind the text with the background colour.
    RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    RGBColor blue = Color(0x0000FF);
    RGBBackColor(&blue);
    TextMode(srcCopy);
    MoveTo(100, 40);
    DrawString(fv::test::PStr("."));
    FontInfo info;
    GetFontInfo(&info);
    // The cell begins at the ascent above the baseline: that row is blue, and the row above it is
    // still white.
    EXPECT_EQ(At(100, short(40 - info.ascent)), 0x0000FFu);
    EXPECT_EQ(At(100, short(40 - info.ascent - 1)), 0xFFFFFFu);

    // Underline puts a line one pixel below the baseline across the width.
    TextMode(srcOr);
    TextFace(underline);
    MoveTo(150, 20);
    DrawString(fv::test::PStr("__"));
    EXPECT_EQ(At(150, 21), 0u);
}

TEST_F(QdText, MacRomanBytesMapToUnicode) {
    EXPECT_EQ(fv::qd::MacRomanToUnicode('A'), U'A');
    EXPECT_EQ(fv::qd::MacRomanToUnicode(0x80), U'\u00C4');
    EXPECT_EQ(fv::qd::MacRomanToUnicode(0xC9), U'\u2026');
    EXPECT_EQ(fv::qd::MacRomanToUnicode(0xDB), U'\u20AC');
    EXPECT_EQ(fv::qd::MacRomanToUnicode(0xFF), U'\u02C7');
    // An accented capital draws like a capital with ink above it.
    EXPECT_EQ(CharWidth(0x80), CharWidth('A'));
}

TEST_F(QdText, TruncationAtTheEndAndInTheMiddle) {
    Str255 text;
    fv::pstr::FromC("A fairly long piece of text for a narrow field", text);
    short full = StringWidth(text);
    Str255 copy;
    fv::pstr::Copy(text, copy);
    // Truncation edits the string in place, so a string that already fits must come back with its
    // bytes unchanged.
    EXPECT_EQ(TruncString(full, copy, truncEnd), smNotTruncated);
    EXPECT_TRUE(fv::pstr::Equal(copy, text));

    EXPECT_EQ(TruncString(80, copy, truncEnd), smTruncated);
    EXPECT_LE(StringWidth(copy), 80);
    // The byte at the index held in the length byte is the last character, here 0xC9, the Mac
    // Roman ellipsis.
    EXPECT_EQ(copy[copy[0]], 0xC9);
    EXPECT_EQ(copy[1], 'A');

    // The call above shortened the copy, so the full text is put back before the middle is cut.
    // This time both the first and the last letter must survive.
    fv::pstr::Copy(text, copy);
    EXPECT_EQ(TruncString(80, copy, truncMiddle), smTruncated);
    EXPECT_LE(StringWidth(copy), 80);
    EXPECT_EQ(copy[1], 'A');
    EXPECT_EQ(copy[copy[0]], 'd');

    char buffer[] = "abcdefghijklmnop";
    short length = 16;
    // There is no length byte here: the count goes in and comes out through the pointer.
    EXPECT_EQ(TruncText(20, buffer, &length, truncEnd), smTruncated);
    EXPECT_LT(length, 16);
    EXPECT_LE(TextWidth(buffer, 0, length), 20);
}

TEST_F(QdText, FontNumbersByName) {
    short number = -1;
    GetFNum(fv::test::PStr("Monaco"), &number);
    EXPECT_EQ(number, kFontIDMonaco);
    // The number still holds Monaco's value, so reading 0 shows that an unknown name overwrites
    // it.
    GetFNum(fv::test::PStr("Unknown"), &number);
    EXPECT_EQ(number, 0);
    Str255 name;
    GetFontName(kFontIDGeneva, name);
    EXPECT_TRUE(fv::pstr::Equal(name, fv::test::PStr("Geneva")));
    EXPECT_TRUE(RealFont(systemFont, 127));
}

TEST_F(QdText, MissingFontsGiveAnErrorNotACrash) {
    fv::test::TempDir empty;
    // Declared after the directory and so destroyed before it, which keeps the variable from
    // outliving the path it names.
    fv::test::ScopedEnv fonts("FV_FONT_DIR", empty.path());
    EXPECT_EQ(StringWidth(fv::test::PStr("abc")), 0);
    EXPECT_EQ(QDError(), fnfErr);
    MoveTo(10, 30);
    DrawString(fv::test::PStr("abc"));
    EXPECT_EQ(InkBounds(world_, Rect{0, 0, 60, 200}).right, 0);
    FontInfo info;
    GetFontInfo(&info);
    EXPECT_EQ(info.ascent, 0);
    EXPECT_FALSE(RealFont(systemFont, 12));
}

} // namespace
