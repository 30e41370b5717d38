#include "ui/framework/CSoundThread.h"

#include "core/runtime/CThread.h"
#include "toolbox/Threads.h"

namespace {
// Created suspended, created when needed; the workers' stack.
constexpr unsigned long kThreadOptions = 5;
constexpr unsigned long kStackSize = 0x40000;
} // namespace

CSoundThread::CSoundThread(const FSSpec&, long) : CThread(kThreadOptions, kStackSize) {}

// There is no sound output on this platform: the sound ends as soon as it starts. Each time
// the thread is resumed it plays once and stops itself again.
void* CSoundThread::Run() {
    for (;;)
        Suspend();
}
