#include "driver/engine/CIRScan.h"

CIRScan::CIRScan() {
    m_LampNumber = 2;
}
