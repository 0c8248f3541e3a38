#pragma once

#include "core/Node.h"
#include "core/Placement.h"
#include "hardware/model/FilterInterface.h"
#include "hardware/model/IPhysicalObject.h"

#include <cstdint>
#include <memory>

namespace velmora::model {

// A loudspeaker cluster (line array, subwoofer stack, point source): a child of the engine's model
// root that owns its components as its own children. It is not a hardware component.
class LoudspeakerCluster : public Placement, public Node, public hardware::IPhysicalObject, public acoustics::FilterInterface
{
public:
    ~LoudspeakerCluster() override = default;

    // A new, empty LoudspeakerClusterImpl with a fresh UID, owned by a shared pointer.
    static std::shared_ptr<LoudspeakerCluster> create();

    // The number of arrivals the cluster contributes to one field point.
    virtual uint64_t getNumArrivals() const = 0;
};

} // namespace velmora::model
