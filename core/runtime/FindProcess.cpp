/*
 * Walks the system's process list and stops at the first entry that passes the type, creator and
 * optional name tests.
 */
#include "core/runtime/FindProcess.h"

#include "toolbox/MacErrors.h"
#include "toolbox/TextUtils.h"

bool FindProcess(unsigned long type, unsigned long creator, const unsigned char* name,
                 ProcessSerialNumber& psn) {
    psn = {0, kNoProcess};
    // Starting from kNoProcess makes GetNextProcess return the first process; the separate cursor
    // leaves psn at no-process until a match.
    ProcessSerialNumber walk = {0, kNoProcess};
    while (GetNextProcess(&walk) == noErr) {
        Str32 processName = {0};
        ProcessInfoRec info;
        info.processInfoLength = sizeof(ProcessInfoRec);
        info.processName = processName;
        // A process that quits in mid-walk is skipped, not taken as the end.
        if (GetProcessInformation(&walk, &info) != noErr)
            continue;
        if (info.processType != type || info.processSignature != creator)
            continue;
        if (name && !EqualString(processName, name, true, true))
            continue;
        psn = walk;
        return true;
    }
    return false;
}
