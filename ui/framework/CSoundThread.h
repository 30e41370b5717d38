// Plays a sound or movie file's sound on a cooperative worker thread, until the file ends, a
// stop is requested or its time limit (in ticks) passes; then the thread suspends itself until
// it is resumed for the next request. The main thread waits for it by yielding while it handles
// events. A missing or unplayable file ends the request silently.
#pragma once

#include "core/runtime/CRefCount.h"
#include "core/runtime/CThread.h"
#include "toolbox/Files.h"

class CSoundThread : public CThread {
public:
    // Created suspended, without a file and with limit 0.
    CSoundThread();
    // Created suspended.
    CSoundThread(const FSSpec& file, long limitTicks);
    ~CSoundThread() override;

    // Ends the current play and waits (yielding) until the thread has suspended itself, then
    // keeps the next file and limit; the caller resumes the thread. Call it from another thread.
    void SetPlayInfo(const FSSpec& file, long limitTicks);

    void* Run() override;

    // How many plays use the sound system now.
    static int32_t GetReferenceCount() { return sReference.Get(); }

private:
    void PlayOnce();

    FSSpec mFile{};
    bool mStopRequest = false;
    long mLimitTicks = 0;

    static CRefCount sReference;
};
