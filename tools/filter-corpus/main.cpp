// filter-corpus: runs the unsharp mask, descreen, grain correction, software dust removal and
// infrared cleaning over photographs and text pages made defective the way a scanner sees
// them, and prints for each filter and level PSNR and SSIM to the clean original before and
// after (inside and outside the defects), what the filter does to the clean image, and the
// means of each half (half 0 chooses the values, half 1 is held out); for infrared cleaning,
// the share of the dirt restored and the pixels changed far from it. Each row is set against
// its peer: the unsharp mask against ImageMagick's at the strength that moves the sharp
// photographs as far (PSNR), grain correction against the best plain Gaussian; a row that
// moves a sharp photograph visibly (under 40 dB, or a halo wider than a pixel) or loses a
// glyph pixel of a clean text page is marked.
//
//   filter-corpus [--filter unsharp|descreen|grain|dust|infrared] [--search] [--old]
//                 [--level 0|1|2] [--dpi 150|300|600|1200] [image folder] [font folder]
//
// --search tries the values of the filter's rows on half 0 and prints the best with its
// figures on both halves (--level limits the grain and dust searches to one level, --dpi the
// dust search to one resolution); --old
// measures the values shipped before this corpus existed.
#include "Goals.h"
#include "InfraredRuns.h"
#include "Measures.h"
#include "Search.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace fv::filters::corpus;

int main(int argc, char** argv) {
    std::string filter = "all";
    bool search = false, old = false;
    int level = -1, dpi = 0;
    std::vector<std::string> folderArgs;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--filter") == 0 && a + 1 < argc)
            filter = argv[++a];
        else if (std::strcmp(argv[a], "--search") == 0)
            search = true;
        else if (std::strcmp(argv[a], "--level") == 0 && a + 1 < argc)
            level = std::atoi(argv[++a]);
        else if (std::strcmp(argv[a], "--dpi") == 0 && a + 1 < argc)
            dpi = std::atoi(argv[++a]);
        else if (std::strcmp(argv[a], "--old") == 0)
            old = true;
        else
            folderArgs.push_back(argv[a]);
    }
    const SourceFolders folders{folderArgs.size() > 0 ? folderArgs[0] : FV_CORPUS_IMAGE_DIR,
                                folderArgs.size() > 1 ? folderArgs[1] : FV_CORPUS_FONT_DIR};
    std::vector<std::string> missing;
    Corpus corpus = MakeCorpus(folders, missing);
    for (const std::string& m : missing)
        std::fprintf(stderr, "filter-corpus: left out %s (missing or unreadable)\n", m.c_str());
    if (corpus.photographs.empty()) {
        std::fprintf(stderr, "filter-corpus: no photograph found in %s\n",
                     folders.imageFolder.c_str());
        return 1;
    }
    const Blocks blocks = old ? EarlierBlocks() : Blocks{};
    const bool all = filter == "all";
    if (all || filter == "unsharp")
        search ? SearchUnsharp(corpus, stdout) : ReportUnsharp(corpus, blocks, stdout);
    if (all || filter == "descreen")
        search ? SearchDescreen(corpus, stdout) : ReportDescreen(corpus, stdout);
    if (all || filter == "grain")
        search ? SearchGrain(corpus, stdout, level) : ReportGrain(corpus, blocks, stdout);
    if (all || filter == "dust")
        search ? SearchDust(corpus, stdout, level, dpi) : ReportDust(corpus, blocks, stdout);
    if (all || filter == "infrared")
        search ? SearchInfrared(folders.imageFolder, stdout)
               : ReportInfrared(folders.imageFolder, stdout);
    return 0;
}
