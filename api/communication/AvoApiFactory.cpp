/*
 * Keeps one process-wide set of API versions. registerApi records a creator per version, and
 * getApi builds, initializes and caches that version's API on first request and returns the cached
 * object afterwards. One lock covers both maps and the whole of creation, so concurrent first
 * calls for a version get a single instance.
 */
#include "api/communication/AvoApiFactory.h"

#include <mutex>

namespace velmora::communication {

AvoApiFactory& AvoApiFactory::instance()
{
    static AvoApiFactory factory;
    return factory;
}

void AvoApiFactory::registerApi(unsigned int apiVersion, Creator creator)
{
    std::lock_guard<const Lock> guard(lock);
    // Once a version has been built, a new creator for it is ignored; before that, a later
    // registration replaces the earlier one.
    if (apis.count(apiVersion) == 0)
        creators[apiVersion] = std::move(creator);
}

std::shared_ptr<AvoApi> AvoApiFactory::getApi(unsigned int apiVersion)
{
    std::lock_guard<const Lock> guard(lock);
    if (const auto found = apis.find(apiVersion); found != apis.end())
        return found->second;

    const auto creator = creators.find(apiVersion);
    if (creator == creators.end() || !creator->second)
        return nullptr;

    // A missing creator or one that returns null caches nothing, so a later call tries again.
    std::shared_ptr<AvoApi> api = creator->second();
    if (!api)
        return nullptr;
    // initialize fills the registry before the API is cached or returned, since executeCommand
    // reads it unlocked.
    api->initialize();
    apis.emplace(apiVersion, api);
    return api;
}

} // namespace velmora::communication
