// The scanner's automatic-tone data for the image-processing parameter file: the parameter
// blocks of module 0x10500 and the second base gamma tables of module 0x10700, with the
// writers that lay them out byte for byte (little-endian) as the file holds them.
//
// A generator of the parameter file takes AutoToneParameterSubBlocks() and, per module id,
// writes one product row per entry (product id, time stamp, word 0, device option, sub-block
// size and offset) pointing at the entry's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fv::autotone {

// "QX-88015K" and seven blanks: the product id of this scanner's product rows.
inline constexpr char kAutoToneProductId[17] = "QX-88015K       ";

struct Ratio {
    int32_t numerator;
    int32_t denominator;
};

struct STADCriteriaRow {
    int32_t lowestResolution;
    int32_t highestResolution;
    // Thresholds in units of 1 / fractionBase: pure text, text, photograph, photograph on one
    // channel, pure photograph.
    std::array<int32_t, 5> thresholds;
};

// One automatic-tone parameter sub-block (768 bytes, or 1024 with a criteria table).
struct STADParameterBlock {
    // 1 clip depth, 2-6 criteria thresholds, 7 unit of the photograph clip amounts, 8 unit of
    // the text clip amounts.
    std::array<Ratio, 8> ratios{};
    // Second-base-gamma configuration of photographs, text, illustrations, through tables.
    std::array<uint8_t, 4> secondBaseGammaConfig{};
    std::array<uint32_t, 15> ver10Parameters{};
    // Algorithm selectors of photographs, text, illustrations, through (1 = first generation).
    std::array<uint8_t, 4> algorithmSelectors{};
    Ratio ver11Unit{1, 1};
    std::array<uint32_t, 28> photoVer11{};
    std::array<uint32_t, 28> illustrationVer11{};
    std::array<uint32_t, 22> thruVer11{};
    std::array<uint32_t, 22> cmmVer11{};
    // A criteria table makes the large block.
    bool large = false;
    uint16_t criteriaVersion = 1;
    uint32_t fractionBase = 1;
    int32_t clipDepthNumerator = 0;
    std::vector<STADCriteriaRow> criteriaRows;
    std::string information;

    std::vector<uint8_t> Serialize() const;
};

// One table of a second base gamma sub-block.
struct SecondBaseGammaTable {
    char colour;      // 'R', 'G', 'B', or 'M' for one colour
    uint8_t document; // 0 the common table, 1 photographs, 2 text, 3 illustrations
    uint32_t bytesPerEntry;
    std::vector<uint32_t> entries;
};

// Lays out a second base gamma sub-block: 12 bytes, the descriptor count, the descriptors and
// the table data.
std::vector<uint8_t> SerializeSecondBaseGamma(const std::vector<SecondBaseGammaTable>& tables);

// One sub-block and the product row that points at it.
struct ParameterSubBlock {
    uint32_t moduleId;
    std::array<char, 16> productId;
    uint16_t deviceOption;
    uint32_t timeStamp;
    std::vector<uint8_t> bytes;
};

// The shipped parameters of this scanner.
STADParameterBlock ShippedSTADParameters(uint16_t deviceCode);
std::vector<SecondBaseGammaTable> ShippedSecondBaseGamma(uint16_t deviceCode);
// Every automatic-tone sub-block of the parameter file, for the flatbed (0x1080) and the two
// film kinds (0x3100, 0x3200).
std::vector<ParameterSubBlock> AutoToneParameterSubBlocks();

} // namespace fv::autotone
