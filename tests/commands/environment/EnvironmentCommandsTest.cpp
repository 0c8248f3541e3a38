/*
 * Exercises the temperature, humidity, air loss and speed of sound commands against the one
 * process-wide acoustics environment. Each test resets that shared environment, builds a request,
 * calls one verb, and checks the result code, the reply and the value the environment then holds.
 * A parameterised suite sends Set requests for the two bounded values: inside the range, at and
 * past each edge, missing, mistyped and non-finite. Other tests check change notification, the
 * link from temperature to speed of sound, the bool-only air loss flag, and which verbs answer
 * NotImplemented.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "acoustics/Environment.h"
#include "commands/environment/AirLossCommands.h"
#include "commands/environment/HumidityCommands.h"
#include "commands/environment/SpeedOfSoundCommands.h"
#include "commands/environment/TemperatureCommands.h"
#include "core/IChangeListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velmora::test {
namespace {

using namespace commands::environment;

// Shorthand for the singleton that every command here reads and writes, so the tests and the
// commands see the same state.
acoustics::Environment& environment()
{
    return acoustics::Environment::instance();
}

// Counts the environment's change messages.
struct ChangeCounter : IChangeListener
{
    // Counts every message and ignores its contents; the test only needs to know whether any
    // message arrived.
    void OnChangeMsg(ChangeMsg*) override { ++changes; }
    int changes = 0;
};

class EnvironmentCommands : public testing::Test
{
protected:
    // The environment is process-wide: every test starts from the values of a new process.
    void SetUp() override { environment().set(true, 22.0, 50.0); }
    // Reset again on the way out, so tests outside this fixture that share the process also start
    // from these values.
    void TearDown() override { environment().set(true, 22.0, 50.0); }

    // Calls one read-only verb through a member pointer with an empty request and returns the
    // named number from the reply. The value starts as NaN, which never compares equal, so a
    // missing key also fails the caller's comparison instead of passing on a default.
    static double read(const Command& command, const char* key, ResultCodes (Command::*verb)(const data::Properties&, data::Properties&) const)
    {
        data::Properties request;
        data::Properties response;
        EXPECT_EQ((command.*verb)(request, response), ResultCodes::Ok) << key;
        double value = std::nan("");
        EXPECT_TRUE(response.getValue(key, value)) << key;
        return value;
    }
};

// Temperature runs from -40 to 60 and starts at 22; humidity runs from 0 to 100 and starts at 50,
// the values SetUp writes.
TEST_F(EnvironmentCommands, GetMinMax_AnswerTheLimitsAndStartValues)
{
    const TemperatureCommands temperature;
    const HumidityCommands humidity;
    EXPECT_EQ(read(temperature, "Temperature", &Command::executeGet), 22.0);
    EXPECT_EQ(read(temperature, "Temperature", &Command::executeGetMin), -40.0);
    EXPECT_EQ(read(temperature, "Temperature", &Command::executeGetMax), 60.0);
    EXPECT_EQ(read(humidity, "Humidity", &Command::executeGet), 50.0);
    EXPECT_EQ(read(humidity, "Humidity", &Command::executeGetMin), 0.0);
    EXPECT_EQ(read(humidity, "Humidity", &Command::executeGetMax), 100.0);

    const AirLossCommands airLoss;
    data::Properties request;
    data::Properties response;
    // Air loss is a bool, so it is read here directly rather than through read, which only returns
    // doubles.
    ASSERT_EQ(airLoss.executeGet(request, response), ResultCodes::Ok);
    bool useAirLoss = false;
    EXPECT_TRUE(response.getValue("AirLoss", useAirLoss));
    EXPECT_TRUE(useAirLoss);
}

// One Set request of a bounded value: what the request holds, the code, the value then in effect
// and the value the reply must carry (NaN: the reply stays empty).
struct SetCase
{
    std::string name;
    std::string key;
    PropertyVariant value; // index 0 with a "missing" name: no key at all
    bool present;
    ResultCodes expected;
    // NaN here means the environment must still hold the value it had before the request.
    double inEffect;
    double replied;
};

// Lets gtest print a case by its name in failure messages instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const SetCase& c)
{
    return os << c.name;
}

class BoundedSet : public EnvironmentCommands, public testing::WithParamInterface<SetCase>
{
};

TEST_P(BoundedSet, AppliesClampsOrRefuses)
{
    const SetCase& c = GetParam();
    TemperatureCommands temperature;
    HumidityCommands humidity;
    // One Command reference picks the command by key, so the same body tests both bounded values;
    // the static_cast gives the conditional operator a common type.
    Command& command = c.key == "Temperature" ? static_cast<Command&>(temperature) : humidity;
    // Captured before the request so that unchanged cases are checked against the real prior
    // value.
    const double before = c.key == "Temperature" ? environment().getTemperature() : environment().getHumidity();

    data::Properties request;
    data::Properties response;
    // Missing cases add nothing, so the command sees an empty request and must answer BadRequest.
    if (c.present)
        request.add(c.key, c.value);
    EXPECT_EQ(command.executeSet(request, response), c.expected);

    const double now = c.key == "Temperature" ? environment().getTemperature() : environment().getHumidity();
    // Out-of-range values are clamped and applied even though the code is Failed: a request of 80
    // leaves the temperature at 60.
    EXPECT_EQ(now, std::isnan(c.inEffect) ? before : c.inEffect);
    double replied = 0.0;
    // Only the clamped cases answer with the value; accepted and refused requests leave the key
    // out of the reply.
    if (std::isnan(c.replied))
    {
        EXPECT_FALSE(response.contains({ c.key })) << "a reply key was written";
    }
    else
    {
        ASSERT_TRUE(response.getValue(c.key, replied));
        EXPECT_EQ(replied, c.replied);
    }
}

// NaN marks both an unchanged environment and an empty reply in the cases below.
const double unchanged = std::nan("");
const double inf = std::numeric_limits<double>::infinity();

// Only an exact double is accepted: int32, int64, float and string forms of a valid number are
// refused with InvalidArgument, as are NaN and both infinities, and none of them changes the
// value. Humidity 0.0 sits on the lower edge and is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedSet,
    testing::Values(
        SetCase{ "TemperatureInside", "Temperature", 25.0, true, ResultCodes::Ok, 25.0, unchanged },
        SetCase{ "TemperatureAtMax", "Temperature", 60.0, true, ResultCodes::Ok, 60.0, unchanged },
        SetCase{ "TemperatureAtMin", "Temperature", -40.0, true, ResultCodes::Ok, -40.0, unchanged },
        SetCase{ "TemperatureAbove", "Temperature", 80.0, true, ResultCodes::Failed, 60.0, 60.0 },
        SetCase{ "TemperatureBelow", "Temperature", -41.0, true, ResultCodes::Failed, -40.0, -40.0 },
        SetCase{ "TemperatureMissing", "Temperature", false, false, ResultCodes::BadRequest, unchanged, unchanged },
        SetCase{ "TemperatureInt32", "Temperature", int32_t(25), true, ResultCodes::InvalidArgument, unchanged,
                 unchanged },
        SetCase{ "TemperatureFloat", "Temperature", 25.0f, true, ResultCodes::InvalidArgument, unchanged, unchanged },
        SetCase{ "TemperatureString", "Temperature", std::string("25"), true, ResultCodes::InvalidArgument,
                 unchanged, unchanged },
        SetCase{ "TemperatureNaN", "Temperature", std::nan(""), true, ResultCodes::InvalidArgument, unchanged,
                 unchanged },
        SetCase{ "TemperatureInfinite", "Temperature", inf, true, ResultCodes::InvalidArgument, unchanged, unchanged },
        SetCase{ "HumidityInside", "Humidity", 0.0, true, ResultCodes::Ok, 0.0, unchanged },
        SetCase{ "HumidityAbove", "Humidity", 100.5, true, ResultCodes::Failed, 100.0, 100.0 },
        SetCase{ "HumidityBelow", "Humidity", -1.0, true, ResultCodes::Failed, 0.0, 0.0 },
        SetCase{ "HumidityMissing", "Humidity", false, false, ResultCodes::BadRequest, unchanged, unchanged },
        SetCase{ "HumidityInt64", "Humidity", int64_t(40), true, ResultCodes::InvalidArgument, unchanged, unchanged },
        SetCase{ "HumidityNegativeInfinite", "Humidity", -inf, true, ResultCodes::InvalidArgument, unchanged,
                 unchanged },
        SetCase{ "HumidityNaN", "Humidity", std::nan(""), true, ResultCodes::InvalidArgument, unchanged,
                 unchanged }),
    [](const testing::TestParamInfo<SetCase>& info) { return info.param.name; });

// NaN is refused before any change, so the listener must see no message. It is removed before the
// count is checked, so the counter on the stack does not stay registered.
TEST_F(EnvironmentCommands, NonFiniteSet_NotifiesNobody)
{
    ChangeCounter counter;
    environment().AddListener(&counter, ChangeAspect::DefaultChangeAspect());
    TemperatureCommands temperature;
    data::Properties request;
    data::Properties response;
    request.add("Temperature", std::nan(""));
    EXPECT_EQ(temperature.executeSet(request, response), ResultCodes::InvalidArgument);
    environment().RemoveListener(&counter);
    EXPECT_EQ(counter.changes, 0);
}

// Only the direction is checked: raising the temperature from 22 to 25 must raise the speed of
// sound read back through its own command.
TEST_F(EnvironmentCommands, TemperatureSet_ChangesTheSpeedOfSound)
{
    const SpeedOfSoundCommands speed;
    const double before = read(speed, "SpeedOfSound", &Command::executeGet);
    TemperatureCommands temperature;
    data::Properties request;
    data::Properties response;
    request.add("Temperature", 25.0);
    ASSERT_EQ(temperature.executeSet(request, response), ResultCodes::Ok);
    EXPECT_GT(read(speed, "SpeedOfSound", &Command::executeGet), before);
}

// The cases run in order on one environment. The starting true survives the missing and int32
// requests, false sticks when sent twice, and true restores it.
TEST_F(EnvironmentCommands, AirLossSet_TakesOnlyABool)
{
    AirLossCommands airLoss;
    struct Case
    {
        const char* name;
        std::function<void(data::Properties&)> fill;
        ResultCodes expected;
        bool after;
    };
    // The first false uses the lowercase key "airloss", and the test expects it to be accepted.
    const std::vector<Case> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest, true },
        { "int32 0", [](data::Properties& p) { p.add("AirLoss", int32_t(0)); }, ResultCodes::InvalidArgument, true },
        { "false", [](data::Properties& p) { p.add("airloss", false); }, ResultCodes::Ok, false },
        { "false again", [](data::Properties& p) { p.add("AirLoss", false); }, ResultCodes::Ok, false },
        { "true", [](data::Properties& p) { p.add("AirLoss", true); }, ResultCodes::Ok, true },
    };
    for (const Case& c : cases)
    {
        data::Properties request;
        data::Properties response;
        c.fill(request);
        EXPECT_EQ(airLoss.executeSet(request, response), c.expected) << c.name;
        EXPECT_EQ(environment().getUseAirLoss(), c.after) << c.name;
        // Set never echoes the flag, whatever its outcome.
        EXPECT_FALSE(response.contains({ "AirLoss" })) << c.name;
    }
}

// The same request, carrying a plausible SpeedOfSound value, is sent to every command; GetList,
// Add and Remove are refused by all four.
TEST_F(EnvironmentCommands, VerbsNotAnswered_Give501)
{
    AirLossCommands airLoss;
    HumidityCommands humidity;
    SpeedOfSoundCommands speed;
    TemperatureCommands temperature;
    data::Properties request;
    data::Properties response;
    request.add("SpeedOfSound", 340.0);
    for (Command* command : std::initializer_list<Command*>{ &airLoss, &humidity, &speed, &temperature })
    {
        EXPECT_EQ(command->executeGetList(request, response), ResultCodes::NotImplemented);
        EXPECT_EQ(command->executeAdd(request, response), ResultCodes::NotImplemented);
        EXPECT_EQ(command->executeRemove(request, response), ResultCodes::NotImplemented);
    }
    // Speed of sound also refuses Set and Max, and air loss refuses Min.
    EXPECT_EQ(airLoss.executeGetMin(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(speed.executeGetMax(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(speed.executeSet(request, response), ResultCodes::NotImplemented);
}

} // namespace
} // namespace velmora::test
