// When the server's connection hands freed memory back: after a large request or reply, once
// the peer pauses, and never after small frames. A trim is seen as the heap's count of noted
// releases starting anew.

#include "InProcessServer.h"
#include "TestClient.h"

#include "api/communication/Server.h"
#include "core/HeapRelease.h"
#include "tests/api/communication/MakeRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

namespace velmora::test {
namespace {

using HeapTrim = InProcessServerSuite;

// An echo request carrying blobSize bytes, answered with the same.
std::shared_ptr<communication::data::ApiClientMessage> echo(std::size_t blobSize)
{
    auto request = makeRequest(42, 1, 1, 1);
    request->getParams()->add("Blob", std::string(blobSize, 'b'));
    return request;
}

TEST_F(HeapTrim, LargeFrameIsFollowedByATrimOnceThePeerPausesAndSmallFramesNever)
{
    TestClient client;
    ASSERT_NO_FATAL_FAILURE(connectToServer(client));
    HeapRelease::trimNow();
    HeapRelease::noteReleased(1000);

    const struct
    {
        std::size_t blob;
        std::size_t pendingAfterPause;
    } cases[] = { { 100, 1000 }, { 64 * 1024, 1000 }, { 2 << 20, 0 } };
    for (const auto& c : cases)
    {
        const auto reply = client.roundTrip(*echo(c.blob));
        ASSERT_NE(reply, nullptr) << c.blob;
        std::string blob;
        ASSERT_TRUE(reply->getParams()->getValue("Blob", blob)) << c.blob;
        EXPECT_EQ(blob.size(), c.blob);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(HeapRelease::pendingBytes(), c.pendingAfterPause) << "echo of " << c.blob << " bytes";
    }
}

} // namespace
} // namespace velmora::test
