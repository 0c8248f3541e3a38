/*
 * Checks the hit-test mode commands on an EngineTest engine. GetList names the modes, Get answers
 * the current one under Name, and Set switches it by name. The fixture's name() helper reads the
 * mode back after each Set, so a case can see both the code and the mode it left. SetUp puts the
 * engine back to None before each test, because the Set cases depend on starting from it.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "commands/model/HitTestCommands.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

using commands::model::HitTestCommands;
using Mode = ITAVO::HitTestMode;

class HitTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine->setHitTestMode(Mode::None); // Clear leaves the mode alone
    }

    std::string name()
    {
        data::Properties request;
        data::Properties response;
        EXPECT_EQ(command.executeGet(request, response), ResultCodes::Ok);
        std::string value;
        EXPECT_TRUE(response.getValue("Name", value));
        return value;
    }

    HitTestCommands command;
};

TEST_F(HitTest, GetList_NamesAllThreeModes)
{
    data::Properties request;
    data::Properties response;
    ASSERT_EQ(command.executeGetList(request, response), ResultCodes::Ok);
    std::vector<std::string> names;
    ASSERT_TRUE(response.getValue("Names", names));
    EXPECT_EQ(names, (std::vector<std::string>{ "None", "ClusterMid", "PerCabinet" }));
}

TEST_F(HitTest, Set_TakesTheTwoTestingModesInAnyCase)
{
    struct Case
    {
        const char* name;
        std::function<void(data::Properties&)> fill;
        ResultCodes expected;
        const char* after;
    };
    // Makes a filler that sends the given text as a string under Name.
    const auto text = [](const char* s) { return [s](data::Properties& p) { p.add("Name", std::string(s)); }; };
    // The cases share one engine and run in order, so each expected mode is whatever the last
    // accepted Set left. None is listed but refused, names match in any case but not with extra
    // blanks, and a refused Set keeps the mode it found.
    const std::vector<Case> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest, "None" },
        { "int32", [](data::Properties& p) { p.add("Name", int32_t(2)); }, ResultCodes::BadRequest, "None" },
        { "None", text("None"), ResultCodes::InvalidArgument, "None" },
        { "PERCABINET", text("PERCABINET"), ResultCodes::Ok, "PerCabinet" },
        { "clustermid", text("clustermid"), ResultCodes::Ok, "ClusterMid" },
        { "None after a mode", text("None"), ResultCodes::InvalidArgument, "ClusterMid" },
        { "trailing blank", text("PerCabinet "), ResultCodes::InvalidArgument, "ClusterMid" },
        { "PerCabinet", text("PerCabinet"), ResultCodes::Ok, "PerCabinet" },
    };
    EXPECT_EQ(name(), "None");
    for (const Case& c : cases)
    {
        data::Properties request;
        data::Properties response;
        c.fill(request);
        EXPECT_EQ(command.executeSet(request, response), c.expected) << c.name;
        // Set answers nothing under Name, whatever the outcome.
        EXPECT_FALSE(response.contains({ "Name" })) << c.name;
        EXPECT_EQ(name(), c.after) << c.name;
    }
}

TEST_F(HitTest, OtherVerbsGive501)
{
    data::Properties request;
    data::Properties response;
    EXPECT_EQ(command.executeAdd(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeRemove(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeGetMin(request, response), ResultCodes::NotImplemented);
}

} // namespace
} // namespace velmora::test
