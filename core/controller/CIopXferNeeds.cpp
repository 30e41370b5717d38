// The set-up of a scan without the user interface, which the image information calls; it does
// nothing until that duty is built.
#include "core/controller/CIop.h"

short CIop::SetUIOffScanGamma() {
    return 0;
}
