/*
 * Keeps no stored position: each query interpolates a path of timed waypoints at the current clock
 * time. The path never becomes empty, so Position() can use its first and last points unchecked.
 */
#include "emulator/Carriage.h"

#include "toolbox/Clock.h"

#include <algorithm>

namespace fv::emulator {

double Carriage::Position() const {
    if (locked_)
        return 0.0;
    const uint64_t now = clock::NowMicros();
    if (now <= path_.front().micros)
        return path_.front().position;
    for (size_t i = 1; i < path_.size(); ++i) {
        const Waypoint& a = path_[i - 1];
        const Waypoint& b = path_[i];
        if (now < b.micros) {
            // The loop guarantees a.micros <= now < b.micros, so the divisor is positive. Time 200
            // between points (100, 0) and (300, 40) gives 20.
            const double f = double(now - a.micros) / double(b.micros - a.micros);
            return a.position + (b.position - a.position) * f;
        }
    }
    return path_.back().position;
}

void Carriage::SetLocked(bool locked) {
    locked_ = locked;
    if (locked)
        path_ = {{clock::NowMicros(), 0.0}};
}

void Carriage::Travel(const std::vector<Waypoint>& points) {
    std::vector<Waypoint> path{{clock::NowMicros(), Position()}};
    for (const Waypoint& p : points) {
        // Dropping points that go back in time keeps the path ascending, as Position() needs.
        if (p.micros < path.back().micros)
            continue;
        path.push_back({p.micros, std::max(0.0, p.position)});
    }
    path_ = std::move(path);
}

void Carriage::StopAt(double position) {
    path_ = {{clock::NowMicros(), locked_ ? 0.0 : std::max(0.0, position)}};
}

} // namespace fv::emulator
