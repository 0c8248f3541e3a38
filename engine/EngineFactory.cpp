#include "engine/EngineFactory.h"

#include "acoustics/Environment.h"
#include "core/Lock.h"
#include "core/concurrency/ThreadRegistry.h"
#include "engine/TAVOImpl.h"
#include "gpu/DynVulkan.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "hardware/model/ComponentCluster.h"
#include "hardware/model/ModelLookup.h"

#include <mutex>
#include <unordered_map>

namespace velmora {

namespace {

struct Registry
{
    Registry() { engines.max_load_factor(1.0f); }

    Lock lock;
    std::unordered_map<EngineFactory::EngineId, std::shared_ptr<ITAVO>> engines;
};

// The engines are destroyed with the registry at program exit, and an engine's destructor still
// uses the process-wide singletons it subscribed to, and JUCE's record of its threads while its
// workers end. Those are created first, so that they are destroyed after the registry.
Registry& registry()
{
    static Registry& instance = [] () -> Registry& {
        acoustics::Environment::instance();
        gpu::DynVulkan::getSingletonPtr();
        concurrency::keepThreadRegistryAlive();
        static Registry created;
        // Hardware options find the cluster of their component through the engine.
        model::installClusterFinder([](std::uint64_t uid) -> std::shared_ptr<model::ComponentCluster> {
            return EngineFactory::GetEngine()->GetCluster(uid);
        });
        return created;
    }();
    return instance;
}

} // namespace

std::shared_ptr<ITAVO> EngineFactory::GetEngine(EngineId id)
{
    Registry& r = registry();
    std::lock_guard<const Lock> guard(r.lock);
    const auto found = r.engines.find(id);
    if (found != r.engines.end())
        return found->second;
    std::shared_ptr<ITAVO> engine = std::make_shared<TAVOImpl>();
    r.engines.emplace(id, engine);
    // The hardware model finds the two sides of an amplifier link through the engine.
    setModelLookupProvider([] { return std::static_pointer_cast<IModelLookup>(EngineFactory::GetEngine()); });
    return engine;
}

} // namespace velmora
