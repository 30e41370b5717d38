#include "emulator/PhotoScene.h"

#include <cmath>

namespace fv::emulator::photos {

int PhotoAt(double x, double y, double& u, double& v) {
    for (size_t i = 0; i < kPhotos.size(); ++i) {
        const Photo& p = kPhotos[i];
        const double a = p.degrees * M_PI / 180.0;
        const double dx = x - p.centerX;
        const double dy = y - p.centerY;
        // Into the photo's axes: turn back by its angle.
        const double pu = dx * std::cos(a) + dy * std::sin(a);
        const double pv = -dx * std::sin(a) + dy * std::cos(a);
        if (std::fabs(pu) < p.width / 2.0 && std::fabs(pv) < p.height / 2.0) {
            u = pu + p.width / 2.0;
            v = pv + p.height / 2.0;
            return int(i);
        }
    }
    return -1;
}

} // namespace fv::emulator::photos
