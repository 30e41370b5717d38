/*
 * Splits a 1-bit page image into rectangular blocks and labels each by its content. A search
 * unpacks the rectangle to one byte a pixel, smears a copy until neighbouring marks merge, boxes
 * the connected components of that copy, and classifies each box on the unsmeared pixels. Records
 * go to the caller's work area in image coordinates. The parameters live in one process-wide
 * structure that a search reads as it runs, so they must be set beforehand.
 */
#include "makerlibs/BKQ7mb7731.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct SSettings {
    bool smear = true;
    uint32_t photoDensity = 128;
};

SSettings sSettings;

// The largest image the library takes on (pixels of the search rectangle).
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// A bit image of the search rectangle, one byte a pixel (1 black).
struct SPlane {
    uint32_t w = 0;
    uint32_t h = 0;
    std::vector<uint8_t> px;
    uint8_t& at(uint32_t x, uint32_t y) { return px[size_t(y) * w + x]; }
    uint8_t at(uint32_t x, uint32_t y) const { return px[size_t(y) * w + x]; }
};

// Blackens white runs shorter than `limit` that lie between two black pixels of the line.
template <class At>
void SmearLine(uint32_t length, uint32_t limit, At at) {
    // UINT32_MAX means no black pixel yet, so white before the first black pixel is left alone;
    // white after the last one is never closed either.
    uint32_t lastBlack = UINT32_MAX;
    for (uint32_t i = 0; i < length; ++i) {
        if (!at(i))
            continue;
        // With a limit of 37, black at 10 and 47 encloses 36 white pixels, which are filled; black
        // at 10 and 48 encloses 37, which stay.
        if (lastBlack != UINT32_MAX && i - lastBlack - 1 > 0 && i - lastBlack - 1 < limit)
            for (uint32_t j = lastBlack + 1; j < i; ++j)
                at(j) = 1;
        lastBlack = i;
    }
}

void SmearRows(SPlane& p, uint32_t limit) {
    for (uint32_t y = 0; y < p.h; ++y)
        SmearLine(p.w, limit, [&](uint32_t i) -> uint8_t& { return p.at(i, y); });
}

void SmearColumns(SPlane& p, uint32_t limit) {
    for (uint32_t x = 0; x < p.w; ++x)
        SmearLine(p.h, limit, [&](uint32_t i) -> uint8_t& { return p.at(x, i); });
}

struct SBox {
    uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
};

// Finds the representative of a label and halves the path on the way, which shortens later
// lookups. The loop ends because a parent is never larger than its child: unions hang the higher
// root under the lower.
uint32_t Root(std::vector<uint32_t>& parent, uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Bounding boxes of the 8-connected components, in the order of their first pixel.
std::vector<SBox> Components(const SPlane& p) {
    std::vector<uint32_t> label(size_t(p.w) * p.h, 0);
    std::vector<uint32_t> parent{0};
    for (uint32_t y = 0; y < p.h; ++y) {
        for (uint32_t x = 0; x < p.w; ++x) {
            if (!p.at(x, y))
                continue;
            uint32_t found = 0;
            // Left, upper left, above and upper right: the neighbours that a scan by rows has
            // already labelled. The other four look back at this pixel when their own turn comes.
            const int dx[4] = {-1, -1, 0, 1};
            const int dy[4] = {0, -1, -1, -1};
            for (int k = 0; k < 4; ++k) {
                const int64_t nx = int64_t(x) + dx[k], ny = int64_t(y) + dy[k];
                if (nx < 0 || ny < 0 || nx >= p.w)
                    continue;
                const uint32_t l = label[size_t(ny) * p.w + size_t(nx)];
                if (!l)
                    continue;
                if (!found) {
                    found = Root(parent, l);
                } else {
                    // A second labelled neighbour shows that two labels are one component, as at
                    // the bottom of a U whose arms got labels 1 and 2: 2 is hung under 1. With
                    // equal roots the assignment changes nothing.
                    const uint32_t a = Root(parent, l);
                    const uint32_t lo = std::min(a, found), hi = std::max(a, found);
                    parent[hi] = lo;
                    found = lo;
                }
            }
            if (!found) {
                found = uint32_t(parent.size());
                parent.push_back(found);
            }
            label[size_t(y) * p.w + x] = found;
        }
    }
    // Maps a root label to its box. Boxes are made in a second scan because the roots are final
    // only after the last union.
    std::vector<uint32_t> index(parent.size(), UINT32_MAX);
    std::vector<SBox> boxes;
    for (uint32_t y = 0; y < p.h; ++y) {
        for (uint32_t x = 0; x < p.w; ++x) {
            const uint32_t l = label[size_t(y) * p.w + x];
            if (!l)
                continue;
            const uint32_t r = Root(parent, l);
            if (index[r] == UINT32_MAX) {
                index[r] = uint32_t(boxes.size());
                boxes.emplace_back();
            }
            SBox& b = boxes[index[r]];
            b.left = std::min(b.left, x);
            b.top = std::min(b.top, y);
            b.right = std::max(b.right, x);
            b.bottom = std::max(b.bottom, y);
        }
    }
    return boxes;
}

uint16_t Classify(const SPlane& original, const SBox& b, uint32_t resolution) {
    // The tests below run in a fixed order: a thin rule has to be caught before the speck test,
    // which would take it. Sizes are compared with the resolution, so the limits hold in inches.
    const uint64_t w = b.right - b.left + 1;
    const uint64_t h = b.bottom - b.top + 1;
    const uint64_t r = std::max<uint32_t>(resolution, 1);
    // A rule: at least half an inch long, eight times longer than thick, thinner than 0.1 inch.
    if ((w >= 8 * h || h >= 8 * w) && std::max(w, h) * 2 >= r && std::min(w, h) * 10 <= r)
        return kBKKindRule;
    // Under 1/25 inch in either direction: fewer than 12 pixels at 300 dpi.
    if (w * 25 < r || h * 25 < r)
        return kBKKindSpeck;
    uint64_t black = 0, runs = 0, inkedRuns = 0;
    bool prevInked = false;
    for (uint32_t y = b.top; y <= b.bottom; ++y) {
        uint64_t rowBlack = 0;
        uint8_t prev = 0;
        for (uint32_t x = b.left; x <= b.right; ++x) {
            const uint8_t v = original.at(x, y);
            rowBlack += v;
            runs += (v && !prev) ? 1 : 0;
            prev = v;
        }
        black += rowBlack;
        // A row with ink on at least a twentieth of the block; text alternates such rows
        // with the white gaps between its lines.
        const bool inked = rowBlack * 20 >= w;
        inkedRuns += (inked && !prevInked) ? 1 : 0;
        prevInked = inked;
    }
    // One line of type, or several lines at a pitch of less than 0.4 inch.
    if (h * 5 < r * 2 || (inkedRuns >= 2 && h * 5 < r * 2 * inkedRuns))
        return kBKKindText;
    // Text would also show many short runs; a photograph is dense and solid.
    const uint64_t density256 = black * 256 / (w * h);
    // The mean run must reach a tenth of an inch, 30 pixels at 300 dpi. The test for zero runs
    // keeps a box without ink from dividing by zero.
    const bool longRuns = runs == 0 || black / runs * 10 >= r;
    // At the default of 128 at least half the box must be black; a setting of 256 asks for a box
    // that is black throughout.
    return (density256 >= sSettings.photoDensity && longRuns) ? kBKKindPhoto : kBKKindGraphic;
}

void Put16(uint8_t* at, uint32_t value) {
    const uint16_t v = uint16_t(value);
    std::memcpy(at, &v, sizeof v);
}

} // namespace

int32_t BKQ7b_setParameter(uint32_t id, uint32_t value) {
    switch (id) {
    case kBKParamSmear:
        if (value > 1)
            return kBKBadArgument;
        sSettings.smear = value == 1;
        return kBKNoErr;
    case kBKParamPhotoDensity:
        if (value > 256)
            return kBKBadArgument;
        sSettings.photoDensity = value;
        return kBKNoErr;
    default:
        return kBKUnknownParameter;
    }
}

int32_t BKQ7b_doBlockSelection(const BKImageDesc* image, const BKRect* rect, void* work,
                               uint32_t workSize, uint32_t flags) {
    // Sides of at most 0xffff keep positions and sizes within the 16-bit fields of a record.
    if (!image || !rect || !work || flags != 0 || !image->bits || image->bitsPerPixel != 1 ||
        image->width == 0 || image->height == 0 || image->width > 0xffff ||
        image->height > 0xffff || image->bytesPerRow < (uint64_t(image->width) + 7) / 8 ||
        rect->left > rect->right || rect->top > rect->bottom || rect->right >= image->width ||
        rect->bottom >= image->height)
        return kBKBadArgument;
    if (workSize < kBKResultRecordsOffset)
        return kBKWorkAreaTooSmall;
    auto* out = static_cast<uint8_t*>(work);
    // Clearing the header first leaves a block count of 0 if the call fails after this point.
    std::memset(out, 0, kBKResultRecordsOffset);

    const uint32_t w = rect->right - rect->left + 1;
    const uint32_t h = rect->bottom - rect->top + 1;
    if (uint64_t(w) * h > kMaxPixels)
        return kBKNoMemory;
    try {
        SPlane original;
        original.w = w;
        original.h = h;
        original.px.assign(size_t(w) * h, 0);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* row = image->bits + size_t(rect->top + y) * image->bytesPerRow;
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t sx = rect->left + x;
                // The high bit is the leftmost pixel: sx = 10 reads byte 1, bit 5.
                original.at(x, y) = (row[sx >> 3] >> (7 - (sx & 7))) & 1;
            }
        }
        SPlane smeared = original;
        if (sSettings.smear) {
            // At 300 dpi the limits are 75 and 37 pixels. A resolution of 0 counts as 1, which
            // makes both limits 0, so nothing is filled.
            const uint32_t r = std::max<uint32_t>(image->resolution, 1);
            // Both directions start from the original, not from each other, so the AND keeps a
            // filled pixel just where each of them closed a gap. Original black survives, since
            // smearing only adds.
            SPlane vertical = original;
            SmearRows(smeared, r / 4);
            SmearColumns(vertical, r / 4);
            for (size_t i = 0; i < smeared.px.size(); ++i)
                smeared.px[i] &= vertical.px[i];
            // Joins the words of a line and the lines of a paragraph.
            SmearRows(smeared, r / 8);
            SmearColumns(smeared, r / 8);
        }
        const std::vector<SBox> boxes = Components(smeared);
        // A work area of 112 bytes holds (112 - 16) / 48 = 2 records. With more blocks than fit,
        // no partial list is written.
        const uint64_t capacity = (workSize - kBKResultRecordsOffset) / kBKResultRecordSize;
        if (boxes.size() > capacity || boxes.size() > 0xffff)
            return kBKWorkAreaTooSmall;
        Put16(out + kBKResultCountOffset, uint32_t(boxes.size()));
        for (size_t i = 0; i < boxes.size(); ++i) {
            uint8_t* record = out + kBKResultRecordsOffset + i * kBKResultRecordSize;
            std::memset(record, 0, kBKResultRecordSize);
            const SBox& b = boxes[i];
            Put16(record + 2, b.left + rect->left);
            Put16(record + 4, b.top + rect->top);
            Put16(record + 6, b.right - b.left + 1);
            Put16(record + 8, b.bottom - b.top + 1);
            Put16(record + 10, Classify(original, b, image->resolution));
        }
    } catch (const std::bad_alloc&) {
        return kBKNoMemory;
    }
    return kBKNoErr;
}
