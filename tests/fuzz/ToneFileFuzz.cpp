// Tone files: the stored bytes are parsed for a colour and a gray mode; a record that is taken
// must be sound, and its curves are built as the owner builds them. The spline also gets the
// raw point slots with whatever count the bytes hold, as a damaged record would give it if it
// were not checked.
#include "ui/tone/curve/CCurveEditView.h"
#include "ui/tone/curve/CSpline.h"
#include "ui/tone/toneinfo/ToneFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint16_t> wide(CSpline::kEntries16);
    static std::vector<uint8_t> narrow(CSpline::kEntries8);
    for (EColorMode mode : {kColor16Mode, kGray8Mode}) {
        SToneInfo info{};
        if (ParseToneFile(data, size, mode, info) != noErr)
            continue;
        if (!ToneInfoFits(info, mode))
            __builtin_trap();
        for (int c = 0; c < kToneInfoChannels; ++c) {
            CCurveEditView::GenerateCurve16(wide.data(), info.curvePoints[c],
                                            info.curvePointCount[c]);
            CSpline().CalculateGraph(narrow.data(), info.curvePoints[c], info.curvePointCount[c]);
        }
    }
    if (size >= sizeof(SToneInfo)) {
        SToneInfo raw;
        std::memcpy(&raw, data, sizeof raw);
        for (int c = 0; c < kToneInfoChannels; ++c) {
            CSpline().CalculateGraph(narrow.data(), raw.curvePoints[c], raw.curvePointCount[c]);
        }
    }
    return 0;
}
