// Makes a port current for a scope; the port current before comes back at its end.
#pragma once

#include "toolbox/QuickDrawPorts.h"

class StGrafPortSaver {
public:
    explicit StGrafPortSaver(GrafPtr inPort) {
        GetPort(&mSaved);
        if (inPort)
            SetPort(inPort);
    }
    ~StGrafPortSaver() { SetPort(mSaved); }
    StGrafPortSaver(const StGrafPortSaver&) = delete;
    StGrafPortSaver& operator=(const StGrafPortSaver&) = delete;

private:
    GrafPtr mSaved = nullptr;
};
