/*
 * Builds a window in code from pane records: the icons first, then the window, then the controls,
 * each placed in its container by its pane record, and FinishCreate once the tree is complete. The
 * returned struct owns the icon registration and the window, while the controls are made with new
 * and not kept here.
 */
#include "ControlsWindow.h"

#include "classlib/LCaption.h"
#include "toolbox/Resources.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CFlatButton.h"
#include "ui/framework/CPictButton.h"
#include "ui/framework/CSimpleList.h"

#include <cstring>

namespace fv::screens {

namespace {

// A Pascal string has its length in byte 0 and no terminator: "Scan" becomes 4, S, c, a, n. One
// length byte means the text may have at most 255 characters.
void ToPascal(const char* text, Str255 out) {
    out[0] = static_cast<unsigned char>(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
}

} // namespace

ControlsWindow MakeControlsWindow(LCommander* inSuper, short inLeft, short inTop) {
    ControlsWindow made;
    made.icons = std::make_unique<CIconDB>('UIof', -1);
    const SInt32 icons[] = {30100, 30200};
    made.icons->RegisterIcons(2, icons);

    SPaneInfo pane{};
    pane.width = 420;
    pane.height = 250;
    pane.left = inLeft;
    pane.top = inTop;
    SWindowInfo info;
    info.windowClass = kDocumentWindowClass;
    info.attributes = windAttr_Targetable | windAttr_Enabled | windAttr_CloseBox;
    ToPascal("Framework controls", info.title);
    made.window = std::make_unique<CFVWindow>(pane, info, inSuper);
    CFVWindow* window = made.window.get();

    // Channels have 16 bits; an 8-bit value is repeated in both bytes, so 0x4A becomes 0x4A4A.
    const RGBColor tabColor{0x4A4A, 0x7C7C, 0xB4B4};
    const RGBColor otherColor{0xC4C4, 0xD0D0, 0xE0E0};
    const RGBColor panelColor{0xF4F4, 0xF6F6, 0xFAFA};
    // The tab control spans 12 to 352 across, which leaves 14 pixels before the flat buttons at
    // 366; those end at 406 in a window 420 wide.
    auto* tabs = new CFVTabsControl(PaneInfoIn(window, kControlsTabs, 12, 12, 340, 226),
                                    kControlsTabs, CFVTabsControl::kLargeTabsKind, 4100, 1, 0,
                                    tabColor, otherColor, panelColor, 0);
    auto* list = new CSimpleList(PaneInfoIn(tabs, kControlsList, 16, 38, 170, 164), window, 18, 0);
    for (const char* size : {"Letter", "Legal", "A4", "A5", "B5", "Postcard", "Photo 10 x 15 cm",
                             "Photo 13 x 18 cm"}) {
        Str255 text;
        ToPascal(size, text);
        list->InsertCell(UInt32(list->GetRowCount()), text, SInt32(std::strlen(size)), false);
    }
    list->AdjustCellSize();
    Str255 scan;
    ToPascal("Scan", scan);
    new CPictButton(PaneInfoIn(tabs, kControlsScan, 210, 160, 80, 32), kControlsScan, 17100, 17101,
                    0, scan);
    Str255 note;
    ToPascal("Choose a size, then scan.", note);
    // The caption's text in an edit-text frame, drawn by a frame attachment.
    auto* caption = new LCaption(PaneInfoIn(tabs, 0, 200, 40, 126, 60), note, 0);
    new CFrameAttachment(caption, CFrameAttachment::kEditTextFrame, true);

    new CFlatButton(PaneInfoIn(window, kControlsFold, 366, 30, 40, 40), kControlsFold, 30100, 0, 1,
                    0);
    new CFlatButton(PaneInfoIn(window, kControlsUnfold, 366, 80, 40, 40), kControlsUnfold, 30200, 0,
                    1, 0);
    window->FinishCreate();
    // Only the two flat buttons get this further call, picked by pane id; another one would need
    // its id added to the condition.
    window->ForEachPane([](LPane* p) {
        if (p->GetPaneID() == kControlsFold || p->GetPaneID() == kControlsUnfold)
            p->FinishCreate();
    });
    return made;
}

} // namespace fv::screens
