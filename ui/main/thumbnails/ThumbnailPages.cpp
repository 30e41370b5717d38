/*
 * Builds thumbnail pages and the tab control that holds them, and keeps their sizes in step. No
 * state is kept here: the functions look panes up by ID through the window, or through the tabs,
 * and quietly do nothing when one they need is absent. CreatePage puts a page straight into the
 * image area; CreateTabPanel adds tabs and panels, InsertPage moves pages into them, and UpdateTab
 * titles a tab and reveals the control. A current page must exist before CreateTabPanel runs,
 * because AdjustTabPanel takes the grid from it and otherwise leaves the panels at zero size.
 */
#include "ui/main/thumbnails/ThumbnailPages.h"

#include "classlib/LAttachment.h"
#include "classlib/LMultiPanelView.h"
#include "classlib/LPane.h"
#include "pipeline/device/CScannerTables.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/main/preview/UPreviewDrawing.h"
#include "ui/main/thumbnails/CThumbnailListView.h"
#include "ui/main/window/ThumbnailMaths.h"

#include <algorithm>
#include <string>

namespace fv::thumbnails {

namespace {

constexpr ResIDT kTabTextTraits = 16012;

LView* ImageArea(LView* window) {
    // A pane of another type also gives null through the cast, so callers need only one test.
    return window ? dynamic_cast<LView*>(window->FindPaneByID(kImageArea)) : nullptr;
}

LMultiPanelView* Panels(LView* window) {
    return window ? dynamic_cast<LMultiPanelView*>(window->FindPaneByID(kThumbnailPanels)) : nullptr;
}

// Puts the pane's top-left corner at (x, y) of its super view's frame.
void PlaceAt(LPane* pane, SInt32 x, SInt32 y, bool refresh) {
    // Works by difference, since MoveBy takes an offset: with the pane's left edge at 130, the
    // super view's at 100 and x = 8, it moves by 8 - 30 = -22. A pane without a super view stays
    // where it is.
    LView* super = pane ? pane->GetSuperView() : nullptr;
    if (!super)
        return;
    Rect own{}, outer{};
    pane->CalcPortFrameRect(own);
    super->CalcPortFrameRect(outer);
    pane->MoveBy(x - (own.left - outer.left), y - (own.top - outer.top), refresh);
}

} // namespace

CThumbnailListView* CreatePage(LView* window, LListener* owner, uint32_t rows, uint32_t columns,
                               uint32_t firstNumber, bool bind) {
    LView* area = ImageArea(window);
    if (!area)
        return nullptr;
    SDimension16 size{};
    area->GetFrameSize(size);
    // Scanners whose film holder alone decides the frames show neither focus nor check boxes.
    const bool showFocusAndChecks = CScannerTables::GetDeviceType(kDeviceTypeFilmHolderOnly) == 0;
    auto* page = new CThumbnailListView(PaneInfoIn(area, 0, 0, 0, size.width, size.height), rows,
                                        columns, firstNumber, bind, showFocusAndChecks);
    page->FinishCreate();
    if (owner)
        page->AddListener(owner);
    return page;
}

CFVTabsControl* Tabs(LView* window) {
    return window ? dynamic_cast<CFVTabsControl*>(window->FindPaneByID(kThumbnailTabs)) : nullptr;
}

void CreateTabPanel(LView* window) {
    LView* area = ImageArea(window);
    if (!area || Tabs(window))
        return;
    SDimension16 size{};
    area->GetFrameSize(size);
    SPaneInfo info = PaneInfoIn(area, kThumbnailTabs, 0, 0, size.width, size.height);
    // Stays hidden until UpdateTab has given a tab its title and calls Show.
    info.visible = false;
    auto* tabs = new CFVTabsControl(info, kThumbnailTabs, CFVTabsControl::kLargeTabsKind, 0, 0, 0,
                                    RGBColor{0x2222, 0x2222, 0x2222},
                                    RGBColor{0x4F4F, 0x4F4F, 0x4F4F}, fv::preview::RampGrey(5), 3);
    if (CFVTabsControlImp* imp = tabs->GetImp())
        imp->SetTextTraitsID(kTabTextTraits);
    tabs->FinishCreate();
    // No tabs yet; InsertPage raises the maximum by one for each page it adds.
    tabs->SetMaxValue(0);
    tabs->PokeValue(0);
    auto* panels = new LMultiPanelView(PaneInfoIn(tabs, kThumbnailPanels, 0, 0, 0, 0), kThumbnailTabs);
    panels->FinishCreate();
    // The pages paint the panels' whole area; the view itself draws nothing.
    panels->AddAttachment(new LAttachment(msg_DrawOrPrint, false), nullptr, true);
    tabs->AddListener(panels);
    tabs->SetUserCon(SInt32(kThumbnailPanels));
    AdjustTabPanel(tabs, false);
}

void InsertPage(CThumbnailListView* page, LView* window) {
    CFVTabsControl* tabs = Tabs(window);
    LMultiPanelView* panels = Panels(window);
    if (!page || !tabs || !panels)
        return;
    SDimension16 size{};
    panels->GetFrameSize(size);
    page->ResizeFrameTo(size.width, size.height, false);
    // Must come before PlaceAt, which measures against the super view the page has at that moment.
    page->PutInside(panels);
    PlaceAt(page, 0, 0, false);
    page->Hide();
    panels->AddPanel(0, page, UInt16(panels->GetPanelCount() + 1));
    // The page overhangs the panels on every side: for panels of 500 x 300 it becomes 509 x 309 at
    // (-4, -3), so 4 stick out left, 3 above, 5 right and 6 below. AdjustTabPanel adds the same 9
    // when it resizes pages; change both together.
    page->MoveBy(-4, -3, false);
    page->ResizeFrameTo(SInt16(size.width + 9), SInt16(size.height + 9), false);
    tabs->SetMaxValue(tabs->GetMaxValue() + 1);
    tabs->SetValue(1);
}

void UpdateTab(CThumbnailListView* page, LView* window, int32_t count) {
    CFVTabsControl* tabs = Tabs(window);
    LMultiPanelView* panels = Panels(window);
    if (!page || !tabs || !panels)
        return;
    // A page that is not among the panels falls back to the first tab.
    UInt16 tab = 1;
    for (UInt16 n = 1; n <= panels->GetPanelCount(); ++n)
        if (panels->GetPanel(n) == page)
            tab = n;
    SThumbnail first;
    // An empty page, or a first thumbnail without a positive number, is titled from 1.
    const int32_t from = page->GetThumbnailInfo(1, first) && first.number > 0 ? first.number : 1;
    const std::string title = fv::mainwindow::ThumbnailTabTitle(from, count);
    ControlTabInfoRec info{};
    // The name is a Pascal string whose first byte holds the length, hence the cut at 255.
    info.name[0] = static_cast<unsigned char>(std::min<size_t>(title.size(), 255));
    std::copy_n(title.begin(), info.name[0], info.name + 1);
    tabs->SetDataTag(SInt16(tab), 'tabi', sizeof info, &info);
    tabs->Show();
}

void AdjustTabPanel(CFVTabsControl* tabs, bool refresh) {
    auto* panels =
        tabs ? dynamic_cast<LMultiPanelView*>(tabs->FindPaneByID(kThumbnailPanels)) : nullptr;
    CThumbnailListView* page = CThumbnailListView::GetCurrentListView();
    LView* super = tabs ? tabs->GetSuperView() : nullptr;
    if (!panels || !page || !super)
        return;
    SDimension16 superSize{};
    super->GetFrameSize(superSize);
    // The tabs first fill the whole area, so that the content rectangle read next shows how much
    // room the control's own parts take.
    PlaceAt(tabs, 0, 0, false);
    tabs->ResizeFrameTo(superSize.width, superSize.height, false);
    Rect content{};
    tabs->GetDataTag(0, 'rect', sizeof content, &content);
    Rect port{};
    tabs->CalcPortFrameRect(port);
    // The pages go below the tabs: the tabs' row and the panel's border take this much.
    const int above = std::max(0, content.top - port.top);
    const SInt16 contentWidth = SInt16(content.right - content.left);
    SInt16 width = SInt16(contentWidth - 16);
    SInt16 height = SInt16(std::max(0, superSize.height - above - 8));
    uint32_t rows = 0, columns = 0;
    page->GetDimension(rows, columns);
    // Takes width and height as the room available and replaces them with the size that suits the
    // grid.
    CThumbnailListView::CalcBestThumbnailViewFrameSize(rows, columns, width, height);
    // Keeps what the control needs around its content: with an area 600 wide, content 580 and a
    // best width of 540, the tabs become 600 + 540 - 580 + 16 = 576, that is 540 plus 8 on each
    // side plus the 20 outside the content.
    tabs->ResizeFrameTo(SInt16(superSize.width + width - contentWidth + 16),
                        SInt16(height + above + 8), false);
    panels->ResizeFrameTo(width, height, false);
    // The pages keep the size they were given in their panels.
    for (UInt16 n = 1; n <= panels->GetPanelCount(); ++n)
        if (LView* panel = panels->GetPanel(n))
            panel->ResizeFrameTo(SInt16(width + 9), SInt16(height + 9), false);
    SDimension16 tabsSize{};
    tabs->GetFrameSize(tabsSize);
    PlaceAt(tabs, (superSize.width - tabsSize.width) >> 1,
            (superSize.height - tabsSize.height) >> 1, refresh);
    // Read again because the tabs have changed size and place since the first measurement.
    tabs->GetDataTag(0, 'rect', sizeof content, &content);
    tabs->CalcPortFrameRect(port);
    // Below the tabs, inside the panel's border.
    PlaceAt(panels, content.left - port.left + 8, content.top - port.top, refresh);
}

} // namespace fv::thumbnails
