// Readers' side of the image-processing parameter file ("FVIPPDEF"): the little-endian
// accessors and the one look-up from a module id and a product id to the module's tagged
// sub-block, with the row tests in which the filter libraries' readers differ. Every offset,
// count and size taken from the file is checked against the file's byte count before it is
// followed, so a damaged file answers a result code, never a read outside its image.
#pragma once

#include <cstdint>

namespace fv::filters {

uint16_t GetWordIntel(const void* p);
uint32_t GetDwordIntel(const void* p);
void SetWordIntel(void* p, uint16_t value);
void SetDwordIntel(void* p, uint32_t value);

// Module ids of the container.
inline constexpr uint32_t kModuleUnsharpMask = 0x10100;
inline constexpr uint32_t kModuleInfraredDust = 0x10300;
inline constexpr uint32_t kModuleSoftwareDust = 0x10400;
inline constexpr uint32_t kModuleAutoTone = 0x10500;
inline constexpr uint32_t kModuleSecondBaseGamma = 0x10700;
inline constexpr uint32_t kModuleGrain = 0x10a00;

// This scanner's product id in the product rows: "QX-88015K" and seven blanks.
inline constexpr char kFilterProductId[17] = "QX-88015K       ";

// Result codes shared by every reader of the file.
enum ParamFileResult : int {
    kParamFound = 0,
    kParamNoData = 208,
    kParamBadMagic = 209,
    kParamSizeMismatch = 210,
    kParamNoModule = 211,
    kParamBlockSizeMismatch = 212,
    kParamBlockMagic = 213,
    kParamNoProduct = 214,
    kParamSubBlockSizeMismatch = 215,
    kParamSubBlockFrame = 216,
};

// How one reader tests the directory and product rows.
struct ParamLookupRules {
    bool directoryFlagMustBeZero; // row flag at +4 of a directory row
    bool productFlagMustBeZero;   // row flag at +20 of a product row
    bool devTypeOptionMustBeZero; // `DevTypeOption` at +22 of a product row
    bool emptyDirectoryIsNoData;  // `BlockNumber` 0 answers 208 rather than 211
    bool emptyModuleIsBadMagic;   // `SubBlockNumber` 0 answers 213 rather than 214
};

// Grain correction: both row flags and the device option must be 0.
inline constexpr ParamLookupRules kGrainLookup{true, true, true, false, false};
// Software dust removal: row flags 0, the device option not looked at.
inline constexpr ParamLookupRules kDustLookup{true, true, false, false, false};
// Unsharp mask: no row flag or device option looked at; empty directory and module refused.
inline constexpr ParamLookupRules kUnsharpLookup{false, false, false, true, true};

// A found tagged sub-block, valid while the file image lives.
struct ParamSubBlock {
    const uint8_t* data = nullptr; // the sub-block's first byte (its tag)
    uint32_t size = 0;             // `SubBlockSize`, framing included
    uint32_t timeStamp = 0;        // `ParameterSubBlockTimeStamp` of the product row
};

// Finds module `moduleId`, the product row of the 16-byte `productId` and its tagged
// sub-block (tag of 8 bytes, version), and checks the sub-block's framing. Answers one of
// the ParamFileResult codes.
int FindParamSubBlock(const void* file, uint32_t fileSize, uint32_t moduleId,
                      const char* productId, const ParamLookupRules& rules, const char* tag,
                      uint32_t version, ParamSubBlock* out);

// Walks the counted tables of a tagged sub-block, from offset 32 up to its closing 16 bytes.
class CountedTableCursor {
public:
    explicit CountedTableCursor(const ParamSubBlock& block);

    struct Table {
        const uint8_t* header = nullptr; // the 16-byte table header
        const uint8_t* rows = nullptr;
        uint32_t count = 0;
    };

    // The next table with rows of `rowSize` bytes, its count read as 16 or 32 bits. False
    // when its header or rows would run into the closing frame.
    bool Next(uint32_t rowSize, bool countIs16Bits, Table* table);

private:
    const uint8_t* mBase;
    uint64_t mAt;
    uint64_t mEnd;
};

} // namespace fv::filters
