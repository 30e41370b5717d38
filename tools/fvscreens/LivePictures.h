// The scanning window as a user sees it on the emulated scanner: after one preview, on its
// simple and on its advanced page, with the information window its tool opens; and, with the
// film adapter attached, the film thumbnails a film preview leaves.
#pragma once

#include "LiveSource.h"
#include "Screens.h"

#include <string>
#include <utility>
#include <vector>

namespace fv::screens {

using Shots = std::vector<std::pair<std::string, Image>>;

// The names of the pictures below, for the tool's check and its test.
inline constexpr const char* kSimpleAfterPreview = "main-window-simple";
inline constexpr const char* kAdvancedAfterPreview = "main-window-advanced";
inline constexpr const char* kInformationAfterPreview = "information";
inline constexpr const char* kFilmThumbnails = "main-window-film-thumbnails";

// Runs one preview in the source's window and adds the pictures that need it to `shots`;
// false with the reason in `why` when the preview did not end with an image.
bool AddPreviewPictures(LiveSource& live, Shots& shots, std::string* why);
// With the film adapter attached, in a window without a preview yet (once there is one, leaving
// the flatbed asks whether to discard it, and nobody answers here): chooses negative film,
// previews it and adds the window with its thumbnails; false with the reason when the source
// offers no film or the preview brought no image.
bool AddFilmPictures(LiveSource& live, Shots& shots, std::string* why);

} // namespace fv::screens
