// The scanning window and its pages register their classes from the user-interface side when
// the framework is loaded; the controller runs those registrations when it registers the user
// interface's classes, and asks whether a main window exists before it promises one to a host.
#pragma once

namespace fv::ui {

using MainWindowRegistration = void (*)();
void AddMainWindowRegistration(MainWindowRegistration inRegistration);
void RunMainWindowRegistrations();
// Whether the main window's classes were added.
bool HasMainWindow();

} // namespace fv::ui
