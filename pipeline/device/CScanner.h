// The scanner device object. This is the part the support library relies on: which of two
// attached scanners of this model is selected, and the model's resolution tables as class-wide
// operations. The device operations join it as they are built.
#pragma once

#include "pipeline/device/CScannerTables.h"

class CScanner : public CScannerTables {
public:
    CScanner() = default;
    virtual ~CScanner() = default;
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    // The scan error that the scan threads and the transfer poll check: 0 none, -128 the user
    // cancelled. Workers stop when it is set and leave the code of their own end in it.
    short GetScanError() const { return mScanError; }
    virtual void SetScanError(short code) { mScanError = code; }

    // Selects the second scanner's configuration (its own string lists of names).
    static void Set2ndDeviceMode(bool second) { sIs2ndScannerSelected = second; }
    static bool Is2ndScanner() { return sIs2ndScannerSelected; }

private:
    static bool sIs2ndScannerSelected;

    short mScanError = 0;
};
