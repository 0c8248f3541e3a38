#pragma once

#include "core/math/Vector3T.h"

#include <cstddef>
#include <vector>

namespace velmora::commands::model {

// Whether the boundary of a polygon crosses itself. The corners are positions in boundary order
// (the surface command passes only finite ones; other values are tested pair by pair). Edge i
// (i >= 1) runs from corner i back to corner i - 1 and crosses an earlier edge when the two meet,
// each point within its own segment (math::Segment::intersect both ways, tolerance 1e-13), at
// least 1e-6 away from corner i - 1; parallel edges never meet.
// The closing edge, from corner 0 to the last corner, crosses an edge it meets unless both
// meeting points lie within 1e-6 of the last corner, or both within 1e-6 of corner 0.
//
// Only pairs of edges whose bounding boxes, widened by a margin that covers every meeting the
// test above can report (rounding included), overlap are tested: a sweep along the axis of
// largest extent keeps the edges whose span reaches the sweep position. Outlines whose edges do
// not crowd one another cost O(n log n); where many long edges lie side by side (a winding band,
// a dense star) the boxes overlap and the cost grows towards one pair test per crowded pair,
// which maxPolygonCorners bounds.
//
// Give the corners in the polygon's own plane (planeCoordinates). The pair test takes two edges
// for coplanar only when the volume they span with the line between them is below 1e-13, an
// absolute bound that the rounding of corners in a tilted plane exceeds (about eps |w| |u| |v|,
// 3e-12 for edges of 20 m): there, crossings would be missed.
bool edgesCross(const std::vector<math::Vector3T<double>>& world);

// The corners in their own plane: x and y along two perpendicular unit axes of the plane whose
// unit normal is given, measured from corner 0, and z = 0 exactly. Distances within the plane
// keep their lengths (to rounding), so whether the outline crosses itself and how far its corners
// lie apart do not depend on where the plane lies or how it is turned.
std::vector<math::Vector3T<double>> planeCoordinates(const std::vector<math::Vector3T<double>>& world,
                                                     const math::Vector3T<double>& normal);

// The most corners a surface may have; a polygon with more is refused before any edge is tested.
// Far above what an audience area needs, and low enough that the most crowded outline is
// checked in well under a second.
constexpr std::size_t maxPolygonCorners = 8192;

} // namespace velmora::commands::model
