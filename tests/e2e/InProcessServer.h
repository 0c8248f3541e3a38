#pragma once

// The API server started inside the test process, so that a test can reach the engine behind the
// wire directly (results injected, filters read back) while a client talks to it over TCP.

#include "api/communication/Server.h"
#include "commands/AvoApi_v1.h"

namespace velmora::test {

// Prepares the process as the server executable does, registers the API and listens on a free
// port of the loopback interface; true when the server runs.
inline bool startServerInProcess()
{
    communication::Server::prepareProcess();
    communication::AvoApi_v1::registerWithFactory();
    auto& server = communication::Server::instance();
    server.initialize("127.0.0.1", 0);
    server.start();
    return server.isRunning();
}

} // namespace velmora::test
