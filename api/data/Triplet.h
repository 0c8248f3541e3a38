#pragma once

#include "api/data/PrimitiveVariant.h"
#include "core/math/XYZ.h"

namespace velmora::data {

// Three primitive values, each of its own alternative. Points, angles and face vertices are
// carried as three Doubles.
using Triplet = math::XYZ<PrimitiveVariant>;

} // namespace velmora::data
