// The class library's standard modal filter for alerts: while an alert runs, the class
// library's windows beneath it still redraw and follow activation.
#pragma once

#include "toolbox/Dialogs.h"

class UModalAlerts {
public:
    // Hands update and activate events of the class library's windows to the current event
    // dispatcher; answers false (the alert handles every event itself).
    static Boolean ModalEventFilter(DialogRef inDialog, EventRecord* inMacEvent,
                                    DialogItemIndex* outItemHit);
    static ModalFilterUPP GetModalEventFilter() { return &ModalEventFilter; }
};
