/*
 * Turns an exception from the capability store into 0 when reading, and swallows it when storing a
 * value.
 */
#include "ui/main/window/MainWindowCaps.h"

#include "core/twain/CCapMgr.h"

uint32_t fv::mainwindow::CapValue(uint32_t id) {
    try {
        return CCapMgr::GetCapValue(id, 5);
    } catch (...) {
        return 0;
    }
}

void fv::mainwindow::SetCapValue(uint32_t id, uint32_t value, int16_t type) {
    try {
        CCapMgr::SetCapValue(id, value, type);
    } catch (...) {
    }
}
