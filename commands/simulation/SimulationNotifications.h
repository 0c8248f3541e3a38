#pragma once

#include "api/Command.h"
#include "core/Lock.h"
#include "engine/CalcListener.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::communication::data {
class ApiClientMessage;
}

namespace velmora::commands::simulation {

// One subscription to the calculation events: every event becomes one unsolicited message to the
// subscribing connection, carrying the MessageId of the subscribing request. The engine calls it
// under its listener lock, on whatever thread raised the event.
//
// Lock order: the engine's listener lock, then this subscription's lock, then the server's locks.
class SimulationNotificationsCalcEvent : public velmora::measurement::CalcListener
{
public:
    SimulationNotificationsCalcEvent(uint64_t connection, uint64_t message);

    uint64_t getConnectionId() const;
    uint64_t getMessageId() const;

    // A fresh notification (Get on Simulation/Notifications, result Ok, this subscription's
    // MessageId) with an empty parameter map.
    std::unique_ptr<communication::data::ApiClientMessage> GenerateMessageBack() const;

    void OnCalcStart() override;
    void OnCalcEnd(bool canceled) override;
    // Sends nothing.
    void OnCalcData(unsigned long long fieldId) override;
    void OnMeasurementComplete(unsigned long long measurementId, bool canceled) override;

private:
    enum class Status : int64_t
    {
        Started = 1,
        Ended = 2,
        MeasurementComplete = 3,
    };

    // Builds the message, lets fill add its parameters and sends it, all under lock.
    template <typename Fill>
    void send(Status status, Fill&& fill);

    const uint64_t connectionId;
    const uint64_t messageId;
    Lock lock;
};

// Add subscribes the requesting connection to the calculation events; Remove ends every
// subscription whose MessageId is the MessageId of the Remove request, sent on any connection.
// A subscription outlives its connection: its messages then go nowhere.
//
// Lock order: the command's lock, then listenersLock; the engine's listener lock is taken under
// the command's lock (AddListener, RemoveListener), never the reverse.
class SimulationNotifications : public Command
{
public:
    SimulationNotifications() = default;
    // Unregisters every subscription from the engine, newest first.
    ~SimulationNotifications() override;

    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;

private:
    Lock listenersLock;
    std::vector<std::shared_ptr<SimulationNotificationsCalcEvent>> listeners;
};

} // namespace velmora::commands::simulation
