// Copies, batch guards, configurations, assemblies, splay mode, and the cluster's listener
// hygiene towards components that outlive it.

#include "ClusterFixture.h"

#include "cluster/mechanical/ClusterConfigDefault.h"
#include "cluster/mechanical/ClusterConfigFlown.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/ChangeRecorder.h"
#include "tests/options/OptionTreeFromXml.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::testing {
namespace {

using loudspeaker::ClusterAssembly;
using mechanical::ClusterConfig;

// clone(false) gives new uids to the cluster and each component. The copy gets its own
// configuration pointing back at it, and the same stack, weight, bounds and bill. Splay mode,
// assembly and the point-source flag go back to their starting values instead of the source's.
TEST(ClusterCopy, CloneHasNewObjectsTheSameStackAndFreshLayoutSettings)
{
    const auto source = newCluster("Flown");
    ASSERT_TRUE(addAll(*source, { topGrid(), lineArray(), lineArray() }));
    source->setIsPointSource(true);
    source->setSplayMode(hardware::SplayMode::hardpin);
    ChangeRecorder sourceListener;
    source->AddListener(&sourceListener, ChangeAspect::DefaultChangeAspect());

    // The raw pointer from clone is owned here by unique_ptr, and the copy is destroyed early at
    // copy.reset().
    std::unique_ptr<model::LoudspeakerClusterImpl> copy(source->clone(false));
    EXPECT_NE(copy->Node::getUid(), source->Node::getUid());
    EXPECT_EQ(copy->getNumComponents(), 3u);
    EXPECT_EQ(copy->getConfigurationName(), "Flown");
    EXPECT_NE(copy->getConfigPtr(), source->getConfigPtr());
    EXPECT_EQ(copy->getConfigPtr()->getCluster(), copy.get());
    EXPECT_EQ(copy->getWeight(), source->getWeight());
    EXPECT_EQ(copy->getBounds().min, source->getBounds().min);
    EXPECT_EQ(copy->getBom().items.size(), 2u);
    EXPECT_EQ(copy->getSplayMode(), static_cast<hardware::SplayMode>(0));
    EXPECT_EQ(copy->getActiveAssembly(), ClusterAssembly::Row);
    EXPECT_FALSE(copy->getIsPointSource());
    const auto mine = source->getChildren<hardware::HardwareComponentImpl>();
    const auto theirs = copy->getChildren<hardware::HardwareComponentImpl>();
    // Children come back in stack order for both clusters, so index i pairs a component with its
    // copy. Each copied component is listened to by the copy only, and the source keeps its own
    // subscriptions.
    for (std::size_t i = 0; i < mine.size(); ++i)
    {
        EXPECT_NE(mine[i]->Node::getUid(), theirs[i]->Node::getUid());
        EXPECT_EQ(mine[i]->getName(), theirs[i]->getName());
        EXPECT_TRUE(theirs[i]->HasListener(copy.get())) << "the copy listens to its own components";
        EXPECT_FALSE(theirs[i]->HasListener(source.get()));
        EXPECT_TRUE(mine[i]->HasListener(source.get()));
    }
    EXPECT_FALSE(copy->HasListener(&sourceListener)) << "a copy notifies only those who subscribe to it";
    copy.reset();
    // Destroying the copy sends nothing to the listener on the source.
    EXPECT_TRUE(sourceListener.messages().empty());
    source->RemoveListener(&sourceListener);
}

TEST(ClusterCopy, PausedCloneKeepsReportingTheSourcesLevel)
{
    const auto source = newCluster();
    // clone(true) makes a paused copy, so evaluateSafety returns the warning copied from the
    // source and ignores the point-source change.
    std::unique_ptr<model::LoudspeakerClusterImpl> copy(source->clone(true));
    copy->setIsPointSource(true);
    // Paused: no evaluation, the copied warning stays.
    EXPECT_EQ(copy->evaluateSafety().warnings, std::vector<uint64_t>{ ClusterConfig::defaultConfiguration });
    {
        model::ScopePauseSafetyChecks outer(copy.get());
        {
            // The guards do not count nesting. The inner guard's end evaluates and un-pauses the
            // copy, so the outer guard no longer holds the checks off.
            model::ScopePauseSafetyChecks inner(copy.get());
        }
        // The inner guard's end evaluated and un-paused the copy though the outer one lives.
        EXPECT_TRUE(copy->evaluateSafety().warnings.empty());
        copy->setIsPointSource(false);
        // Once un-paused, evaluation follows the flag at once: with point source on there were no
        // warnings, and with it off there is one.
        EXPECT_EQ(copy->evaluateSafety().warnings.size(), 1u);
    }
}

TEST(ClusterConfiguration, NamesAreExactAndEveryAcceptedNameStartsAFreshConfiguration)
{
    const auto cluster = newCluster();
    // Names must match exactly. A different case, a trailing space, an empty string or an unknown
    // name each returns false and leaves "Default" active.
    for (const char* refused : { "flown", "Flown ", "FLOWN", "", "Unknown" })
        EXPECT_FALSE(cluster->setConfigurationName(refused)) << refused;
    EXPECT_EQ(cluster->getConfigurationName(), "Default");
    ASSERT_TRUE(cluster->setConfigurationName("Flown"));
    auto* first = cluster->getConfigPtr();
    first->setType(ClusterConfig::byPitch);
    // Setting the name that is already active still replaces the configuration. The byPitch type
    // set on the first one is gone, and the new one reads type 0.
    ASSERT_TRUE(cluster->setConfigurationName("Flown"));
    EXPECT_EQ(cluster->getConfigPtr()->getType(), 0) << "a fresh configuration";
    EXPECT_EQ(cluster->getConfigurationName(), "Flown");
    ASSERT_TRUE(cluster->setConfigurationName("Ground"));
    EXPECT_EQ(cluster->getConfigPtr()->getBuildDirection(), mechanical::Above);
}

TEST(ClusterConfiguration, AReplacedConfigurationStaysUsableWhileTheClusterLives)
{
    // A caller of getConfigPtr may still hold the configuration when another request replaces it.
    const auto cluster = newCluster("Flown");
    ASSERT_TRUE(addAll(*cluster, { topGrid(), lineArray() }));
    // held is a raw pointer from getConfigPtr. The test expects it to still report its name, build
    // direction and owning cluster after two replacements, for as long as the cluster lives.
    ClusterConfig* held = cluster->getConfigPtr();
    ASSERT_TRUE(cluster->setConfigurationName("Ground"));
    ASSERT_TRUE(cluster->setConfigurationName("Default"));
    ASSERT_NE(cluster->getConfigPtr(), held);
    EXPECT_EQ(held->name(), "Flown");
    EXPECT_EQ(held->getBuildDirection(), mechanical::Below);
    EXPECT_EQ(held->getCluster(), cluster.get());
    EXPECT_EQ(cluster->getConfigurationName(), "Default");
}

TEST(ClusterConfiguration, BaseAndDefaultConfigurationRules)
{
    const auto cluster = newCluster();
    mechanical::ClusterConfigDefault config(cluster.get());
    config.addWarning(ClusterConfig::totalSplayExceeded);
    config.addWarning(ClusterConfig::tooManyBoxes);
    // addWarning ignores a warning already present and keeps first-insertion order, so three calls
    // yield two entries.
    config.addWarning(ClusterConfig::totalSplayExceeded);
    EXPECT_EQ(config.getWarnings(),
              (std::vector<ClusterConfig::ConfigWarnings>{ ClusterConfig::totalSplayExceeded, ClusterConfig::tooManyBoxes }));
    config.setType(ClusterConfig::byPickpoints);
    // A Default clone carries over its warnings and type, and it has no connection offsets.
    std::unique_ptr<ClusterConfig> copy(config.clone());
    EXPECT_EQ(copy->name(), "Default");
    EXPECT_EQ(copy->getWarnings().size(), 2u);
    EXPECT_EQ(copy->getType(), ClusterConfig::byPickpoints);
    EXPECT_TRUE(copy->getConnectionOffsets().empty());

    mechanical::ClusterConfigFlown flown(cluster.get());
    flown.addWarning(ClusterConfig::noGrid);
    flown.setType(ClusterConfig::byPitch);
    // A Flown clone, unlike a Default one, drops the warnings and the type and starts at type 0.
    std::unique_ptr<ClusterConfig> fresh(flown.clone());
    EXPECT_EQ(fresh->name(), "Flown");
    EXPECT_TRUE(fresh->getWarnings().empty()) << "a flown clone starts fresh";
    EXPECT_EQ(fresh->getType(), 0);

    EXPECT_THROW(mechanical::ClusterConfigDefault(nullptr), std::bad_alloc);
    for (std::size_t i : { 0u, 3u })
    {
        // Indices 0 and 3 are looked up on a configuration whose cluster has no components. No
        // connection point is found, and the corner point comes back as the zero vector.
        EXPECT_FALSE(config.getConnectionPoint(i, ClusterConfig::PointBitmask(ClusterConfig::upper | ClusterConfig::front), true));
        EXPECT_EQ(config.getCornerPoint(i, ClusterConfig::PointBitmask(ClusterConfig::lower | ClusterConfig::rear)),
                  (math::Vector3T<double>{ 0, 0, 0 }));
    }
    // With no components, updateConfig and refreshConfig still report success.
    EXPECT_TRUE(config.updateConfig(ClusterConfig::setPickpoints, std::nullopt, {}));
    EXPECT_TRUE(config.refreshConfig());

    // Offsets are stored and the cluster re-lays out, even with none.
    const auto stacked = newCluster("Flown");
    ASSERT_TRUE(addAll(*stacked, { topGrid(), lineArray() }));
    // Clearing the offsets on a laid-out cluster is accepted and reads back empty.
    stacked->getConfigPtr()->setConnectionOffsets({});
    EXPECT_TRUE(stacked->getConfigPtr()->getConnectionOffsets().empty());
}

TEST(ClusterAssemblyChoice, WithoutComponentsAnyAssemblyButNoneIsAllowed)
{
    const auto cluster = newCluster();
    // An empty cluster allows Row and Column but refuses None.
    EXPECT_TRUE(cluster->canSetAssembly(ClusterAssembly::Row));
    EXPECT_TRUE(cluster->canSetAssembly(ClusterAssembly::Column));
    EXPECT_FALSE(cluster->canSetAssembly(ClusterAssembly::None));
    EXPECT_FALSE(cluster->setAssembly(ClusterAssembly::Column)) << "no component offers defaultcolumn";
    EXPECT_EQ(cluster->getActiveAssemblyName(), "column");
}

// A cabinet 2 high and 0.6 wide whose "groundrow" assembly asks for the ground pivot.
ComponentPtr pivotCabinet()
{
    // The box runs from -0.3 to 0.3 across and from 0 to 2 up, the 0.6 by 2 extent that the ground
    // pivot halves.
    auto component = ComponentBuilder(hardware::ComponentType::sub, "Tall").weight(20).box({ -0.3, -0.3, 0 }, { 0.3, 0.3, 2 }).build();
    // The option tree defaults to flown and groundcolumn. The test below expects adding to the
    // Ground cluster to make ground and groundrow active.
    EXPECT_TRUE(installOptions(*component, R"(<Options><OptionGroup name="cluster">
        <OptionGroup name="clusterconfig" datatype="clusterconfig" default="flown">
          <Option name="flown"/><Option name="ground"/></OptionGroup>
        <OptionGroup name="assemblyorientation" datatype="assemblyorientation" default="groundcolumn">
          <Option name="groundrow"><CalculateGroundPivot>true</CalculateGroundPivot></Option>
          <Option name="groundcolumn"/>
        </OptionGroup></OptionGroup></Options>)"));
    return component;
}

TEST(ClusterAssemblyChoice, GroundPivotAddsHalfTheClustersExtent)
{
    const auto cluster = newCluster("Ground");
    const auto tall = pivotCabinet();
    ASSERT_TRUE(cluster->addComponent(tall));
    const auto configuration = tall->getActiveOption("cluster/clusterconfig");
    ASSERT_TRUE(configuration != nullptr);
    EXPECT_EQ(configuration->getName(), "ground");
    const auto assembly = tall->getActiveOption("cluster/assemblyorientation");
    ASSERT_TRUE(assembly != nullptr);
    EXPECT_EQ(assembly->getName(), "groundrow");
    const auto pivot = cluster->getAssemblyPivotOffset();
    EXPECT_NEAR(pivot.y, golden("assembly.pivot.y"), tight);
    EXPECT_NEAR(pivot.z, golden("assembly.pivot.z"), tight);
    // The first component is shifted by the assembly offset: placement offset 0 plus the pivot.
    EXPECT_NEAR(originOf(*tall).y, -0.3, tight);
    EXPECT_NEAR(originOf(*tall).z, 1.0, tight);
    // Setting Row succeeds because it is already active. With one assembly option active, None is
    // accepted as a no-op and Row stays.
    EXPECT_TRUE(cluster->setAssembly(ClusterAssembly::Row)) << "already the one active option";
    EXPECT_TRUE(cluster->canSetAssembly(ClusterAssembly::Column));
    EXPECT_TRUE(cluster->setAssembly(ClusterAssembly::None)) << "one active assembly option: nothing to change";
    EXPECT_EQ(cluster->getActiveAssembly(), ClusterAssembly::Row);
}

TEST(ClusterSplayMode, AnyComponentThatTakesTheModeAllowsIt)
{
    const auto cluster = newCluster("Flown");
    // With no components no mode can be set. Once the grid and cabinet are added, hardpin is
    // allowed.
    EXPECT_FALSE(cluster->canSetSplayMode(hardware::SplayMode::hardpin)) << "no components";
    const auto tg = topGrid();
    const auto la = lineArray();
    ASSERT_TRUE(addAll(*cluster, { tg, la }));
    EXPECT_TRUE(cluster->canSetSplayMode(hardware::SplayMode::hardpin)) << "the grid has no splay table";
    ChangeRecorder recorder;
    cluster->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    cluster->setSplayMode(hardware::SplayMode::hardpin);
    // Setting the same mode twice announces the splay-mode aspect only once, and the mode reaches
    // the cabinet.
    cluster->setSplayMode(hardware::SplayMode::hardpin);
    EXPECT_EQ(recorder.count(model::ASPECT_CLUSTER_SPLAY_MODE), 1u);
    EXPECT_EQ(la->getSplayMode(), hardware::SplayMode::hardpin);
    // groundstack is refused without any error: no component takes it, so the cluster keeps
    // hardpin.
    cluster->setSplayMode(hardware::SplayMode::groundstack);
    EXPECT_EQ(cluster->getSplayMode(), hardware::SplayMode::hardpin) << "no component takes it";
    cluster->RemoveListener(&recorder);
}

TEST(ClusterListeners, ADestroyedClustersFormerComponentNotifiesCleanly)
{
    auto cluster = newCluster("Flown");
    const auto tg = topGrid();
    const auto la = lineArray();
    ASSERT_TRUE(addAll(*cluster, { tg, la }));
    ASSERT_TRUE(la->HasListener(cluster.get()));
    ASSERT_TRUE(tg->HasListener(cluster.get()));
    const auto* gone = cluster.get();
    // Destroying the cluster unsubscribes it from its former components, so the splay change below
    // reaches no freed listener.
    cluster.reset();
    EXPECT_FALSE(la->HasListener(const_cast<model::LoudspeakerClusterImpl*>(gone)));
    la->setSplayMode(hardware::SplayMode::hardpin);
    EXPECT_TRUE(la->setSplayAngle(math::Angle(5.0 * M_PI / 180.0))) << "notifies no freed cluster";
    la->resetSplay();
}

} // namespace
} // namespace velmora::testing
