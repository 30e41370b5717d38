// The search for criteria thresholds: the recognition figures of the corpus entries are kept,
// and candidate thresholds are judged by the recognition's own decision lists over them.
#pragma once

#include "Corpus.h"

#include <array>
#include <vector>

namespace fv::autotone::corpus {

struct RecordedFigures {
    Expected expected;
    uint16_t colors;
    DocumentRecognizeFigures figures;
};

// Thresholds as the criteria rows hold them: pure text, text, photograph, photograph on one
// channel, pure photograph (in ten-thousandths).
using Thresholds = std::array<int32_t, 5>;

struct Tally {
    int right = 0, counted = 0, photographsAsText = 0, textMissed = 0;
};

// The decision of the recognition for one entry under the given thresholds.
uint16_t Decide(const RecordedFigures& entry, const Thresholds& t);
Tally Judge(const std::vector<RecordedFigures>& entries, const Thresholds& t);

// The thresholds that recognise most entries right with no photograph taken for text, and
// among those the fewest text pages missed. The pure photograph threshold is kept from
// `start`, and so is the pure text one unless the text threshold rises past it. Of a run of text
// thresholds with the same tally, the middle is taken.
Thresholds SearchThresholds(const std::vector<RecordedFigures>& entries, const Thresholds& start);

} // namespace fv::autotone::corpus
