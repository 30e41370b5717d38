/*
 * Looks up the grain settings for one scan in the parameter file and turns the stored integers
 * into the values the filter computes with. The sub-block is located first and its four tables are
 * read in sequence. The request is then narrowed through them: resolution range, document class to
 * key, parameter row, and from that row the seep curve it points to. A row that fails the range
 * checks is refused as a whole.
 */
#include "imaging/filters/GercG.h"

#include "imaging/filters/ParamFile.h"

#include <cstddef>

namespace {

using fv::filters::CountedTableCursor;
using fv::filters::GetDwordIntel;
using fv::filters::GetWordIntel;

constexpr char kTag[8] = {'G', 'G', 'P', 'P', 'S', 'B', ' ', ' '};
constexpr int kBadRow = fv::filters::kParamSubBlockFrame;

// Row order in the file matters, because the first match wins and later ones are not looked at.
const uint8_t* FirstRow(const CountedTableCursor::Table& t, uint32_t rowSize,
                        auto&& matches) {
    for (uint32_t i = 0; i < t.count; ++i) {
        const uint8_t* row = t.rows + i * rowSize;
        if (matches(row))
            return row;
    }
    return nullptr;
}

} // namespace

int GercGAccess(const void* paramFile, uint32_t paramSize, const char* productId,
                const tagGERCG_DOCUMENT_INFO* document, const tagGERCG_IMAGE_INFO* image,
                uint16_t level, tagGERCG_PARAM* param) {
    if (paramFile == nullptr)
        return kGercGNullPointer;
    if (paramSize == 0)
        return fv::filters::kParamNoData;
    if (productId == nullptr || document == nullptr || image == nullptr)
        return kGercGNullPointer;
    if (level > 2)
        return kGercGBadLevel;
    if (param == nullptr)
        return kGercGNullPointer;

    fv::filters::ParamSubBlock block;
    if (const int err = fv::filters::FindParamSubBlock(
            paramFile, paramSize, fv::filters::kModuleGrain, productId, fv::filters::kGrainLookup,
            kTag, 0x20000, &block))
        return err;
    CountedTableCursor cursor(block);
    CountedTableCursor::Table resolutions, documents, seeps, parameters;
    // The tables must be taken in the order and with the row sizes that Serialize writes.
    if (!cursor.Next(16, false, &resolutions) || !cursor.Next(16, false, &documents) ||
        !cursor.Next(32, false, &seeps) || !cursor.Next(32, false, &parameters))
        return kBadRow;

    const uint32_t dpi = image->xResolution;
    // This row is only a gate: nothing in it is used beyond the range test, which includes both
    // ends.
    const uint8_t* resolution = FirstRow(resolutions, 16, [&](const uint8_t* r) {
        return GetWordIntel(r) <= dpi && dpi <= GetWordIntel(r + 4);
    });
    const uint8_t* documentRow = FirstRow(documents, 16, [&](const uint8_t* r) {
        return GetWordIntel(r) == (document->documentCode & 0xF000);
    });
    if (resolution == nullptr || documentRow == nullptr)
        return kGercGOK;
    const uint16_t key = GetWordIntel(documentRow + 2);
    const uint8_t* row = FirstRow(parameters, 32, [&](const uint8_t* r) {
        // The stored resolution is an upper bound, so rows have to be listed from low to high:
        // with bounds 1200, 2400 and 6400, a scan at 1800 dpi passes over the first and takes the
        // second. The sub-kind counts for film only.
        return r[0] == document->kind && (document->kind != 1 || r[1] == document->filmSubKind) &&
               GetWordIntel(r + 2) == key && GetDwordIntel(r + 4) >= dpi && r[8] == level;
    });
    if (row == nullptr || GetDwordIntel(row + 20) >= seeps.count)
        return kGercGOK;
    const uint8_t* seep = seeps.rows + GetDwordIntel(row + 20) * 32;

    const uint8_t function = row[16];
    const uint16_t seepTenths = GetWordIntel(row + 18);
    const uint16_t histogramTenths = GetWordIntel(row + 24);
    const uint8_t numerator = row[26], denominator = row[27];
    uint16_t y[5], x[5];
    for (int i = 0; i < 5; ++i) {
        y[i] = GetWordIntel(seep + 2 * i);
        x[i] = GetWordIntel(seep + 16 + 2 * i);
    }
    // Both radii are in tenths, so 1.5 to 8 pixels and 1.5 to 16 pixels pass. The curve has to
    // span 0 to 1000 with strictly rising x.
    bool valid = function <= 1 && seepTenths >= 15 && seepTenths <= 80 &&
                 histogramTenths >= 15 && histogramTenths <= 160 && denominator != 0 &&
                 numerator <= denominator && x[0] == 0 && x[4] == 1000;
    for (int i = 0; i < 5; ++i)
        valid = valid && y[i] <= 1000 && (i == 0 || x[i - 1] < x[i]);
    if (!valid)
        return kBadRow;

    tagGERCG_PARAM p;
    p.key = key;
    p.function = function;
    p.seepRadius = seepTenths / 10.0;
    p.seepIndex = GetDwordIntel(row + 20);
    for (int i = 0; i < 5; ++i) {
        p.curve[size_t(2 * i)] = x[i] / 1000.0;
        p.curve[size_t(2 * i + 1)] = y[i] / 1000.0;
    }
    p.histogramRadius = histogramTenths / 10.0;
    p.extremeRatio = double(numerator) / double(denominator);
    p.timeStamp = block.timeStamp;
    // Needs the finished curve, so it comes after the loop; the caller's struct is written only
    // once everything is complete.
    p.weight = fv::filters::BuildSeepWeights(p.curve);
    *param = p;
    return kGercGOK;
}
