/*
 * Merges the settings of all registered tone windows into one set of values and hands them out by
 * topic. Every getter calls Gather again and nothing is cached, so an answer reflects the windows
 * at the moment of the call.
 */
#include "ui/tone/curve/CCurveEditView.h"
#include "ui/tone/owner/CToneWindowLink.h"

#include <algorithm>

CToneWindowSet::CToneWindowSet() {
    SPaneInfo info;
    info.width = 152;
    info.height = 152;
    mStraight = std::make_unique<CCurveEditView>(info);
    mStraight->FinishCreate();
}

CToneWindowSet::~CToneWindowSet() = default;

// The windows write into one shared struct in list order: where two fill the same field, the later
// one wins.
SToneWindowValues CToneWindowSet::Gather() const {
    SToneWindowValues values;
    for (const CToneWindowLink* window : mWindows)
        window->GetToneValues(values);
    return values;
}

void CToneWindowSet::GetBrightnessContrast(int32_t brightness[4], int32_t contrast[4]) const {
    const SToneWindowValues v = Gather();
    std::copy(v.brightness, v.brightness + 4, brightness);
    std::copy(v.contrast, v.contrast + 4, contrast);
}

void CToneWindowSet::GetGamma(double gamma[4], double reciprocal[4]) const {
    const SToneWindowValues v = Gather();
    std::copy(v.gamma, v.gamma + 4, gamma);
    std::copy(v.reciprocal, v.reciprocal + 4, reciprocal);
}

void CToneWindowSet::GetLevels(int32_t black[4], int32_t middle[4], int32_t white[4],
                               int32_t grayBalance[4]) const {
    const SToneWindowValues v = Gather();
    std::copy(v.black, v.black + 4, black);
    std::copy(v.middle, v.middle + 4, middle);
    std::copy(v.white, v.white + 4, white);
    std::copy(v.grayBalance, v.grayBalance + 4, grayBalance);
}

// The reference points at a window's editor, or at mStraight when no window supplied one, so it is
// valid only as long as that object.
const CCurveEditView& CToneWindowSet::GetCurveEditor() const {
    const SToneWindowValues v = Gather();
    return v.editor ? *v.editor : *mStraight;
}

void CToneWindowSet::GetCurveKinds(int16_t kinds[4]) const {
    const SToneWindowValues v = Gather();
    std::copy(v.curveKind, v.curveKind + 4, kinds);
}
