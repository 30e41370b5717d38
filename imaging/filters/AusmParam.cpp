/*
 * Checks a sharpening request and its image description, and turns one row of a binary parameter
 * file into tables the filters can index. The reader finds its sub-block, walks four tables in
 * file order, maps the document code to a key and takes the first parameter row that fits.
 * Fixed-point words become doubles, are range-checked and only then expanded into the weight and
 * dosage tables. The reader does not call the request, image and buffer checks itself, and it
 * writes the record only on success.
 */
#include "imaging/filters/AusmParam.h"

#include "imaging/filters/ParamFile.h"
#include "imaging/filters/SeepWeights.h"

#include <cmath>

namespace {

using fv::filters::GetDwordIntel;
using fv::filters::GetWordIntel;

constexpr char kTag[8] = {'A', 'U', 'P', 'P', 'S', 'B', ' ', ' '};
constexpr uint32_t kVersion = 0x20000;
constexpr uint32_t kDocumentRowSize = 16;
constexpr uint32_t kSeepRowSize = 32;
constexpr uint32_t kParameterRowSize = 96;
// One code answers an unreadable table, a request without a matching row and values out of range,
// so a caller cannot tell these apart.
constexpr int kBadRow = fv::filters::kParamSubBlockFrame;

// Tests the truncated product, so a fraction past the limit still passes: 16.05 scaled by 10 gives
// 160 and fits 15 to 160. A NaN fails both comparisons and is refused.
bool InRange(double value, double scale, int low, int high) {
    const double t = std::trunc(scale * value);
    return t >= low && t <= high;
}

// Only the top four bits of the code count, so 0x1234 looks up 0x1000. The first matching row
// wins, and an unlisted code gets key 0.
uint8_t DocumentKey(const fv::filters::CountedTableCursor::Table& documents, uint16_t code) {
    for (uint32_t i = 0; i < documents.count; ++i) {
        const uint8_t* row = documents.rows + i * kDocumentRowSize;
        if (GetWordIntel(row) == (code & 0xF000))
            return row[2];
    }
    return 0;
}

// The film fields matter only for source kind 1. The row's resolution is an upper bound and the
// search stops at the first match, so rows that differ only in it must stand in ascending order:
// with bounds 600 and 1200, a request at 800 takes the second.
bool RowMatches(const uint8_t* row, const tagAUSM_PARAM& request, uint8_t key,
                uint32_t xResolution) {
    if (row[0] != request.sourceKind)
        return false;
    if (request.sourceKind == 1 &&
        (row[1] != request.negativeFilm || row[2] != request.filmVariant))
        return false;
    return row[3] == key && row[4] == request.mode && GetDwordIntel(row + 6) >= xResolution &&
           row[10] == request.tableSelector;
}

bool ValidSeep(const tagSEEP_DATA& seep, uint32_t seepRows) {
    if (!InRange(seep.radius, 10, 15, 160) || seep.seepRowIndex >= seepRows)
        return false;
    for (int i = 0; i < 5; ++i)
        if (!InRange(seep.curve[2 * i + 1], 1000, 0, 1000))
            return false;
    // The curve has to span x from 0 to 1, and the loop below makes its points rise strictly, so
    // no segment has zero width.
    if (!InRange(seep.curve[0], 1000, 0, 0) || !InRange(seep.curve[8], 1000, 1000, 1000))
        return false;
    for (int i = 1; i < 5; ++i)
        if (!(seep.curve[2 * (i - 1)] < seep.curve[2 * i]))
            return false;
    return true;
}

bool ValidSharpening(const tagAUSM_DATA& ausm) {
    if (!InRange(ausm.radius, 10, 15, 160))
        return false;
    for (const auto& s : ausm.sets) {
        if (s.a < 0 || s.a > 100 || s.b != 0 || s.c < 0 || s.c > 400)
            return false;
        if (!InRange(s.t1, 10, 0, 2550) || !(s.t2 >= s.t1) || !(s.t3 >= s.t2) ||
            !InRange(s.t3, 10, 0, 2550))
            return false;
    }
    return true;
}

} // namespace

int CheckParamBuff(const void* paramFile, uint32_t paramSize, const char* productId) {
    if (paramFile == nullptr || paramSize == 0)
        return fv::filters::kParamNoData;
    if (productId == nullptr)
        return fv::filters::kParamNoProduct;
    return kAusmOK;
}

int CheckAusmParam(const tagAUSM_PARAM* request) {
    if (request->sourceKind >= 2)
        return kAusmBadSourceKind;
    if (request->filmVariant >= 3)
        return kAusmBadFilmVariant;
    if (request->negativeFilm >= 2)
        return kAusmBadNegativeFilm;
    if (request->mode >= 2)
        return kAusmBadMode;
    switch (request->documentCode & 0xF000) {
    case 0x0000:
    case 0x1000:
    case 0x2000:
    case 0x3000:
    case 0xF000:
        return kAusmOK;
    default:
        return kAusmBadDocumentCode;
    }
}

int CheckImageInfo(const tagAUSM_IMAGE_INFO* image) {
    if (image->width == 0)
        return kAusmBadWidth;
    if (image->xResolution == 0)
        return kAusmBadXResolution;
    if (image->yResolution == 0)
        return kAusmBadYResolution;
    if (image->xResolution != image->yResolution)
        return kAusmResolutionsDiffer;
    if (image->samplesPerPixel != 1 && image->samplesPerPixel != 3)
        return kAusmBadSamples;
    if (image->bitsPerSample != 8 && image->bitsPerSample != 16)
        return kAusmBadBits;
    // Widened to 64 bits before multiplying so that a large width cannot wrap; 100 pixels of three
    // 16-bit samples need 600 bytes.
    const uint64_t needed =
        uint64_t(image->width) * image->bitsPerSample * image->samplesPerPixel / 8;
    if (image->bytesPerLine < needed)
        return kAusmBadBytesPerLine;
    return kAusmOK;
}

void InitWeightTable(tagSEEP_DATA& seep) { seep.weight = fv::filters::BuildSeepWeights(seep.curve); }

// Fills a curve over the contrast x = i / scale: -a below t1, a ramp up to 0 at t2, a ramp up to c
// at t3, then c. With t1 = t2 = 0, t3 = 1, c = 8 and scale 24, entry 12 has x = 0.5 and gets 4.
void InitDosageTable(tagAUSM_DATA& ausm) {
    const double scale = ausm.filterKind == 1 ? 12.0 : 24.0;
    for (auto& s : ausm.sets) {
        for (int i = 0; i < kDosageEntries; ++i) {
            const double x = i / scale;
            double v;
            // Testing from the highest threshold down avoids a division by zero: when t3 equals
            // t2, this branch takes x before the ramp between them can.
            if (x >= s.t3)
                v = s.c;
            else if (x >= s.t2)
                v = std::trunc(s.c * (x - s.t2) / (s.t3 - s.t2));
            else if (x >= s.t1)
                v = std::trunc(s.a * (x - s.t1) / (s.t2 - s.t1) - s.a);
            else
                v = -s.a;
            s.dosage[size_t(i)] = int32_t(v);
        }
    }
}

int AusmParamAccess(tagSEEP_AUSM_DATA* record, const tagAUSM_IMAGE_INFO* image,
                    const tagAUSM_PARAM* request, const char* productId, const void* paramFile,
                    uint32_t paramSize, uint32_t mode) {
    if (paramFile == nullptr)
        return fv::filters::kParamNoData;
    if (mode != 1)
        return kAusmOutOfOrder;

    fv::filters::ParamSubBlock block;
    if (const int err = fv::filters::FindParamSubBlock(
            paramFile, paramSize, fv::filters::kModuleUnsharpMask, productId,
            fv::filters::kUnsharpLookup, kTag, kVersion, &block))
        return err;

    fv::filters::CountedTableCursor cursor(block);
    fv::filters::CountedTableCursor::Table first, documents, seepRows, parameters;
    // The tables are read in sequence, so the first is stepped over although none of its rows is
    // used.
    if (!cursor.Next(16, false, &first) || !cursor.Next(kDocumentRowSize, false, &documents) ||
        !cursor.Next(kSeepRowSize, false, &seepRows) ||
        !cursor.Next(kParameterRowSize, true, &parameters))
        return kBadRow;

    const uint8_t key = DocumentKey(documents, request->documentCode);
    const uint8_t* row = nullptr;
    for (uint32_t i = 0; i < parameters.count && row == nullptr; ++i) {
        const uint8_t* candidate = parameters.rows + i * kParameterRowSize;
        if (RowMatches(candidate, *request, key, image->xResolution))
            row = candidate;
    }
    if (row == nullptr)
        return kBadRow;

    tagSEEP_AUSM_DATA data;
    data.seep.on = row[16] != 0;
    data.seep.radius = GetWordIntel(row + 18) / 10.0;
    data.seep.seepRowIndex = GetDwordIntel(row + 20);
    // An index past the table leaves the curve at zero here and is refused by ValidSeep below.
    if (data.seep.seepRowIndex < seepRows.count) {
        const uint8_t* curve = seepRows.rows + data.seep.seepRowIndex * kSeepRowSize;
        for (int i = 0; i < 5; ++i) {
            // The row stores five y words and, from byte 16, five x words; the record interleaves
            // them, x first.
            data.seep.curve[size_t(2 * i)] = GetWordIntel(curve + 16 + 2 * i) / 1000.0;
            data.seep.curve[size_t(2 * i + 1)] = GetWordIntel(curve + 2 * i) / 1000.0;
        }
    }
    data.ausm.on = row[32] != 0;
    data.ausm.radius = GetWordIntel(row + 34) / 10.0;
    data.ausm.filterKind = row[36];
    for (int k = 0; k < 3; ++k) {
        const uint8_t* set = row + 48 + 16 * k;
        auto& s = data.ausm.sets[size_t(k)];
        s.a = GetWordIntel(set);
        s.b = GetWordIntel(set + 2);
        s.c = GetWordIntel(set + 4);
        s.t1 = GetWordIntel(set + 6) / 10.0;
        s.t2 = GetWordIntel(set + 8) / 10.0;
        s.t3 = GetWordIntel(set + 10) / 10.0;
    }
    // Both stages' values are checked whether or not the stage is switched on.
    if (!ValidSeep(data.seep, seepRows.count) || !ValidSharpening(data.ausm))
        return kBadRow;

    InitWeightTable(data.seep);
    InitDosageTable(data.ausm);
    data.timeStamp = block.timeStamp;
    *record = data;
    return kAusmOK;
}
