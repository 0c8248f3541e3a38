/*
 * Lets clients subscribe to calculation events. Add creates a subscription holding the request's
 * connection and MessageId. The subscription is kept as a shared pointer in listeners and
 * registered with the engine by raw pointer. Each event the engine raises makes the subscription
 * build one message and send it to its connection. Remove and the destructor unregister
 * subscriptions from the engine before dropping them from listeners, so the engine never holds a
 * pointer that listeners no longer keeps alive.
 */
#include "commands/simulation/SimulationNotifications.h"

#include "api/CommandId.h"
#include "api/CommandProperty.h"
#include "api/CommandSubject.h"
#include "api/communication/Server.h"
#include "api/communication/data/ApiClientMessage.h"
#include "api/data/Properties.h"
#include "engine/EngineFactory.h"

#include <mutex>
#include <utility>

namespace velmora::commands::simulation {

using communication::data::ApiClientMessage;

// Subscription

SimulationNotificationsCalcEvent::SimulationNotificationsCalcEvent(uint64_t connection, uint64_t message)
    : connectionId(connection), messageId(message)
{
}

uint64_t SimulationNotificationsCalcEvent::getConnectionId() const
{
    std::lock_guard<const Lock> guard(lock);
    return connectionId;
}

uint64_t SimulationNotificationsCalcEvent::getMessageId() const
{
    std::lock_guard<const Lock> guard(lock);
    return messageId;
}

std::unique_ptr<ApiClientMessage> SimulationNotificationsCalcEvent::GenerateMessageBack() const
{
    std::lock_guard<const Lock> guard(lock);
    auto message = std::make_unique<ApiClientMessage>();
    const auto header = message->getHeader();
    header->setApiVersion(1);
    header->setMessageId(messageId);
    header->setCommandSubject(static_cast<unsigned int>(CommandSubject::Simulation));
    header->setCommandProperty(static_cast<unsigned int>(CommandProperty::Notifications));
    header->setCommandId(static_cast<unsigned int>(CommandId::Get));
    header->setResultCode(ResultCodes::Ok);
    return message;
}

template <typename Fill>
void SimulationNotificationsCalcEvent::send(Status status, Fill&& fill)
{
    std::lock_guard<const Lock> guard(lock);
    const std::unique_ptr<ApiClientMessage> message = GenerateMessageBack();
    const auto params = message->getParams();
    // A message without a parameter map drops the event, and nothing is sent.
    if (!params)
        return;
    // The status goes out as its int64 value: 1 started, 2 ended, 3 measurement complete.
    params->add("CalcNotificationStatus", static_cast<int64_t>(status));
    fill(*params);
    // Sending while this subscription's lock is held means events raised on different threads
    // reach the server one after the other.
    communication::Server::instance().sendMessage(connectionId, *message);
}

void SimulationNotificationsCalcEvent::OnCalcStart()
{
    send(Status::Started, [](data::Properties&) {});
}

void SimulationNotificationsCalcEvent::OnCalcEnd(bool canceled)
{
    send(Status::Ended, [canceled](data::Properties& params) { params.add("Canceled", canceled); });
}

void SimulationNotificationsCalcEvent::OnCalcData(unsigned long long)
{
}

void SimulationNotificationsCalcEvent::OnMeasurementComplete(unsigned long long measurementId, bool canceled)
{
    send(Status::MeasurementComplete, [measurementId, canceled](data::Properties& params) {
        // Each message carries a one-element vector of measurement IDs.
        params.add("Measurements", std::vector<uint64_t>{ measurementId });
        params.add("Canceled", canceled);
    });
}

// Command

SimulationNotifications::~SimulationNotifications()
{
    std::lock_guard<const Lock> guard(listenersLock);
    if (listeners.empty())
        return;
    // Without an engine the subscriptions are only dropped; with one, each is unregistered before
    // clear releases it.
    if (const auto engine = EngineFactory::GetEngine())
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
            engine->RemoveListener(it->get());
    listeners.clear();
}

ResultCodes SimulationNotifications::executeAdd(const data::Properties&, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    const auto engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;

    // The subscription records the connection and MessageId of the Add request being handled;
    // later Removes are matched against that MessageId.
    auto subscription = std::make_shared<SimulationNotificationsCalcEvent>(connectionId, messageId);
    {
        std::lock_guard<const Lock> listGuard(listenersLock);
        // Stored before registration, so listeners owns the object before the engine can call it.
        listeners.push_back(subscription);
    }
    // Called under the command's lock but not listenersLock, which keeps the lock order stated in
    // the header.
    engine->AddListener(subscription.get());
    return ResultCodes::Ok;
}

ResultCodes SimulationNotifications::executeRemove(const data::Properties&, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    const auto engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;

    std::vector<std::shared_ptr<SimulationNotificationsCalcEvent>> current;
    {
        std::lock_guard<const Lock> listGuard(listenersLock);
        // Working on a copy lets the loop call into the engine without holding listenersLock. The
        // copy also keeps each subscription alive while it is unregistered.
        current = listeners;
    }
    if (current.empty())
        return ResultCodes::NotFound;

    // The MessageId alone decides: a Remove sent on any connection ends the subscription.
    bool removed = false;
    // Every matching subscription is removed, newest first, not just the first match.
    for (auto it = current.rbegin(); it != current.rend(); ++it)
    {
        const auto& subscription = *it;
        if (subscription->getMessageId() != messageId)
            continue;
        // Once RemoveListener has returned the engine calls the subscription no more.
        engine->RemoveListener(subscription.get());
        std::lock_guard<const Lock> listGuard(listenersLock);
        // Each Add stores a new pointer, so one erase per match is enough.
        for (auto entry = listeners.begin(); entry != listeners.end(); ++entry)
            if (*entry == subscription)
            {
                listeners.erase(entry);
                break;
            }
        removed = true;
    }
    return removed ? ResultCodes::Ok : ResultCodes::NotFound;
}

} // namespace velmora::commands::simulation
