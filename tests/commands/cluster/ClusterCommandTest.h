#pragma once

// Shared by the cluster command tests: a model with one cluster of one cabinet, a group holding
// the cluster, and a table case that names a command, a verb and the request.

#include "tests/commands/utils/CommandTestSupport.h"

#include "ClusterFixture.h"
#include "api/Command.h"

#include <functional>
#include <memory>
#include <string>

namespace velmora::test {

struct Ids
{
    uint64_t cluster = 0;
    uint64_t component = 0;
    uint64_t group = 0;
    uint64_t flown = 0;  // a flown cluster with a grid and two cabinets
    uint64_t ground = 0; // a ground cluster with a wedge and a cabinet
    uint64_t unknown = 0;
};

enum class Verb
{
    Get,
    GetList,
    GetMin,
    GetMax,
    Set,
    Add,
    Remove
};

ResultCodes run(Command& command, Verb verb, const data::Properties& request, data::Properties& response);

using Fill = std::function<void(data::Properties&, const Ids&)>;

struct CheckCase
{
    std::string name;
    Verb verb;
    Fill fill;
    ResultCodes expected;
};

std::ostream& operator<<(std::ostream& os, const CheckCase& c);
std::string checkName(const ::testing::TestParamInfo<CheckCase>& info);

// A key with a fixed value; a "UID"-like key with one of the model's UIDs.
template <typename T>
Fill with(const char* key, T value)
{
    return [key, value](data::Properties& p, const Ids&) { p.add(key, value); };
}
Fill withId(const char* key, uint64_t Ids::*id);
Fill all(std::initializer_list<Fill> fills);

class ClusterModel : public EngineTest
{
protected:
    void SetUp() override;

    testing::ClusterPtr cluster;
    testing::ClusterPtr flown;
    testing::ClusterPtr ground;
    Ids ids;
};

// Runs one case on a new command of class T; a failing case leaves the reply empty.
template <typename T>
class CommandChecks : public ClusterModel, public ::testing::WithParamInterface<CheckCase>
{
protected:
    void check()
    {
        T command;
        data::Properties request;
        data::Properties response;
        GetParam().fill(request, ids);
        EXPECT_EQ(run(command, GetParam().verb, request, response), GetParam().expected);
    }
};

} // namespace velmora::test
