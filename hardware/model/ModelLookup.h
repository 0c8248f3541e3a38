#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora {

class Node;

namespace hardware {
class Amplifier;
class Loudspeaker;
} // namespace hardware

namespace model {
class ComponentCluster;
} // namespace model

// What the hardware model needs of the owner of the model root (the engine) to find the other
// side of an amplifier link. The engine implements it and installs a provider at start-up, so
// this library never links the engine.
class IModelLookup
{
public:
    virtual ~IModelLookup() = default;
    // The loudspeaker with that uid anywhere below the model root; empty otherwise.
    virtual std::shared_ptr<hardware::Loudspeaker> GetLoudspeakerFromClusters(uint64_t uid) const = 0;
    // The amplifier with that uid anywhere below the model root; empty otherwise.
    virtual std::shared_ptr<hardware::Amplifier> GetAmpFromRacks(uint64_t uid) const = 0;
    // The cluster with that uid among the model root's children, as hardware options see it;
    // empty otherwise (and for an owner without clusters).
    virtual std::shared_ptr<model::ComponentCluster> GetComponentCluster(uint64_t uid) const { return nullptr; }
};

// Installs the function that gives the current model owner (an empty function: none).
void setModelLookupProvider(std::function<std::shared_ptr<IModelLookup>()> provider);

// Lookups through the installed owner; empty without one or when nothing is found.
std::shared_ptr<hardware::Loudspeaker> getLoudspeakerFromClusters(uint64_t uid);
std::shared_ptr<hardware::Amplifier> getAmpFromRacks(uint64_t uid);
std::shared_ptr<model::ComponentCluster> getComponentCluster(uint64_t uid);

// The cluster that holds node as a direct child: the model's cluster with the UID of node's parent
// (found through the model lookup, which takes no model lock) or one this thread builds
// (hardware::BuildingCluster); empty otherwise. The parent link is only compared, never followed,
// so a cluster that another thread removes and destroys meanwhile is never touched.
std::shared_ptr<model::ComponentCluster> getClusterOf(const Node& node);

namespace hardware {
// Every change of an amplifier link, from either side, and a rack unlinking a removed amplifier
// run under this one lock, taken before any component lock: link changes started at once from
// both sides never wait on each other's component locks.
std::recursive_mutex& linkMutex();

// Drops, on both sides, the amplifier link of every loudspeaker at or below leaving, a node that
// has just left the model (a removed component or cluster), so that its amplifier's places are
// free again. Call it after the removal: a link started meanwhile then finds the loudspeaker gone
// and is refused. Takes linkMutex() and, under it, the loudspeaker and amplifier locks one at a
// time; the caller may hold a cluster lock but no component lock.
void unlinkLeavingLoudspeakers(const std::shared_ptr<Node>& leaving);
} // namespace hardware

} // namespace velmora
