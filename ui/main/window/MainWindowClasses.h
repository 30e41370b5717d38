// Registers the scanning window's classes (the window, its pages and its preview panes) with
// the class registrar, as the controller does when it registers the user interface.
#pragma once

namespace fv::mainwindow {

void RegisterClasses();

} // namespace fv::mainwindow
