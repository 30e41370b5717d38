/*
 * Defines the class-wide selection flag, which starts on the first scanner.
 */
#include "pipeline/CScanner.h"

bool CScanner::sIs2ndScannerSelected = false;
