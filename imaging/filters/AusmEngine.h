// One stage of the unsharp mask as a streaming engine: its filter shape, the lines it keeps
// between bands (its reach above and below a line) and its pixel kernel. Output line y is a
// function of the source lines y - reach ... y + reach only, so an image gives the same output
// whether it comes in one band or many; the engine holds back the last `reach` lines of each
// band until the lines below them have arrived.
#pragma once

#include "imaging/filters/Ausm.h"
#include "imaging/filters/FilterMemory.h"

#include <array>
#include <cstdint>
#include <vector>

namespace fv::filters {

enum class AusmStageKind {
    Seep,     // weighted mean over the eight-point ring
    Disc,     // sharpening against the disc mean, contrast over the eight-point ring
    FourRing, // sharpening against the axis and diagonal rings
};

struct AusmStageSetup {
    AusmStageKind kind = AusmStageKind::Seep;
    double radius = 1.5;
    const uint8_t* weight = nullptr;                // seep: 766 entries
    std::array<const int32_t*, 3> dosage{};         // sharpening: per colour set
};

struct FilterTap {
    int32_t dx;
    int32_t dy;
};

// The taps of a shape, row-major. The disc's rows also give the half-width of each row.
struct FilterShape {
    std::vector<FilterTap> ring8;      // (0,-n) (0,n) (-n,0) (n,0) and the four diagonals at m
    std::vector<FilterTap> axisRing;   // (0,-n) (0,n) (-n,0) (n,0)
    std::vector<FilterTap> diagonalRing;
    std::vector<FilterTap> disc;       // dx² + dy² <= r²
    std::vector<int32_t> discHalfWidth; // per dy = -n ... n
    int32_t reach = 0;                  // n: the extent on every side
};

FilterShape BuildFilterShape(double radius);

// Work lines of a stage's inner columns, one stretch of a line at a time (small enough to
// stay in the first-level cache). The disc keeps per sample the sums of the rows that share a
// half-width (`a`), the disc's sum, then its mean (`b`), and the contrast against the
// eight-point ring (`c`); the seep the difference to one tap (`a`), that tap's weight (`b`),
// the weighted sum (`c`) and the sum of the weights (`d`); the four-point rings the mean (`b`)
// and the contrast between the rings (`c`).
struct StretchScratch {
    static constexpr int32_t kStretch = 2040; // samples: whole pixels of one or three samples
    std::vector<int32_t> a, b, c, d;
};

class CAusmStage {
public:
    // `in` gives the geometry of the source lines (their bytes per line), `out` of the lines
    // written. Answers 0 or 224 when the kept lines cannot be allocated.
    int Open(const AusmStageSetup& setup, const tagAUSM_IMAGE_INFO& in,
             const tagAUSM_IMAGE_INFO& out);

    // Takes the next `bandLines` source lines and writes the output lines that are ready, at
    // most `outCapacity` of them. Returns the number written; *firstLine is the image line of
    // the first.
    uint32_t Run(const uint8_t* band, uint32_t bandLines, uint8_t* out, uint32_t outCapacity,
                 uint32_t* firstLine);

    uint32_t Produced() const { return mProduced; }
    int32_t Reach() const { return mShape.reach; }

private:
    template <typename T, int C>
    void FilterLine(const uint8_t* const* rows, uint8_t* out);

    AusmStageSetup mSetup;
    FilterShape mShape;
    tagAUSM_IMAGE_INFO mIn{};
    tagAUSM_IMAGE_INFO mOut{};
    FilterBlock mKept;
    StretchScratch mScratch;
    uint32_t mKeptCapacity = 0; // lines
    uint32_t mKeptLines = 0;
    uint32_t mKeptFirst = 0;    // image line of the first kept line
    uint32_t mConsumed = 0;     // source lines taken so far
    uint32_t mProduced = 0;
};

} // namespace fv::filters
