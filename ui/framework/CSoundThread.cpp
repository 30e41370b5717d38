/*
 * Runs one play per resume: Run plays the stored file, suspends itself and loops when resumed.
 * SetPlayInfo hands over the next request through the member fields, which it may change only
 * while the thread is stopped.
 */
#include "ui/framework/CSoundThread.h"

#include "sound/SoundPlayer.h"
#include "toolbox/Threads.h"
#include "toolbox/Timer.h"

#include <memory>
#include <string>

namespace {
// Created suspended, created when needed; the workers' stack.
constexpr unsigned long kThreadOptions = 5;
constexpr unsigned long kStackSize = 0x40000;

// The file's path; empty when the record names no file.
std::string PathOf(const FSSpec& file) {
    std::string path;
    if (file.name[0] == 0 || fv::files::SpecToPath(file, path) != noErr)
        return {};
    return path;
}
} // namespace

CRefCount CSoundThread::sReference;

CSoundThread::CSoundThread() : CThread(kThreadOptions, kStackSize) {}

CSoundThread::CSoundThread(const FSSpec& file, long limitTicks)
    : CThread(kThreadOptions, kStackSize), mFile(file), mLimitTicks(limitTicks) {}

CSoundThread::~CSoundThread() = default;

void CSoundThread::SetPlayInfo(const FSSpec& file, long limitTicks) {
    // The order matters: the wait keeps the file from changing under a running play, and the flag
    // must be cleared again or the next play would end after one pass. Called on the thread
    // itself, the wait would not end.
    mStopRequest = true;
    while (GetState() != kStoppedThreadState)
        CThread::Yield(nullptr);
    mStopRequest = false;
    mFile = file;
    mLimitTicks = limitTicks;
}

void* CSoundThread::Run() {
    for (;;) {
        PlayOnce();
        Suspend();
    }
}

void CSoundThread::PlayOnce() {
    // A limit of 0 or less ends the play after its first yield.
    const UInt32 deadline = TickCount() + UInt32(mLimitTicks > 0 ? mLimitTicks : 0);
    // The first of overlapping plays readies the sound system; without one nothing plays.
    if (sReference.Get() == 0 && !fv::sound::SoundPlayer::Initialize())
        return;
    sReference.AddRef();
    {
        // The inner block destroys the player before the count is released.
        std::unique_ptr<fv::sound::SoundPlayer> player =
            fv::sound::SoundPlayer::Open(PathOf(mFile));
        if (player && player->Start()) {
            bool done = false;
            do {
                CThread::Yield(nullptr);
                done = player->IsDone();
            } while (!mStopRequest && !done && TickCount() < deadline);
        }
    }
    sReference.Release();
}
