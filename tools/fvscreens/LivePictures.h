// The source's windows as a user sees them on the emulated scanner: the scanning window after one
// preview, on its simple and on its advanced page, with the information window its tool opens;
// with the film adapter attached, the film thumbnails a film preview leaves in it, and the small
// film window a host that scans film without the scanning window gets.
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
inline constexpr const char* kFilmFrames = "film-frames";

// Runs one preview in the source's window and adds the pictures that need it to `shots`;
// false with the reason in `why` when the preview did not end with an image.
bool AddPreviewPictures(LiveSource& live, Shots& shots, std::string* why);
// With the film adapter attached, in a window without a preview yet (once there is one, leaving
// the flatbed asks whether to discard it, and nobody answers here): chooses negative film,
// previews it and adds the window with its thumbnails; false with the reason when the source
// offers no film or the preview brought no image.
bool AddFilmPictures(LiveSource& live, Shots& shots, std::string* why);

// With the source opened for the film's frames (LiveSource::Window::kFilmFrames): waits while it
// previews the strip unseen and adds its film window with one thumbnail a frame found; false
// with the reason when the window does not come.
bool AddFilmFramesPictures(LiveSource& live, Shots& shots, std::string* why);

} // namespace fv::screens
