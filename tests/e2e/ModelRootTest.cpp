#include "CommandKeys.h"
#include "CommandSession.h"
#include "RunnerSuite.h"
#include "TestClient.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// A runner of its own, so that nothing has changed the model root's settings yet.
class ModelRoot : public RunnerSuite<ModelRoot>
{
protected:
    CommandSession session{ client };
};

TEST_F(ModelRoot, NewServerAnswersTheSystemDefaults)
{
    EXPECT_EQ(session.call(simulation, stimulus, CommandId::Get).value<std::string>("ActiveStimulus"), "AES2");
    EXPECT_EQ(session.call(simulation, driveLevel, CommandId::Get).value<double>("DriveLevel"), -14.0);
}

} // namespace
} // namespace velmora::test
