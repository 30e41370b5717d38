// QuickDraw records and constants: colours, patterns, bit and pixel maps, colour tables,
// ports, devices, regions, pens, text styles and transfer modes.
//
// Pixel maps hold 1-, 8-, 16- or 32-bit pixels. 32-bit pixels are four bytes in memory: a pad
// byte, then red, green and blue (xRGB). 16-bit pixels are big-endian x-5-5-5. 1- and 8-bit
// pixels are indices into the map's colour table (bit 7 of a byte is the leftmost pixel).
// A map's `bounds` gives the local coordinates of its pixels: pixel (0, 0) lies at
// (bounds.left, bounds.top). The high bit of `rowBytes` marks a pixel map (as opposed to a
// plain 1-bit bit map); the row length is `rowBytes & 0x3FFF`.
#pragma once

#include "toolbox/MacTypes.h"

struct RGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

struct Pattern {
    uint8_t pat[8];
};
using ConstPatternParam = const Pattern*;

struct BitMap {
    Ptr baseAddr;
    int16_t rowBytes;
    Rect bounds;
};
using BitMapPtr = BitMap*;

struct ColorSpec {
    int16_t value;
    RGBColor rgb;
};

// A colour table: ctSize is the number of entries less one; the entries follow the header.
struct ColorTable {
    int32_t ctSeed;
    int16_t ctFlags;
    int16_t ctSize;
    ColorSpec ctTable[1];
};
using CTabPtr = ColorTable*;
using CTabHandle = CTabPtr*;

struct PixMap {
    Ptr baseAddr;
    int16_t rowBytes;
    Rect bounds;
    int16_t pmVersion;
    int16_t packType;
    int32_t packSize;
    Fixed hRes;
    Fixed vRes;
    int16_t pixelType;
    int16_t pixelSize;
    int16_t cmpCount;
    int16_t cmpSize;
    OSType pixelFormat;
    CTabHandle pmTable;
    void* pmExt;
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMapPtr*;

// A graphics device (a screen). Only the fields this platform fills are present.
struct GDevice;
using GDPtr = GDevice*;
using GDHandle = GDPtr*;
struct GDevice {
    int16_t gdRefNum;
    int16_t gdID;
    int16_t gdType;
    PixMapHandle gdPMap;
    int32_t gdFlags;
    Rect gdRect;
    GDHandle gdNextGD;
};

// Ports and regions are opaque; the accessor calls reach their contents.
struct OpaqueGrafPtr;
using GrafPtr = OpaqueGrafPtr*;
using CGrafPtr = GrafPtr;
using GWorldPtr = CGrafPtr;

struct MacRegion;
using RgnPtr = MacRegion*;
using RgnHandle = RgnPtr*;

using GWorldFlags = uint32_t;
using QDErr = int16_t;
using Style = uint8_t;
using StyleParameter = int16_t;
using CharParameter = int16_t;
using ThemeDrawState = uint32_t;

struct PenState {
    Point pnLoc;
    Point pnSize;
    int16_t pnMode;
    Pattern pnPat;
};

struct FontInfo {
    int16_t ascent;
    int16_t descent;
    int16_t widMax;
    int16_t leading;
};

// Transfer modes.
enum : int16_t {
    srcCopy = 0,
    srcOr = 1,
    srcXor = 2,
    srcBic = 3,
    notSrcCopy = 4,
    notSrcOr = 5,
    notSrcXor = 6,
    notSrcBic = 7,
    patCopy = 8,
    patOr = 9,
    patXor = 10,
    patBic = 11,
    notPatCopy = 12,
    notPatOr = 13,
    notPatXor = 14,
    notPatBic = 15,
    blend = 32,
    addPin = 33,
    addOver = 34,
    subPin = 35,
    transparent = 36,
    addMax = 37,
    subOver = 38,
    adMin = 39,
    grayishTextOr = 49,
    hilite = 50,
    ditherCopy = 64,
};

// Text styles (bits of a Style).
enum : Style {
    normal = 0,
    bold = 1,
    italic = 2,
    underline = 4,
    outline = 8,
    shadow = 16,
    condense = 32,
    extend = 64,
};

// Font numbers.
enum : int16_t {
    systemFont = 0,
    applFont = 1,
    kFontIDNewYork = 2,
    kFontIDGeneva = 3,
    kFontIDMonaco = 4,
    kFontIDTimes = 20,
    kFontIDHelvetica = 21,
    kFontIDCourier = 22,
};

// The eight colours of ForeColor and BackColor.
enum : int32_t {
    whiteColor = 30,
    blackColor = 33,
    yellowColor = 69,
    magentaColor = 137,
    redColor = 205,
    cyanColor = 273,
    greenColor = 341,
    blueColor = 409,
};

// Offscreen world flags.
enum : GWorldFlags {
    pixPurge = 1 << 0,
    noNewDevice = 1 << 1,
    useTempMem = 1 << 2,
    keepLocal = 1 << 3,
    pixelsPurgeable = 1 << 6,
    pixelsLocked = 1 << 7,
};

// Pixel formats of the pixelFormat field.
enum : OSType {
    k1MonochromePixelFormat = 0x00000001,
    k8IndexedPixelFormat = 0x00000008,
    k16BE555PixelFormat = 0x00000010,
    k32ARGBPixelFormat = 0x00000020,
};

// pixelType values.
enum : int16_t {
    kIndexedPixelType = 0,
    kRGBDirectPixelType = 16,
};

// Result codes of QuickDraw.
enum : OSErr {
    pixmapTooDeepErr = -148,
    cNoMemErr = -152,
    cRangeErr = -153,
    cDepthErr = -157,
    rgnTooBigErr = -500,
};

constexpr int16_t kPixMapFlag = int16_t(0x8000);
constexpr int16_t kRowBytesMask = 0x3FFF;
// The largest row length a bit or pixel map can have.
constexpr int32_t kMaxRowBytes = 0x3FFE;
