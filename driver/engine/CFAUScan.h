// The film adapter scan engine: the flatbed engine with the film lamp.
#pragma once

#include "driver/engine/CBookScan.h"

class CFAUScan : public CBookScan {
public:
    CFAUScan();
};
