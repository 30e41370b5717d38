// The help tags of the scanning window: the table of panes and texts, and the texts that
// depend on the window's state.
#pragma once

#include "ui/framework/CBalloon.h"

namespace fv::mainwindow {

constexpr short kBalloonCount = 71;
// The table handed to the help-tag attachment (71 rows).
SBalloonTip* BalloonTable();

// What the state-dependent choices read.
struct SBalloonState {
    bool zoomShowsZoomIn = true;  // the Zoom button's title is the zoom-in title
    bool thumbnailMode = false;
    bool lightPathFilm = false;
    bool multiCropTitleIsFlatbed = false; // 'aMul' shows STR# 17001 item 15
    long expandedSection = 0;     // the value message of 'vExp'
};

// The text for a pane in the given state: true when the table's row is used as it stands,
// false when `tip` now holds another text.
bool ChooseBalloonText(SBalloonTip* tip, const SBalloonState& state);

} // namespace fv::mainwindow
