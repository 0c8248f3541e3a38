#pragma once

#include "RunnerProcess.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

// One AVORunner for a whole test suite (Suite names the fixture, so each suite has its own), and
// a fresh connection for every test; after each test the server must still be alive. A suite
// that needs its server started otherwise (its devices, say) hides runnerOptions.
template <typename Suite>
class RunnerSuite : public testing::Test
{
protected:
    static RunnerProcess::Options runnerOptions() { return {}; }
    static void SetUpTestSuite() { runner = std::make_unique<RunnerProcess>(Suite::runnerOptions()); }
    static void TearDownTestSuite() { runner.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(runner->isServing());
        ASSERT_TRUE(client.connect(runner->getPort()));
    }
    void TearDown() override { EXPECT_TRUE(runner->isAlive()) << runner->standardError(); }

    static inline std::unique_ptr<RunnerProcess> runner;
    TestClient client;
};

// An AVORunner of its own for every test, for suites whose tests fix process-wide state (the
// database folders); after each test the server must still be alive.
class RunnerPerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        runner = std::make_unique<RunnerProcess>();
        ASSERT_TRUE(runner->isServing());
        ASSERT_TRUE(client.connect(runner->getPort()));
    }
    void TearDown() override { EXPECT_TRUE(runner->isAlive()) << runner->standardError(); }

    std::unique_ptr<RunnerProcess> runner;
    TestClient client;
};

} // namespace velmora::test
