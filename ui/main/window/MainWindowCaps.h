// The capabilities the scanning window reads, as integers; a capability the store does not
// hold reads as 0, so that a window never fails on a setting another device lacks.
#pragma once

#include <cstdint>

namespace fv::mainwindow {

uint32_t CapValue(uint32_t id);

} // namespace fv::mainwindow

namespace fv::mainwindow {

// Stores a value; a capability the store does not hold is left out.
void SetCapValue(uint32_t id, uint32_t value, int16_t type);

} // namespace fv::mainwindow
