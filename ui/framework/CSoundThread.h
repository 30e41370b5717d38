// Plays a sound file on a worker thread and stops itself when the sound has ended or its limit
// (in ticks) has run out, so that the main thread can wait for it while it handles events.
#pragma once

#include "core/runtime/CThread.h"
#include "toolbox/Files.h"

class CSoundThread : public CThread {
public:
    // Created suspended.
    CSoundThread(const FSSpec& file, long limitTicks);

    void* Run() override;
};
