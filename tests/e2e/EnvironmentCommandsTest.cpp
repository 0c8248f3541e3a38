/*
 * Checks the system version property and the environment properties of a running server:
 * temperature, humidity, air loss and speed of sound. Every request goes through one
 * CommandSession. SetUp writes temperature 22, humidity 50 and air loss on before each test, and
 * each test then drives Set, Get, GetMin and GetMax through the set and read helpers. Numbers out
 * of range are clamped, and the reply is Failed and carries the clamped value. Wrong types,
 * non-finite numbers and a missing key are refused and leave the stored value as it was.
 */
#include "CommandKeys.h"
#include "CommandSession.h"
#include "RunnerSuite.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::test {
namespace {

// Subject and property numbers as the server reads them. The version property belongs to the
// system subject; the others are sent under environmentSubject.
constexpr std::uint32_t systemSubject = 1;
constexpr std::uint32_t version = 10, airLoss = 2, humidity = 3, speedOfSound = 4;

// One AVORunner for the suite; each test starts from the environment of a new process.
class EnvironmentCommands : public RunnerSuite<EnvironmentCommands>
{
protected:
    void SetUp() override
    {
        RunnerSuite::SetUp();
        if (HasFatalFailure())
            return;
        // Every one of these Sets must succeed, so each test begins from the same temperature,
        // humidity and air loss, whatever the previous test stored.
        ASSERT_EQ(set(temperature, "Temperature", 22.0).result, 1u);
        ASSERT_EQ(set(humidity, "Humidity", 50.0).result, 1u);
        ASSERT_EQ(session.call(environmentSubject, airLoss, CommandId::Set, [](Params& p) { p.add("AirLoss", true); })
                      .result,
                  1u);
    }

    // Sends one key with a value of any variant type, so tests can send wrong types on purpose.
    // The whole Reply is returned, with its result code and any echoed value.
    Reply set(std::uint32_t property, const char* key, PropertyVariant value)
    {
        return session.call(environmentSubject, property, CommandId::Set, [&](Params& p) { p.add(key, value); });
    }
    // Reads the value under key with Get, GetMin or GetMax. A failing result is reported together
    // with the key, but the value is still read from the reply.
    double read(std::uint32_t property, const char* key, CommandId verb = CommandId::Get)
    {
        const Reply reply = session.call(environmentSubject, property, verb);
        EXPECT_EQ(reply.result, 1u) << key;
        return reply.value<double>(key);
    }

    CommandSession session{ client };
};


TEST_F(EnvironmentCommands, Version_AnswersTheEngineVersionText)
{
    // An unknown extra parameter is ignored rather than refused, and it is not echoed back.
    const Reply reply = session.call(systemSubject, version, CommandId::Get, [](Params& p) { p.add("Ignored", 1.0); });
    ASSERT_EQ(reply.result, 1u);
    EXPECT_EQ(reply.value<std::string>("Version"), "8.5.0+0");
    EXPECT_FALSE(reply.has("Ignored"));
    EXPECT_EQ(session.call(systemSubject, version, CommandId::Set).result, code(ResultCodes::NotImplemented));
}

TEST_F(EnvironmentCommands, Limits_AndStartValues)
{
    EXPECT_EQ(read(temperature, "Temperature"), 22.0);
    EXPECT_EQ(read(temperature, "Temperature", CommandId::GetMin), -40.0);
    EXPECT_EQ(read(temperature, "Temperature", CommandId::GetMax), 60.0);
    EXPECT_EQ(read(humidity, "Humidity"), 50.0);
    EXPECT_EQ(read(humidity, "Humidity", CommandId::GetMin), 0.0);
    EXPECT_EQ(read(humidity, "Humidity", CommandId::GetMax), 100.0);
    const Reply air = session.call(environmentSubject, airLoss, CommandId::Get);
    ASSERT_EQ(air.result, 1u);
    EXPECT_TRUE(air.value<bool>("AirLoss"));
}

TEST_F(EnvironmentCommands, TemperatureSet_AppliesClampsAndRefuses)
{
    const double speedBefore = read(speedOfSound, "SpeedOfSound");
    const Reply inside = set(temperature, "Temperature", 25.0);
    EXPECT_EQ(inside.result, 1u);
    // An accepted in-range Set answers success and echoes no value. The clamped answers below do
    // carry one.
    EXPECT_FALSE(inside.has("Temperature"));
    EXPECT_EQ(read(temperature, "Temperature"), 25.0);
    // Speed of sound has no Set of its own, but it changes when the temperature changes.
    EXPECT_NE(read(speedOfSound, "SpeedOfSound"), speedBefore);

    // 80 is above the 60 maximum. The reply is Failed, yet the clamped 60 is both echoed and
    // stored.
    const Reply above = set(temperature, "Temperature", 80.0);
    EXPECT_EQ(above.result, code(ResultCodes::Failed));
    EXPECT_EQ(above.value<double>("Temperature"), 60.0);
    EXPECT_EQ(read(temperature, "Temperature"), 60.0);
    const Reply below = set(temperature, "Temperature", -41.0);
    EXPECT_EQ(below.result, code(ResultCodes::Failed));
    EXPECT_EQ(below.value<double>("Temperature"), -40.0);

    // The value must be a finite double. An int32 of the same value, a string, NaN and infinity
    // are each refused.
    EXPECT_EQ(set(temperature, "Temperature", int32_t(25)).result, code(ResultCodes::InvalidArgument));
    EXPECT_EQ(set(temperature, "Temperature", std::string("25")).result, code(ResultCodes::InvalidArgument));
    EXPECT_EQ(set(temperature, "Temperature", std::nan("")).result, code(ResultCodes::InvalidArgument));
    EXPECT_EQ(set(temperature, "Temperature", std::numeric_limits<double>::infinity()).result,
              code(ResultCodes::InvalidArgument));
    // Sending no Temperature key at all is a BadRequest, not an InvalidArgument.
    EXPECT_EQ(session.call(environmentSubject, temperature, CommandId::Set).result, code(ResultCodes::BadRequest));
    // The value is still the -40 stored by the clamped below-range Set, so none of the five
    // refused requests wrote anything.
    EXPECT_EQ(read(temperature, "Temperature"), -40.0) << "a refused value changed the temperature";
}

TEST_F(EnvironmentCommands, HumidityAndAirLossSet)
{
    // 100.5 clamps to the 100 maximum, and the clamped value is echoed.
    EXPECT_EQ(set(humidity, "Humidity", 100.5).value<double>("Humidity"), 100.0);
    const Reply below = set(humidity, "Humidity", -1.0);
    EXPECT_EQ(below.result, code(ResultCodes::Failed));
    EXPECT_EQ(below.value<double>("Humidity"), 0.0);
    // The 0 minimum itself is accepted with success, not Failed.
    EXPECT_EQ(set(humidity, "Humidity", 0.0).result, 1u);
    EXPECT_EQ(set(humidity, "Humidity", -std::numeric_limits<double>::infinity()).result,
              code(ResultCodes::InvalidArgument));
    EXPECT_EQ(read(humidity, "Humidity"), 0.0);

    // AirLoss takes only a bool, so an int32 0 is refused.
    EXPECT_EQ(set(airLoss, "AirLoss", int32_t(0)).result, code(ResultCodes::InvalidArgument));
    EXPECT_EQ(set(airLoss, "AirLoss", false).result, 1u);
    EXPECT_FALSE(session.call(environmentSubject, airLoss, CommandId::Get).value<bool>("AirLoss"));
}

TEST_F(EnvironmentCommands, VerbsNotAnswered_Give501)
{
    const std::uint32_t notImplemented = code(ResultCodes::NotImplemented);
    EXPECT_EQ(session.call(environmentSubject, airLoss, CommandId::GetMin).result, notImplemented);
    EXPECT_EQ(session.call(environmentSubject, speedOfSound, CommandId::GetMax).result, notImplemented);
    EXPECT_EQ(session.call(environmentSubject, speedOfSound, CommandId::Set).result, notImplemented);
    EXPECT_EQ(session.call(environmentSubject, temperature, CommandId::GetList).result, notImplemented);
    EXPECT_EQ(session.call(environmentSubject, humidity, CommandId::Add).result, notImplemented);
}

} // namespace
} // namespace velmora::test
