#include "engine/EngineFactory.h"

#include "acoustics/Environment.h"
#include "core/Lock.h"
#include "core/concurrency/ThreadRegistry.h"
#include "engine/TAVOImpl.h"
#include "gpu/DynVulkan.h"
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
    // The hardware model finds the two sides of an amplifier link, and hardware options the cluster
    // of their component, through the engine. Those lookups run under cluster and component locks,
    // so they reach the engine without the registry's lock, which comes before every model lock.
    std::weak_ptr<ITAVO> weak = engine;
    setModelLookupProvider([weak] { return std::static_pointer_cast<IModelLookup>(weak.lock()); });
    return engine;
}

} // namespace velmora
