// The device class of this scanner model, the one the scan controller makes. Beyond the
// driver-backed device it attaches the infrared dust removal to the final-scan thread,
// prepares previews and final scans with the model's own sequence (a warm-up the user can
// abort, the film exposure record, the scan's second gammas, calibration on the calling
// thread), records when the first line of a final scan arrived, and always rotates film the
// same way.
#pragma once

#include "pipeline/device/CDevScanner.h"

class CFV101 : public CDevScanner {
public:
    CFV101() = default;
    ~CFV101() override = default;

    short Initialize() override;
    short PrepareScan(bool preview) override;
    short StartScan() override;
    long ExamineFilmRotate(CImage*) override { return 3; }
    void MakeScanParam(SCANPARAMETER& parameters) override;
    short ReadScan(long lines, unsigned char* dst) override;

private:
    // The warm-up of a preview or final scan, with its abort dialog.
    uint8_t WaitForLamp(tagTPUParameter& mode, uint8_t status, UInt32 firstTick);
};
