/*
 * Scores candidate thresholds by replaying the recognition's decision over recorded figures, and
 * searches a grid of them for the best tally. Each decision first writes the thresholds and the
 * figures into the recognition's shared state and leaves them there, so a later user of that state
 * has to set its own.
 */
#include "ThresholdSearch.h"

#include "imaging/autotone/AutoToneWorkspace.h"

#include <algorithm>
#include <tuple>

namespace fv::autotone::corpus {

uint16_t Decide(const RecordedFigures& entry, const Thresholds& t) {
    for (int k = 0; k < 5; ++k)
        AutoTone().IPPforSTAD.Criteria[k] = static_cast<float>(t[size_t(k)] / 10000.0);
    RecognizeFigures() = entry.figures;
    return entry.colors == 3 ? ConclusionOfCriteria_RGB() : ConclusionOfCriteria_MONO();
}

Tally Judge(const std::vector<RecordedFigures>& entries, const Thresholds& t) {
    Tally tally;
    for (const RecordedFigures& e : entries) {
        if (e.expected == Expected::Any)
            continue;
        const uint16_t type = Decide(e, t);
        ++tally.counted;
        tally.right += IsRight(e.expected, type) ? 1 : 0;
        if (e.expected == Expected::Photograph && IsText(type))
            ++tally.photographsAsText;
        if (e.expected == Expected::Text && !IsText(type))
            ++tally.textMissed;
    }
    return tally;
}

Thresholds SearchThresholds(const std::vector<RecordedFigures>& entries, const Thresholds& start) {
    Thresholds best = start;
    // Tuples compare from the left and the negated counts make fewer errors larger: no photograph
    // as text with 80 right beats one with 95 right.
    auto key = [](const Tally& t) {
        return std::make_tuple(-t.photographsAsText, t.right, -t.textMissed);
    };
    Tally bestTally = Judge(entries, best);
    constexpr int32_t kTextStep = 200, kStep = 1000, kSpan = 30000;
    for (int32_t text = -kTextStep; text >= -20000; text -= kTextStep)
        for (int32_t photo = text - kStep; photo >= text - kSpan; photo -= kStep)
            for (int32_t one = photo - kStep; one >= photo - kSpan && one > start[4]; one -= kStep) {
                // Pure text is raised where needed to stay one step above text.
                const Thresholds t = {std::max(start[0], text + kTextStep), text, photo, one,
                                      start[4]};
                const Tally tally = Judge(entries, t);
                // Strictly greater, so the first of equal candidates is kept, and `start` itself
                // if nothing beats it.
                if (key(tally) > key(bestTally)) {
                    best = t;
                    bestTally = tally;
                }
            }
    // The best thresholds are one end of a run of text thresholds with the same tally (the
    // others moved along): take the middle of the run, the farthest from both kinds.
    auto shifted = [&](int32_t text) {
        // The gaps below text are kept: text -1000 with photograph -3000, moved to -1200, gives
        // photograph -3200.
        return Thresholds{std::max(start[0], text + kTextStep), text, best[2] - best[1] + text,
                          best[3] - best[1] + text, start[4]};
    };
    int32_t high = best[1], low = best[1];
    while (high + kTextStep < 0 && key(Judge(entries, shifted(high + kTextStep))) == key(bestTally))
        high += kTextStep;
    while (shifted(low - kTextStep)[3] > start[4] &&
           key(Judge(entries, shifted(low - kTextStep))) == key(bestTally))
        low -= kTextStep;
    // Halved in whole steps: low -1400 and high -400 are five steps apart, so the result lies two
    // above low, at -1000.
    return shifted(low + (high - low) / (2 * kTextStep) * kTextStep);
}

} // namespace fv::autotone::corpus
