#pragma once

// Pieces shared by the rigging tests: the golden rigging table, a flown stack of the test models,
// and the configuration as its flown class.

#include "ClusterFixture.h"
#include "RestScan.h"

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

// The independent check of a rest, shared with the end-to-end tests.
using hangcheck::nearestUprightRest;
using hangcheck::uprightRestsByScan;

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
