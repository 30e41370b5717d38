// Pane operations of the scanning window by pane id. A pane the layout does not hold is
// skipped: the window, its pages and the pages that replace them need not hold every pane.
#pragma once

#include "classlib/LView.h"

namespace fv::mainwindow {

inline void EnablePane(LView* view, PaneIDT id, bool on) {
    if (LPane* pane = view ? view->FindPaneByID(id) : nullptr) {
        if (on)
            pane->Enable();
        else
            pane->Disable();
    }
}

inline void ShowPane(LView* view, PaneIDT id, bool show = true) {
    if (LPane* pane = view ? view->FindPaneByID(id) : nullptr) {
        if (show)
            pane->Show();
        else
            pane->Hide();
    }
}

inline void HidePane(LView* view, PaneIDT id) {
    ShowPane(view, id, false);
}

inline void SetPaneValue(LView* view, PaneIDT id, SInt32 value) {
    if (LPane* pane = view ? view->FindPaneByID(id) : nullptr)
        pane->SetValue(value);
}

inline bool IsPaneEnabled(LView* view, PaneIDT id) {
    LPane* pane = view ? view->FindPaneByID(id) : nullptr;
    return pane && pane->IsEnabled();
}

} // namespace fv::mainwindow
