#include "driver/usb/ScannerWait.h"

#include <atomic>

namespace fv::driver {
namespace {

// The driver is one per process, like its link to the scanner.
std::atomic<bool> gWaitCancel{false};

} // namespace

void RequestWaitCancel() { gWaitCancel.store(true, std::memory_order_release); }

bool TakeWaitCancel() { return gWaitCancel.exchange(false, std::memory_order_acq_rel); }

} // namespace fv::driver

// The plug-in's own entry for a cancel from the host's side while a driver call waits for the
// scanner; found by name, like the driver's C functions.
extern "C" void CancelScannerWaits() { fv::driver::RequestWaitCancel(); }

extern "C" void ClearScannerWaitCancel() { fv::driver::TakeWaitCancel(); }
