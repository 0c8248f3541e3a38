#pragma once

#include <cstdint>
#include <vector>

namespace velmora::optimization {

// The parameters of one optimisation as the request sets them; the rest of the optimiser's
// parameters join when the optimiser itself is built.
class OptimizationParams
{
public:
    OptimizationParams() = default;

    void setTopConstraint(bool lockTop, double topOvershootCabinets);
    void setGrouping(std::vector<uint64_t> grouping);

    bool getLockTop() const { return lockTop; }
    double getTopOvershootCabinets() const { return topOvershootCabinets; }
    const std::vector<uint64_t>& getGrouping() const { return grouping; }

private:
    bool lockTop = false;
    double topOvershootCabinets = 0.5;
    std::vector<uint64_t> grouping;
};

} // namespace velmora::optimization
