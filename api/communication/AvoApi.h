#pragma once

#include "api/Command.h"
#include "api/communication/CommandKey.h"
#include "core/Lock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace velmora::communication {

namespace data {
class ApiClientMessage;
}

// One version of the command API: the registry of one command object per key, and the dispatch
// of a request to the operation its CommandId selects. The registry is filled by initialize
// before the object is handed out and only read afterwards, without the lock.
class AvoApi
{
public:
    AvoApi() = default;
    AvoApi(const AvoApi&) = delete;
    AvoApi& operator=(const AvoApi&) = delete;
    virtual ~AvoApi() = default;

    // Fills the registry and sets the version.
    virtual void initialize() = 0;

    virtual void setApiVersion(unsigned int version);
    virtual unsigned int getApiVersion() const;

    // The response to request, which arrived on connection connectionId. It carries the
    // request's MessageId, CommandSubject, CommandProperty and CommandId, this API's version and
    // the operation's result code. Exceptions of a command pass through.
    virtual std::shared_ptr<data::ApiClientMessage> executeCommand(std::shared_ptr<data::ApiClientMessage> request,
                                                                   unsigned long long connectionId);

    // Registers a new, default-constructed T under key, replacing what was there.
    template <typename T>
    void registerCommand(const CommandKey& key)
    {
        std::lock_guard<const Lock> guard(lock);
        registry[key] = std::make_shared<T>();
    }

    // The command registered under key, or null.
    std::shared_ptr<Command> findCommand(const CommandKey& key) const;
    std::size_t getCommandCount() const;

protected:
    Lock lock;

private:
    std::uint32_t apiVersion = 0;
    std::unordered_map<CommandKey, std::shared_ptr<Command>, CommandKey::Hash> registry;
};

} // namespace velmora::communication
