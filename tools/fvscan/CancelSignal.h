// Ctrl-C during a scan: the signal only raises a flag; the scan loop sees it between two
// strips (or while it waits for the source) and cancels the transfer through the source.
#pragma once

#include <csignal>

namespace fv::scan {

// Raises the flag, as SIGINT and SIGTERM do while a ScopedCancelSignal is in place.
void RequestCancel();
bool CancelRequested();

// For its scope, SIGINT and SIGTERM raise the flag instead of ending the process (a second
// one ends it at once), and SIGXFSZ is ignored so that a file grown past the size limit fails
// its write and is cleaned up; the flag starts lowered and the previous handlers come back at
// the end.
class ScopedCancelSignal {
public:
    ScopedCancelSignal();
    ~ScopedCancelSignal();
    ScopedCancelSignal(const ScopedCancelSignal&) = delete;
    ScopedCancelSignal& operator=(const ScopedCancelSignal&) = delete;

private:
    struct sigaction mOldInt {};
    struct sigaction mOldTerm {};
    struct sigaction mOldXfsz {};
};

} // namespace fv::scan
