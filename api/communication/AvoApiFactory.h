#pragma once

#include "api/communication/AvoApi.h"
#include "core/Lock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace velmora::communication {

// The process-wide source of API objects, one per version, each created and initialised on its
// first request and kept for the life of the process.
//
// The API objects name every command class of the system, so they are built above this library;
// start-up makes a version available by registering its creator here before the server starts.
class AvoApiFactory
{
public:
    using Creator = std::function<std::shared_ptr<AvoApi>()>;

    static AvoApiFactory& instance();

    AvoApiFactory() = default;
    AvoApiFactory(const AvoApiFactory&) = delete;
    AvoApiFactory& operator=(const AvoApiFactory&) = delete;

    // Makes apiVersion available through creator. Ignored once that version's object exists.
    void registerApi(unsigned int apiVersion, Creator creator);

    // The API object of apiVersion, created and initialised under the factory's lock on first
    // use; null when no such version is registered.
    std::shared_ptr<AvoApi> getApi(unsigned int apiVersion);

private:
    Lock lock;
    std::unordered_map<std::uint32_t, std::shared_ptr<AvoApi>> apis;
    std::unordered_map<std::uint32_t, Creator> creators;
};

} // namespace velmora::communication
