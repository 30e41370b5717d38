// The preferences window opened from the scanning window (its advanced page's button). Apart
// from the window's other files: the preferences window's colour-setting names are its own.
#pragma once

class LCommander;
class LListener;
struct SPrefsData;

namespace fv::mainwindow {

// Opens the preferences window on a copy of the record, under the given commander; the
// listener hears the edited record when it is closed with OK. False when it cannot be made.
bool OpenPrefsWindow(LCommander* super, const SPrefsData& data, LListener* listener);

} // namespace fv::mainwindow
