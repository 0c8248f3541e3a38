#pragma once

#include "engine/FieldPoints.h"

namespace velmora::simulation {

// Whether the points lie on one straight line in plan (x and y only), as a line measurement
// needs. Two points always do, fewer never. Otherwise the slope dy/dx from the first point to
// each point between the first and the last may differ by at most 0.01 from the slope from the
// first to the last point, a slope being 0 where dx or dy is exactly 0 (so a line along either
// axis passes). The caller holds the set's lock or owns an immutable set.
bool liesOnLineInPlan(const FieldPoints& points);

} // namespace velmora::simulation
