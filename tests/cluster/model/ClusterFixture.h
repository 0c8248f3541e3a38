#pragma once

// Shared pieces of the cluster model tests: the golden table, stacks of the fixture models, and
// a snapshot of everything a check must leave unchanged.

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "tests/hardware/model/builder/ClusterModels.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

// The values of golden_layouts.txt by name; the test fails when a name is missing.
double golden(const std::string& name);
// A table of "name = value" lines, by path from the source root; a value of it by name (the test
// fails when the name is missing).
std::map<std::string, double> readGoldenTable(const std::string& relativePath);
double goldenOf(const std::map<std::string, double>& table, const std::string& name);

// Tolerance of a value the layout computes exactly but for rounding.
constexpr double tight = 1e-12;

using ClusterPtr = std::shared_ptr<model::LoudspeakerClusterImpl>;
using ComponentPtr = std::shared_ptr<hardware::HardwareComponentImpl>;

ClusterPtr newCluster(const char* configuration = "Default");
// Adds each component with the one-argument addComponent; false when one is refused.
bool addAll(model::LoudspeakerCluster& cluster, const std::vector<ComponentPtr>& components);

math::Vector3T<double> originOf(const hardware::HardwareComponent& component);
math::Vector3T<double> cogOf(const hardware::HardwareComponent& component);

// What a side-effect-free check must not change: child order, transforms, active connection
// options, joint states, splay, active pick points, bill of materials and safety.
struct ClusterSnapshot
{
    std::vector<uint64_t> order;
    std::vector<std::array<double, 16>> transforms;
    std::vector<std::string> joints;
    std::vector<double> splays;
    std::vector<size_t> pickPoints;
    std::vector<std::string> bom;
    bool safe = false;
    std::vector<uint64_t> warnings;

    static ClusterSnapshot of(model::LoudspeakerClusterImpl& cluster);
    bool operator==(const ClusterSnapshot& other) const;
};

} // namespace velmora::testing
