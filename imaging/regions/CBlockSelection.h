// Block selection: finds the rectangular pictures lying on the glass in a small image of the
// whole glass. Paper-coloured background is separated from content, the content is cleaned
// up and made solid, turned into a 1-bit image and handed to the maker's block-selection
// library; the photograph and graphic blocks it reports are kept when they are large enough
// and not too elongated, and may be merged into one rectangle.
#pragma once

#include "classlib/TArray.h"
#include "core/messages/MessageCodes.h"
#include "imaging/regions/MCTypes.h"
#include "toolbox/MacTypes.h"

#include <cstdint>

struct SBlockSelectionParam {
    uint32_t colorMode; // EColorMode of the pixels
    uint32_t resolution;
    uint32_t width;
    uint32_t height;
    const void* pixels;      // rows of width x samples x bytes per sample, no padding
    uint16_t bytesPerSample; // 1, or 2 for the 16-bit modes (host byte order)
    uint8_t photo;           // taken along; the result does not depend on it
    uint8_t binalizeLevel;   // mask values at or below it become black
    uint8_t alternative;     // use the alternative flatness threshold
};

class CBlockSelection {
public:
    // Edge flags: bit 0 clears a band along the left edge of every row, bit 1 one along the
    // top edge.
    CBlockSelection(unsigned long edgeFlags, bool merge);
    ~CBlockSelection();
    CBlockSelection(const CBlockSelection&) = delete;
    CBlockSelection& operator=(const CBlockSelection&) = delete;

    // One search: 0; -20015 no block (or the library failed); -20013 memory ran out while
    // the 1-bit image was made; -108 memory ran out in the search itself; or the threshold
    // file reader's code (-43 when the file or a value is missing).
    short ExecuteBlockSelection(const SBlockSelectionParam& param);

    void GetBlockArea(TArray<Rect>* blocks) const;
    void GetBlockArea(Rect* block) const;
    uint32_t GetBlockCount() const { return mBlockCount; }

    // Drops every block narrower or lower than 1 cm, or whose height / width lies outside
    // 0.25 .. 4.
    static void ExamineBlock(TArray<Rect>& blocks, uint32_t resolution);
    // Clears the band the edge flags ask for: mode 1 the left band of one row, mode 2 the top
    // band of the image.
    static void DoRemoveBits(uint8_t* bits, uint32_t bytesPerRow, uint32_t width, uint32_t height,
                             uint32_t resolution, int mode, uint32_t row);

private:
    short GetBinalizeImage(const uint8_t* pixels, unsigned short bytesPerSample,
                           unsigned char photo, unsigned char alternative);
    void Binalize(const Pixel24* copy);
    short Execute();

    bool mMerge;
    uint32_t mBlockCount = 0;
    uint32_t mEdgeFlags;
    uint32_t mBinalizeLevel = 0;
    uint32_t mColorMode = 3;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mResolution = 0;
    uint8_t* mBits = nullptr; // held only while a request runs
    TArray<Rect> mBlocks;
};

namespace fv::blockselection {

uint8_t calcLuminance(const Pixel24& p);
uint8_t calcSaturation(const Pixel24& p);
// The working copy of the pixels: every sample's most significant byte, a gray pixel in all
// three channels. Null when memory runs out.
Pixel24* MakePix24(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t samples,
                   uint32_t bytesPerSample);
// Masks the background (green 255) against content (0). 0, or 1 when memory runs out.
int WhiteBlack(Pixel24* copy, uint32_t width, uint32_t height, uint32_t flatness,
               uint32_t saturationLimit, uint32_t brightnessLimit);
// Makes the content objects solid and drops those under minimumSize pixels; margins clear
// the content joined to the image's sides within them. 0, or 1 when memory runs out.
int Labeling(Pixel24* copy, uint32_t width, uint32_t height, uint32_t minimumSize, uint32_t top,
             uint32_t left, uint32_t bottom, uint32_t right);

} // namespace fv::blockselection
