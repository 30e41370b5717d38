// Automatic tone: the two entry points, the records the callers exchange with them, and the
// internal steps of one call (argument check, document-type step, table step).
#pragma once

#include <cstdint>

// The preview image and the area to analyse, filled by the caller.
struct tagSTAD_IMAGE_INFO {
    uint16_t DevType;       // 0, 0x1000, 0x1080 flatbed, 0x2000, 0x3000, 0x3100 and 0x3200 film
    uint16_t Colors;        // 1, or 3 for red, green, blue in this order
    uint16_t BitsPerSample; // 8 or 16
    uint16_t ByteOrder16;   // 1 least significant byte first, 2 most significant first
    uint16_t ColorOrder;    // 1 to 6: RGB, RBG, GRB, GBR, BRG, BGR
    uint32_t ImageWidth;
    uint32_t BytesPerLine;
    uint32_t ImageLength;
    uint32_t ResolutionX;
    uint32_t ResolutionY;
    uint32_t AreaPixelStart;
    uint32_t AreaLineStart;
    uint32_t AreaPixels;
    uint32_t AreaLines;
    uint16_t GammaInputBits;  // tables of 2 to this power entries
    uint16_t GammaOutputBits; // 8: byte entries; above 8: 16-bit entries
};

// The report of AdaptiveGammaGenerate.
struct tagSTAD_GAMMA_INFO {
    uint16_t GammaResult;
    uint32_t GammaUnitSize;
    uint32_t GammaTableSize;
    uint32_t NumberOfGammaTable;
};

// Document-type codes.
inline constexpr uint16_t kDocTypeText = 0x1000;
inline constexpr uint16_t kDocTypePureText = 0x1001;
inline constexpr uint16_t kDocTypeIllustration = 0x2000;
inline constexpr uint16_t kDocTypePhoto = 0x3000;
inline constexpr uint16_t kDocTypePurePhoto = 0x3001;
inline constexpr uint16_t kDocTypeThrough = 0x0080;
inline constexpr uint16_t kDocTypeColorManaged = 0x00C0;
inline constexpr uint16_t kDocTypeUnknown = 0xF000;

extern "C" {

// Writes one or three tone tables for the image area into `tables` and reports them in
// `gamma`; returns 0 or a result code in the low byte.
int AdaptiveGammaGenerate(unsigned char* kind, const char* productId, tagSTAD_IMAGE_INFO* image,
                          const void* pixels, tagSTAD_GAMMA_INFO* gamma, void* tables,
                          uint32_t fileSize, const void* file);

// Reports the document type of the image area; returns 0 or a result code in the low byte.
int DocumentTypeRecognize(unsigned char kind, const char* productId, tagSTAD_IMAGE_INFO* image,
                          const void* pixels, unsigned short* documentType, uint32_t fileSize,
                          const void* file);
}

// The internal steps of one call. They work on the library's working state and are exposed
// for the library's own tests.
int AdaptiveImageOptimize_DocType(unsigned char* kind, const char* productId,
                                  tagSTAD_IMAGE_INFO* image, const void* pixels,
                                  unsigned short* documentType, unsigned short* colors);
int AdaptiveImageOptimize_Gamma(unsigned short documentType, unsigned short colors,
                                const char* productId, tagSTAD_IMAGE_INFO* image,
                                tagSTAD_GAMMA_INFO* gamma, void* tables);
int AdaptiveGammaParamCheck1(unsigned char* kind, const char* productId,
                             const tagSTAD_IMAGE_INFO* image, unsigned short* colors,
                             unsigned short* bits, unsigned short* byteOrder);
int AdaptiveGammaParamCheck2(const tagSTAD_IMAGE_INFO* image);
void MakeThroughToneMap(const tagSTAD_IMAGE_INFO* image, tagSTAD_GAMMA_INFO* gamma, void* table);
