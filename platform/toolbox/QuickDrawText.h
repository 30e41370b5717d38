// Text in the current port: font, size, style and mode, drawing and measuring Mac Roman text.
//
// Glyphs come from the DejaVu TrueType fonts through FreeType, in place of the system's
// fonts: the system font (0), the application font (1) and every other number draw in DejaVu
// Sans, except Monaco and Courier (DejaVu Sans Mono) and New York and Times (DejaVu Serif).
// Size 0 is 12 pixels. Bold and italic pick the bold and oblique faces; underline draws a
// line one pixel below the baseline; condense and extend take one pixel from or add one to
// every character's advance. Glyphs are anti-aliased and blended over the port's pixels in
// the foreground colour (srcOr); srcCopy first fills the text's cell with the background
// colour, srcBic draws in the background colour, grayishTextOr halfway between the two, and
// srcXor inverts under the glyphs. Widths are whole pixels; text is drawn at the pen, on its
// baseline, and the pen moves on by the width.
//
// The fonts are read from /usr/share/fonts/truetype/dejavu, or from the folder named by the
// FV_FONT_DIR environment variable. When a font cannot be loaded nothing is drawn, widths
// are 0 and QDError answers fnfErr.
#pragma once

#include "toolbox/QuickDrawTypes.h"

void TextFont(short font);
void TextFace(StyleParameter face);
void TextMode(short mode);
void TextSize(short size);

void DrawChar(CharParameter ch);
void DrawString(ConstStr255Param s);
void DrawText(const void* textBuf, short firstByte, short byteCount);
short CharWidth(CharParameter ch);
short StringWidth(ConstStr255Param s);
short TextWidth(const void* textBuf, short firstByte, short byteCount);
void GetFontInfo(FontInfo* info);

// Font numbers by name (0 for an unknown name) and names by number.
void GetFNum(ConstStr255Param name, short* familyID);
void GetFontName(short familyID, Str255 name);
// Outline fonts exist at every size.
Boolean RealFont(short fontNum, short size);

using TruncCode = short;
enum : TruncCode {
    truncEnd = 0,
    truncMiddle = 0x4000,
    smTruncEnd = 0,
    smTruncMiddle = 0x4000,
};
enum : short {
    smNotTruncated = 0,
    smTruncated = 1,
    smTruncErr = -1,
    NotTruncated = 0,
    Truncated = 1,
    TruncErr = -1,
};

// Shortens the text to fit `width` pixels in the port's font, replacing the removed end or
// middle with an ellipsis; answers whether it was truncated.
short TruncString(short width, Str255 theString, TruncCode truncWhere);
short TruncText(short width, Ptr textPtr, short* length, TruncCode truncWhere);

namespace fv::qd {

// The Unicode character of a Mac Roman byte.
char32_t MacRomanToUnicode(uint8_t byte);

} // namespace fv::qd
