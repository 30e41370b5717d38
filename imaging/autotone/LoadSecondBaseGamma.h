// The second base gamma loader (module 0x10700 of the image-processing parameter file) and the
// search every automatic-tone reader uses to find a product's sub-block in that file.
#pragma once

#include <cstdint>

inline constexpr uint32_t kSecondBaseGammaModuleId = 0x10700;

struct tagL2BG_GAMMA_REQUEST {
    uint16_t condition; // 0 exact document only; 8 fall back to the common table; 9 also report 130
    uint16_t device;    // device code, also the device option of the product row
    uint16_t document;  // 0 to 3; 0 is the common table
    uint16_t tables;    // 1 or 3
    uint16_t colorOrder; // 1 to 6 (three tables only)
    uint16_t inputBits;  // 8, 12, 14, 16
    uint16_t outputBits; // 8, 12, 14, 16
};

struct tagL2BG_GAMMA_INFO {
    uint32_t bytesPerEntry;
    uint32_t entries;
    uint32_t tables;
    uint32_t device;   // the request's device, or 0xF000 when straight maps were written
    uint32_t document; // the document actually used
};

extern "C" {

int LoadSecondBaseGamma(const char* productId, const tagL2BG_GAMMA_REQUEST* request,
                        tagL2BG_GAMMA_INFO* info, uint32_t* bytes, void* tables, uint32_t fileSize,
                        const void* file);

int SeekImageProcessingSubParameterBlock(int32_t moduleId, const char* productId,
                                         uint16_t deviceOption, uint32_t fileSize, const void* file,
                                         uint32_t* timeStampOffset, uint32_t* subBlockSize,
                                         uint32_t* subBlockOffset);

// The value assembled from its bytes as they lie in memory, least significant first.
uint32_t ConvertIntelDWORDtoDWORD(uint32_t value);
uint16_t ConvertIntelWORDtoWORD(uint16_t value);
}

namespace fv::autotone {

// Little-endian fields of the parameter file, read byte for byte through the conversions.
uint32_t ReadIntelDWORD(const uint8_t* p);
uint16_t ReadIntelWORD(const uint8_t* p);

} // namespace fv::autotone
