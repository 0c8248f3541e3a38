#pragma once

#include <cstdint>

namespace velmora::simulation {

// One place where the prediction is evaluated. Positions are metres in the model's frame; the id
// pairs a point with its results and comes from a counter of its own, not from Uid.
struct FieldPoint
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    uint64_t id = 0;

    FieldPoint() = default;
    // Draws the next point id.
    FieldPoint(double xValue, double yValue, double zValue);
    FieldPoint(double xValue, double yValue, double zValue, uint64_t idValue)
        : x(xValue), y(yValue), z(zValue), id(idValue) {}

    // Process-wide counter, first value 0, atomic.
    static uint64_t getNextId();
};

} // namespace velmora::simulation
