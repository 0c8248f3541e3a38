#pragma once

#include "api/ResultCodes.h"
#include "core/Lock.h"

#include <cstdint>

namespace velmora {

namespace data {
class Properties;
}

// The base of every API command: one operation per verb. A subclass overrides the verbs it
// supports; every other verb answers NotImplemented and writes nothing. The request map is never
// modified; results go into the response map.
class Command
{
public:
    Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    virtual ~Command() = default;

    virtual ResultCodes executeGet(const data::Properties& request, data::Properties& response) const;
    virtual ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const;
    virtual ResultCodes executeGetMin(const data::Properties& request, data::Properties& response) const;
    virtual ResultCodes executeGetMax(const data::Properties& request, data::Properties& response) const;
    virtual ResultCodes executeSet(const data::Properties& request, data::Properties& response);
    virtual ResultCodes executeAdd(const data::Properties& request, data::Properties& response);
    virtual ResultCodes executeRemove(const data::Properties& request, data::Properties& response);

    // The command's own lock. The API object holds it from setRequester until the verb returns,
    // so a verb reads the ids of its own request.
    const Lock& getLock() const { return lock; }

    // Records the connection and the MessageId of the request about to run; call under getLock().
    void setRequester(std::uint64_t connection, std::uint64_t message)
    {
        connectionId = connection;
        messageId = message;
    }

    // Whether a verb reads the requester ids. A command that never does runs its verbs after the
    // API object has let go of the lock, so concurrent requests for it do not queue on each other.
    virtual bool readsRequester() const { return true; }

protected:
    Lock lock;
    // Read only by commands that answer later, outside the request (notifications).
    std::uint64_t connectionId = 0;
    std::uint64_t messageId = 0;

private:
    ResultCodes notImplemented() const;
};

} // namespace velmora
