/*
 * Helpers shared by the cluster tests: a table of named golden numbers read once from a text file
 * under the source root, cluster creation and bulk adds, and world positions of a component's
 * origin and centre of gravity. ClusterSnapshot records child order, transforms, joint
 * descriptions, splay, active pick points, bill of materials and safety, so that two states of a
 * cluster can be compared exactly.
 */
#include "ClusterFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velmora::testing {

std::map<std::string, double> readGoldenTable(const std::string& relativePath)
{
    std::map<std::string, double> values;
    // A file that cannot be opened yields an empty map, and every later lookup then fails its
    // test.
    std::ifstream file(std::string(VELMORA_SOURCE_DIR) + "/" + relativePath);
    std::string line;
    while (std::getline(file, line))
    {
        const auto equals = line.find('=');
        // Lines without '=' are skipped, for instance blank lines and headings.
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        // Only trailing spaces are trimmed: "pitch = 0.25" gives the key "pitch", and stod skips
        // the leading space to read 0.25. A repeated name keeps its last value, and a value that
        // is not a number makes stod throw.
        key.erase(key.find_last_not_of(' ') + 1);
        values[key] = std::stod(line.substr(equals + 1));
    }
    return values;
}

double goldenOf(const std::map<std::string, double>& table, const std::string& name)
{
    const auto found = table.find(name);
    EXPECT_NE(found, table.end()) << "no golden value " << name;
    // The missing name is recorded as a failure, and 0.0 is returned so the test can go on.
    return found == table.end() ? 0.0 : found->second;
}

double golden(const std::string& name)
{
    // The static local is read from disk only on the first call and shared by all later calls.
    static const auto table = readGoldenTable("tests/cluster/model/golden_layouts.txt");
    return goldenOf(table, name);
}

ClusterPtr newCluster(const char* configuration)
{
    // The cast is unchecked, so it relies on create() producing a LoudspeakerClusterImpl.
    auto cluster = std::static_pointer_cast<model::LoudspeakerClusterImpl>(model::LoudspeakerCluster::create());
    EXPECT_TRUE(cluster->setConfigurationName(configuration));
    return cluster;
}

bool addAll(model::LoudspeakerCluster& cluster, const std::vector<ComponentPtr>& components)
{
    // Stops at the first refusal; components added before it stay in the cluster.
    for (const auto& component : components)
        if (!cluster.addComponent(component))
            return false;
    return true;
}

math::Vector3T<double> originOf(const hardware::HardwareComponent& component)
{
    // The component's local origin mapped through its transform.
    return component.getTransform().transformPoint({ 0, 0, 0 });
}

math::Vector3T<double> cogOf(const hardware::HardwareComponent& component)
{
    // The centre of gravity is given in the component's own frame, so it is mapped through the
    // same transform.
    return component.getTransform().transformPoint(component.getCenterOfGravity());
}

ClusterSnapshot ClusterSnapshot::of(model::LoudspeakerClusterImpl& cluster)
{
    ClusterSnapshot snapshot;
    for (const auto& component : cluster.getChildren<hardware::HardwareComponentImpl>())
    {
        snapshot.order.push_back(component->Node::getUid());
        snapshot.transforms.push_back(component->getTransform().getElements());
        std::ostringstream joints;
        for (const auto& joint : component->getConnections().connections)
        {
            // Each joint becomes "name@position:state[opt*,opt,]nK;", where * marks the active
            // option and K is the number of joined components.
            joints << joint.name << '@' << joint.position << ':' << joint.state << '[';
            for (const auto& option : joint.allowedOptions)
                joints << option.getName() << (option.isActive() ? "*" : "") << ',';
            joints << "]n" << joint.joinedComponentIds.size() << ';';
        }
        snapshot.joints.push_back(joints.str());
        snapshot.splays.push_back(component->getSplayValue());
        snapshot.pickPoints.push_back(component->getActivePickPoints().size());
    }
    for (const auto& line : cluster.getBom().items)
        snapshot.bom.push_back(line.sku + "x" + std::to_string(line.quantity));
    const auto safety = cluster.evaluateSafety();
    // Only safety level 0 counts as safe.
    snapshot.safe = safety.level == 0;
    snapshot.warnings = safety.warnings;
    return snapshot;
}

bool ClusterSnapshot::operator==(const ClusterSnapshot& other) const
{
    // Doubles and transforms are compared exactly, with no tolerance.
    return order == other.order && transforms == other.transforms && joints == other.joints && splays == other.splays
        && pickPoints == other.pickPoints && bom == other.bom && safe == other.safe && warnings == other.warnings;
}

} // namespace velmora::testing
