#pragma once

#include "api/ResultCodes.h"
#include "api/communication/ClientConnection.h"

#include <memory>

namespace velmora::communication {

// A connection accepted by the server: every frame is a request, answered with exactly one reply
// on the same connection before the next frame is read.
class ServerConnection : public ClientConnection
{
public:
    using ClientConnection::ClientConnection;
    ~ServerConnection() override;

protected:
    void connectionLost() override;
    // Parses, checks and executes the request and sends its reply. A request that cannot be
    // parsed is answered 400, an unsupported MessageVersion or ApiVersion 401; an exception of
    // the parser or of a command is answered 500 and the connection serves on.
    void messageReceived(const juce::MemoryBlock& frame) override;

private:
    std::shared_ptr<data::ApiClientMessage> respond(const juce::MemoryBlock& frame, std::uint64_t& messageId);
    static std::shared_ptr<data::ApiClientMessage> errorReply(ResultCodes code, std::uint64_t messageId);
};

} // namespace velmora::communication
