// The infrared dust removal on film frames cut from photographs (InfraredFrames.h): what it
// restores of the dirt and what it changes away from it, with the shipped rows or rows of a
// search. Frames of two photographs choose values (one on positive film, one on negative),
// frames of two others are held out, each at 1200, 2400 and 4800 dpi.
#pragma once

#include "InfraredFrames.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace fv::filters::corpus {

struct InfraredFigures {
    uint64_t dirty = 0;     // pixels the dirt moved by more than 10 levels
    uint64_t restored = 0;  // of those, back within 10 levels of the clean original
    uint64_t untouched = 0; // of those, left as they were (the dirt was not found)
    double errorBefore = 0; // mean of the largest channel error over the dirty pixels
    double errorAfter = 0;
    uint64_t far = 0; // pixels more than 8 pixels from any dirt
    uint64_t farChanged = 0;
    double Restored() const { return dirty ? double(restored) / double(dirty) : 0.0; }
};

// Runs the library's entry on the frame (through files of a private folder, at the budget the
// data source gives at the frame's resolution); nothing when the entry fails.
std::optional<InfraredFigures> EvaluateInfrared(const irclean::corpus::SyntheticFrame& frame,
                                                const std::vector<uint8_t>& paramFile,
                                                uint16_t level);

// A whole parameter file holding one infrared sub-block (and nothing else).
std::vector<uint8_t> InfraredParamFile(const irclean::IrParameterBlock& block);

void ReportInfrared(const std::string& imageFolder, FILE* out);
// Searches what the rows leave open, as changes to every row of the middle level at once.
void SearchInfrared(const std::string& imageFolder, FILE* out);

} // namespace fv::filters::corpus
