// A path shown in a text pane: in the pane's text style, with its
// middle elided when it is wider than the pane, so that its beginning and its last folder stay
// visible.
#pragma once

#include "classlib/LPane.h"

#include <string>

namespace fv::ui {

// The path as the pane's text (Mac Roman; characters it lacks become '?'), truncated in the
// middle to the pane's width less `slack` pixels, in text traits 16010.
void ShowPathInPane(LPane* pane, const std::string& path, short slack);

// The Mac Roman form of a path, at most 255 bytes: a longer path loses its middle.
void PathToPString(const std::string& path, unsigned char* out);

} // namespace fv::ui
