#pragma once

#include "core/math/Segment.h"
#include "core/math/Vector3T.h"

#include <cstdint>
#include <tuple>
#include <vector>

namespace velmora::simulation {

// Points, the surface UID of each point, and whether any point was produced.
using LinePointsResult = std::tuple<std::vector<math::Vector3T<double>>, std::vector<uint64_t>, bool>;

// The most samples one request may ask for; larger requests get the empty result.
constexpr double maxLinePointSamples = 1000000.0;

// Samples evenly spaced points, resolution apart, along the chain of segments in plan and lifts
// each onto the segment below it plus the ear height of that segment's surface. Segment i lies on
// surface uids[i] with ear height earHeights[i]. The line starts at the segment end nearest to
// (-1700, -1700, 0); startOffset moves the first sample along it, endOffset extends (or, negative,
// shortens) it beyond its far end, and samples beyond either end are projected onto the nearest
// segment's line. Empty and false for vectors of different lengths, no segments, a resolution that
// is not a finite positive number, non-finite offsets, offsets that leave nothing to sample (with a
// line on standard error) or more than maxLinePointSamples samples.
LinePointsResult computeLinePoints(std::vector<math::Segment> segments, const std::vector<uint64_t>& uids,
                                   const std::vector<double>& earHeights, double resolution,
                                   double startOffset, double endOffset);

} // namespace velmora::simulation
