// A small window of the framework with one control of each kind the scanning windows use: a
// numeric edit field, a pop-up menu, a radio group, a table in a scroller and a push button.
// The screens tool shows it, and the display test drives it with a user's clicks and keys.
#pragma once

#include "ui/framework/CFVWindow.h"

namespace fv::screens {

// Pane ids of its controls.
enum : PaneIDT {
    kSampleResolution = 'Reso', // CFVEditText, tidied, "300"
    kSampleMode = 'Mode',       // LPopupButton: Colour, Grey, Black and white
    kSampleSource = 'Srce',     // LRadioGroupView of 'Flat' and 'Film'
    kSampleFlatbed = 'Flat',
    kSampleFilm = 'Film',
    kSampleScroller = 'Scrl',
    kSampleTable = 'Tabl',  // LTableView: 30 rows of two columns, value message 'Cell'
    kSampleScan = 'Scan',   // LPushButton, value message 'Scan'
    kSampleArrows = 'Arrw', // LLittleArrows beside the field: 5 in 0 to 10
};

// Made at the given content position, finished, not yet shown.
CFVWindow* MakeSampleWindow(LCommander* inSuper, short inLeft = 80, short inTop = 80);

} // namespace fv::screens
