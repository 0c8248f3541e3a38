/*
 * Routes model lookups (loudspeaker, amplifier, component cluster by uid) through one process-wide
 * provider function that can be replaced at any time. Each lookup copies the provider under a
 * mutex, then calls it outside the lock, returning null when no provider is set. Also finds the
 * cluster that owns a node, supplies the mutex serializing amplifier link changes, and unlinks
 * amplifiers from loudspeakers leaving the tree.
 */
#include "hardware/model/ModelLookup.h"

#include "core/Node.h"
#include "hardware/model/Amplifier.h"
#include "hardware/model/BuildingCluster.h"
#include "hardware/model/ComponentCluster.h"
#include "hardware/model/Loudspeaker.h"

#include <mutex>
#include <utility>

namespace velmora {

namespace {

std::mutex providerMutex;
std::function<std::shared_ptr<IModelLookup>()>& provider()
{
    // Function-local static, so it is built on first use and does not depend on static
    // initialization order.
    static std::function<std::shared_ptr<IModelLookup>()> instance;
    return instance;
}

std::shared_ptr<IModelLookup> currentLookup()
{
    std::function<std::shared_ptr<IModelLookup>()> copy;
    {
        std::lock_guard<std::mutex> guard(providerMutex);
        // Copied so the provider runs unlocked; a provider that calls setModelLookupProvider does
        // not deadlock.
        copy = provider();
    }
    return copy ? copy() : nullptr;
}

} // namespace

void setModelLookupProvider(std::function<std::shared_ptr<IModelLookup>()> newProvider)
{
    std::lock_guard<std::mutex> guard(providerMutex);
    provider() = std::move(newProvider);
}

std::shared_ptr<hardware::Loudspeaker> getLoudspeakerFromClusters(uint64_t uid)
{
    const auto lookup = currentLookup();
    return lookup ? lookup->GetLoudspeakerFromClusters(uid) : nullptr;
}

std::shared_ptr<hardware::Amplifier> getAmpFromRacks(uint64_t uid)
{
    const auto lookup = currentLookup();
    return lookup ? lookup->GetAmpFromRacks(uid) : nullptr;
}

std::shared_ptr<model::ComponentCluster> getComponentCluster(uint64_t uid)
{
    const auto lookup = currentLookup();
    return lookup ? lookup->GetComponentCluster(uid) : nullptr;
}

std::shared_ptr<model::ComponentCluster> getClusterOf(const Node& node)
{
    const Node* parent = node.getParent();
    if (parent == nullptr)
        return nullptr;
    // The uid lookup is only accepted if it returns the very parent object; otherwise every
    // BuildingCluster entry is scanned.
    if (auto found = getComponentCluster(node.getParentUid()); dynamic_cast<const Node*>(found.get()) == parent)
        return found;
    for (auto it = hardware::BuildingCluster::begin(); it != hardware::BuildingCluster::end(); ++it)
        if (dynamic_cast<const Node*>(it->get()) == parent)
            return *it;
    return nullptr;
}

std::recursive_mutex& hardware::linkMutex()
{
    // Recursive, so a thread already holding it can take it again.
    static std::recursive_mutex instance;
    return instance;
}

void hardware::unlinkLeavingLoudspeakers(const std::shared_ptr<Node>& leaving)
{
    if (!leaving)
        return;
    auto speakers = leaving->getDescendants<Loudspeaker>();
    // The leaving node itself counts too and is unlinked first.
    if (auto speaker = std::dynamic_pointer_cast<Loudspeaker>(leaving))
        speakers.push_front(std::move(speaker));
    for (const auto& speaker : speakers)
        speaker->removeConnectedAmp(true);
}

} // namespace velmora
