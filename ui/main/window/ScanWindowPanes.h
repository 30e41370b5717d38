// The panes of the scanning window's layouts (the full window and its reduced film window) that
// several of its parts look up by id.
#pragma once

#include "classlib/PP_Types.h"

// The area of the preview, or of the film thumbnails in their place.
constexpr PaneIDT kImageArea = 'Imge';
// The frame around the preview area.
constexpr PaneIDT kPreviewFrame = 'PFrm';
// The tabs that hold the thumbnail pages once one page is not enough, and their panels.
constexpr PaneIDT kThumbnailTabs = 'TnTb';
constexpr PaneIDT kThumbnailPanels = 'TnMP';
// The advanced page's pop-up of film sizes.
constexpr PaneIDT kFilmSizePopup = 'aFSz';
