#include "CancelSignal.h"

namespace fv::scan {

namespace {

// The one flag a signal handler may touch.
volatile std::sig_atomic_t sCancel = 0;

// The first signal asks for a clean cancel; a second one, when the source does not let go,
// ends the process as the signal normally does.
void OnSignal(int signal) {
    if (sCancel) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        raise(signal);
        return;
    }
    sCancel = 1;
}

} // namespace

void RequestCancel() {
    sCancel = 1;
}

bool CancelRequested() {
    return sCancel != 0;
}

ScopedCancelSignal::ScopedCancelSignal() {
    sCancel = 0;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &mOldInt);
    sigaction(SIGTERM, &action, &mOldTerm);
    // A file beyond the size limit fails its write (EFBIG), which the writer reports and
    // cleans up after, instead of ending the process with the temporary files left behind.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &mOldXfsz);
}

ScopedCancelSignal::~ScopedCancelSignal() {
    sigaction(SIGINT, &mOldInt, nullptr);
    sigaction(SIGTERM, &mOldTerm, nullptr);
    sigaction(SIGXFSZ, &mOldXfsz, nullptr);
}

} // namespace fv::scan
