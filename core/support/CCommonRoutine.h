// The framework's support routines: the memory pair, the folders and files of the driver
// data, the settings-file locator, resource helpers, byte order, number text and a diagnostic
// image dump. They return platform error codes and show nothing, except kFSOpen.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/MacTypes.h"

#include <cstdint>
#include <vector>

class LStr255;

// A zero-filled block that never moves, or null when no memory is left (no message).
char* kNewPtr(long size);
// Frees a block from kNewPtr; null does nothing.
void kDisposePtr(char* block);

// The driver preferences folder: with a controller, a folder named by string list 16060
// (16061 for the second scanner) item 2 inside the preferences folder, created when missing;
// without one, the preferences folder itself.
short kFindPrefDriverFolder(short* vRefNum, long* dirID, bool localDomain);
// The folder for temporary files; without a controller, 0 and the outputs untouched.
short kFindTempFolder(short* vRefNum, long* dirID);
// The name of the folder that contains `spec`.
short kGetCommonFloderName(FSSpec spec, unsigned char* name);
// The directory id of the folder that `spec` names.
short kGetCommonFloderID(FSSpec spec, long& dirID);

// Opens a file of the driver preferences folder for reading; 0 when it cannot (showing the
// file-not-found message when the file is missing).
short kFSOpen(unsigned short* refNum, unsigned char* name, bool localDomain);
// Reads or writes `count` bytes at the current position; -1 for a short transfer.
short kFSRead(unsigned char* buffer, unsigned long& count, unsigned short refNum);
short kFSWrite(unsigned char* buffer, unsigned long count, unsigned short refNum);
short kFSClose(unsigned short refNum);

// A data fork opened by the caller (FSpOpenDF into out()), closed at the end of the scope.
class StOpenDataFork {
public:
    StOpenDataFork() = default;
    StOpenDataFork(const StOpenDataFork&) = delete;
    StOpenDataFork& operator=(const StOpenDataFork&) = delete;
    ~StOpenDataFork() {
        if (mRef != 0)
            FSClose(mRef);
    }
    SInt16* out() { return &mRef; }
    SInt16 get() const { return mRef; }

private:
    SInt16 mRef = 0;
};

// The settings file in the driver preferences folder; with `create`, a missing file is made
// (with its custom icon). Never throws.
short GetPrefFileSpec(FSSpec& spec, bool create);
// Writes one resource into the resource fork of `file`, replacing one of the same type and id.
bool SetResource(const FSSpec& file, unsigned long type, short id, void* data, unsigned long size);
// Copies `size` bytes of the resource (type, id) of `file` alone.
bool GetResource(const FSSpec& file, unsigned long type, short id, void* data, unsigned long size);
// Copies the whole resource (type, id) of `file` alone into `out`: noErr, resNotFound, or the
// error of opening the fork.
OSErr GetWholeResource(const FSSpec& file, unsigned long type, short id,
                       std::vector<uint8_t>& out);
// Gives the file a custom icon copied from the icon family `iconID` of the resource chain.
bool SetCustomIcon(const FSSpec& file, short iconID);

unsigned long swap32(unsigned long v);
unsigned short swap16(unsigned short v);

// Removes trailing zeros of a number text (a Pascal string), and its decimal point when
// nothing is left behind it.
void CutZero(unsigned char* number, char decimalPoint);
// The same, with the system's decimal point.
void CutZero(LStr255& number);

// Writes raw image bytes to a file on the desktop, replacing or appending.
short Debug_MakeImageFile(unsigned char* name, unsigned long rowBytes, unsigned long rows,
                          unsigned char* data, bool replace);
