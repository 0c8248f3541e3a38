/*
 * Keeps a per-thread stack of clusters under construction: each guard pushes in its constructor
 * and pops in its destructor, so nested guards unwind in reverse order.
 */
#include "hardware/model/BuildingCluster.h"

#include "hardware/model/ComponentCluster.h"

#include <utility>
#include <vector>

namespace velmora::hardware {

namespace {

std::vector<std::shared_ptr<model::ComponentCluster>>& building()
{
    // thread_local, so a cluster built on one thread never appears in another thread's begin/end
    // range.
    thread_local std::vector<std::shared_ptr<model::ComponentCluster>> clusters;
    return clusters;
}

} // namespace

BuildingCluster::BuildingCluster(std::shared_ptr<model::ComponentCluster> cluster)
{
    building().push_back(std::move(cluster));
}

BuildingCluster::~BuildingCluster()
{
    building().pop_back();
}

const std::shared_ptr<model::ComponentCluster>* BuildingCluster::begin()
{
    // The returned pointers become invalid when another guard is constructed, because push_back
    // may reallocate.
    return building().data();
}

const std::shared_ptr<model::ComponentCluster>* BuildingCluster::end()
{
    return building().data() + building().size();
}

} // namespace velmora::hardware
