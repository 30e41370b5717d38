/*
 * Turns the dust-removal block of a parameter file into settings for one resolution, level and
 * document class. Dera2Param finds the block, walks its tables in stored order, takes the method
 * from the document table, copies that method's entry into the record, checks its ranges and
 * derives the band height. Dera2BandHeight tests its arguments first, then runs the same lookup on
 * a local record and passes on only the height. Nothing is kept between calls.
 */
#include "imaging/filters/Dera2.h"

#include "imaging/filters/ParamFile.h"

#include <algorithm>
#include <cmath>

namespace {

using fv::filters::CountedTableCursor;
using fv::filters::GetDwordIntel;
using fv::filters::GetWordIntel;

constexpr char kTag[8] = {'F', 'T', 'P', 'P', 'S', 'B', ' ', ' '};
constexpr int kBadRow = fv::filters::kParamSubBlockFrame;

// Only the top four bits decide, so 0x2010 passes as class 0x2000 while 0x4000 is refused.
bool KnownClass(uint16_t code) {
    switch (code & 0xF000) {
    case 0x0000:
    case 0x1000:
    case 0x2000:
    case 0x3000:
    case 0xF000:
        return true;
    default:
        return false;
    }
}

// Returns the first entry whose resolution and level both match, or null. The pointer leads into
// the table's own rows, so it is good only as long as the parameter data is.
const uint8_t* FindEntry(const CountedTableCursor::Table& t, uint32_t resolution, uint16_t level) {
    for (uint32_t i = 0; i < t.count; ++i) {
        const uint8_t* e = t.rows + i * 32;
        if (GetWordIntel(e) == resolution && e[2] == level)
            return e;
    }
    return nullptr;
}

// The first three bytes must not increase and the percentage may not pass 100: {40, 40, 20, 70} is
// accepted, {20, 40, 20, 70} is not.
bool ValidGroup(const uint8_t* g) { return g[0] >= g[1] && g[1] >= g[2] && g[3] <= 100; }

} // namespace

int Dera2Param(tagDERA2_PARAM* record, uint32_t resolution, uint16_t level, uint16_t documentCode,
               const char* productId, const void* paramFile, uint32_t paramSize) {
    if (paramFile == nullptr)
        return fv::filters::kParamNoData;
    fv::filters::ParamSubBlock block;
    if (const int err = fv::filters::FindParamSubBlock(paramFile, paramSize,
                                                       fv::filters::kModuleSoftwareDust, productId,
                                                       fv::filters::kDustLookup, kTag, 0x20001,
                                                       &block))
        return err;
    CountedTableCursor cursor(block);
    CountedTableCursor::Table resolutions, documents, photo, text;
    // The cursor moves on with each call, so the order and row sizes here must match the way
    // Dera2ParameterBlock::Serialize lays the tables out.
    if (!cursor.Next(16, false, &resolutions) || !cursor.Next(16, false, &documents) ||
        !cursor.Next(32, false, &photo) || !cursor.Next(32, false, &text))
        return kBadRow;

    bool known = false;
    for (uint32_t i = 0; i < resolutions.count && !known; ++i)
        known = GetWordIntel(resolutions.rows + 16 * i) == resolution;
    if (!known)
        return kDera2UnknownResolution;
    bool found = false;
    for (uint32_t i = 0; i < documents.count; ++i) {
        const uint8_t* row = documents.rows + 16 * i;
        if (GetWordIntel(row) == (documentCode & 0xF000)) {
            record->method = row[2]; // the last matching row wins
            found = true;
        }
    }
    if (!found)
        return kDera2BadDocument;

    switch (record->method) {
    case 1: {
        const uint8_t* e = FindEntry(photo, resolution, level);
        if (e == nullptr)
            return kBadRow;
        // The first 16 bytes of an entry hold its key, the values follow. Uniformity is stored
        // between the red and green bands.
        const uint8_t* v = e + 16;
        record->nearDistance = v[0];
        record->farDistance = v[1];
        record->startThreshold = GetWordIntel(v + 2);
        record->redBand = v[4];
        record->uniformity = v[5];
        record->greenBand = v[6];
        record->blueBand = v[7];
        record->photoRadius = GetWordIntel(v + 8) / 10.0;
        record->medianThreshold = v[10];
        // The ratio sits in the table's header, so all photo entries share it. A zero denominator
        // gives 0.0, which the range test below then refuses.
        const uint8_t numerator = photo.header[4], denominator = photo.header[5];
        record->gammaRatio = denominator == 0 ? 0.0 : double(numerator) / denominator;
        const uint16_t tenths = GetWordIntel(v + 8);
        // The record is already filled here, so after an error its contents must not be used.
        if (record->nearDistance > 32 || record->farDistance > 32 ||
            record->farDistance < record->nearDistance || record->startThreshold > 765 ||
            record->uniformity > 100 || tenths < 5 || tenths > 320 ||
            !(record->gammaRatio >= 0.1 && record->gammaRatio <= 4.0))
            return kBadRow;
        // The height is cut, not rounded: radius 2.5 gives 6 lines, 4.0 gives 9.
        record->bandHeight = uint32_t(std::trunc(1 + 2 * record->photoRadius));
        break;
    }
    case 2: {
        const uint8_t* e = FindEntry(text, resolution, level);
        if (e == nullptr)
            return kBadRow;
        const uint8_t* v = e + 16;
        const uint16_t tenths = GetWordIntel(v);
        record->textRadius = tenths / 10.0;
        for (int i = 0; i < 4; ++i) {
            record->bright[i] = v[4 + i];
            record->dark[i] = v[10 + i];
        }
        if (tenths > 320 || !ValidGroup(record->bright) || !ValidGroup(record->dark))
            return kBadRow;
        // A radius below one pixel still filters with the five-cell cross, which reaches one
        // line above and below.
        const uint32_t k = std::max<uint32_t>(1, uint32_t(std::trunc(record->textRadius)));
        // A stored 25 is a radius of 2.5, so k is 2 and the band 5 lines; 15 gives 3 lines.
        record->bandHeight = 2 * k + 1;
        break;
    }
    case 0:
        record->bandHeight = 1;
        break;
    default:
        return kBadRow;
    }
    record->timeStamp = block.timeStamp;
    return kDera2OK;
}

int Dera2BandHeight(uint32_t* height, uint32_t xResolution, uint32_t yResolution, uint16_t level,
                    uint16_t documentCode, const char* productId, const void* paramFile,
                    uint32_t paramSize) {
    // The order of these tests decides which error is reported when several arguments are wrong.
    if (xResolution != yResolution)
        return kDera2ResolutionsDiffer;
    if (level >= 3)
        return kDera2BadLevel;
    if (!KnownClass(documentCode))
        return kDera2BadDocument;
    if (paramFile == nullptr)
        return fv::filters::kParamNoData;
    if (height == nullptr)
        return kDera2BadCall;
    tagDERA2_PARAM record;
    // The height is written only after success; on an error the caller's value stays as it was.
    if (const int err =
            Dera2Param(&record, xResolution, level, documentCode, productId, paramFile, paramSize))
        return err;
    *height = record.bandHeight;
    return kDera2OK;
}
