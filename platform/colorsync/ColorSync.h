// Colour matching of bitmaps between two ICC profiles, over Little CMS.
//
// A profile is opened from the caller's bytes, from a file (by FSSpec or POSIX path, read
// once and kept in memory) or, by name, from the profiles built into the system (sRGB and
// the usual RGB working spaces, see BuiltInProfiles.h); the system profile is the built-in
// sRGB. A colour world joins a source and a destination RGB profile and matches bitmaps in
// place. When both profiles hold the same bytes the world is the identity and leaves pixels
// as they are, so matching a bitmap to its own space costs nothing and changes nothing.
#pragma once

#include "toolbox/Files.h"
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
    cmNoProfileBase = 0,
    cmFileBasedProfile = 1, // a file; a specification with no folder (parID 0) names a built-in
    cmBufferBasedProfile = 6,
    cmPathBasedProfile = 8,
};

struct CMFileLocation {
    FSSpec spec;
};

struct CMBufferLocation {
    const void* buffer;
    uint32_t size;
};

struct CMPathLocation {
    char path[256]; // a POSIX path, NUL-terminated
};

struct CMProfileLocation {
    int16_t locType;
    union {
        CMFileLocation fileLoc;
        CMBufferLocation bufferLoc;
        CMPathLocation pathLoc;
    } u;
};

// The 128-byte profile header, each numeric field in host order (the file holds them
// big-endian). Version 2 and 4 profiles share this layout; version 4 puts the profile's
// identifier in the first 16 reserved bytes.
struct CMDateTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfTheMonth;
    uint16_t hours;
    uint16_t minutes;
    uint16_t seconds;
};

struct CMFixedXYZColor {
    Fixed X;
    Fixed Y;
    Fixed Z;
};

struct CM2Header {
    uint32_t size;
    OSType CMMType;
    uint32_t profileVersion;
    OSType profileClass;
    OSType dataColorSpace;
    OSType profileConnectionSpace;
    CMDateTime dateTime;
    OSType CS2profileSignature;
    OSType platform;
    uint32_t flags;
    OSType deviceManufacturer;
    uint32_t deviceModel;
    uint32_t deviceAttributes[2];
    uint32_t renderingIntent;
    CMFixedXYZColor white;
    OSType creator;
    uint8_t reserved[44];
};
static_assert(sizeof(CM2Header) == 128, "the profile header is 128 bytes");

union CMAppleProfileHeader {
    CM2Header cm2;
    uint8_t raw[128];
};
static_assert(sizeof(CMAppleProfileHeader) == 128);

enum : OSType {
    cmMagicNumber = 'acsp',
    cmInputClass = 'scnr',
    cmDisplayClass = 'mntr',
    cmOutputClass = 'prtr',
    cmRGBData = 'RGB ',
    cmCMYKData = 'CMYK',
    cmXYZData = 'XYZ ',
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

// Opens a profile, read-only, from the caller's bytes (which are copied), a file or a
// built-in's name. cmProfileError when the bytes are not an ICC profile; fnfErr when the file
// or built-in does not exist; a file-system result when the file cannot be read.
CMError CMOpenProfile(CMProfileRef* prof, const CMProfileLocation* theProfile);
CMError CMCloseProfile(CMProfileRef prof);

// Where the profile was opened from: the file's specification (a built-in's has parID 0),
// or the profile's own bytes for one opened from a buffer.
CMError CMGetProfileLocation(CMProfileRef prof, CMProfileLocation* theProfile);
// The header, fields in host order.
CMError CMGetProfileHeader(CMProfileRef prof, CMAppleProfileHeader* header);
// The profile's description text (its 'desc' tag, in English where it has a choice) as a
// Pascal string of at most 255 bytes; the script code is always Roman (0).
CMError CMGetScriptProfileDescription(CMProfileRef prof, Str255 name, ScriptCode* code);
// The system's profile: the built-in sRGB profile. The caller closes it.
CMError CMGetSystemProfile(CMProfileRef* prof);

// A world from src to dst, using the source profile's rendering intent. cmProfileError
// when either profile is not an RGB profile.
CMError NCWNewColorWorld(CMWorldRef* cw, CMProfileRef src, CMProfileRef dst);
void CWDisposeColorWorld(CMWorldRef cw);
// True when the world leaves every pixel as it is.
bool CWIsIdentity(CMWorldRef cw);

// Matches the bitmap line by line, into matchedBitmap or, when it is null, in place. The
// matched bitmap must have the source's width, height and space. No progress is reported.
CMError CWMatchBitmap(CMWorldRef cw, CMBitmap* bitmap, CMBitmapCallBackUPP progressProc,
                      void* refCon, CMBitmap* matchedBitmap);
