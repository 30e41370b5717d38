// The maker's backlight-correction library: lifts the shadows of a subject photographed
// against the light without flattening the bright surroundings.
//
// Method: a local tone mapping. The first pass reads the image once and averages the
// luminance (Rec. 601 weights of the stored, gamma-encoded values) over the cells of a grid
// of at most kLufexGridSize x kLufexGridSize cells; the grid is blurred (three box passes,
// close to a Gaussian) into a smooth estimate L of the light falling on each part of the
// picture. When the picture holds no dark region against a bright one, nothing is corrected
// (kLufexNotBacklit). Otherwise the second pass multiplies every sample of a pixel by the
// gain g = 1 + a * (1 - L)^4, L taken from the grid by bilinear interpolation: dark regions
// are raised by up to 1 + a, regions in light keep a gain near 1 (below 1.02 from L = 0.75
// at the strongest level), so highlights are neither pulled down nor flattened, and the
// three samples of a pixel are raised together, so hues hold. The light after correction,
// L * g, rises with L for every a below 4.6, so no region overtakes a brighter one. a grows
// with the level (kLufexLevelGain).
//
// The image is given either as two files (rows top to bottom, no header) or as memory.
// Files are streamed: besides the work area (LUFEX_WORK_SIZE bytes) the correction holds two
// row buffers of max(row bytes, budget) bytes each, the budget being the `ioBudgetKB`
// argument of LUFEX_Correction; memory never grows with the number of rows. The corrected
// rows go to a new private file (mode 0600, created exclusively) beside the destination,
// which replaces the destination only once every row has been written and closed: a
// failure or a cancel leaves the destination as it was. Every read and write is checked.
//
// Samples of 16 bits are in host byte order, in files as in memory.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of the calls.
enum : int32_t {
    kLufexNoErr = 0,
    // The progress callback asked to stop; the destination is left as it was.
    kLufexCancelled = 1,
    // A record or argument is damaged or out of range.
    kLufexBadArgument = 2,
    // LUFEX_Correction on a work area that LUFEX_Initialize did not prepare.
    kLufexNotInitialized = 3,
    // The source could not be opened, is not a regular file, or holds fewer rows than given.
    kLufexReadError = 4,
    // The destination could not be created, written, flushed or put in place.
    kLufexWriteError = 5,
    kLufexNoMemory = 18,
    // The picture has no dark subject against a bright background: nothing was corrected.
    kLufexNotBacklit = 26,
};

// Kinds of original.
enum : uint16_t {
    kLufexKindFilmPositive = 0,
    kLufexKindFilmNegative = 1,
    kLufexKindFlatbed = 2,
};

// Storage codes, in LUFEX_DATA::kind and LUFEX_IMAGE_INFO::storage.
enum : uint16_t {
    kLufexInMemory = 0,
    kLufexInFile = 101,
};

// Colour codes of LUFEX_IMAGE_INFO::colour.
enum : uint8_t {
    kLufexColourRGB = 0,
    kLufexColourGray = 101,
};

// Levels 0, 1, 2 (light, medium, strong): the shadow gain a of the method.
inline constexpr double kLufexLevelGain[3] = {1.2, 2.0, 3.0};
inline constexpr uint16_t kLufexMaxLevel = 2;

// The light-estimate grid: at most this many cells a side.
inline constexpr uint32_t kLufexGridSize = 64;

// The image: 16 bytes, no padding.
struct LUFEX_IMAGE_INFO {
    uint16_t width;  // pixels
    uint16_t height; // rows
    // The part of the image to correct; a zero width or height means the whole image.
    uint16_t areaLeft;
    uint16_t areaTop;
    uint16_t areaWidth;
    uint16_t areaHeight;
    uint16_t storage; // kLufexInFile or kLufexInMemory (informative; the data records decide)
    uint8_t colour;   // kLufexColourRGB (three samples a pixel) or kLufexColourGray (one)
    uint8_t bits;     // bits per sample: 8 or 16
};
static_assert(sizeof(LUFEX_IMAGE_INFO) == 16);

// Where the pixels are.
struct LUFEX_DATA {
    // kLufexInFile: a NUL-terminated POSIX path; kLufexInMemory: the first row's first byte.
    const void* data;
    uint32_t rowBytes; // bytes from row to row; 0: width x bytes per pixel
    uint16_t kind;     // kLufexInFile or kLufexInMemory
    uint16_t reserved; // 0
};

// What the progress callback is told.
struct LUFEX_PROGHINT {
    uint32_t pass;      // 1 while the light is measured, 2 while rows are corrected
    uint32_t rowsDone;  // rows done in both passes so far
    uint32_t rowsTotal; // twice the rows of the corrected area
};

// The progress callback: 0 to go on, anything else to stop (kLufexCancelled).
typedef int (*LUFEX_PROGPROC)(void* ref, LUFEX_PROGHINT* hint);

extern "C" {
// Bytes of the work area the caller provides for one correction (aligned as malloc aligns).
uint32_t LUFEX_WORK_SIZE(void);

// Checks the image record and prepares the work area for a correction. `flags` must be 0.
// `deviceName` and the parameter data are accepted for product tuning and not read.
int32_t LUFEX_Initialize(void* work, uint16_t kind, uint16_t level, uint32_t flags,
                         const char* deviceName, const LUFEX_IMAGE_INFO* image, uint32_t paramSize,
                         const void* paramData);

// Corrects the image from `source` into `destination` (the same memory is allowed: the
// correction is then in place). Kind, level and image must be those given to
// LUFEX_Initialize. `callback` may be null; it is called after every few rows of each pass.
// `ioBudgetKB` bounds the row buffers of a file correction (at least one row is held).
int32_t LUFEX_Correction(void* work, uint16_t kind, uint16_t level, uint32_t flags,
                         const char* deviceName, const LUFEX_DATA* source,
                         const LUFEX_DATA* destination, const LUFEX_IMAGE_INFO* image,
                         LUFEX_PROGPROC callback, void* callbackRef, uint32_t ioBudgetKB,
                         uint32_t paramSize, const void* paramData);

// Ends the work area's use; a null work area is allowed and does nothing.
void LUFEX_Terminate(void* work);
}
