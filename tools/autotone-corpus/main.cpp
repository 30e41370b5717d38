// autotone-corpus: runs document-type recognition and adaptive gamma with the shipped
// parameters over the corpus and prints, per image and variant, the expected and recognised
// kind, the recognition figures and the curve's key points, with the share recognised right
// on each half.
//
//   autotone-corpus [--clip N] [--row LOW,HIGH,PT,T,P,P1,PP]... [--search]
//                   [image folder] [font folder]
//
// --search chooses, for each criteria row, the text, photograph and one-channel thresholds on
// the first half of the corpus (the entries whose resolution the row takes) and prints them
// with their tally on both halves.
// --clip and --row replace the flatbed block's clip depth and criteria rows (ten-thousandths)
// to try other values.
#include "Corpus.h"
#include "ThresholdSearch.h"

#include "imaging/autotone/ParameterOfSTAD.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace fv::autotone::corpus;

int main(int argc, char** argv) {
    // The options edit this copy of the shipped flatbed parameters, so whatever they leave out
    // keeps its shipped value.
    fv::autotone::STADParameterBlock block = fv::autotone::ShippedSTADParameters(0x1080);
    // `replaced` decides whether the edited block is handed on when the parameter file is built;
    // `rowsGiven` tells the first `--row` from later ones.
    bool replaced = false, rowsGiven = false, search = false;
    std::vector<std::string> folderArgs;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--clip") == 0 && a + 1 < argc) {
            block.clipDepthNumerator = std::atoi(argv[++a]);
            replaced = true;
        } else if (std::strcmp(argv[a], "--row") == 0 && a + 1 < argc) {
            fv::autotone::STADCriteriaRow row{};
            // The pointers stand in the order of the numbers on the command line, so a single loop
            // fills the resolution range and the five thresholds.
            int32_t* fields[7] = {&row.lowestResolution, &row.highestResolution,
                                  &row.thresholds[0], &row.thresholds[1], &row.thresholds[2],
                                  &row.thresholds[3], &row.thresholds[4]};
            const char* p = argv[++a];
            for (int32_t* f : fields) {
                char* end = nullptr;
                *f = static_cast<int32_t>(std::strtol(p, &end, 10));
                // Steps over one comma. At the end of the text the pointer stays on the
                // terminator, so fields that were not given parse as 0: `0,300,-500` leaves the
                // last four thresholds at 0.
                p = *end == ',' ? end + 1 : end;
            }
            // The first `--row` discards the shipped rows and later ones append, so the given rows
            // replace the shipped ones as a set.
            if (!rowsGiven)
                block.criteriaRows.clear();
            rowsGiven = replaced = true;
            block.criteriaRows.push_back(row);
        } else if (std::strcmp(argv[a], "--search") == 0) {
            search = true;
        } else {
            folderArgs.push_back(argv[a]);
        }
    }
    CorpusFolders folders{folderArgs.size() > 0 ? folderArgs[0] : FV_CORPUS_IMAGE_DIR,
                          folderArgs.size() > 1 ? folderArgs[1] : FV_CORPUS_FONT_DIR};
    std::vector<std::string> missing;
    const std::vector<CorpusSource> sources = LoadSources(folders, missing);
    // Sources that cannot be loaded are reported on standard error, which keeps them out of the
    // printed table, and the run goes on with the rest. Only an empty list ends it.
    for (const std::string& m : missing)
        std::fprintf(stderr, "autotone-corpus: left out %s (missing or unreadable)\n", m.c_str());
    if (sources.empty())
        return 1;
    const std::vector<uint8_t> file = ShippedParameterFile(replaced ? &block : nullptr);
    // Figures per criteria row and half, for the search.
    std::vector<RecordedFigures> recorded[kSTADMaxCriteria][2];
    // Index 0 is the half used for choosing thresholds, index 1 the half held out.
    int right[2] = {0, 0}, total[2] = {0, 0}, photoAsText[2] = {0, 0}, textMissed[2] = {0, 0};
    std::printf("%-28s %-22s %4s %-10s %-15s %7s %7s %7s %7s  %s\n", "image", "variant", "half",
                "expected", "recognised", "Kx", "Ky", "min", "max", "curve 0/64/128/192/255");
    for (const CorpusSource& source : sources)
        for (const CorpusEntry& entry : Variants(source)) {
            const Outcome o = Run(entry, file);
            // The resolution range is inclusive at both ends, and an entry is recorded under each
            // row that takes it, so overlapping rows share entries. Failed runs are left out
            // because their figures would mislead the search.
            for (size_t r = 0; r < block.criteriaRows.size() && r < 6; ++r)
                if (int32_t(entry.resolution) >= block.criteriaRows[r].lowestResolution &&
                    int32_t(entry.resolution) <= block.criteriaRows[r].highestResolution &&
                    o.code == 0)
                    recorded[r][entry.half].push_back(
                        {entry.expected, entry.image.colors, o.figures});
            // A failed run counts as wrong: it enters the total below but not the right ones.
            const bool ok = o.code == 0 && IsRight(entry.expected, o.type);
            // Entries without an expected kind are listed for information and leave the loop
            // before the totals, so they do not move the shares.
            if (entry.expected == Expected::Any) {
                std::printf("%-28s %-22s %4d %-10s %-15s\n", entry.source.c_str(),
                            entry.variant.c_str(), entry.half, "any",
                            o.code == 0 ? TypeName(o.type) : "error");
                continue;
            }
            ++total[entry.half];
            right[entry.half] += ok ? 1 : 0;
            if (entry.expected == Expected::Photograph && IsText(o.type))
                ++photoAsText[entry.half];
            if (entry.expected == Expected::Text && !IsText(o.type))
                ++textMissed[entry.half];
            std::printf("%-28s %-22s %4d %-10s %-15s %7.2f %7.2f %7.2f %7.2f  %u/%u/%u/%u/%u%s\n",
                        entry.source.c_str(), entry.variant.c_str(), entry.half,
                        entry.expected == Expected::Text ? "text" : "photograph",
                        o.code == 0 ? TypeName(o.type) : "error", o.kx, o.ky, o.minFigure,
                        o.maxFigure, o.curve[0], o.curve[1], o.curve[2], o.curve[3], o.curve[4],
                        ok ? "" : "  WRONG");
        }
    // A half without judged entries prints 0.0 instead of dividing by zero.
    for (int h = 0; h < 2; ++h)
        std::printf("half %d (%s): %d of %d right (%.1f %%); photographs as text %d; text not "
                    "recognised as text %d\n",
                    h, h == 0 ? "choosing" : "held out", right[h], total[h],
                    total[h] ? 100.0 * right[h] / total[h] : 0.0, photoAsText[h], textMissed[h]);
    std::printf("overall: %d of %d right (%.1f %%)\n", right[0] + right[1], total[0] + total[1],
                100.0 * (right[0] + right[1]) / (total[0] + total[1]));
    // The search replays the figures recorded above, so no image has to be run again.
    if (search) {
        for (size_t r = 0; r < block.criteriaRows.size() && r < 6; ++r) {
            const fv::autotone::STADCriteriaRow& row = block.criteriaRows[r];
            // Only half 0 is passed to the search. The tally on half 1 then shows how the
            // thresholds do on entries that had no part in choosing them.
            const Thresholds t = SearchThresholds(recorded[r][0], row.thresholds);
            // Printed in the form `--row` accepts, so the line can be pasted into a later run to
            // try the result on the whole corpus.
            std::printf("row %d-%d: --row %d,%d,%d,%d,%d,%d,%d\n", row.lowestResolution,
                        row.highestResolution, row.lowestResolution, row.highestResolution, t[0],
                        t[1], t[2], t[3], t[4]);
            for (int h = 0; h < 2; ++h) {
                const Tally tally = Judge(recorded[r][h], t);
                std::printf("  half %d: %d of %d right; photographs as text %d; text missed %d\n",
                            h, tally.right, tally.counted, tally.photographsAsText,
                            tally.textMissed);
            }
        }
    }
    return 0;
}
