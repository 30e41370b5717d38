// The progress relay: every step reports its own percentage; the relay weighs it by the
// stage's share of the band and the band's share of the run before asking the caller.
#include "irclean/Dera1Steps.h"

Dera1Callback fnCallBackFnc = nullptr;
uint8_t gcCallWeight[20] = {};
uint16_t gwCalNo = 0;
uint16_t gwBandNo = 0;
uint16_t gwBandCnt = 0;
uint16_t gwWeightTotal = 0;

namespace {

uint16_t sDoneWeight = 0; // weight of the stages finished in this band
uint16_t sLastStage = 0;

uint8_t WeightOf(uint16_t stage) {
    return stage < 20 ? gcCallWeight[stage] : 0;
}

} // namespace

void Calc_CallWeight(const tagDERA1_CORRECT_PARAM* param) {
    uint8_t weights[20] = {};
    int n = 0;
    weights[n++] = 1; // IrScaleDown
    weights[n++] = 1; // SlideWithBlkdiv
    weights[n++] = 0; // IrMove
    if (param->wIrReduce == 1)
        weights[n++] = 1; // IrReduce_Threshold
    weights[n++] = 1;     // BlockingDetectDefect
    if (param->wExpandRadius != 0)
        weights[n++] = 1;
    if (param->wPatternPasses != 0)
        weights[n++] = uint8_t(param->wPatternPasses);
    if (param->wDiagonal != 0)
        weights[n++] = 1;
    weights[n++] = 1; // OctagonCoverDefect
    if (param->wAverageWeightPattern != 0 && param->wAverageWeightOctagon != 0)
        weights[n++] = 1;
    gwWeightTotal = 0;
    for (int i = 0; i < 20; ++i) {
        gcCallWeight[i] = weights[i];
        gwWeightTotal = uint16_t(gwWeightTotal + weights[i]);
    }
}

uint8_t CallBackFnc(uint8_t percent) {
    if (gwCalNo == 0) {
        sDoneWeight = 0;
        sLastStage = 0;
    } else if (gwCalNo != sLastStage) {
        sDoneWeight = uint16_t(sDoneWeight + WeightOf(sLastStage));
        sLastStage = gwCalNo;
    }
    if (!fnCallBackFnc)
        return 0;
    double count = gwBandCnt ? gwBandCnt : 1;
    double total = gwWeightTotal ? gwWeightTotal : 1;
    double pct = 100.0 / count * (gwBandNo - 1.0) + sDoneWeight * 100.0 / count / total +
                 WeightOf(gwCalNo) * 100.0 / count / total * percent * 0.01;
    return fnCallBackFnc(uint8_t(uint32_t(pct)));
}
