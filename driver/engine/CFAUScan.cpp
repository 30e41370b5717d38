#include "driver/engine/CFAUScan.h"

CFAUScan::CFAUScan() {
    m_LampNumber = 1;
}
