// Where the main window keeps its files: the driver preferences folder, under the names of
// string list 16062 (2 the settings file, 3 the last preview, 4 the un-zoomed preview, 8 the
// film exposure). Names are converted from the system script once, here.
#pragma once

#include "core/support/StringLists.h"
#include "toolbox/MacTypes.h"

#include <string>

// The path of the file of item `item` in the driver preferences folder (made when missing):
// noErr, or the error of finding the folder or the name.
OSErr SavedFilePath(short item, std::string& path);
// The preview file: the un-zoomed one or the last preview.
OSErr PreviewFilePath(bool unzoomed, std::string& path);

// Whether the preview file exists; false also on any error (PreviewImageFileExists).
bool PreviewImageFileExists(bool unzoomed);
// Deletes the last-preview file (0) or the un-zoomed one (non-zero); errors are ignored
// (DeletePreviewImage).
void DeletePreviewImage(unsigned long which);
// Deletes the film exposure file; a missing one is no error, a folder that cannot be found
// is (DeleteSaveAGFile).
OSErr DeleteSaveAGFile();
