/*
 * Checks the system node's filter list, its defaults, its clearing and its cloning. The fixture
 * attaches a TagRecorder to a fresh ClusterSystemImpl for each case and detaches it on teardown.
 * Cases compare the recorded tags with sys(n), n copies of ASPECT_SYSTEM_FILTER, so each
 * comparison checks how many messages were sent and that no other tag appeared. Filters go in as
 * FilterDataSet values built by filterOf and are read back through listFilters. getFilters exposes
 * the stored filter objects so cases can check identity.
 */
#include "hardware/model/ClusterSystemImpl.h"

#include "core/ChangeMsg.h"
#include "core/IChangeListener.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace velmora::model {
namespace {

using acoustics::FilterDataSet;
using acoustics::FilterScope;

struct TagRecorder : IChangeListener
{
    // Keeps only each message's aspect mask, in arrival order.
    void OnChangeMsg(ChangeMsg* msg) override { tags.push_back(msg->aspect.getMask()); }
    std::vector<uint64_t> tags;
};

// The scope defaults to System, the only scope the system accepts.
FilterDataSet filterOf(const std::string& type, double gainDb = 0.0, FilterScope scope = FilterScope::System)
{
    FilterDataSet set;
    set.scope = scope;
    set.type = type;
    set.gain = gainDb;
    return set;
}

class SystemFilters : public ::testing::Test
{
protected:
    // Subscribes under the default aspect; the destructor body unsubscribes while both members
    // still exist.
    SystemFilters() { system.AddListener(&recorder, ChangeAspect::DefaultChangeAspect()); }
    ~SystemFilters() override { system.RemoveListener(&recorder); }

    std::vector<uint64_t> sys(std::size_t n) const { return std::vector<uint64_t>(n, ASPECT_SYSTEM_FILTER); }

    ClusterSystemImpl system;
    TagRecorder recorder;
};

TEST_F(SystemFilters, NewSystemHasItsDefaults)
{
    EXPECT_EQ(system.getStimulus(), "AES2");
    EXPECT_EQ(system.getDriveLeveldBu(), -14.0);
    EXPECT_TRUE(system.listFilters().empty());
    // Pins the tag's numeric value.
    EXPECT_EQ(ASPECT_SYSTEM_FILTER, 0x737973u);
}

TEST_F(SystemFilters, AddedFilterIsListedAndAnnounced)
{
    EXPECT_TRUE(system.addFilter(filterOf("EQ", 6.0)));
    const auto listed = system.listFilters();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].type, "EQ");
    EXPECT_NEAR(listed[0].gain, 6.0, 1e-12);
    // A filter added through addFilter is marked custom.
    EXPECT_TRUE(listed[0].custom);
    EXPECT_EQ(recorder.tags, sys(1));
}

TEST_F(SystemFilters, SameTypeReplacesInPlaceOtherCaseIsAppended)
{
    ASSERT_TRUE(system.addFilter(filterOf("EQ", 1.0)));
    ASSERT_TRUE(system.addFilter(filterOf("Delay", 2.0)));
    const auto before = system.getFilters();
    // Same exact type EQ: a new object takes index 0, while Delay keeps its object.
    EXPECT_TRUE(system.addFilter(filterOf("EQ", 3.0)));
    auto listed = system.listFilters();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].type, "EQ");
    EXPECT_NEAR(listed[0].gain, 3.0, 1e-12);
    EXPECT_NE(system.getFilters()[0], before[0]) << "a new filter object takes the place";
    EXPECT_EQ(system.getFilters()[1], before[1]);

    // eq differs from EQ only in case, so it is appended as a third entry; four adds give four
    // messages.
    EXPECT_TRUE(system.addFilter(filterOf("eq", 4.0)));
    listed = system.listFilters();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[2].type, "eq");
    EXPECT_EQ(recorder.tags, sys(4));
}

TEST_F(SystemFilters, OtherScopesAreRefusedSilently)
{
    // Includes a value outside the named scopes; each scope is refused with no message.
    for (const FilterScope scope : { FilterScope::Cluster, FilterScope::Loudspeaker, FilterScope::AmpChannel,
                                     FilterScope::Unknown, static_cast<FilterScope>(9) })
        EXPECT_FALSE(system.addFilter(filterOf("EQ", 0.0, scope))) << static_cast<int>(scope);
    EXPECT_TRUE(system.listFilters().empty());
    EXPECT_TRUE(recorder.tags.empty());
}

TEST_F(SystemFilters, NonFiniteValuesAreRefusedSilently)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(system.addFilter(filterOf("EQ", 2.0)));
    // Drops the setup add's message so only the refused calls are observed.
    recorder.tags.clear();

    // Four copies of a valid EQ set, each spoilt in one field.
    std::vector<FilterDataSet> bad(4, filterOf("EQ"));
    bad[0].gain = nan;
    bad[1].delay = inf;
    for (std::size_t i = 2; i < 4; ++i)
    {
        // 4097-point spectra; one case spoils an element in the middle of reals and the other
        // spoils the last element of imags.
        bad[i].reals.assign(4097, 1.0);
        bad[i].imags.assign(4097, 0.0);
    }
    bad[2].reals[100] = nan;
    bad[3].imags[4096] = -inf;
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(system.addFilter(bad[i])) << "case " << i;

    const auto listed = system.listFilters();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NEAR(listed[0].gain, 2.0, 1e-12) << "the stored filter is untouched";
    EXPECT_TRUE(recorder.tags.empty());
}

TEST_F(SystemFilters, RemovalIgnoresCaseAndIsAnnounced)
{
    ASSERT_TRUE(system.addFilter(filterOf("EQ")));
    // EQ and Eq are stored as two entries because addFilter matches with case.
    ASSERT_TRUE(system.addFilter(filterOf("Eq")));
    ASSERT_TRUE(system.addFilter(filterOf("Delay")));
    recorder.tags.clear();

    // Removal ignores case, so eq takes out both EQ and Eq at once.
    EXPECT_TRUE(system.removeFilter("eq"));
    ASSERT_EQ(system.listFilters().size(), 1u);
    EXPECT_EQ(system.listFilters()[0].type, "Delay");
    // Nothing is left to match, so the call returns false and sends no message.
    EXPECT_FALSE(system.removeFilter("eq"));
    EXPECT_EQ(recorder.tags, sys(1)) << "one message for the removal that removed something";

    system.removeAllFilters();
    EXPECT_TRUE(system.listFilters().empty());
    system.removeAllFilters();
    EXPECT_EQ(recorder.tags, sys(2)) << "emptying an empty list says nothing";
}

TEST_F(SystemFilters, ClearAllKeepsFiltersStimulusAndDriveLevel)
{
    ASSERT_TRUE(system.addFilter(filterOf("EQ")));
    system.setStimulus("IEC268");
    system.setDriveLeveldBu(4.0);
    // Two plain child nodes for clearAll to remove.
    ASSERT_TRUE(system.addChild(std::make_shared<Node>()));
    ASSERT_TRUE(system.addChild(std::make_shared<Node>()));

    // Only the children go; filters, stimulus and drive level survive.
    system.clearAll();
    EXPECT_TRUE(system.getChildren<Node>().empty());
    EXPECT_EQ(system.listFilters().size(), 1u);
    EXPECT_EQ(system.getStimulus(), "IEC268");
    EXPECT_EQ(system.getDriveLeveldBu(), 4.0);
}

TEST_F(SystemFilters, CloneSharesTheFiltersButNotTheList)
{
    ASSERT_TRUE(system.addFilter(filterOf("EQ")));
    ASSERT_TRUE(system.addFilter(filterOf("Delay")));
    system.setStimulus("EIA426B");
    system.setDriveLeveldBu(1.5);
    ASSERT_TRUE(system.addChild(std::make_shared<Node>()));

    // clone hands back an owning pointer; the copy has a new uid and no parent.
    std::unique_ptr<ClusterSystemImpl> copy(system.clone(false));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getUid(), system.getUid());
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_EQ(copy->getFilters(), system.getFilters()) << "the same filter objects";
    EXPECT_EQ(copy->getStimulus(), "EIA426B");
    EXPECT_EQ(copy->getDriveLeveldBu(), 1.5);
    ASSERT_EQ(copy->getChildren<Node>().size(), 1u);
    EXPECT_NE(copy->getChildren<Node>()[0], system.getChildren<Node>()[0]) << "children are cloned";
    EXPECT_TRUE(copy->HasListener(&recorder)) << "the source's listeners also hear the copy";

    recorder.tags.clear();
    // The copy's list is its own: adding to it leaves the source with two filters, and the
    // inherited listener hears one message.
    ASSERT_TRUE(copy->addFilter(filterOf("Gain")));
    EXPECT_EQ(copy->listFilters().size(), 3u);
    EXPECT_EQ(system.listFilters().size(), 2u);
    EXPECT_EQ(recorder.tags, sys(1));
    // Detaches the inherited listener before the copy is destroyed at the end of the body.
    copy->RemoveListener(&recorder);
}

} // namespace
} // namespace velmora::model
