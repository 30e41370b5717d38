// The scanner device object. This is the part the support library relies on: which of two
// attached scanners of this model is selected, and the model's resolution tables as class-wide
// operations. The device operations join it as they are built.
#pragma once

#include "pipeline/CScannerTables.h"

class CScanner : public CScannerTables {
public:
    // Selects the second scanner's configuration (its own string lists of names).
    static void Set2ndDeviceMode(bool second) { sIs2ndScannerSelected = second; }
    static bool Is2ndScanner() { return sIs2ndScannerSelected; }

private:
    static bool sIs2ndScannerSelected;
};
