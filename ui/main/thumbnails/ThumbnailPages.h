// The pages of film thumbnails inside a window's image area, and the tabs that hold them once
// one page is not enough. The scanning window's thumbnail mode and the small film window make,
// fill and lay out their pages with this one code; each window owns what its pages broadcast.
#pragma once

#include "classlib/PP_Types.h"
#include "ui/main/window/ScanWindowPanes.h"

#include <cstdint>

class CFVTabsControl;
class CThumbnailListView;
class LListener;
class LView;

namespace fv::thumbnails {

// A page of rows x columns inside `window`'s image area, as large as the area, listened to by
// `owner`; numbering goes on from the bound pages' count when `firstNumber` is 0. Null without
// an image area.
CThumbnailListView* CreatePage(LView* window, LListener* owner, uint32_t rows, uint32_t columns,
                               uint32_t firstNumber, bool bind);
// The tab control of `window`'s pages, or null before the first tab.
CFVTabsControl* Tabs(LView* window);
// Makes the tab control and its panels in the image area (nothing when they exist).
void CreateTabPanel(LView* window);
// Moves a page into the panels as the next tab, and shows the first tab.
void InsertPage(CThumbnailListView* page, LView* window);
// Titles the page's tab with the numbers of its first and last of `count` thumbnails.
void UpdateTab(CThumbnailListView* page, LView* window, int32_t count);
// Fits the tab control to the image area and the current page's grid, the panels below the
// tabs.
void AdjustTabPanel(CFVTabsControl* tabs, bool refresh);

} // namespace fv::thumbnails
