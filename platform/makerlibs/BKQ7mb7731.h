// The maker's block-selection library: finds the blocks of a 1-bit page image and tells what
// each holds (text, rule, speck, photograph, graphic).
//
// Method: run-length smearing (Wong, Casey and Wahl, "Document analysis system", IBM J. Res.
// Dev. 26(6), 1982): white runs shorter than a threshold between black pixels are blackened
// along the rows and along the columns, the two results are ANDed and smeared once more along
// the rows and the columns with a short threshold (joining the words of a line and the lines
// of a paragraph); the 8-connected components of the smeared image are the blocks. Each block
// is classified on the original pixels inside its bounding box by its size, its elongation,
// its line pitch (text alternates inked rows with white gaps), its black density and its mean
// black run length.
//
// Results are written into the caller's work area: a u16 block count at byte 4 and, from byte
// 16, one 48-byte record per block (u16 x at +2, y at +4, width at +6, height at +8, kind at
// +10; the other bytes are 0), all in native byte order.
#pragma once

#include <cstdint>

// Block kinds.
enum : uint16_t {
    kBKKindText = 1,
    kBKKindRule = 2,
    kBKKindSpeck = 3,
    kBKKindPhoto = 4,
    kBKKindGraphic = 5,
};

// Parameters.
enum : uint32_t {
    // 1: smear the image before finding blocks (the default); 0: take the components as
    // they are.
    kBKParamSmear = 0,
    // The black density, in 256ths, from which a large block is a photograph rather than a
    // graphic (default 128).
    kBKParamPhotoDensity = 513,
};

// Results of the calls.
enum : int32_t {
    kBKNoErr = 0,
    kBKBadArgument = 1,
    kBKUnknownParameter = 2,
    kBKWorkAreaTooSmall = 4,
    kBKNoMemory = 7,
};

struct BKImageDesc {
    const uint8_t* bits; // rows of bytesPerRow bytes, first pixel in the high bit, 1 black
    uint32_t bytesPerRow;
    uint32_t width;
    uint32_t height;
    uint32_t resolution;   // dpi
    uint32_t bitsPerPixel; // 1
};

// Inclusive pixel rectangle of the image to search.
struct BKRect {
    uint32_t left;
    uint32_t top;
    uint32_t right;
    uint32_t bottom;
};

constexpr uint32_t kBKResultCountOffset = 4;
constexpr uint32_t kBKResultRecordsOffset = 16;
constexpr uint32_t kBKResultRecordSize = 48;

extern "C" {
// Sets a parameter for the following searches of the process. kBKUnknownParameter for an id
// the library does not know; kBKBadArgument for a value out of range.
int32_t BKQ7b_setParameter(uint32_t id, uint32_t value);
// Finds the blocks of the image inside the rectangle. kBKBadArgument for a damaged
// descriptor or rectangle, kBKWorkAreaTooSmall when the results do not fit the work area,
// kBKNoMemory when the library's own memory runs out. `flags` must be 0.
int32_t BKQ7b_doBlockSelection(const BKImageDesc* image, const BKRect* rect, void* work,
                               uint32_t workSize, uint32_t flags);
}
