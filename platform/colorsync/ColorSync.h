// Colour matching of bitmaps between two ICC profiles, over Little CMS.
//
// A profile is opened from the caller's bytes; a colour world joins a source and a destination
// profile and matches bitmaps in place. When both profiles hold the same bytes the world is
// the identity and leaves pixels as they are, so matching a bitmap to its own space costs
// nothing and changes nothing.
#pragma once

#include "toolbox/MacTypes.h"

#include <cstdint>

using CMError = OSStatus;

struct OpaqueCMProfileRef;
using CMProfileRef = OpaqueCMProfileRef*;
struct OpaqueCMWorldRef;
using CMWorldRef = OpaqueCMWorldRef*;

enum : CMError {
    cmProfileError = -170, // not a profile, or one that cannot be used
    cmMethodError = -171,  // the world cannot match this kind of bitmap
    cmCantXYZ = -176,      // no transform between the two profiles
    cmParameterError = -4999,
};

// Where a profile's bytes are.
enum : int16_t {
    cmBufferBasedProfile = 6,
};

struct CMBufferLocation {
    const void* buffer;
    uint32_t size;
};

struct CMProfileLocation {
    int16_t locType;
    union {
        CMBufferLocation bufferLoc;
    } u;
};

// Pixel layouts of a bitmap.
using CMBitmapColorSpace = uint32_t;
enum : CMBitmapColorSpace {
    cmRGB24Space = 0x2101,  // R, G, B bytes
    cmRGB48LSpace = 0x6901, // R, G, B as 16-bit little-endian values
    cmXRGB32Space = 0x0801, // a pad byte, then R, G, B bytes; the pad byte is left alone
};

struct CMBitmap {
    char* image;
    long width;
    long height;
    long rowBytes;
    long pixelSize; // bits per pixel: 24, 48 or 32 to match the space
    CMBitmapColorSpace space;
    long user1;
    long user2;
};

// Called now and then during a match; returning true stops it. Not called by this layer.
using CMBitmapCallBackUPP = bool (*)(long progress, void* refCon);

// Opens a profile from the caller's bytes (which are copied). cmProfileError when they are
// not a usable RGB profile.
CMError CMOpenProfile(CMProfileRef* prof, const CMProfileLocation* theProfile);
CMError CMCloseProfile(CMProfileRef prof);

// A world from src to dst, using the source profile's rendering intent.
CMError NCWNewColorWorld(CMWorldRef* cw, CMProfileRef src, CMProfileRef dst);
void CWDisposeColorWorld(CMWorldRef cw);
// True when the world leaves every pixel as it is.
bool CWIsIdentity(CMWorldRef cw);

// Matches the bitmap line by line, into matchedBitmap or, when it is null, in place. The
// matched bitmap must have the source's width, height and space. No progress is reported.
CMError CWMatchBitmap(CMWorldRef cw, CMBitmap* bitmap, CMBitmapCallBackUPP progressProc,
                      void* refCon, CMBitmap* matchedBitmap);
