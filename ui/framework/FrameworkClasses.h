// Registers the framework's dialog and pane classes with the class registrar.
#pragma once

namespace fv::ui {

void RegisterFrameworkClasses();

} // namespace fv::ui
