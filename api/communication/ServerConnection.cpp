/*
 * Answers each frame from a client with exactly one reply. respond parses the frame, takes the
 * queued request, checks message and API version and runs the command. messageReceived wraps
 * respond so that an exception or a null reply becomes a logged InternalError reply. errorReply
 * builds the bare replies that carry only a message id and a result code.
 */
#include "api/communication/ServerConnection.h"

#include "api/communication/AvoApiFactory.h"
#include "api/communication/ServerLog.h"
#include "api/communication/data/ApiClientHeader.h"
#include "api/communication/data/ApiClientMessage.h"

#include <exception>

namespace velmora::communication {

ServerConnection::~ServerConnection()
{
    ServerLog::write(ServerLog::threadPrefix() + "(Server) Connection terminated. ID=" + std::to_string(getId()), true);
    disconnect();
}

void ServerConnection::connectionLost()
{
    ServerLog::write(ServerLog::threadPrefix() + "(Server) Connection lost. ID=" + std::to_string(getId()), true);
    ClientConnection::connectionLost();
}

std::shared_ptr<data::ApiClientMessage> ServerConnection::errorReply(ResultCodes code, std::uint64_t messageId)
{
    auto reply = std::make_shared<data::ApiClientMessage>();
    reply->getHeader()->setMessageId(messageId);
    reply->getHeader()->setResultCode(code);
    return reply;
}

void ServerConnection::messageReceived(const juce::MemoryBlock& frame)
{
    // Stays 0 until respond reads the header, so a failure before that point is logged and
    // answered with message id 0.
    std::uint64_t messageId = 0;
    std::shared_ptr<data::ApiClientMessage> reply;
    std::string failure;
    try
    {
        reply = respond(frame, messageId);
    }
    catch (const std::exception& e)
    {
        failure = e.what();
    }
    catch (...)
    {
        failure = "unknown exception";
    }
    if (!reply)
    {
        if (failure.empty())
            failure = "no response";
        ServerLog::write(ServerLog::threadPrefix() + "Request failed (message id = " + std::to_string(messageId)
                             + "): " + failure + ". ID=" + std::to_string(getId()),
                         false);
        // Drops any requests left queued by the failed one, so the next frame's respond takes its
        // own request from the front.
        messages.clear();
        reply = errorReply(ResultCodes::InternalError, messageId);
    }
    send(*reply);
}

std::shared_ptr<data::ApiClientMessage> ServerConnection::respond(const juce::MemoryBlock& frame,
                                                                  std::uint64_t& messageId)
{
    if (!received(frame, &messageId))
        return errorReply(ResultCodes::BadRequest, 0);
    if (messages.empty())
        return errorReply(ResultCodes::InternalError, 0);

    // Popped before the version checks, so a rejected request never stays in the queue.
    std::shared_ptr<data::ApiClientMessage> request(std::move(messages.front()));
    messages.pop_front();
    const auto header = request->getHeader();
    messageId = header->getMessageId();

    if (header->getMessageVersion() != 1)
        return errorReply(ResultCodes::UnsupportedVersion, messageId);
    const auto api = AvoApiFactory::instance().getApi(header->getApiVersion());
    if (!api)
        return errorReply(ResultCodes::UnsupportedVersion, messageId);
    // A null reply from the command is turned into an InternalError reply by messageReceived.
    return api->executeCommand(request, getId());
}

} // namespace velmora::communication
