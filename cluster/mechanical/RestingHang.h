#pragma once

#include "core/math/Vector3T.h"
#include "hardware/model/mechanical/ForcePoint.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// How a flown stack comes to rest under its pick points, in closed form. The cluster turns its
// stack by R = Ry(pitch) · Rx(roll) (the roll first, about the stack's own x axis); the points and
// the centre of gravity given here are in the stack frame, before that turn.
//
// A row is the set of pick points that share one position in the side view (x, z): a lateral
// pair, with any point between its twins. The points of a row lie on one line across the stack,
// so a stack hung from one row swings about that line until its centre of gravity lies in the
// vertical plane through it.

namespace velmora::mechanical {

// Two points closer than this in x and in z (metres) lie in one row.
constexpr double sameRowTolerance = 1e-9;

// The locations of pick points listed by component, components in key order.
std::vector<math::Vector3T<double>> pickPointLocations(const std::map<uint64_t, std::vector<ForcePoint>>& points);

bool inOneRow(const math::Vector3T<double>& a, const math::Vector3T<double>& b);

// The rows of the points, in the order in which they first appear; each row lists the indices of
// its points in their order. A point joins the row of the first point it shares its side view with.
std::vector<std::vector<std::size_t>> pickPointRows(const std::vector<math::Vector3T<double>>& points);

// The mean of a row's points: on the stack's centre plane for a lateral pair.
math::Vector3T<double> rowCentre(const std::vector<math::Vector3T<double>>& points, const std::vector<std::size_t>& row);

// The roll at which the stack rests, hung from one anchor (a point on the centre plane) or from
// the line through two anchors at the given pitch: the centre of gravity straight below the
// anchor, or in the vertical plane through the line, and below it. From a line, the stack rests
// only upright (its up axis up), and of two such rests at the roll nearest 0. A roll within
// 1e-12 rad of currentRoll comes back as currentRoll itself, so that a stack at rest is left as it
// is. None when no roll brings the stack to rest (a line too steep for the pitch, a centre of
// gravity on the line or above it at every upright roll, values that are not finite).
std::optional<double> restingRoll(const math::Vector3T<double>& centreOfGravity,
                                  const std::vector<math::Vector3T<double>>& anchors, double pitch, double currentRoll);

// The pitch (strictly inside +-pi/2) at which the stack, turned by roll, hangs from one row: its
// centre of gravity in the vertical plane through the row. Without roll and for one point this is
// atan(-dx / dz) of the centre of gravity's offset from the point, 0 when dx or dz is exactly 0.
double hangingPitch(const math::Vector3T<double>& centreOfGravity, const std::vector<math::Vector3T<double>>& row,
                    double roll);

// Whether the direction up, given in the stack frame, points below the horizon once the stack is
// turned by roll and then pitch.
bool pointsDown(const math::Vector3T<double>& up, double roll, double pitch);

// Whether the stack, turned by roll, would hang from the row with its centre of gravity above the
// row at every pitch strictly inside +-pi/2: turned over against the row, as a client may leave it.
bool hangsAboveRow(const math::Vector3T<double>& centreOfGravity, const std::vector<math::Vector3T<double>>& row,
                   double roll);

} // namespace velmora::mechanical
