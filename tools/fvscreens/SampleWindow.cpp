/*
 * Builds one window of sample controls at fixed positions and hands it back for the caller to show
 * or drive. Each control is placed in its superview through In, and its text becomes a
 * length-prefixed string through P. The scroller and the radio group get their children before the
 * finishing calls at the end, so panes added later belong above those calls.
 */
#include "SampleWindow.h"

#include "classlib/LCaption.h"
#include "classlib/LLittleArrows.h"
#include "classlib/LPopupButton.h"
#include "classlib/LPushButton.h"
#include "classlib/LRadioButton.h"
#include "classlib/LScroller.h"
#include "classlib/LTableView.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/UUIKeyFilters.h"

#include <cstring>
#include <string>

namespace fv::screens {

namespace {

SPaneInfo In(LView* view, PaneIDT id, short left, short top, short width, short height) {
    return PaneInfoIn(view, id, left, top, width, height);
}

// The length goes into the first byte, so a text must stay within 255 characters. The eight static
// buffers are used in turn: a result holds its text until the eighth call after it, and whoever
// needs it longer must copy it.
const unsigned char* P(const char* text) {
    static Str255 buffers[8];
    static int next = 0;
    unsigned char* b = buffers[next++ % 8];
    b[0] = static_cast<unsigned char>(std::strlen(text));
    std::memcpy(b + 1, text, b[0]);
    return b;
}

} // namespace

CFVWindow* MakeSampleWindow(LCommander* inSuper, short inLeft, short inTop) {
    SPaneInfo pane{};
    pane.width = 420;
    pane.height = 260;
    pane.left = inLeft;
    pane.top = inTop;
    SWindowInfo info;
    info.windowClass = kDocumentWindowClass;
    info.attributes = windAttr_Targetable | windAttr_Enabled | windAttr_CloseBox;
    // The length byte and the 13 characters of the title make 14; the count has to change with the
    // text.
    std::memcpy(info.title, P("Scan settings"), 14);
    auto* window = new CFVWindow(pane, info, inSuper);

    new LCaption(In(window, 0, 16, 16, 90, 16), P("Resolution:"), 0);
    auto* resolution = new CFVEditText(In(window, kSampleResolution, 110, 14, 70, 20), window,
                                       P("300"), 5, kSampleResolution, CFVEditText::kOptionTidy);
    resolution->SetKeyFilter(&UUIKeyFilters::DecimalField);
    new LCaption(In(window, 0, 186, 16, 40, 16), P("dpi"), 0);
    new LLittleArrows(In(window, kSampleArrows, 228, 13, 13, 22), kSampleArrows, 5, 0, 10);

    new LCaption(In(window, 0, 16, 48, 90, 16), P("Mode:"), 0);
    auto* mode = new LPopupButton(In(window, kSampleMode, 110, 44, 160, 22), kSampleMode, P(""));
    mode->AppendItem(P("Colour"), 1);
    mode->AppendItem(P("Grey"), 2);
    mode->AppendItem(P("Black and white"), 3);
    mode->SetValue(1);

    new LCaption(In(window, 0, 16, 82, 90, 16), P("Source:"), 0);
    auto* group = new LRadioGroupView(In(window, kSampleSource, 110, 80, 200, 20));
    new LRadioButton(In(group, kSampleFlatbed, 0, 0, 90, 18), kSampleFlatbed, 1, P("Flatbed"));
    new LRadioButton(In(group, kSampleFilm, 100, 0, 90, 18), kSampleFilm, 0, P("Film"));

    auto* scroller = new LScroller(In(window, kSampleScroller, 16, 112, 300, 130), kSampleTable);
    auto* table = new LTableView(In(scroller, kSampleTable, 0, 0, 285, 130), window, 'Cell', 18,
                                 142);
    table->SetColCount(2);
    // Counting down while inserting at the same place puts each new row above the earlier ones, so
    // the table runs from Frame 1 with 150 dpi to Frame 30 with 4500 dpi.
    for (int i = 30; i >= 1; --i)
        table->InsertRows(1, 0, {"Frame " + std::to_string(i), std::to_string(i * 150) + " dpi"});

    auto* scan = new LPushButton(In(window, kSampleScan, 330, 222, 74, 22), kSampleScan,
                                 P("Scan"));
    (void)scan;
    window->FinishCreate();
    scroller->FinishCreate();
    group->FinishCreate();
    return window;
}

} // namespace fv::screens
