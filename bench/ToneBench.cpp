// The tone settings owner: what one mouse movement of a curve-editor drag costs once the
// owner is asked for its curves, that is the editor's two tables of the channel and the six
// 65536-entry scan and histogram curves built again.
#include "support/ToneHostFake.h"
#include "ui/tone/owner/CAdvTone.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ToneCurvesAfterAPointMoves(benchmark::State& state) {
    fv::test::FakeToneHost host;
    CAdvTone owner(&host);
    CCurveEditView& editor = host.windows.editor;
    editor.AddPoint(0, Point{150, 100});
    editor.AddPoint(2, Point{90, 140});
    for (int16_t ch : {0, 2})
        editor.GenerateCurve(ch, false);
    uint16_t *r, *g, *b, *hr, *hg, *hb;
    owner.GetToneCurve16(&r, &g, &b, &hr, &hg, &hb);
    int16_t level = 150;
    for (auto _ : state) {
        level = level == 150 ? 151 : 150;
        editor.ChangePoint(0, 1, Point{level, 100});
        editor.GenerateCurve(0, false);
        owner.GetToneCurve16(&r, &g, &b, &hr, &hg, &hb);
        benchmark::DoNotOptimize(r[32768]);
    }
    state.counters["builds"] = double(owner.GetCurveBuildCount());
}
BENCHMARK(BM_ToneCurvesAfterAPointMoves)->Unit(benchmark::kMillisecond);

} // namespace
