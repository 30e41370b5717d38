#include "driver/engine/CFAUScan.h"

CFAUScan::CFAUScan() {
    m_LampNumber = 1;
}

uint32_t CFAUScan::SetTPUMode(tagTPUParameter* mode) {
    if (!mode)
        return Fail(kDriverStatusBadParameter);
    return NotBuilt();
}

uint32_t CFAUScan::DoCalibration(uint8_t, uint8_t, uint16_t) {
    return NotBuilt();
}

uint32_t CFAUScan::StartScan() {
    return NotBuilt();
}

uint32_t CFAUScan::StopScan() {
    return NotBuilt();
}
