/*
 * Runs one automatic tone call from argument check to finished tables. Data passes through the
 * working state returned by AutoTone: the parameter record is loaded and selected, the
 * document-type step counts histograms and settles a type code, the second base gamma is loaded,
 * and the table step picks a builder by that type. Each step reads what earlier ones left there,
 * so the order is fixed. An unknown type does not stop the table step, which then writes a
 * straight tone line as long as the table geometry is usable.
 */
#include "imaging/autotone/AdaptiveGammaGenerate.h"

#include "imaging/autotone/AdaptiveGammaCountHeap.h"
#include "imaging/autotone/AdaptiveGammaDocumentRecognize.h"
#include "imaging/autotone/AdaptiveGammaPhoto.h"
#include "imaging/autotone/AdaptiveGammaText.h"
#include "imaging/autotone/AdaptiveGammaThru.h"
#include "imaging/autotone/AutoToneWorkspace.h"
#include "imaging/autotone/ParameterOfSTAD.h"
#include "imaging/autotone/UpdateHeapDensity.h"

#include <cstddef>

namespace {

// Argument-check codes, in the order of the checks.
constexpr int kCodeDevType = 34;
constexpr int kCodeColors = 16;
constexpr int kCodeBits = 17;
constexpr int kCodeByteOrder = 35;
constexpr int kCodeColorOrder = 31;
constexpr int kCodeImageWidth = 18;
constexpr int kCodeBytesPerLine = 19;
constexpr int kCodeImageLength = 20;
constexpr int kCodeResolutionX = 21;
constexpr int kCodeResolutionY = 22;
constexpr int kCodeAreaPixelStart = 24;
constexpr int kCodeAreaLineStart = 25;
constexpr int kCodeAreaPixels = 26;
constexpr int kCodeAreaLines = 27;
constexpr int kCodeAreaEdge = 33;
constexpr int kCodeKind = 30;
constexpr int kCodeInputBits = 28;
constexpr int kCodeOutputBits = 29;
constexpr int kCodeNoSelector = 240;

// Bit n set means kind n is accepted: 0x111F has bits 0 to 4, 8 and 12.
constexpr uint32_t kKindMask = 0x111F;
// Lies outside the two accepted counts, 1 and 3, so it cannot be mistaken for a real one.
constexpr unsigned short kRefusedColors = 15;
constexpr uint16_t kDeviceCodes[] = {0, 0x1000, 0x1080, 0x2000, 0x3000, 0x3100, 0x3200};
// Used by the text and colour-managed types in place of a switch from the parameter record; it is
// neither of the two values BuildsThroughSecondBase accepts.
constexpr unsigned char kSwitchOff = 0x33;

bool InRange(uint32_t v, uint32_t low, uint32_t high) {
    return v >= low && v <= high;
}

bool IsBitCount(uint16_t bits) {
    return bits == 8 || bits == 12 || bits == 14 || bits == 16;
}

bool IsDeviceCode(uint16_t device) {
    for (uint16_t code : kDeviceCodes)
        if (code == device)
            return true;
    return false;
}

void CountHistograms(const tagSTAD_IMAGE_INFO* image, const void* pixels, unsigned short colors,
                     unsigned short bits, unsigned short byteOrder) {
    AutoToneWorkspace& w = AutoTone();
    if (colors == 1) {
        if (bits == 8) {
            AdaptiveGammaCountHeap_MONO_8bit(image, pixels);
            // The 8-bit pass fills the 256-bin level histogram; the expansion supplies the large
            // one, so both sizes describe this image.
            ExpandHeap256_to_65536(w.HeapDensityM, w.HeapDensityM2);
        } else if (byteOrder == 1) {
            AdaptiveGammaCountHeap_MONO_Upper16bit(image, pixels);
        } else {
            AdaptiveGammaCountHeap_MONO_Lower16bit(image, pixels);
        }
        return;
    }
    if (bits == 8) {
        AdaptiveGammaCountHeap_RGB_24bit(image, pixels);
        ExpandHeap256_to_65536(w.HeapDensityR, w.HeapDensityR2);
        ExpandHeap256_to_65536(w.HeapDensityG, w.HeapDensityG2);
        ExpandHeap256_to_65536(w.HeapDensityB, w.HeapDensityB2);
    } else if (byteOrder == 1) {
        AdaptiveGammaCountHeap_RGB_Upper48bit(image, pixels);
    } else {
        AdaptiveGammaCountHeap_RGB_Lower48bit(image, pixels);
    }
}

// Keeps the type's top four bits and the low byte of the builder's result: type 0x3001 with result
// 0x0112 gives 0x3012.
uint16_t Ver10Result(unsigned short type, uint32_t result) {
    return static_cast<uint16_t>((type & 0xF000) | (result & 0xFF));
}

// Bit 8 marks the _ver11 builders: type 0x3001 with result 0x12 gives 0x3112. A through type of
// 0x0080 has no top bits, so the same result gives 0x0112.
uint16_t Ver11Result(unsigned short type, uint32_t result) {
    return static_cast<uint16_t>((type & 0xF000) | 0x0100 | (result & 0xFF));
}

} // namespace

int AdaptiveGammaParamCheck1(unsigned char* kind, const char*, const tagSTAD_IMAGE_INFO* image,
                             unsigned short* colors, unsigned short* bits,
                             unsigned short* byteOrder) {
    *colors = image->Colors == 1 || image->Colors == 3 ? image->Colors : kRefusedColors;
    *bits = image->BitsPerSample;
    *byteOrder = image->ByteOrder16;
    // The three outputs are written before the first check, so the caller has a colour count even
    // after a refusal.
    if (!IsDeviceCode(image->DevType))
        return kCodeDevType;
    if (*colors == kRefusedColors)
        return kCodeColors;
    if (image->BitsPerSample != 8 && image->BitsPerSample != 16)
        return kCodeBits;
    if (image->ByteOrder16 != 1 && image->ByteOrder16 != 2)
        return kCodeByteOrder;
    if (!InRange(image->ColorOrder, 1, 6))
        return kCodeColorOrder;
    if (!InRange(image->ImageWidth, 50, 10200))
        return kCodeImageWidth;
    // Width, colours and bits have passed, so the product is at most 10200 * 3 * 16 and fits 32
    // bits. Up to three bytes of line padding are allowed: 101 RGB pixels of 8 bits pack to 303
    // bytes, and 303 to 306 are accepted.
    const uint32_t packed = image->ImageWidth * image->Colors * image->BitsPerSample / 8;
    // The smaller-than test has to come first, since the unsigned difference would otherwise wrap.
    if (image->BytesPerLine < packed || image->BytesPerLine - packed > 3)
        return kCodeBytesPerLine;
    if (!InRange(image->ImageLength, 50, 16800))
        return kCodeImageLength;
    if (!InRange(image->ResolutionX, 50, 9600))
        return kCodeResolutionX;
    if (!InRange(image->ResolutionY, 50, 9600))
        return kCodeResolutionY;
    if (image->AreaPixelStart >= image->ImageWidth)
        return kCodeAreaPixelStart;
    if (image->AreaLineStart >= image->ImageLength)
        return kCodeAreaLineStart;
    if (!InRange(image->AreaPixels, 50, 10200) || image->AreaPixels > image->ImageWidth)
        return kCodeAreaPixels;
    if (!InRange(image->AreaLines, 50, 16800) || image->AreaLines > image->ImageLength)
        return kCodeAreaLines;
    // Start and size can each be valid and still overrun together: start 960 plus 50 pixels in a
    // width of 1000 ends at 1010. The earlier bounds keep these sums from overflowing.
    if (image->AreaPixelStart + image->AreaPixels > image->ImageWidth ||
        image->AreaLineStart + image->AreaLines > image->ImageLength)
        return kCodeAreaEdge;
    // The bound is tested before the shift, which is undefined for counts of 32 and above.
    if (*kind > 12 || ((kKindMask >> *kind) & 1) == 0)
        return kCodeKind;
    if (!IsBitCount(image->GammaInputBits))
        return kCodeInputBits;
    if (!IsBitCount(image->GammaOutputBits))
        return kCodeOutputBits;
    return 0;
}

// Derives the table geometry from the image record alone, whatever the first check decided, so an
// image refused for its width still gets tables. Three colours with 12 input and 16 output bits
// give three tables of 4096 two-byte entries, 24576 bytes in all.
int AdaptiveGammaParamCheck2(const tagSTAD_IMAGE_INFO* image) {
    AutoToneWorkspace& w = AutoTone();
    w.RequestedGammaInputBits = image->GammaInputBits;
    w.RequestedGammaOutputBits = image->GammaOutputBits;
    w.RequestedGammaColors = image->Colors;
    // A record refused for its colour count or a table width describes no table the caller's
    // buffer is known to hold: the geometry is empty and nothing is written.
    if ((image->Colors != 1 && image->Colors != 3) || !IsBitCount(image->GammaInputBits) ||
        !IsBitCount(image->GammaOutputBits)) {
        w.GenerateGammaUnitSize = 0;
        w.GenerateGammaUnitRange = 0;
        w.GenerateGammaTableSize = 0;
        w.GenerateNumberOfGammaTable = 0;
        return 0;
    }
    const bool wide = image->GammaOutputBits > 8;
    w.GenerateGammaUnitSize = wide ? 2 : 1;
    // Entries span the full byte or 16-bit range whatever the exact output width, so 12 and 14
    // bits also scale to 65535.
    w.GenerateGammaUnitRange = wide ? 65535 : 255;
    w.GenerateGammaTableSize = 1u << image->GammaInputBits;
    w.GenerateNumberOfGammaTable = image->Colors;
    return 0;
}

// Writes one straight line from 0 to the full unit range, rounded to nearest. Dividing by size - 1
// makes the last entry reach the range exactly. With 4096 entries of range 255, entry 2048 gives
// 0.5 + 522240 / 4095 = 128.03 and is stored as 128.
void MakeThroughToneMap(const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void* table) {
    const AutoToneWorkspace& w = AutoTone();
    const uint32_t size = w.GenerateGammaTableSize;
    const uint32_t range = static_cast<uint32_t>(w.GenerateGammaUnitRange);
    for (uint32_t i = 0; i < size; ++i) {
        // The product exceeds 32 bits for 65536 entries of range 65535.
        double v = 0.5 + double(uint64_t(i) * range) / double(size - 1);
        // Clamped before the conversion, as the added half takes the last entry past the range.
        uint32_t e = v >= range ? range : uint32_t(v);
        if (w.GenerateGammaUnitSize == 1)
            static_cast<uint8_t*>(table)[i] = static_cast<uint8_t>(e);
        else
            static_cast<uint16_t*>(table)[i] = static_cast<uint16_t>(e);
    }
}

int AdaptiveImageOptimize_DocType(unsigned char* kind, const char* productId,
                                  tagSTAD_IMAGE_INFO* image, const void* pixels,
                                  unsigned short* documentType, unsigned short* colors) {
    AutoToneWorkspace& w = AutoTone();
    unsigned short bits = 0;
    unsigned short byteOrder = 0;
    int code = AdaptiveGammaParamCheck1(kind, productId, image, colors, &bits, &byteOrder);
    if (code != 0) {
        *documentType = kDocTypeUnknown;
        // A refusal still leaves defined outputs: no second base is selected, and the unknown type
        // steers the table step to the straight line.
        w.SecondBaseGammaSelected = 0;
        return code;
    }
    // Counting is not limited to kind 0, because the table step works from densities for preset
    // kinds as well.
    CountHistograms(image, pixels, *colors, bits, byteOrder);

    unsigned short type = kDocTypeUnknown;
    switch (*kind) {
    case 0:
        // Both recognisers return 0 even on failure, so only the type tells whether they
        // succeeded.
        if (*colors == 1)
            AdaptiveGammaDocumentRecognize_MONO(image, &type);
        else
            AdaptiveGammaDocumentRecognize_RGB(image, &type);
        break;
    case 1:
        type = kDocTypeText;
        break;
    case 2:
        type = kDocTypeIllustration;
        break;
    case 3:
    case 4:
        type = kDocTypePhoto;
        // Both kinds mean photo but fix the algorithm: 3 leads to the _ver10 builder, 4 to _ver11.
        // Other kinds leave the value already in the working state.
        w.GammaAlgorithmPhoto = *kind == 3 ? 1 : 2;
        break;
    case 8:
        type = kDocTypeThrough;
        break;
    default:
        // Only kind 12 gets here; the argument check has refused the rest.
        type = kDocTypeColorManaged;
        break;
    }
    *documentType = type;

    // Through and colour-managed codes are compared whole because their top four bits are zero.
    // The others are masked, so that 0x1001 and 0x3001 share the slot of their plain type.
    const uint8_t* select = w.IPPforSTAD.SecondBaseGammaSelect;
    code = 0;
    if (type == kDocTypeThrough)
        w.SecondBaseGammaSelected = select[kSlotThru];
    else if (type == kDocTypeColorManaged)
        w.SecondBaseGammaSelected = select[kSlotCMM];
    else if (type == 0)
        w.SecondBaseGammaSelected = 0;
    else if ((type & 0xF000) == kDocTypeText)
        w.SecondBaseGammaSelected = select[kSlotText];
    else if ((type & 0xF000) == kDocTypeIllustration)
        w.SecondBaseGammaSelected = select[kSlotIllustration];
    else if ((type & 0xF000) == kDocTypePhoto)
        w.SecondBaseGammaSelected = select[kSlotPhoto];
    else {
        // Reached by 0xF000, which has no selector slot; the type is still reported along with the
        // code.
        w.SecondBaseGammaSelected = 0;
        code = kCodeNoSelector;
    }
    return code;
}

int AdaptiveImageOptimize_Gamma(unsigned short documentType, unsigned short colors, const char*,
                                tagSTAD_IMAGE_INFO* image, tagSTAD_GAMMA_INFO* gamma,
                                void* tables) {
    AutoToneWorkspace& w = AutoTone();
    // Sets the geometry from which the report and the table addresses below are taken, so it comes
    // first.
    AdaptiveGammaParamCheck2(image);
    gamma->GammaUnitSize = static_cast<uint32_t>(w.GenerateGammaUnitSize);
    gamma->GammaTableSize = w.GenerateGammaTableSize;
    gamma->NumberOfGammaTable = w.GenerateNumberOfGammaTable;
    // With an empty geometry the report shows zeros and GammaResult keeps the value it came with.
    if (w.GenerateGammaTableSize == 0)
        return 0;

    const size_t tableBytes = size_t(w.GenerateGammaTableSize) * w.GenerateGammaUnitSize;
    auto* base = static_cast<uint8_t*>(tables);
    const bool three = w.GenerateNumberOfGammaTable == 3;
    // Tables lie back to back in the order R, G, B: with 4096 two-byte entries they start at bytes
    // 0, 8192 and 16384. With a single table all three pointers name it.
    w.pvAdaptiveGammaR = base;
    w.pvAdaptiveGammaG = three ? base + tableBytes : base;
    w.pvAdaptiveGammaB = three ? base + 2 * tableBytes : base;
    void* r = w.pvAdaptiveGammaR;
    void* g = w.pvAdaptiveGammaG;
    void* b = w.pvAdaptiveGammaB;

    // Reduces the type to a switch value: 0x3001 becomes 0x3000, while 0x0080, having no top bits,
    // is kept by the second mask. 0xF000 matches no case and takes the default.
    const unsigned short branch =
        (documentType & 0xF000) != 0 ? documentType & 0xF000 : documentType & 0x00F0;
    const uint8_t* switches = w.IPPforSTAD.SecondBaseGammaSwitch;
    // Has to run before a builder is called, because the histogram and sample total handed over
    // are read from the working state afterwards.
    auto update = [&](unsigned char switchValue) {
        if (colors == 1)
            UpdateHeapDensity_With2ndBase_MONO(switchValue);
        else if (colors == 3)
            UpdateHeapDensity_With2ndBase_RGB(switchValue);
    };
    // The text and default branches write only the first table, so the other two are left to this
    // step.
    auto triplex = [&] {
        if (three)
            TriplexToneMap(w.GenerateGammaUnitSize, int(w.GenerateGammaTableSize), r, g, b);
    };

    switch (branch) {
    case kDocTypePhoto: {
        const unsigned char s = switches[kSlotPhoto];
        update(s);
        // Algorithm 1 pairs the _ver10 builder with HeapDensityW, any other value pairs _ver11
        // with HeapDensityW2. Histogram, sample total and result format have to change together.
        gamma->GammaResult =
            w.GammaAlgorithmPhoto == 1
                ? Ver10Result(documentType,
                              AdaptiveGammaPhoto_ver10(w.HeapDensityW, w.SampleOfDensityW, s, image,
                                                       gamma, r, g, b))
                : Ver11Result(documentType,
                              AdaptiveGammaPhoto_ver11(w.HeapDensityW2, w.SampleOfDensityW2, s,
                                                       image, gamma, r, g, b));
        break;
    }
    case kDocTypeIllustration: {
        const unsigned char s = switches[kSlotIllustration];
        update(s);
        // The choice comes from GammaAlgorithmOther, so the algorithm fixed by kinds 3 and 4 has
        // no influence here.
        gamma->GammaResult =
            w.GammaAlgorithmOther == 1
                ? Ver10Result(documentType,
                              AdaptiveGammaIllustration_ver10(w.HeapDensityW, w.SampleOfDensityW, s,
                                                              image, gamma, r, g, b))
                : Ver11Result(documentType,
                              AdaptiveGammaIllustration_ver11(w.HeapDensityW2, w.SampleOfDensityW2,
                                                              s, image, gamma, r, g, b));
        break;
    }
    case kDocTypeText: {
        update(kSwitchOff);
        uint32_t result = AdaptiveGammaText(w.HeapDensityW, w.SampleOfDensityW, image, gamma, r);
        // Text keeps nine bits of the result, one more than the other types: type 0x1001 with
        // result 0x0123 gives 0x1123.
        gamma->GammaResult = static_cast<uint16_t>((documentType & 0xFE00) | (result & 0x01FF));
        triplex();
        break;
    }
    case kDocTypeThrough: {
        const unsigned char s = switches[kSlotThru];
        update(s);
        gamma->GammaResult =
            w.GammaAlgorithmThru == 1
                ? Ver10Result(documentType,
                              AdaptiveGammaThru_ver10(w.HeapDensityW, w.SampleOfDensityW, s, image,
                                                      gamma, r, g, b))
                : Ver11Result(documentType,
                              AdaptiveGammaThru_ver11(w.HeapDensityW2, w.SampleOfDensityW2, s,
                                                      image, gamma, r, g, b));
        break;
    }
    case kDocTypeColorManaged: {
        update(kSwitchOff);
        // Neither algorithm consults the switches: _ver10 borrows the through builder with
        // kSwitchOff, and _ver11 takes no switch value.
        gamma->GammaResult =
            w.GammaAlgorithmCMM == 1
                ? Ver10Result(documentType,
                              AdaptiveGammaThru_ver10(w.HeapDensityW, w.SampleOfDensityW,
                                                      kSwitchOff, image, gamma, r, g, b))
                : Ver11Result(documentType,
                              AdaptiveGammaCMM_ver11(w.HeapDensityW2, w.SampleOfDensityW2, image,
                                                     gamma, r, g, b));
        break;
    }
    default:
        // GammaResult is not touched here, so the type stored earlier by AdaptiveGammaGenerate
        // stands.
        MakeThroughToneMap(image, gamma, r);
        triplex();
        break;
    }
    return 0;
}

int AdaptiveGammaGenerate(unsigned char* kind, const char* productId, tagSTAD_IMAGE_INFO* image,
                          const void* pixels, tagSTAD_GAMMA_INFO* gamma, void* tables,
                          uint32_t fileSize, const void* file) {
    // A missing kind has its own code; the other null pointers share the device-type code.
    if (!kind)
        return kCodeKind;
    if (!image || !pixels || !gamma || !tables)
        return kCodeDevType;
    AutoToneWorkspace& w = AutoTone();
    // A failure here, in the selection or in the buffers returns before `gamma` or `tables` is
    // written.
    int code = LoadParameterOfSTAD(productId, image, &w.IPPforSTAD, fileSize, file);
    if (code != 0)
        return code;
    code = SelectParameterOfSTAD(image, &w.IPPforSTAD);
    if (code != 0)
        return code;
    // Stays in scope to the end of the function and so spans both the type step and the table
    // step.
    StImageProcessingBuffers buffers(image);
    if (buffers.code() != 0)
        return buffers.code();

    unsigned short type = kDocTypeUnknown;
    unsigned short colors = 0;
    const int docTypeCode =
        AdaptiveImageOptimize_DocType(kind, productId, image, pixels, &type, &colors);
    // Stored before the table step, which replaces it with a combined code except in the default
    // branch or when the geometry is empty.
    gamma->GammaResult = type;
    // Follows the type step, which has just set SecondBaseGammaSelected.
    const int secondBaseCode = LoadSecondBaseGammaForSTAD(productId, image, fileSize, file);
    // A failed load changes the tables only if BaseGammaSize is 0: they then become straight
    // lines, while GammaResult keeps the recognised type.
    const unsigned short tableType =
        secondBaseCode != 0 && w.BaseGammaSize == 0 ? kDocTypeUnknown : type;
    AdaptiveImageOptimize_Gamma(tableType, colors, productId, image, gamma, tables);
    // Codes are returned only after the table step has run, and one from the type step hides one
    // from the second base.
    if (docTypeCode != 0)
        return docTypeCode;
    return secondBaseCode;
}

// Makes the same preparations as AdaptiveGammaGenerate and ends after the type step. `kind` is a
// local copy, so passing its address cannot affect the caller. An early return leaves
// *documentType unwritten.
int DocumentTypeRecognize(unsigned char kind, const char* productId, tagSTAD_IMAGE_INFO* image,
                          const void* pixels, unsigned short* documentType, uint32_t fileSize,
                          const void* file) {
    if (!image || !pixels || !documentType)
        return kCodeDevType;
    AutoToneWorkspace& w = AutoTone();
    int code = LoadParameterOfSTAD(productId, image, &w.IPPforSTAD, fileSize, file);
    if (code != 0)
        return code;
    code = SelectParameterOfSTAD(image, &w.IPPforSTAD);
    if (code != 0)
        return code;
    StImageProcessingBuffers buffers(image);
    if (buffers.code() != 0)
        return buffers.code();
    unsigned short colors = 0;
    return AdaptiveImageOptimize_DocType(&kind, productId, image, pixels, documentType, &colors);
}
