#include "pipeline/device/CScanner.h"

bool CScanner::sIs2ndScannerSelected = false;
