/*
 * Fills an image value from a number, passing resolution 0 on as 3200.0 over 48.0.
 */
#include "core/types/UGeometry.h"

#include "ui/simple/CImageValue.h"

void MakeValue_(double value, double res, uint32_t unit, CImageValue& out) {
    if (res != 0.0) {
        CImageValue::MakeValue(value, res, unit, out);
        return;
    }
    CImageValue::MakeValue(value, 3200.0, 48.0, unit, out);
}
