// The infrared scan engine: the film engine with the infrared lamp.
#pragma once

#include "driver/engine/CFAUScan.h"

class CIRScan : public CFAUScan {
public:
    CIRScan();
};
