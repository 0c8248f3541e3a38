#pragma once

// Pieces shared by the rigging tests: the golden rigging table, a flown stack of the test models,
// and the configuration as its flown class.

#include "ClusterFixture.h"

#include "cluster/mechanical/ClusterConfigFlown.h"

#include <gtest/gtest.h>

#include "core/math/Vector3T.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// The values of golden_rigging.txt by name.
double goldenRigging(const std::string& name);

// Relative agreement to 1e-12 (absolute for values near 0).
::testing::AssertionResult closeTo(double actual, double expected);

// A flown cluster of a top grid and count cabinets of the test models.
struct FlownStack
{
    explicit FlownStack(int count = 2, ComponentPtr grid = topGrid());

    mechanical::ClusterConfigFlown& flown() const;
    uint64_t gridUid() const { return grid->getUid(); }
    model::LoudspeakerCluster::PickPointNames onGrid(std::vector<std::string> names) const;
    double pitch() const { return cluster->getOrientation().pitch; }
    std::vector<std::string> activeNames() const;

    ClusterPtr cluster;
    ComponentPtr grid;
    std::vector<ComponentPtr> cabinets;
};

// The rolls strictly inside +-pi/2 (the stack upright) at which a stack turned by Ry(pitch) ·
// Rx(roll) rests on the line through a and b: its centre of gravity c in the vertical plane through
// the line, and below the line square to it. All three in the stack frame. A scan of the roll,
// each change of side narrowed by bisection, so that it checks the closed form of the rest
// without sharing it.
std::vector<double> uprightRestsByScan(const math::Vector3T<double>& c, const math::Vector3T<double>& a,
                                       const math::Vector3T<double>& b, double pitch);

// Of those rests, the one nearest roll 0; none when there is none.
std::optional<double> nearestUprightRest(const math::Vector3T<double>& c, const math::Vector3T<double>& a,
                                         const math::Vector3T<double>& b, double pitch);

// What a call wrote to standard error.
class StderrCapture
{
public:
    StderrCapture() { ::testing::internal::CaptureStderr(); }
    ~StderrCapture();
    std::string text();

private:
    bool taken = false;
};

} // namespace velmora::testing
