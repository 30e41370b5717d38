/*
 * Draws, measures and truncates Mac Roman text with FreeType glyphs. A TextRun turns the current
 * port's font, size and style into a cached face, with plainer faces as fallback; drawing,
 * measuring and the metrics call each build one. Draw moves the pen, rewrites copy modes as a
 * background fill plus an or, then paints glyph coverage through PixelAccess and TransferContext.
 * FontCache keeps faces, metrics and glyphs for the life of the process, so the pointers it
 * returns stay valid. The setters just store fields in the port, which take effect at the next
 * TextRun.
 */
#include "toolbox/QuickDrawText.h"

#include "toolbox/MacErrors.h"
#include "toolbox/QuickDrawPortData.h"
#include "toolbox/QuickDrawRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <tuple>
#include <vector>

using fv::qd::RegionData;
using fv::qd::RGB8;

namespace {

constexpr const char* kDefaultFontDir = "/usr/share/fonts/truetype/dejavu";
constexpr int16_t kDefaultSize = 12;
constexpr int16_t kMaxSize = 512;
// A Mac Roman byte: the table below turns 0xC9 into U+2026 at index 0xC9 - 0x80 = 73.
constexpr uint8_t kEllipsis = 0xC9;

// Mac Roman 0x80 to 0xFF.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

enum class Family { Sans, Mono, Serif };

struct FontName {
    const char* name;
    int16_t number;
};
// Order matters for GetFontName, which takes the first match: systemFont answers Chicago, while
// Lucida Grande is found by name alone.
constexpr FontName kFontNames[] = {
    {"Chicago", systemFont},     {"Geneva", kFontIDGeneva},     {"New York", kFontIDNewYork},
    {"Monaco", kFontIDMonaco},   {"Times", kFontIDTimes},       {"Helvetica", kFontIDHelvetica},
    {"Courier", kFontIDCourier}, {"Lucida Grande", systemFont},
};

Family FamilyOf(int16_t font) {
    switch (font) {
    case kFontIDMonaco:
    case kFontIDCourier:
        return Family::Mono;
    case kFontIDNewYork:
    case kFontIDTimes:
        return Family::Serif;
    default:
        return Family::Sans;
    }
}

// The slant word differs by family: bold italic serif gives DejaVuSerif-BoldItalic.ttf, italic
// mono gives DejaVuSansMono-Oblique.ttf.
std::string FontFile(Family family, bool isBold, bool isItalic) {
    std::string base = family == Family::Mono    ? "DejaVuSansMono"
                       : family == Family::Serif ? "DejaVuSerif"
                                                 : "DejaVuSans";
    const char* slant = family == Family::Serif ? "Italic" : "Oblique";
    if (isBold && isItalic)
        return base + "-Bold" + slant + ".ttf";
    if (isBold)
        return base + "-Bold.ttf";
    if (isItalic)
        return base + "-" + slant + ".ttf";
    return base + ".ttf";
}

// An unset or empty FV_FONT_DIR selects the default directory. The value is read for each TextRun
// and becomes part of the cache key, so a change loads new faces and leaves the old ones cached.
std::string FontDirectory() {
    const char* dir = std::getenv("FV_FONT_DIR");
    return dir && *dir ? dir : kDefaultFontDir;
}

// Sizes are whole pixels: left runs from the pen to the bitmap's left edge, top from the baseline
// up to its first row. The coverage holds width * rows bytes without padding and is empty for a
// glyph that has nothing to paint.
struct Glyph {
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;
};

// Glyph pointers handed out stay good while more glyphs are added, because std::map does not move
// its elements.
struct SizedFace {
    FontInfo info{};
    std::map<char32_t, Glyph> glyphs;
};

// FreeType and the faces and glyphs loaded so far. A face that failed to load is remembered
// as null so that it is not retried at every call.
class FontCache {
public:
    static FontCache& Instance() {
        // Never destroyed: a window torn down at exit may still draw text.
        static auto* cache = new FontCache;
        return *cache;
    }

    // The face for a file and size, with its metrics; null when the file cannot be loaded.
    SizedFace* Face(const std::string& path, int size) {
        FT_Face face = Load(path);
        if (!face)
            return nullptr;
        auto key = std::make_pair(path, size);
        auto it = sizes_.find(key);
        if (it != sizes_.end())
            return &it->second;
        // The size is set before the cache entry is made, so a failure leaves no half-filled
        // entry; it must also precede reading face->size->metrics.
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0)
            return nullptr;
        SizedFace& sized = sizes_[key];
        const FT_Size_Metrics& m = face->size->metrics;
        // FreeType metrics are in 64ths of a pixel; adding 63 rounds up, so 592 (9.25 pixels)
        // becomes 655 >> 6 = 10. The descender is negative below the baseline, hence the sign
        // change, and leading is what remains of the height, at least 0.
        int ascent = int((m.ascender + 63) >> 6);
        int descent = int((-m.descender + 63) >> 6);
        int height = int((m.height + 63) >> 6);
        sized.info.ascent = int16_t(ascent);
        sized.info.descent = int16_t(descent);
        sized.info.leading = int16_t(std::max(0, height - ascent - descent));
        sized.info.widMax = int16_t((m.max_advance + 63) >> 6);
        return &sized;
    }

    const Glyph* GlyphOf(const std::string& path, int size, SizedFace& sized, char32_t code) {
        auto it = sized.glyphs.find(code);
        if (it != sized.glyphs.end())
            return &it->second;
        // One FT_Face serves all sizes of a file, so the size must be set again before loading;
        // another TextRun may have left a different one.
        FT_Face face = Load(path);
        if (!face || FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0)
            return nullptr;
        // The entry is made before loading, so a character that fails is cached with zero advance
        // and no coverage and is not tried again.
        Glyph& glyph = sized.glyphs[code];
        if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
            return &glyph;
        FT_GlyphSlot slot = face->glyph;
        // Adding 32 rounds to the nearest pixel: 592 gives 624 >> 6 = 9.
        glyph.advance = int((slot->advance.x + 32) >> 6);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        const FT_Bitmap& bm = slot->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || !bm.buffer)
            return &glyph;
        glyph.width = int(bm.width);
        glyph.rows = int(bm.rows);
        glyph.coverage.resize(size_t(glyph.width) * size_t(glyph.rows));
        for (int y = 0; y < glyph.rows; ++y) {
            // Rows in the FreeType buffer lie pitch bytes apart, which may differ from the width,
            // so they are copied one by one.
            const uint8_t* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
            std::memcpy(&glyph.coverage[size_t(y) * glyph.width], row, size_t(glyph.width));
        }
        return &glyph;
    }

private:
    FontCache() {
        if (FT_Init_FreeType(&library_) != 0)
            library_ = nullptr;
    }
    ~FontCache() {
        for (auto& [path, face] : faces_) {
            if (face)
                FT_Done_Face(face);
        }
        if (library_)
            FT_Done_FreeType(library_);
    }

    FT_Face Load(const std::string& path) {
        auto it = faces_.find(path);
        if (it != faces_.end())
            return it->second;
        FT_Face face = nullptr;
        if (!library_ || FT_New_Face(library_, path.c_str(), 0, &face) != 0)
            face = nullptr;
        faces_[path] = face;
        return face;
    }

    FT_Library library_ = nullptr;
    std::map<std::string, FT_Face> faces_;
    std::map<std::pair<std::string, int>, SizedFace> sizes_;
};

// The font, size and style of one piece of text, resolved to a face.
class TextRun {
public:
    explicit TextRun(GrafPtr port) : face_(port->txFace) {
        size_ = port->txSize > 0 ? std::min(port->txSize, kMaxSize) : kDefaultSize;
        Family family = FamilyOf(port->txFont);
        std::string dir = FontDirectory() + "/";
        bool wantBold = face_ & bold;
        bool wantItalic = face_ & italic;
        // The styled face when it exists, else the plain face (bold is then made by
        // drawing twice).
        path_ = dir + FontFile(family, wantBold, wantItalic);
        sized_ = FontCache::Instance().Face(path_, size_);
        // Fallbacks go from the styled file to the plain one of the same family, then to plain
        // Sans. Italic is dropped on the way, and fakeBold_ becomes true only if bold was asked
        // for.
        if (!sized_ && (wantBold || wantItalic)) {
            path_ = dir + FontFile(family, false, false);
            sized_ = FontCache::Instance().Face(path_, size_);
            fakeBold_ = wantBold;
        }
        if (!sized_ && family != Family::Sans) {
            path_ = dir + FontFile(Family::Sans, false, false);
            sized_ = FontCache::Instance().Face(path_, size_);
            fakeBold_ = wantBold;
        }
        // Each construction records its outcome, so measuring text also sets the last error.
        fv::qd::SetLastError(sized_ ? noErr : fnfErr);
    }

    bool Ok() const { return sized_ != nullptr; }
    FontInfo Info() const { return sized_ ? sized_->info : FontInfo{0, 0, 0, 0}; }

    const Glyph* GlyphFor(uint8_t byte) {
        // Control bytes below 0x20 have no glyph; they draw nothing and advance by 0.
        if (!sized_ || byte < 0x20)
            return nullptr;
        return FontCache::Instance().GlyphOf(path_, size_, *sized_,
                                             fv::qd::MacRomanToUnicode(byte));
    }

    int Advance(uint8_t byte) {
        const Glyph* g = GlyphFor(byte);
        if (!g)
            return 0;
        // The extra pixel makes room for the second copy that fake bold paints one pixel to the
        // right. An advance of 7 with fake bold and extend gives 9; condense and extend together
        // cancel out.
        int advance = g->advance + (fakeBold_ ? 1 : 0);
        if (face_ & condense)
            advance -= 1;
        if (face_ & extend)
            advance += 1;
        return std::max(0, advance);
    }

    int Width(const uint8_t* bytes, size_t n) {
        int width = 0;
        for (size_t i = 0; i < n; ++i)
            width += Advance(bytes[i]);
        return width;
    }

    bool FakeBold() const { return fakeBold_; }
    Style Face() const { return face_; }

private:
    Style face_;
    int size_ = kDefaultSize;
    std::string path_;
    SizedFace* sized_ = nullptr;
    bool fakeBold_ = false;
};

// Paints a glyph's coverage at (x, y) = its pen position on the baseline.
void PaintGlyph(fv::qd::PixelAccess& pixels, const RegionData& area,
                const fv::qd::TransferContext& transfer, const Glyph& g, int32_t penX,
                int32_t baseline) {
    int32_t gx = penX + g.left;
    int32_t gy = baseline - g.top;
    fv::qd::Box box{gx, gy, gx + g.width, gy + g.rows};
    RegionData visible =
        RegionData::Combine(RegionData::FromBox(box), area, fv::qd::RegionOp::Intersect);
    int m = transfer.mode & ~ditherCopy;
    // Partial coverage in an xor mode is cut to all or nothing at 128, because a mixed edge pixel
    // would not return to its old colour when the same text is drawn again.
    bool xorMode = m == srcXor || m == notSrcXor || m == patXor || m == notPatXor;
    for (const fv::qd::Band& band : visible.Bands()) {
        for (int32_t y = band.top; y < band.bottom; ++y) {
            // Rows and columns index from the unclipped corner (gx, gy), so clipping hides part of
            // the glyph without shifting the rest.
            const uint8_t* row = &g.coverage[size_t(y - gy) * size_t(g.width)];
            for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
                for (int32_t x = band.xs[i]; x < band.xs[i + 1]; ++x) {
                    uint8_t a = row[x - gx];
                    if (xorMode)
                        a = a >= 128 ? 255 : 0;
                    if (a == 0)
                        continue;
                    RGB8 d = pixels.Read(x, y);
                    pixels.Write(x, y, transfer.ApplyCovered(fv::qd::kBlack8, true, true, d, a));
                }
            }
        }
    }
}

void Draw(const uint8_t* bytes, size_t n) {
    GrafPtr port = fv::qd::CurrentPort();
    TextRun run(port);
    if (!run.Ok() || n == 0)
        return;
    int32_t startX = port->pen.pnLoc.h;
    int32_t baseline = port->pen.pnLoc.v;
    int width = run.Width(bytes, n);
    // The pen moves before the map and clip checks, so text that is entirely hidden still advances
    // it; an empty string or a missing face does not.
    port->pen.pnLoc.h = int16_t(std::clamp<int32_t>(startX + width, INT16_MIN, INT16_MAX));

    fv::qd::PixelAccess pixels(reinterpret_cast<const BitMap*>(*port->pixMap));
    if (!pixels.Valid())
        return;
    RegionData area = fv::qd::DrawableArea(port);
    if (area.IsEmpty())
        return;
    FontInfo info = run.Info();
    fv::qd::TransferContext transfer = fv::qd::PortTransfer(port, port->txMode);
    int m = port->txMode & ~ditherCopy;
    // Coverage 0 leaves a pixel alone, so the glyphs could not paint the cell around them. The
    // fill comes first and the glyph edges then mix with the new background; the swap for
    // notSrcCopy puts glyphs in the back colour on a cell in the fore colour.
    if (m == srcCopy || m == notSrcCopy) {
        // The cell behind the text takes the background colour, the glyphs the foreground.
        fv::qd::Box cell{startX, baseline - info.ascent, startX + width, baseline + info.descent};
        RegionData behind =
            RegionData::Combine(RegionData::FromBox(cell), area, fv::qd::RegionOp::Intersect);
        RGB8 fill = m == srcCopy ? transfer.back : transfer.fore;
        for (const fv::qd::Band& band : behind.Bands()) {
            for (int32_t y = band.top; y < band.bottom; ++y) {
                for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
                    for (int32_t x = band.xs[i]; x < band.xs[i + 1]; ++x)
                        pixels.Write(x, y, fill);
                }
            }
        }
        transfer.mode = srcOr;
        if (m == notSrcCopy)
            std::swap(transfer.fore, transfer.back);
    } else if (m == srcBic) {
        // For a set bit srcBic paints the background colour, which is what srcOr does once fore is
        // replaced by back.
        transfer.mode = srcOr;
        transfer.fore = transfer.back;
    }

    int32_t x = startX;
    for (size_t i = 0; i < n; ++i) {
        const Glyph* g = run.GlyphFor(bytes[i]);
        if (g && !g->coverage.empty()) {
            PaintGlyph(pixels, area, transfer, *g, x, baseline);
            if (run.FakeBold())
                PaintGlyph(pixels, area, transfer, *g, x + 1, baseline);
        }
        x += run.Advance(bytes[i]);
    }
    if (run.Face() & underline) {
        // The line is one row high and leaves a one-row gap, since a glyph without a descender
        // ends on row baseline - 1.
        fv::qd::Box line{startX, baseline + 1, startX + width, baseline + 2};
        RegionData under =
            RegionData::Combine(RegionData::FromBox(line), area, fv::qd::RegionOp::Intersect);
        for (const fv::qd::Band& band : under.Bands()) {
            for (int32_t y = band.top; y < band.bottom; ++y) {
                for (size_t k = 0; k + 1 < band.xs.size(); k += 2) {
                    for (int32_t ux = band.xs[k]; ux < band.xs[k + 1]; ++ux)
                        pixels.Write(ux, y,
                                     transfer.ApplyCovered(fv::qd::kBlack8, true, true,
                                                           pixels.Read(ux, y), 255));
                }
            }
        }
    }
    port->bufferDirty = true;
}

// Gives 0 when no face could be loaded, as Advance is then 0 for each byte.
int Measure(const uint8_t* bytes, size_t n) {
    TextRun run(fv::qd::CurrentPort());
    return run.Width(bytes, n);
}

// Saturates instead of wrapping: 40000 becomes 32767, not a negative width.
short ToShort(int v) {
    return short(std::clamp(v, int(INT16_MIN), int(INT16_MAX)));
}

// Fits `text` into `width` pixels; the result replaces `text`. Answers smTruncated or
// smNotTruncated.
short Truncate(int width, std::vector<uint8_t>& text, TruncCode where) {
    if (Measure(text.data(), text.size()) <= width)
        return smNotTruncated;
    const size_t n = text.size();
    // Tries each shorter length from n - 1 down to 0, so the first fit is the longest. The
    // unsigned keep is tested before it is decremented, which lets the body see 0: the ellipsis
    // alone. A candidate has keep + 1 bytes, at most n.
    for (size_t keep = n; keep-- > 0;) {
        std::vector<uint8_t> candidate;
        if (where == truncMiddle) {
            // An odd byte goes to the head: keep = 5 takes 3 bytes from the start and 2 from the
            // end.
            size_t head = (keep + 1) / 2;
            size_t tail = keep / 2;
            candidate.assign(text.begin(), text.begin() + ptrdiff_t(head));
            candidate.push_back(kEllipsis);
            candidate.insert(candidate.end(), text.end() - ptrdiff_t(tail), text.end());
        } else {
            candidate.assign(text.begin(), text.begin() + ptrdiff_t(keep));
            candidate.push_back(kEllipsis);
        }
        if (Measure(candidate.data(), candidate.size()) <= width) {
            text = std::move(candidate);
            return smTruncated;
        }
    }
    // Not even the ellipsis fits, so the text becomes empty and still counts as truncated.
    text.clear();
    return smTruncated;
}

} // namespace

namespace fv::qd {

char32_t MacRomanToUnicode(uint8_t byte) {
    return byte < 0x80 ? char32_t(byte) : char32_t(kMacRomanHigh[byte - 0x80]);
}

} // namespace fv::qd

void TextFont(short font) {
    fv::qd::CurrentPort()->txFont = font;
}
void TextFace(StyleParameter face) {
    fv::qd::CurrentPort()->txFace = Style(face);
}
void TextMode(short mode) {
    fv::qd::CurrentPort()->txMode = mode;
}
void TextSize(short size) {
    fv::qd::CurrentPort()->txSize = size;
}

void DrawChar(CharParameter ch) {
    uint8_t byte = uint8_t(ch);
    Draw(&byte, 1);
}

void DrawString(ConstStr255Param s) {
    if (s)
        Draw(s + 1, s[0]);
}

void DrawText(const void* textBuf, short firstByte, short byteCount) {
    if (!textBuf || firstByte < 0 || byteCount <= 0)
        return;
    Draw(static_cast<const uint8_t*>(textBuf) + firstByte, size_t(byteCount));
}

short CharWidth(CharParameter ch) {
    uint8_t byte = uint8_t(ch);
    return ToShort(Measure(&byte, 1));
}

short StringWidth(ConstStr255Param s) {
    return s ? ToShort(Measure(s + 1, s[0])) : 0;
}

short TextWidth(const void* textBuf, short firstByte, short byteCount) {
    if (!textBuf || firstByte < 0 || byteCount <= 0)
        return 0;
    return ToShort(Measure(static_cast<const uint8_t*>(textBuf) + firstByte, size_t(byteCount)));
}

void GetFontInfo(FontInfo* info) {
    TextRun run(fv::qd::CurrentPort());
    *info = run.Info();
}

void GetFNum(ConstStr255Param name, short* familyID) {
    *familyID = 0;
    if (!name)
        return;
    std::string wanted(reinterpret_cast<const char*>(name + 1), name[0]);
    for (const FontName& f : kFontNames) {
        if (strcasecmp(f.name, wanted.c_str()) == 0) {
            *familyID = f.number;
            return;
        }
    }
}

void GetFontName(short familyID, Str255 name) {
    name[0] = 0;
    for (const FontName& f : kFontNames) {
        if (f.number == familyID) {
            size_t n = std::strlen(f.name);
            name[0] = uint8_t(n);
            std::memcpy(name + 1, f.name, n);
            return;
        }
    }
}

Boolean RealFont(short fontNum, short size) {
    GrafPtr port = fv::qd::CurrentPort();
    int16_t savedFont = port->txFont;
    int16_t savedSize = port->txSize;
    Style savedFace = port->txFace;
    // TextRun reads its settings from the port, so the port is changed for the test and put back
    // after. The answer is also true when a fallback face loads, and a negative size fails without
    // a lookup.
    port->txFont = fontNum;
    port->txSize = size;
    port->txFace = normal;
    bool ok = size >= 0 && TextRun(port).Ok();
    port->txFont = savedFont;
    port->txSize = savedSize;
    port->txFace = savedFace;
    return ok;
}

short TruncString(short width, Str255 theString, TruncCode truncWhere) {
    if (!theString)
        return smTruncErr;
    std::vector<uint8_t> text(theString + 1, theString + 1 + theString[0]);
    short result = Truncate(width, text, truncWhere);
    // The result is never longer than the input, so the length fits its byte and the copy stays
    // within the string's old length.
    theString[0] = uint8_t(text.size());
    std::memcpy(theString + 1, text.data(), text.size());
    return result;
}

short TruncText(short width, Ptr textPtr, short* length, TruncCode truncWhere) {
    if (!textPtr || !length || *length < 0)
        return smTruncErr;
    auto* bytes = reinterpret_cast<uint8_t*>(textPtr);
    std::vector<uint8_t> text(bytes, bytes + *length);
    short result = Truncate(width, text, truncWhere);
    // A truncated text is never longer than the text it came from.
    size_t n = std::min(text.size(), size_t(*length));
    std::memcpy(bytes, text.data(), n);
    *length = short(n);
    return result;
}
