// The emulated scanner's carriage: its position in 1/2400 inch from home along a planned path on
// the shared clock, the home sensor, and the lock that keeps a carriage from leaving home (a
// transport lock left closed): a locked carriage never reaches its target.
#pragma once

#include <cstdint>
#include <vector>

namespace fv::emulator {

class Carriage {
public:
    // A point of the path: the carriage is at `position` at time `micros` of the shared clock
    // and travels at even speed between points.
    struct Waypoint {
        uint64_t micros = 0;
        double position = 0.0;
    };

    // The position now.
    double Position() const;
    // The home sensor sees the carriage at or behind home.
    bool AtHome() const { return Position() <= 0.0; }

    void SetLocked(bool locked);
    bool Locked() const { return locked_; }

    // Plans the path from where the carriage is now through `points` (times from now on,
    // ascending). Positions are clamped at home.
    void Travel(const std::vector<Waypoint>& points);
    // Stops the carriage at `position` (clamped at home), now.
    void StopAt(double position);
    // Stops the carriage where it is now.
    void Halt() { StopAt(Position()); }

private:
    std::vector<Waypoint> path_{{0, 0.0}};
    bool locked_ = false;
};

} // namespace fv::emulator
