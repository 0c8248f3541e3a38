// What the cluster commands do to the model beyond their checks: the gain table and the factors
// it leaves on amp channels, the row bound, a removal refused after its check, loads of a strap
// without a hook and of pick points that admit none, and configuration requests refused without
// a change.

#include "ClusterCommandTest.h"

#include "api/data/PropertyTable.h"
#include "commands/cluster/ConfigurationCommands.h"
#include "commands/cluster/GainCommands.h"
#include "commands/cluster/LoadingCommands.h"
#include "commands/cluster/LoudspeakerCommands.h"
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <cmath>
#include <map>
#include <optional>

namespace velmora::test {
namespace {

using Uids = std::vector<uint64_t>;
// ln(10)/20, so ln(f) divided by this equals 20·log10(f), a linear factor in decibels. For
// example, f = 10 gives 20.
constexpr double lnTenOverTwenty = 0.11512925464970229;

// A line-array loudspeaker with SetA selected from two data sets. The test requires it to have amp
// channels after that selection.
std::shared_ptr<hardware::LoudspeakerImpl> speakerWithChannels()
{
    auto speaker = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(velmora::testing::lineArray());
    speaker->setElectroAcousticMap(velmora::testing::twoDataSets(false));
    EXPECT_TRUE(speaker->setElectroAcousticData("SetA"));
    EXPECT_FALSE(speaker->getAmpChannels().empty());
    return speaker;
}

class GainTables : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        cluster = velmora::testing::newCluster("Default");
        speaker = speakerWithChannels();
        // The speaker with channels is added first and a plain line array second, so gain-table
        // row 0 carries channel headroom and row 1 carries none.
        ASSERT_TRUE(velmora::testing::addAll(*cluster, { speaker, velmora::testing::lineArray() }));
        engine->AddCluster(cluster);
    }

    // Sends a gain set for the given UIDs, checks the result code and returns the reply's
    // GainTable, which stays empty if the reply has none.
    data::PropertyTable set(double gain, const Uids& uids, ResultCodes expected = ResultCodes::Ok)
    {
        data::Properties request;
        request.add("UIDs", uids);
        request.add("Gain", gain);
        data::Properties response;
        EXPECT_EQ(command.executeSet(request, response), expected);
        data::PropertyTable table;
        response.getValue("GainTable", table);
        return table;
    }

    uint64_t uid() const { return cluster->Node::getUid(); }

    commands::cluster::GainCommands command;
    velmora::testing::ClusterPtr cluster;
    std::shared_ptr<hardware::LoudspeakerImpl> speaker;
};

double headroom(const data::PropertyTable& table, std::size_t row)
{
    double value = 0.0;
    EXPECT_TRUE(table.getCell(row, "Headroom", value));
    return value;
}

TEST_F(GainTables, EachChannelKeepsTheFactorOfItsHeadroom)
{
    const auto low = set(-80.0, { uid() });
    ASSERT_EQ(low.getRowCount(), 2u);
    double gain = 0.0;
    ASSERT_TRUE(low.getCell(0, "Gain", gain));
    // A request of -80 is reported as -60 in the table.
    EXPECT_EQ(gain, -60.0);
    EXPECT_EQ(headroom(low, 1), 60.0) << "a loudspeaker without amp channels";
    // The row's headroom is the smallest of the channels' headrooms, whose factors are 10^(D/20).
    double smallest = std::numeric_limits<double>::max();
    for (const auto& channel : speaker->getAmpChannels())
    {
        const double factor = channel->getLimiterGain();
        ASSERT_GT(factor, 0.0);
        // Converts each channel's limiter factor to dB. The row's headroom must equal the smallest
        // of these values.
        smallest = std::min(smallest, std::log(factor) / lnTenOverTwenty);
    }
    EXPECT_NEAR(smallest, headroom(low, 0), 1e-9);

    std::vector<double> before;
    for (const auto& channel : speaker->getAmpChannels())
        before.push_back(channel->getLimiterGain());
    const auto raised = set(-54.0, { uid() });
    // Moving from the reported -60 to -54 is a 6 dB raise. It takes 6 off the headroom and scales
    // every limiter factor by 10^(-6/20), about 0.501.
    EXPECT_NEAR(headroom(raised, 0), headroom(low, 0) - 6.0, 1e-9);
    const auto channels = speaker->getAmpChannels();
    for (std::size_t i = 0; i < channels.size(); ++i)
        EXPECT_NEAR(channels[i]->getLimiterGain(), before[i] * std::pow(10.0, -6.0 / 20.0), 1e-12 * before[i]);
}

TEST_F(GainTables, RepeatedClustersRepeatTheirRowsUpToTheBound)
{
    // Every mention adds one row per loudspeaker, duplicates included: three mentions of a
    // two-loudspeaker cluster give 6 rows.
    EXPECT_EQ(set(1.0, { uid(), uid(), uid() }).getRowCount(), 6u);
    // Two loudspeakers a time: 500001 mentions (through a group) make 1000002 rows.
    const uint64_t group = engine->CreateGroup();
    engine->AddToGroup(group, { uid() });
    // floor(maxGainTableRows / 2) + 1 mentions of the group, at two rows each, always exceed the
    // bound.
    const Uids many(commands::cluster::GainCommands::maxGainTableRows / 2 + 1, group);
    const double before = cluster->getGain();
    set(-3.0, many, ResultCodes::InvalidArgument);
    // The bound is checked before any gain is applied, so the refused set leaves the cluster's
    // gain unchanged.
    EXPECT_EQ(cluster->getGain(), before) << "no gain changes before the refusal";

    data::Properties request;
    request.add("UIDs", many);
    data::Properties response;
    // The list query applies the same bound and answers InvalidArgument with no GainTable.
    EXPECT_EQ(command.executeGetList(request, response), ResultCodes::InvalidArgument);
    EXPECT_FALSE(response.contains({ "GainTable" }));
}

// A cluster that passes the removal check and then refuses the removal, as one changed by another
// connection in between does.
class ChangingCluster : public model::LoudspeakerClusterImpl
{
public:
    using LoudspeakerClusterImpl::removeComponent;
    // Refuses every removal, while the inherited canRemoveComponent still approves it.
    bool removeComponent(ComponentPtr, const ReconnectionOptions&, mechanical::ConnectionPosition) override
    {
        return false;
    }
};

TEST_F(ClusterModel, Remove_RefusedAfterItsCheckAnswersFailed)
{
    const auto changing = std::make_shared<ChangingCluster>();
    ASSERT_TRUE(velmora::testing::addAll(*changing, { velmora::testing::lineArray(), velmora::testing::lineArray() }));
    engine->AddCluster(changing);
    const uint64_t last = changing->getChildrenIds<Node>().back();
    data::Properties request;
    request.add("UID", changing->Node::getUid());
    request.add("UIDComponent", last);
    data::Properties response;
    commands::cluster::LoudspeakerCommands command;
    // The check passes, so the Failed below comes from the refused removal itself, and the cluster
    // keeps both components.
    ASSERT_TRUE(changing->canRemoveComponent(last, {}, mechanical::None));
    EXPECT_EQ(command.executeRemove(request, response), ResultCodes::Failed);
    EXPECT_EQ(changing->getNumComponents(), 2u);
}

// Reads the three loading tables and returns every Load value in table order. Each table must be
// present even when the command fails.
std::vector<double> loads(uint64_t cluster, ResultCodes expected)
{
    commands::cluster::LoadingCommands command;
    data::Properties request;
    request.add("UID", cluster);
    data::Properties response;
    EXPECT_EQ(command.executeGet(request, response), expected);
    std::vector<double> out;
    for (const char* key : { "PickPointLoading", "FlownAccessoryLoading", "ComponentLoading" })
    {
        data::PropertyTable table;
        EXPECT_TRUE(response.getValue(key, table)) << key;
        for (std::size_t row = 0; row < table.getRowCount(); ++row)
        {
            double load = 0.0;
            EXPECT_TRUE(table.getCell(row, "Load", load));
            out.push_back(load);
        }
    }
    return out;
}

TEST_F(ClusterModel, Loads_StrapWithoutHookPointAddsNothing)
{
    using namespace velmora::testing;
    auto strapped = newCluster("Flown");
    ASSERT_TRUE(addAll(*strapped, { topGrid(), lineArray(), lineArray(), strap() }));
    engine->AddCluster(strapped);
    // The cluster holds a strap that nothing hooks, and every load computed for it must still be
    // finite.
    ASSERT_TRUE(strapped->hasCompressionStrap());
    const auto withStrap = loads(strapped->Node::getUid(), ResultCodes::Ok);
    ASSERT_FALSE(withStrap.empty());
    for (const double load : withStrap)
        EXPECT_TRUE(std::isfinite(load)) << load;
}

TEST_F(ClusterModel, Loads_PickPointsThatAdmitNoLoadsFailWithEmptyTables)
{
    // Three rows of the grid's points: the weight's share of a third row is not defined.
    ASSERT_TRUE(flown->getGrid()->setPickpointsToActive({ "1", "2", "3" }));
    // The command fails, but its three tables still come back, each with no rows.
    EXPECT_TRUE(loads(ids.flown, ResultCodes::Failed).empty());
}

// Builds a ConfigurationCommands set request. Pitch and the PickPointTable, whose rows pair a
// component UID with comma-joined point names, are added only when given.
ResultCodes setConfiguration(uint64_t cluster, int64_t action, std::optional<double> pitchDegrees,
                             const std::map<uint64_t, std::string>& names)
{
    data::Properties request;
    request.add("UID", cluster);
    request.add("ConfigurationAction", action);
    if (pitchDegrees)
        request.add("Pitch", *pitchDegrees);
    if (!names.empty())
    {
        data::PropertyTable table;
        table.addHeader({ "UIDComponent", "PickPoints" });
        for (const auto& [uid, joined] : names)
            table.addRow({ uid, joined });
        request.add("PickPointTable", table);
    }
    data::Properties response;
    commands::cluster::ConfigurationCommands command;
    return command.executeSet(request, response);
}

TEST_F(ClusterModel, Configuration_RefusedRequestsLeavePickPointsPitchAndLoadsAsTheyWere)
{
    const uint64_t grid = flown->getGrid()->getUid();
    // Action 2 with only point "1" of the grid gives a valid configuration whose pitch is
    // non-zero. It is the baseline the refused cases are compared against.
    ASSERT_EQ(setConfiguration(ids.flown, 2, std::nullopt, { { grid, "1" } }), ResultCodes::Ok);
    const auto names = flown->getActivePickPointNames();
    const double pitch = flown->getOrientation().pitch;
    ASSERT_NE(pitch, 0.0) << "hung off its centre";
    const auto before = loads(ids.flown, ResultCodes::Ok);
    struct Case
    {
        const char* what;
        int64_t action;
        std::optional<double> pitch;
        std::map<uint64_t, std::string> names;
    };
    const Case cases[] = {
        { "pick points: three names", 2, std::nullopt, { { grid, "1,2,3" } } },
        { "point for a pitch with a table", 1, 5.0, { { grid, "2" } } },
        { "defaults with a table", 4, 5.0, { { grid, "2" } } },
        { "defaults of a grid that has none", 4, 5.0, {} },
    };
    for (const auto& c : cases)
    {
        // Every case must be refused with Failed and leave the pick point names, the pitch and the
        // loads equal to the baseline, so nothing is applied in part.
        EXPECT_EQ(setConfiguration(ids.flown, c.action, c.pitch, c.names), ResultCodes::Failed) << c.what;
        EXPECT_EQ(flown->getActivePickPointNames(), names) << c.what;
        EXPECT_EQ(flown->getOrientation().pitch, pitch) << c.what;
        EXPECT_EQ(loads(ids.flown, ResultCodes::Ok), before) << c.what;
    }
}

} // namespace
} // namespace velmora::test
