/*
 * Tests the engine's model containers: creating, adding and removing clusters, amp racks, surfaces
 * and system filters; finding components by UID anywhere under those containers; the engine
 * registering itself as a listener on its clusters; and calculations being cancelled when the
 * model root loses its last child. Each test gets a fresh engine from ModelTest. LookupTest builds
 * a small nested model in SetUp before each lookup test runs. LastChildTest adds a listener, opens
 * a calculation step and keeps a cancelable job running for the whole test, then undoes these in
 * reverse order in TearDown.
 */
#include "EngineDoubles.h"

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "core/concurrency/EngineThread.h"
#include "core/concurrency/JobWrapper.h"
#include "engine/Polygon.h"
#include "engine/TAVOImpl.h"
#include "hardware/model/AmpRack.h"
#include "hardware/model/FilterData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace velmora {
namespace {

using namespace doubles;

// A cluster that is not the engine's cluster class: every operation answers neutrally.
struct ForeignCluster : model::LoudspeakerCluster
{
    LoudspeakerCluster* clone(bool) const override { return nullptr; }
    uint64_t getNumComponents() const override { return 0; }
    bool canAddComponent(ComponentPtr) const override { return false; }
    bool canAddComponent(ComponentPtr, std::optional<std::string>) const override { return false; }
    bool canAddComponent(ComponentPtr, ComponentPtr, mechanical::ConnectionPosition, bool) const override { return false; }
    bool canAddComponent(ComponentPtr, ComponentPtr, mechanical::ConnectionPosition, std::optional<std::string>, std::optional<std::string>, bool) const override { return false; }
    bool canAddComponent(ComponentPtr, ComponentPtr, mechanical::ConnectionPosition, std::optional<std::string>, std::optional<std::string>, std::string, bool) const override { return false; }
    bool canAddComponent(ComponentPtr, ComponentPtr, mechanical::ConnectionPosition, std::optional<std::string>, bool) const override { return false; }
    bool addComponent(ComponentPtr) override { return false; }
    bool addComponent(ComponentPtr, std::optional<std::string>) override { return false; }
    bool addComponent(ComponentPtr, ComponentPtr, mechanical::ConnectionPosition, bool) override { return false; }
    bool addComponent(ComponentPtr, ComponentPtr, mechanical::ConnectionPosition, std::optional<std::string>, std::optional<std::string>, bool) override { return false; }
    bool addComponent(ComponentPtr, ComponentPtr, mechanical::ConnectionPosition, std::optional<std::string>, std::optional<std::string>, std::string, bool) override { return false; }
    bool addComponent(ComponentPtr, ComponentPtr, mechanical::ConnectionPosition, std::optional<std::string>, bool) override { return false; }
    bool canChangeComponentConnectionOption(ComponentPtr, mechanical::ConnectionPosition, std::string&) override { return false; }
    bool SetActiveComponentConnectionOption(ComponentPtr, mechanical::ConnectionPosition, std::string) override { return false; }
    ComponentPtr getConnectedComponent(const ComponentPtr&, mechanical::ConnectionPosition) const override { return {}; }
    bool clearComponentActiveConnectionOption(ComponentPtr, mechanical::ConnectionPosition) override { return false; }
    bool canRemoveComponent(uint64_t) override { return false; }
    bool canRemoveComponent(ComponentPtr) override { return false; }
    bool canRemoveComponentByIndex(uint64_t) override { return false; }
    bool canRemoveComponent(uint64_t, const ReconnectionOptions&, mechanical::ConnectionPosition) const override { return false; }
    bool canRemoveComponent(ComponentPtr, const ReconnectionOptions&, mechanical::ConnectionPosition) const override { return false; }
    bool canRemoveComponentByIndex(uint64_t, const ReconnectionOptions&, mechanical::ConnectionPosition) const override { return false; }
    bool removeComponent(uint64_t) override { return false; }
    bool removeComponent(ComponentPtr) override { return false; }
    bool removeComponentByIndex(uint64_t) override { return false; }
    bool removeComponent(uint64_t, const ReconnectionOptions&, mechanical::ConnectionPosition) override { return false; }
    bool removeComponent(ComponentPtr, const ReconnectionOptions&, mechanical::ConnectionPosition) override { return false; }
    bool removeComponentByIndex(uint64_t, const ReconnectionOptions&, mechanical::ConnectionPosition) override { return false; }
    void removeAllComponents() override {}
    uint64_t numHWCsBeforeLoudspeaker() override { return 0; }
    void setMute(bool) override {}
    bool getMute() const override { return false; }
    bool addFilter(acoustics::FilterDataSet) override { return false; }
    std::vector<acoustics::FilterDataCore> listFilters() override { return {}; }
    bool removeFilter(std::string) override { return false; }
    void removeAllFilters() override {}
    double setGain(double) override { return 0; }
    double getGain() const override { return 0; }
    double getHeadroom() const override { return 0; }
    double setDelay(double) override { return 0; }
    double getDelay() const override { return 0; }
    bool isBeamSteerable() const override { return false; }
    bool addBeam(std::shared_ptr<acoustics::BeamSteer>) override { return false; }
    bool replaceBeam(std::shared_ptr<acoustics::BeamSteer>, unsigned long) override { return false; }
    void removeBeam(std::shared_ptr<acoustics::BeamSteer>) override {}
    void removeBeam(unsigned long) override {}
    void removeAllBeams() override {}
    std::shared_ptr<acoustics::BeamSteer> getBeam(unsigned long) const override { return {}; }
    unsigned long getNumBeams() const override { return 0; }
    uint32_t getMaxBeamsAllowed() const override { return 0; }
    // This is the only override that answers with a nonzero value, so a total of zero arrivals
    // after AddCluster shows that this cluster was never counted by the engine.
    uint64_t getNumArrivals() const override { return 3; }
    double getPropagationDelay(math::Vector3T<double>) const override { return 0; }
    std::vector<acoustics::BeamSteer::BeamAlgorithm> getAlgorithmTypes() const override { return {}; }
    model::BOM getBom() const override { return {}; }
    double getRunningMass(uint64_t) const override { return 0; }
    double getReverseRunningMass(uint64_t) const override { return 0; }
    ComponentPtr getPullbackBar() const override { return {}; }
    bool hasPullbackBar() const override { return false; }
    ComponentPtr getGrid() const override { return {}; }
    bool hasGrid() const override { return false; }
    ComponentPtr getGroundStackWedge() const override { return {}; }
    bool hasGroundStackWedge() const override { return false; }
    std::shared_ptr<hardware::CompressionStrap> getCompressionStrap() const override { return {}; }
    bool hasCompressionStrap() const override { return false; }
    ComponentPtr getSlider() const override { return {}; }
    bool hasSlider() const override { return false; }
    ComponentPtr getAmpRack() const override { return {}; }
    bool hasAmpRack() const override { return false; }
    math::Vector3T<double> getClusterCenterOfGravity() const override { return {}; }
    bool isItSafe() const override { return false; }
    double getTotalAngle() const override { return 0; }
    double getMaxTotalAngle() const override { return 0; }
    double getMinTotalAngle() const override { return 0; }
    double getBottomAngle() const override { return 0; }
    double getTopAngle() const override { return 0; }
    mechanical::ClusterConfig* getConfigPtr() override { return {}; }
    bool setConfigurationName(std::string_view) override { return false; }
    std::string_view getConfigurationName() const override { return "Unknown"; }
    bool updateConfig(uint64_t, std::optional<math::Angle>, PickPointNames) override { return false; }
    void syncClusterPivotpoint() override {}
    void rollIfNecessary() override {}
    math::Matrix4x4T<double> getRollPitch() const override { return {}; }
    void syncNeighborTransforms() override {}
    std::vector<math::Matrix4x4T<double>> pullActiveConnectionOffsets() const override { return {}; }
    PickPointNames getActivePickPointNames() const override { return {}; }
    PickPointLists getActivePickPoints() const override { return {}; }
    void clearActivePickPoints() override {}
    bool setPickPointsActive(const PickPointMaps&, bool) override { return false; }
    bool setPickPointsActive(const PickPointNames&, bool) override { return false; }
    PickPointMaps getPickPoints(bool) const override { return {}; }
    // The found out-parameter is written on this path too, so a caller that reads it after a miss
    // never sees an unset bool.
    mechanical::ForcePoint getPickPoint(uint64_t, std::string, bool& found, bool*) const override { found = false; return {}; }
    uint64_t getNumTotalPickPoints(bool) const override { return 0; }
    uint64_t getNumActivePickPoints() const override { return 0; }
    PickPointNames getDefaultPickPoints() const override { return {}; }
    bool setActivePickPoints(PickPointNames&) override { return false; }
    PickPointNames getAvailablePickPoints(bool) const override { return {}; }
    bool getPickPointActiveState(uint64_t, std::string, bool*) const override { return false; }
    int64_t getMaxSpeakerCount() const override { return 0; }
    hardware::SplayMode getSplayMode() const override { return {}; }
    bool canSetSplayMode(hardware::SplayMode) const override { return false; }
    void setSplayMode(hardware::SplayMode) override {}
    OptionPtr getOption(const std::string&) const override { return {}; }
    OptionPtr getOption(const std::string&, OptionFilter, bool) const override { return {}; }
    OptionPtr getOption(const std::string&, OptionSiblingsFilter, bool) const override { return {}; }
    std::vector<OptionPtr> getOptions(const std::string&, OptionFilter, bool) const override { return {}; }
    std::vector<OptionPtr> getOptions(const std::string&, OptionSiblingsFilter, bool) const override { return {}; }
    std::vector<OptionPtr> getActiveOptions(const std::string&) const override { return {}; }
    bool setActiveOption(const std::string&) override { return false; }
    std::vector<OptionPtr> getAssemblies(bool) const override { return {}; }
    loudspeaker::ClusterAssembly getActiveAssembly() const override { return loudspeaker::ClusterAssembly::Row; }
    std::string getActiveAssemblyName() const override { return {}; }
    bool canSetAssembly(loudspeaker::ClusterAssembly) const override { return false; }
    bool setAssembly(loudspeaker::ClusterAssembly) override { return false; }
    Orientation getAssemblyOrientation() const override { return {}; }
    void syncAssemblyOffset() override {}
    math::Vector3T<double> getAssemblyPivotOffset() const override { return {}; }
    bool getIsPointSource() const override { return false; }
    void setIsPointSource(bool) override {}
    math::BBoxT<double> getBounds() const override { return {}; }
    double getWeight() const override { return 0; }
    double getHeight() const override { return 0; }
    double getWidth() const override { return 0; }
    double getDepth() const override { return 0; }
};

// Fixture shared by the container tests; every test starts from an empty engine built when the
// fixture is constructed.
class ModelTest : public ::testing::Test
{
protected:
    // Held by shared_ptr, and tests pass engine.get() as the listener identity when they check a
    // cluster's listeners.
    std::shared_ptr<TAVOImpl> engine = std::make_shared<TAVOImpl>();
};

// UIDs from CreateCluster are nonzero, the list follows creation order, and a created cluster is
// the engine's own cluster class.
TEST_F(ModelTest, CreatedClusterIsListedLastAndFound)
{
    const uint64_t first = engine->CreateCluster();
    const uint64_t second = engine->CreateCluster();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(engine->GetClusterList(), (std::vector<uint64_t>{ first, second }));
    EXPECT_EQ(engine->GetClusterCount(), 2u);
    ASSERT_NE(engine->GetCluster(second), nullptr);
    EXPECT_EQ(engine->GetCluster(second)->getUid(), second);
    EXPECT_TRUE(engine->HasCluster(second));
    // CreateCluster makes a LoudspeakerClusterImpl, unlike ForeignCluster, which AddCluster turns
    // away.
    EXPECT_NE(std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(engine->GetCluster(first)), nullptr);
    // Clusters that hold no loudspeakers add nothing to the arrival total.
    EXPECT_EQ(engine->GetTotalArrivals(), 0u);
}

// A cluster UID and a rack UID each answer only the lookups of their own kind, and removing all of
// one kind leaves the other kind alone.
TEST_F(ModelTest, ClustersAndAmpRacksAreToldApart)
{
    const uint64_t cluster = engine->CreateCluster();
    const uint64_t rack = engine->CreateAmpRack();
    EXPECT_EQ(engine->GetClusterCount(), 1u);
    EXPECT_EQ(engine->GetAmpRackCount(), 1u);
    EXPECT_FALSE(engine->HasCluster(rack));
    // GetCluster does not hand back a rack, even though both are children of the same model root.
    EXPECT_EQ(engine->GetCluster(rack), nullptr);
    EXPECT_FALSE(engine->HasAmpRack(cluster));
    EXPECT_EQ(engine->GetAmpRackList(), (std::vector<uint64_t>{ rack }));

    engine->RemoveAllClusters();
    EXPECT_EQ(engine->GetClusterCount(), 0u);
    EXPECT_TRUE(engine->HasAmpRack(rack));

    // This cluster is created only to check that RemoveAllAmpRacks leaves it in place, giving a
    // count of 1.
    engine->CreateCluster();
    engine->RemoveAllAmpRacks();
    EXPECT_EQ(engine->GetAmpRackCount(), 0u);
    EXPECT_EQ(engine->GetClusterCount(), 1u);
}

// A rack made by the engine reports 24 amplifier slots, and removing it works once only.
TEST_F(ModelTest, CreatedAmpRackHasRoomForTwentyFourAmplifiers)
{
    const auto rack = engine->GetAmpRack(engine->CreateAmpRack());
    ASSERT_NE(rack, nullptr);
    EXPECT_EQ(rack->getMaxAmpCount(), 24u);
    EXPECT_TRUE(engine->RemoveAmpRack(rack));
    // The second call returns false because the first one already took the rack out of the model.
    EXPECT_FALSE(engine->RemoveAmpRack(rack)) << "a rack no longer in the model";
    EXPECT_FALSE(engine->RemoveAmpRack(nullptr));
}

// Empty pointers and clusters of a class other than the engine's are dropped without any error;
// ForeignCluster would report 3 arrivals, so a total of 0 proves it was not added.
TEST_F(ModelTest, AddClusterIgnoresEmptyPointersAndForeignClusters)
{
    engine->AddCluster(nullptr);
    engine->AddCluster(std::make_shared<ForeignCluster>());
    EXPECT_EQ(engine->GetClusterCount(), 0u);
    EXPECT_EQ(engine->GetTotalArrivals(), 0u);
    engine->AddAmpRack(nullptr);
    EXPECT_EQ(engine->GetAmpRackCount(), 0u);
}

// The engine is registered as a listener on a cluster it creates, and is unregistered both by
// RemoveCluster and by Clear.
TEST_F(ModelTest, EngineListensToTheClustersItHolds)
{
    const auto cluster = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(engine->GetCluster(engine->CreateCluster()));
    ASSERT_NE(cluster, nullptr);
    EXPECT_TRUE(cluster->HasListener(engine.get()));
    engine->RemoveCluster(cluster);
    EXPECT_FALSE(cluster->HasListener(engine.get()));

    // The test keeps its own pointer to this cluster, so it outlives Clear and its listeners can
    // still be checked afterwards.
    const auto again = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(engine->GetCluster(engine->CreateCluster()));
    engine->Clear();
    EXPECT_FALSE(again->HasListener(engine.get()));
}

// The model of the lookups: a cluster with a loudspeaker (and a transducer below it) and a grid,
// an amp rack with an amplifier.
class LookupTest : public ModelTest
{
protected:
    // The cluster is taken from the engine, but children are attached straight to the cluster and
    // the loudspeaker rather than through engine calls, so lookups must also see changes made
    // directly on the containers.
    void SetUp() override
    {
        clusterUid = engine->CreateCluster();
        const auto cluster = engine->GetCluster(clusterUid);
        cluster->addChild(grid);
        cluster->addChild(loudspeaker);
        // The transducer sits two levels below the cluster, so the lookups have to search deeper
        // than the cluster's direct children.
        loudspeaker->addChild(transducer);
        rackUid = engine->CreateAmpRack();
        engine->GetAmpRack(rackUid)->addChild(amplifier);
    }

    uint64_t clusterUid = 0;
    uint64_t rackUid = 0;
    // Member initialisers run when the fixture is constructed, so these objects and their UIDs
    // exist before SetUp attaches them.
    std::shared_ptr<TestGrid> grid = makeGrid();
    std::shared_ptr<TestLoudspeaker> loudspeaker = makeLoudspeaker();
    std::shared_ptr<TestTransducer> transducer = std::make_shared<TestTransducer>();
    std::shared_ptr<TestAmplifier> amplifier = makeAmplifier();
};

// Each lookup returns the very object that was added, reached through the base type named by the
// lookup.
TEST_F(LookupTest, ComponentsAreFoundDeepInTheModel)
{
    // The result's raw pointer is compared with the same object converted to the lookup's return
    // type, because the two shared_ptr types differ.
    EXPECT_EQ(engine->GetHWComponentFromClusters(loudspeaker->getUid()).get(),
              static_cast<hardware::HardwareComponent*>(loudspeaker.get()));
    EXPECT_EQ(engine->GetHWComponentFromClusters(amplifier->getUid()).get(),
              static_cast<hardware::HardwareComponent*>(amplifier.get()));
    EXPECT_EQ(engine->GetLoudspeakerFromClusters(loudspeaker->getUid()).get(),
              static_cast<hardware::Loudspeaker*>(loudspeaker.get()));
    EXPECT_EQ(engine->GetAmpFromRacks(amplifier->getUid()).get(), static_cast<hardware::Amplifier*>(amplifier.get()));
    EXPECT_EQ(engine->GetNodeFromClusters(transducer->getUid()).get(), static_cast<Node*>(transducer.get()));
    EXPECT_EQ(engine->GetPlacementFromClusters(transducer->getUid()).get(), static_cast<Placement*>(transducer.get()));
    // Despite its name, GetHWComponentFromClusters also searches under amp racks, and the rack
    // itself counts.
    EXPECT_NE(engine->GetHWComponentFromClusters(rackUid), nullptr) << "an amp rack is a hardware component";
}

// A lookup returns null when the object with that UID exists but is not of the requested kind.
TEST_F(LookupTest, ObjectsOfAnotherKindAreNotReturned)
{
    EXPECT_EQ(engine->GetHWComponentFromClusters(clusterUid), nullptr) << "a cluster is no hardware component";
    // The cluster is still a Node and a Placement, so the kind-free lookups do find it.
    EXPECT_NE(engine->GetNodeFromClusters(clusterUid), nullptr);
    EXPECT_NE(engine->GetPlacementFromClusters(clusterUid), nullptr);
    EXPECT_EQ(engine->GetLoudspeakerFromClusters(grid->getUid()), nullptr);
    // An amplifier inside a rack is reachable by UID, but it is not a loudspeaker.
    EXPECT_EQ(engine->GetLoudspeakerFromClusters(amplifier->getUid()), nullptr);
    EXPECT_EQ(engine->GetAmpFromRacks(loudspeaker->getUid()), nullptr);
    EXPECT_EQ(engine->GetHWComponentFromClusters(transducer->getUid()), nullptr);
}

// The UIDs tried here are 0, a surface that is in the engine but under no cluster or rack, a
// group, the largest uint64_t, and a value from Uid::getNextId that no object here holds.
TEST_F(LookupTest, UnknownUidsAndObjectsOutsideTheModelFindNothing)
{
    const auto surface = std::make_shared<model::Polygon>(math::Vector3T<double>{}, Orientation{}, 0.0,
                                                          std::vector<math::Vector3T<double>>{});
    engine->AddSurface(surface);
    const uint64_t group = engine->CreateGroup();
    for (const uint64_t uid : { uint64_t{ 0 }, surface->getUid(), group, ~uint64_t{ 0 }, Uid::getNextId() })
    {
        // Streaming uid into the message shows which of the five cases failed.
        EXPECT_EQ(engine->GetNodeFromClusters(uid), nullptr) << uid;
        EXPECT_EQ(engine->GetHWComponentFromClusters(uid), nullptr) << uid;
        EXPECT_EQ(engine->GetLoudspeakerFromClusters(uid), nullptr) << uid;
        EXPECT_EQ(engine->GetPlacementFromClusters(uid), nullptr) << uid;
        EXPECT_EQ(engine->GetAmpFromRacks(uid), nullptr) << uid;
        EXPECT_EQ(engine->GetCluster(uid), nullptr) << uid;
        EXPECT_EQ(engine->GetAmpRack(uid), nullptr) << uid;
    }
}

// Detaching the loudspeaker from its cluster also hides its transducer from the lookups, even
// though the test still holds both objects.
TEST_F(LookupTest, RemovedComponentIsNoLongerFound)
{
    engine->GetCluster(clusterUid)->removeChild(loudspeaker->getUid());
    EXPECT_EQ(engine->GetLoudspeakerFromClusters(loudspeaker->getUid()), nullptr);
    // The transducer is still attached to the loudspeaker, so this checks that the search starts
    // from the model and not from the objects themselves.
    EXPECT_EQ(engine->GetNodeFromClusters(transducer->getUid()), nullptr);
}

// The surface list follows insertion order, not creation order: b is added before a even though a
// was created first. Null pointers are ignored by both AddSurface and RemoveSurface.
TEST_F(ModelTest, SurfacesAreListedInInsertionOrder)
{
    const auto make = [] {
        return std::make_shared<model::Polygon>(math::Vector3T<double>{}, Orientation{}, 1.2,
                                                std::vector<math::Vector3T<double>>{});
    };
    const auto a = make();
    const auto b = make();
    engine->AddSurface(nullptr);
    engine->AddSurface(b);
    engine->AddSurface(a);
    EXPECT_EQ(engine->GetSurfaceList(), (std::vector<uint64_t>{ b->getUid(), a->getUid() }));
    EXPECT_EQ(engine->GetSurfaceCount(), 2u);
    EXPECT_EQ(engine->GetSurface(a->getUid()), a);
    engine->RemoveSurface(b);
    engine->RemoveSurface(nullptr);
    EXPECT_EQ(engine->GetSurfaceList(), (std::vector<uint64_t>{ a->getUid() }));
    engine->RemoveAllSurfaces();
    EXPECT_EQ(engine->GetSurfaceCount(), 0u);
}

// System filters are keyed by type within the System scope: adding the same type replaces the old
// entry, matching on add is case-sensitive, removal ignores case, and a filter of another scope is
// refused.
TEST_F(ModelTest, SystemFiltersKeepOnePerTypeInTheSystemScope)
{
    acoustics::FilterDataSet eq;
    eq.scope = acoustics::FilterScope::System;
    eq.type = "EQ";
    eq.gain = 1.0;
    EXPECT_TRUE(engine->AddSystemFilter(eq));
    eq.gain = 2.0;
    // Same scope and same type, so the 1.0 entry is replaced and the list keeps one EQ entry.
    EXPECT_TRUE(engine->AddSystemFilter(eq)); // replaces
    acoustics::FilterDataSet other = eq;
    other.type = "eq";
    EXPECT_TRUE(engine->AddSystemFilter(other)); // another type: case counts here
    acoustics::FilterDataSet cluster = eq;
    cluster.scope = acoustics::FilterScope::Cluster;
    // The scope is checked, so a Cluster-scoped filter is refused even though its type matches an
    // existing entry.
    EXPECT_FALSE(engine->AddSystemFilter(cluster));

    const auto listed = engine->ListSystemFilters();
    ASSERT_EQ(listed.size(), 2u);
    // The first entry has gain 2.0, not the original 1.0, so the replacement took the newer
    // values.
    EXPECT_DOUBLE_EQ(listed[0].gain, 2.0);

    // "Eq" matches both "EQ" and "eq" once case is ignored, so one call removes both entries.
    EXPECT_TRUE(engine->RemoveSystemFilter("Eq")); // removes both, ignoring case
    EXPECT_FALSE(engine->RemoveSystemFilter("Eq"));
    EXPECT_TRUE(engine->ListSystemFilters().empty());
}

// Removing the last child of the model root ends the calculations: listeners hear OnCalcEnd(true)
// while a step runs, and running jobs are told to stop.
class LastChildTest : public ModelTest
{
protected:
    // The order of steps matters. The listener is added first so it hears OnCalcEnd. A calculation
    // step is opened so the removal happens while a step runs. The engine thread is started before
    // the job is queued. SetUp then waits until the job is actually running.
    void SetUp() override
    {
        engine->AddListener(&listener);
        engine->getDataSetList().onCalcStepStart();
        engine->StartEngine();
        stopped = std::make_shared<std::atomic<bool>>(false);
        running = std::make_shared<std::atomic<bool>>(false);
        // The lambda's first parameter is the cancel flag. The shared flags stopped and running
        // arrive as seen and started, so the test reads the job's progress through its own
        // pointers.
        auto job = concurrency::JobWrapper::wrapCancelable(
            [](std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<std::atomic<bool>> seen,
               std::shared_ptr<std::atomic<bool>> started) {
                started->store(true);
                // The 20-second cap ends the job on its own if cancellation never arrives, so a
                // failing test does not hang forever.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!cancel->load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // The job records at exit whether it stopped because it was told to, which the
                // last test checks.
                seen->store(cancel->load());
            },
            "busy", stopped, running);
        // A job id of 0 means the job was not queued; the waiting loop below would then never end,
        // so this assertion stops the test first.
        ASSERT_NE(engine->getEngineThread()->addJob(std::move(job), true), 0u);
        // The tests expect a job that is already running, not one still waiting in the queue.
        while (!running->load())
            std::this_thread::yield();
    }
    // Cleanup runs in the reverse order of SetUp. The listener must be removed here because
    // members of this derived fixture are destroyed before the base class's engine, which would
    // otherwise keep a pointer to a destroyed listener.
    void TearDown() override
    {
        engine->getEngineThread()->cancelAllJobs();
        engine->getEngineThread()->waitForJobs(30000);
        // Closes the calculation step that SetUp opened.
        engine->getDataSetList().onCalcStepEnd();
        engine->RemoveListener(&listener);
    }

    // Counts calculation ends that were cancelled, in cancelledEnds, as the engine reports them.
    RecordingCalcListener listener;
    std::shared_ptr<std::atomic<bool>> stopped;
    std::shared_ptr<std::atomic<bool>> running;
};

// The amp rack is still a child of the model root, so removing the cluster does not remove the
// last child: nothing is cancelled and the busy job keeps running.
TEST_F(LastChildTest, RemovingTheLastClusterWhileARackRemainsCancelsNothing)
{
    const auto cluster = engine->GetCluster(engine->CreateCluster());
    engine->CreateAmpRack();
    engine->RemoveCluster(cluster);
    EXPECT_EQ(listener.cancelledEnds.load(), 0);
    EXPECT_TRUE(engine->AnyJobsRunning());
}

// With nothing else in the model, removing the cluster leaves the root empty: listeners hear
// exactly one cancelled end, and the job is asked to stop.
TEST_F(LastChildTest, RemovingTheLastChildCancelsTheCalculations)
{
    const auto cluster = engine->GetCluster(engine->CreateCluster());
    engine->RemoveCluster(cluster);
    EXPECT_EQ(listener.cancelledEnds.load(), 1);
    // Waiting here lets the job leave its loop and write the stopped flag before the flag is read.
    engine->getEngineThread()->waitForJobs(30000);
    EXPECT_TRUE(stopped->load()) << "the running job was told to stop";
}

} // namespace
} // namespace velmora
