/*
 * Fills the three built-in tables at load time and publishes each as a pointer and a row count.
 * Small builders put a row's arguments into the right descriptor values and leave the name empty,
 * so that the name index counts. Paper sizes are looked up while the size table is being filled.
 */
#include "ui/simple/items/SimItemTables.h"

#include "ui/main/tables/PopupItemTables.h"

#include <array>

namespace {

using simitem::kUnitsCentimetres;
using simitem::kUnitsInches;
using simitem::kUnitsPixels;

SSimItemDesc Source(uint32_t id, int32_t name, uint32_t options, uint32_t mask) {
    return SSimItemDesc(id, name, "", UDataType(options), UDataType(), UDataType(), mask);
}

SSimItemDesc Purpose(uint32_t id, int32_t name, uint32_t resolution, uint32_t mask) {
    return SSimItemDesc(id, name, "", UDataType(resolution), UDataType(), UDataType(), mask);
}

SSimItemDesc Size(uint32_t id, int32_t name, double width, double height, uint32_t units) {
    return SSimItemDesc(id, name, "", UDataType(width), UDataType(height), UDataType(units), 0);
}

// A print size: the paper of a code in the Japanese or the other layout's table pair.
SSimItemDesc Paper(uint32_t id, int32_t name, unsigned long code, bool japanese) {
    // Starts at zero, so a code for which FindPaperSize sets nothing gives a size of 0 by 0.
    SDim32 paper{0, 0};
    FindPaperSize(code, japanese, paper);
    return Size(id, name, double(paper.width), double(paper.height), kUnitsCentimetres);
}

constexpr bool kJapanese = true;
constexpr bool kOthers = false;

// Options 0x501 set bit 8 but neither bit 1 nor bit 2: colour with unsharp mask on. 0x701 adds bit
// 9, descreening; 0x004 is black and white, 0x502 gray with unsharp mask.
const std::array<SSimItemDesc, 6> sImageSources = {
    Source(0x11000001, 1, 0x501, 0xA3000003), Source(0x11000002, 2, 0x701, 0xA3000003),
    Source(0x11000004, 3, 0x004, 0xA3000007), Source(0x11000008, 4, 0x502, 0xA3000007),
    Source(0x16000010, 5, 0x501, 0xA3000003), Source(0x1A000020, 6, 0x501, 0xA3000003),
};

// Each number bit of a mask stands for one size: 0x0DC001 covers free crop and the screen sizes
// 640, 800, 1024, 1600 and 2048 pixels wide.
const std::array<SSimItemDesc, 5> sPurposes = {
    Purpose(0xA0000001, 0, 0, 0),
    Purpose(0xA1000001, 4, 300, 0x4B00012D),
    Purpose(0xA2000001, 4, 300, 0x4B000311),
    Purpose(0xA3000002, 2, 150, 0x4B0DC001),
    Purpose(0x23000004, 5, 300, 0x4B000001),
};

const std::array<SSimItemDesc, 22> sOutputSizes = {
    Size(0x4B000001, 1, 0, 0, kUnitsInches),
    Size(0x43002000, 14, 128, 128, kUnitsPixels),
    Size(0x43004000, 9, 640, 480, kUnitsPixels),
    Size(0x43008000, 10, 800, 600, kUnitsPixels),
    Size(0x43010000, 11, 1024, 768, kUnitsPixels),
    Size(0x43020000, 15, 1280, 1024, kUnitsPixels),
    Size(0x43040000, 12, 1600, 1200, kUnitsPixels),
    Size(0x43080000, 13, 2048, 1536, kUnitsPixels),
    Size(0x43100000, 16, 2272, 1704, kUnitsPixels),
    Size(0x43200000, 17, 2592, 1944, kUnitsPixels),
    Paper(0x41000002, 18, 53, kOthers),
    Paper(0x41000004, 2, 5, kJapanese),
    Paper(0x41000008, 3, 22, kJapanese),
    Paper(0x42000010, 4, 16, kOthers),
    Paper(0x41000020, 5, 16, kJapanese),
    Paper(0x43000040, 19, 24, kOthers),
    Paper(0x43000080, 20, 2, kOthers),
    Paper(0x43000100, 6, 1, kOthers),
    Paper(0x43000200, 7, 3, kOthers),
    Paper(0x42000400, 21, 4, kOthers),
    Paper(0x43000800, 22, 6, kOthers),
    Paper(0x43001000, 23, 11, kOthers),
};

} // namespace

// The header's extern declarations give these constants external linkage. The rows are filled by
// run-time initialisation, so static initialisers elsewhere must not read them.
const SSimItemDesc* const sImageSourceItemDesc = sImageSources.data();
const long sImageSourceItemCount = long(sImageSources.size());
const SSimItemDesc* const sPurposeItemDesc = sPurposes.data();
const long sPurposeItemCount = long(sPurposes.size());
const SSimItemDesc* const sOutputSizeItemDesc = sOutputSizes.data();
const long sOutputSizeItemCount = long(sOutputSizes.size());
