// Help tags: the small yellow tip shown beside a control. The user's choice whether tags are
// shown at all, and the one tag on screen: a help-class window of the window server (an
// override-redirect window on X11), placed below the control it describes. Hiding the tag
// switches the display off and back to the user's choice, which leaves the choice alone.
#pragma once

#include "toolbox/MacWindows.h"

#include <string>

namespace fv::help {

bool AreTagsDisplayed();
// The user's choice (on at start).
void SetTagsDisplayed(bool inOn);
// Shows item `inIndex` of string list `inListID` in a tag for the hot rectangle (global);
// noErr, or an error when the text or the window cannot be had (nothing is shown then).
OSStatus DisplayTag(const Rect& inHotRect, SInt16 inListID, SInt16 inIndex);
// Removes the tag on screen, if any.
void HideTag();
// The tag's window and text while one is shown (null and empty otherwise).
WindowRef TagWindow();
std::string TagText();

} // namespace fv::help
