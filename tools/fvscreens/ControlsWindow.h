// A window of the framework's own controls: a tab control of five tabs (list 4100) holding a
// simple list and a picture button, and two flat tool buttons beside it. The screens tool
// shows it, the display test clicks it and the benchmark switches its tabs. The framework's
// resource file must be current: the tabs, pictures and icons come from it.
#pragma once

#include "ui/framework/CFVWindow.h"
#include "ui/framework/CIconDB.h"

#include <memory>

namespace fv::screens {

enum : PaneIDT {
    kControlsTabs = 'Tabs',   // CFVTabsControl, value message 'Tabs'
    kControlsFold = 'Fold',   // CFlatButton, icon 30100
    kControlsUnfold = 'Unfd', // CFlatButton, icon 30200
    kControlsScan = 'Scan',   // CPictButton "Scan", pictures 17100 and 17101
    kControlsList = 'List',   // CSimpleList of eight sizes
};

struct ControlsWindow {
    std::unique_ptr<CIconDB> icons; // outlives nothing the window needs: the controls hold theirs
    std::unique_ptr<CFVWindow> window;
};

// Made at the given content position, finished, not yet shown.
ControlsWindow MakeControlsWindow(LCommander* inSuper, short inLeft = 80, short inTop = 80);

} // namespace fv::screens
