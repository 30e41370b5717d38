// The corpus of the filter tool, the report of each filter with given blocks, and the search
// over each filter's row values: candidates are judged on half 0, the chosen values reported
// on both halves.
#pragma once

#include "Goals.h"

#include <cstdio>
#include <string>
#include <vector>

namespace fv::filters::corpus {

struct Page {
    Source source;
    uint32_t dpi;
};

struct Corpus {
    std::vector<Source> photographs;
    std::vector<Page> pages; // text pages at 150, 300 and 600 dpi
};

Corpus MakeCorpus(const SourceFolders& folders, std::vector<std::string>& missing);

// The blocks shipped before the corpus chose them, for before-and-after figures.
Blocks EarlierBlocks();

// Largest speck (diameter in micrometres) each dust-removal level is meant to remove.
inline constexpr double kDustSpeckMicrons[3] = {80, 130, 200};
double SpeckPixels(uint16_t level, uint32_t dpi);

void ReportUnsharp(const Corpus& corpus, const Blocks& blocks, FILE* out);
void ReportDescreen(const Corpus& corpus, FILE* out);
void ReportGrain(const Corpus& corpus, const Blocks& blocks, FILE* out);
void ReportDust(const Corpus& corpus, const Blocks& blocks, FILE* out);

void SearchUnsharp(const Corpus& corpus, FILE* out);
void SearchDescreen(const Corpus& corpus, FILE* out);
// `onlyLevel` (0 to 2) limits a search to one level; -1 searches every level.
void SearchGrain(const Corpus& corpus, FILE* out, int onlyLevel = -1);
// `onlyDpi` limits the dust search to one of its resolutions (150, 300, 600, 1200).
void SearchDust(const Corpus& corpus, FILE* out, int onlyLevel = -1, int onlyDpi = 0);

} // namespace fv::filters::corpus
