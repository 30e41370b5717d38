// Operations of the controller's other duties that the scan parameters and the memory transfer
// call. Until those duties are built, these stand in for them: the idle timer, the progress
// window, the scan-end sound and the set-up of a scan without the user interface do nothing,
// dust removal is never valid; the scan error and the stop of the scan thread already behave
// as they must.
#include "core/controller/CIop.h"

#include "pipeline/device/CScanner.h"

short CIop::AppliedIdleHalt() {
    return 0;
}
short CIop::CanceledIdleHalt() {
    return 0;
}

unsigned short CIop::CheckScanErr() {
    const short error = mScanner ? mScanner->GetScanError() : 0;
    if (error == 0)
        return TWRC_SUCCESS;
    return error == -128 ? TWRC_CANCEL : TWRC_FAILURE;
}

void CIop::ScanThreadClosed() {
    if (!mScanner)
        return;
    if (mScanner->GetScanError() == 0) {
        mScanner->SetScanError(-128);
        mScanner->WaitThreadClosed(false);
        mScanner->ClearScanError();
    } else {
        mScanner->WaitThreadClosed(false);
    }
}

short CIop::CreateProgressWindow(bool) {
    return 0;
}
void CIop::CloseProgressWindow() {}
void CIop::PlaySound(const FSSpec&) {}
bool CIop::IsValidRemoveDust(unsigned char, unsigned char, unsigned char, unsigned char) {
    return false;
}
short CIop::SetUIOffScanGamma() {
    return 0;
}
