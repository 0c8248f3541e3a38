#pragma once

// The API server started inside the test process, so that a test can reach the engine behind the
// wire directly (results injected, filters read back) while a client talks to it over TCP.

#include "TestClient.h"

#include "api/communication/Server.h"
#include "commands/AvoApi_v1.h"

#include <gtest/gtest.h>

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

// A suite whose server runs in the test process from its first test to its last.
class InProcessServerSuite : public testing::Test
{
protected:
    static void SetUpTestSuite() { startServerInProcess(); }
    static void TearDownTestSuite() { communication::Server::instance().stop(); }

    static void connectToServer(TestClient& client)
    {
        ASSERT_TRUE(communication::Server::instance().isRunning());
        ASSERT_TRUE(client.connect(communication::Server::instance().getPort()));
    }
};

} // namespace velmora::test
