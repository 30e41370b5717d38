// The scan controller: one at a time, reached by every other part of the data source through
// GetIop(). This is the part of the controller that the support library relies on; the
// opening, enabling, transfers and user-interface duties join it as they are built.
#pragma once

#include "toolbox/MacTypes.h"

class CIop {
public:
    CIop();
    virtual ~CIop();
    CIop(const CIop&) = delete;
    CIop& operator=(const CIop&) = delete;

    static CIop* GetIop() { return sIop; }

    // The folder for temporary files: volume and directory id in the non-null outputs.
    virtual short GetFolderMdata(short* vRefNum, long* dirID);

    // The button monitor (StBMInit.cpp). Asks every running monitor to let go of the scanner;
    // true when each one found agreed, or when none runs.
    static bool SendConnectAppleEvent();
    // Tells every running monitor it may take the scanner back.
    static void SendDisconnectAppleEvent();
    // Set when the user closed the main window: the next give-back says so.
    static bool sUICloseFlag;

private:
    static CIop* sIop;
};
