// Registers the tone windows and their panes with the class registrar, so that the advanced
// page makes them from their layouts (1003 to 1008) without knowing their classes.
#pragma once

namespace fv::ui {

void RegisterToneWindowClasses();

} // namespace fv::ui
