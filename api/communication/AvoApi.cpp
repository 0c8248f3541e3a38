/*
 * Runs one API request against this version's registry. executeCommand builds a response whose
 * header echoes the request's ids and carries this API's version. It looks up the (subject,
 * property) key and passes the request params and the response params to the verb that the
 * CommandId selects. The command's own lock covers recording the requester and, unless the command
 * reports that it does not read the ids, the verb too. In this file, the API's lock guards the
 * version and the command count.
 */
#include "api/communication/AvoApi.h"

#include "api/CommandId.h"
#include "api/communication/data/ApiClientHeader.h"
#include "api/communication/data/ApiClientMessage.h"
#include "api/communication/data/PropertiesEx.h"

#include <mutex>

namespace velmora::communication {

namespace {

// Turns the numeric CommandId into the matching call on command.
ResultCodes dispatch(Command& command, std::uint32_t commandId, const velmora::data::Properties& request,
                     velmora::data::Properties& response)
{
    // Any id outside 1 to 7, such as 0 or 8, matches no case and falls to UnknownCommand without
    // calling the command.
    switch (static_cast<CommandId>(commandId))
    {
    case CommandId::Get: return command.executeGet(request, response);
    case CommandId::Set: return command.executeSet(request, response);
    case CommandId::GetMin: return command.executeGetMin(request, response);
    case CommandId::GetMax: return command.executeGetMax(request, response);
    case CommandId::Add: return command.executeAdd(request, response);
    case CommandId::Remove: return command.executeRemove(request, response);
    case CommandId::GetList: return command.executeGetList(request, response);
    }
    return ResultCodes::UnknownCommand;
}

} // namespace

void AvoApi::setApiVersion(unsigned int version)
{
    std::lock_guard<const Lock> guard(lock);
    apiVersion = version;
}

unsigned int AvoApi::getApiVersion() const
{
    std::lock_guard<const Lock> guard(lock);
    return apiVersion;
}

// Reads the registry without the lock, which is only sound once initialize has finished filling
// it.
std::shared_ptr<Command> AvoApi::findCommand(const CommandKey& key) const
{
    const auto found = registry.find(key);
    return found == registry.end() ? nullptr : found->second;
}

std::size_t AvoApi::getCommandCount() const
{
    std::lock_guard<const Lock> guard(lock);
    return registry.size();
}

std::shared_ptr<data::ApiClientMessage> AvoApi::executeCommand(std::shared_ptr<data::ApiClientMessage> request,
                                                               unsigned long long connectionId)
{
    // Every header field starts at 0, so a null request still yields a complete response, with
    // MessageId and command fields 0.
    auto response = std::make_shared<data::ApiClientMessage>();
    const auto responseHeader = response->getHeader();
    responseHeader->setMessageId(0);
    responseHeader->setApiVersion(getApiVersion());
    responseHeader->setCommandSubject(0);
    responseHeader->setCommandProperty(0);
    responseHeader->setCommandId(0);

    // The response is private to this call, so the command writes its results straight into it.
    data::PropertiesEx& output = *response->getParams();
    // The result stays BadRequest only when there is no request at all.
    ResultCodes result = ResultCodes::BadRequest;
    if (request)
    {
        const auto requestHeader = request->getHeader();
        const std::uint64_t messageId = requestHeader->getMessageId();
        const std::uint32_t subject = requestHeader->getCommandSubject();
        const std::uint32_t property = requestHeader->getCommandProperty();
        const std::uint32_t commandId = requestHeader->getCommandId();
        responseHeader->setMessageId(messageId);
        responseHeader->setCommandSubject(subject);
        responseHeader->setCommandProperty(property);
        responseHeader->setCommandId(commandId);

        // The registry is complete before this object is handed out, so it is read unlocked.
        const auto found = registry.find(CommandKey(subject, property));
        // A key registered with a null command is answered like a missing one.
        if (found == registry.end() || !found->second)
        {
            result = ResultCodes::UnknownCommand;
        }
        else
        {
            Command& command = *found->second;
            const auto params = request->getParams();
            // Held from recording the requester until the verb returns, so the verb sees the ids
            // of its own request even when two connections call it at once.
            std::unique_lock<const Lock> commandGuard(command.getLock());
            command.setRequester(connectionId, messageId);
            // The ids are recorded under the lock either way; only commands that never read them
            // release it before the verb runs.
            if (!command.readsRequester())
                commandGuard.unlock();
            result = dispatch(command, commandId, *params, output);
        }
    }

    // Set after the ids, so an unknown key still echoes the request's fields alongside
    // UnknownCommand.
    responseHeader->setResultCode(result);
    return response;
}

} // namespace velmora::communication
