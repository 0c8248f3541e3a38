#pragma once

#include <memory>

namespace velmora::model {
class ComponentCluster;
}

namespace velmora::hardware {

// Marks a cluster that this thread builds outside the model (a predefined cluster before the engine
// takes it) for as long as the guard lives: getClusterOf (ModelLookup.h) finds it for its
// components, which it could not reach through the model lookup. Guards of one thread nest.
class BuildingCluster
{
public:
    explicit BuildingCluster(std::shared_ptr<model::ComponentCluster> cluster);
    ~BuildingCluster();
    BuildingCluster(const BuildingCluster&) = delete;
    BuildingCluster& operator=(const BuildingCluster&) = delete;

    // The clusters this thread builds, the innermost last.
    static const std::shared_ptr<model::ComponentCluster>* begin();
    static const std::shared_ptr<model::ComponentCluster>* end();
};

} // namespace velmora::hardware
