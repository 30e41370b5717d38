// The progress windows' layout numbers and the panes the code fills in them. Three windows, each
// with its own panes: the controller's scan progress, the small progress dialog of previews,
// thumbnails and index images, and the film scan's progress dialog.
#pragma once

#include "classlib/PP_Types.h"

// The controller's scan progress window: a 0..100 bar and its percentage caption.
constexpr ResIDT kScanProgressWindowID = 200;
constexpr PaneIDT kScanProgressBar = 'Prog';
constexpr PaneIDT kScanProgressCaption = 'Perc';

// The progress dialog of previews, thumbnails, index images and image processing: a bar, its
// percentage caption and the cancel button the main window wires or hides.
constexpr ResIDT kPreviewProgressWindowID = 209;
constexpr PaneIDT kPreviewProgressBar = 'pPrg';
constexpr PaneIDT kPreviewProgressCaption = 'pPrc';
constexpr PaneIDT kPreviewProgressCancel = 'PCaB';

// A finished bar stays in sight for half a second.
constexpr UInt32 kFinishedBarTicks = 30;

// The film scan's progress dialog.
constexpr ResIDT kFilmProgressWindowID = 210;
