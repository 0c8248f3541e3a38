// The configuration, assembly and point-source operations of the cluster model that the model
// commands rely on.

#include "cluster/model/ClusterAssemblyFactory.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "hardware/model/AmpRackImpl.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::test {
namespace {

using loudspeaker::ClusterAssembly;
using loudspeaker::ClusterAssemblyFactory;

TEST(ClusterAssemblyFactory, ParsesRowAndColumnInAnyCase)
{
    // Only the exact words row and column parse, in any mix of case. A plural, an abbreviation, a
    // leading blank, an empty string and even none all give None.
    const std::vector<std::pair<std::string, ClusterAssembly>> cases{
        { "row", ClusterAssembly::Row },      { "ROW", ClusterAssembly::Row },
        { "Column", ClusterAssembly::Column }, { "cOLUMN", ClusterAssembly::Column },
        { "rows", ClusterAssembly::None },    { "col", ClusterAssembly::None },
        { "", ClusterAssembly::None },        { " row", ClusterAssembly::None },
        { "none", ClusterAssembly::None },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ClusterAssemblyFactory::ParseClusterAssembly(text), expected) << '"' << text << '"';
}

TEST(LoudspeakerCluster, NewClusterIsDefaultRowNoPointSourceAtOrigin)
{
    const auto cluster = model::LoudspeakerCluster::create();
    // create() builds the Impl class, so the tests below that construct the Impl directly exercise
    // the same type.
    ASSERT_TRUE(std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(cluster));
    EXPECT_EQ(cluster->getConfigurationName(), "Default");
    EXPECT_EQ(cluster->getActiveAssembly(), ClusterAssembly::Row);
    EXPECT_FALSE(cluster->getIsPointSource());
    EXPECT_EQ(cluster->getLocation(), (math::Vector3T<double>(0, 0, 0)));
    // A second cluster gets a different UID.
    EXPECT_NE(cluster->Node::getUid(), model::LoudspeakerCluster::create()->Node::getUid());
}

TEST(LoudspeakerCluster, ConfigurationNameIsTakenOnlyExactly)
{
    const auto cluster = model::LoudspeakerCluster::create();
    // Applied in order to one cluster, so each "after" is the last accepted name. Only an exact
    // match of a known name is taken, a refused name leaves the previous one, and setting the
    // current name again is accepted.
    const std::vector<std::tuple<std::string, bool, std::string>> cases{
        { "Flown", true, "Flown" },    { "flown", false, "Flown" },   { "Flown ", false, "Flown" },
        { "GROUND", false, "Flown" },  { "Ground", true, "Ground" },   { "", false, "Ground" },
        { "Unknown", false, "Ground" }, { "Default", true, "Default" }, { "Default", true, "Default" },
    };
    for (const auto& [name, accepted, after] : cases)
    {
        EXPECT_EQ(cluster->setConfigurationName(name), accepted) << '"' << name << '"';
        EXPECT_EQ(cluster->getConfigurationName(), after) << '"' << name << '"';
    }
}

TEST(LoudspeakerCluster, AssemblyOfAnEmptyClusterIsStoredButNoneIsRefused)
{
    const auto cluster = model::LoudspeakerCluster::create();
    // Row and Column may be set on a cluster without components; None may not.
    EXPECT_FALSE(cluster->canSetAssembly(ClusterAssembly::None));
    EXPECT_TRUE(cluster->canSetAssembly(ClusterAssembly::Row));
    EXPECT_TRUE(cluster->canSetAssembly(ClusterAssembly::Column));

    // No component offers an assembly option to activate, so the answer is false, yet the
    // assembly is recorded.
    EXPECT_FALSE(cluster->setAssembly(ClusterAssembly::Column));
    EXPECT_EQ(cluster->getActiveAssembly(), ClusterAssembly::Column);
    // None is refused and leaves the recorded assembly as it was.
    EXPECT_FALSE(cluster->setAssembly(ClusterAssembly::None));
    EXPECT_EQ(cluster->getActiveAssembly(), ClusterAssembly::Column);
    ASSERT_TRUE(cluster->setConfigurationName("Ground"));
    EXPECT_EQ(cluster->getActiveAssembly(), ClusterAssembly::Column) << "a configuration keeps the assembly";
}

TEST(LoudspeakerCluster, ComponentsWithoutAssemblyOptionsAllowNoAssembly)
{
    const auto cluster = model::LoudspeakerCluster::create();
    // An amp rack child offers no assembly option, so no assembly can be set and the default Row
    // stays.
    cluster->addChild(std::make_shared<hardware::AmpRackImpl>());
    EXPECT_FALSE(cluster->canSetAssembly(ClusterAssembly::Row));
    EXPECT_FALSE(cluster->canSetAssembly(ClusterAssembly::Column));
    EXPECT_FALSE(cluster->setAssembly(ClusterAssembly::Column));
    // Here the refused Column is not recorded, unlike on the empty cluster.
    EXPECT_EQ(cluster->getActiveAssembly(), ClusterAssembly::Row);
}

TEST(LoudspeakerCluster, PointSourceFlagIsStoredWithoutChangeMessage)
{
    struct Counter : IChangeListener
    {
        // Counts every change message the cluster sends to this listener.
        void OnChangeMsg(ChangeMsg*) override { ++count; }
        int count = 0;
    } counter;
    const auto cluster = std::make_shared<model::LoudspeakerClusterImpl>();
    cluster->AddListener(&counter, ChangeAspect::DefaultChangeAspect());
    cluster->setIsPointSource(true);
    EXPECT_TRUE(cluster->getIsPointSource());
    cluster->setIsPointSource(false);
    EXPECT_FALSE(cluster->getIsPointSource());
    // Both flag changes took effect, yet no listener was told.
    EXPECT_EQ(counter.count, 0);
    // Detached before the stack-held counter goes out of scope.
    cluster->RemoveListener(&counter);
}

} // namespace
} // namespace velmora::test
