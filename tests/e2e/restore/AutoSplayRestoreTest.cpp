// An auto-splay run whose putting back of the clusters fails, over TCP against a server hosted in
// this process: a cluster that refuses to go back can only be placed in the engine from here. The
// request is answered as a failure, one line says why, everything else is put back as it was,
// and the server serves on.

#include "AutoSplayScene.h"
#include "CommandSession.h"
#include "InProcessServer.h"
#include "TestClient.h"

#include "api/data/PropertyTable.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "engine/EngineFactory.h"
#include "engine/ITAVO.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "optimization/NFCUtils.h"
#include "tests/gpu/CaptureStdErr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

constexpr std::uint32_t echoSubject = 1, echoProperty = 1, autoSplayProperty = 48;

// A cluster that throws once it is turned back to the pitch it had when armed: the restore of a
// run is the only thing that does that.
class ClusterThatWillNotGoBack : public model::LoudspeakerClusterImpl
{
public:
    explicit ClusterThatWillNotGoBack(const model::LoudspeakerClusterImpl& other) : model::LoudspeakerClusterImpl(other) {}

    void arm()
    {
        armedPitch = getOrientation().pitch;
        armed = true;
    }

    void onPlacementChange() override
    {
        model::LoudspeakerClusterImpl::onPlacementChange();
        if (armed && getOrientation().pitch == armedPitch)
        {
            armed = false;
            throw std::runtime_error("the cluster will not go back");
        }
    }

    std::atomic<bool> armed{ false };
    double armedPitch = 0.0;
};

// What a run may change on a cluster, read in process.
struct Pose
{
    double pitch = 0.0;
    std::vector<double> cabinetPitches;
    std::vector<std::string> corrections;
};

Pose poseOf(const model::LoudspeakerClusterImpl& cluster)
{
    Pose pose;
    pose.pitch = cluster.getOrientation().pitch;
    for (const auto& speaker : cluster.getChildren<hardware::LoudspeakerImpl>())
    {
        pose.cabinetPitches.push_back(speaker->getOrientation().pitch);
        pose.corrections.push_back(optimization::NFCUtils::getCurrentNFC(speaker));
    }
    return pose;
}

class AutoSplayRestore : public InProcessServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(connectToServer(client));
        ASSERT_NO_FATAL_FAILURE(scene.open());
    }
    void TearDown() override { session.call(simulation, reset, CommandId::Remove); }

    // Auto-splay of the first cluster, the second as its twin, on the scene's three target rows.
    Reply runAutoSplay(std::uint64_t cluster, std::uint64_t twin)
    {
        return session.call(clusterSubject, autoSplayProperty, CommandId::Get, [&](Params& p) {
            p.add("UIDs", std::vector<std::uint64_t>{ cluster, twin });
            p.add("TargetLevels", autoSplayTargets());
            p.add("ReferenceIndex", std::uint64_t{ 0 });
            p.add("Grouping", std::vector<std::uint64_t>{ 4, 4, 4 });
        });
    }

    // Exactly one line says the clusters could not be put back, and why.
    static void expectOneRestoreLine(const std::string& written)
    {
        const std::string line = "could not put the clusters back as they were: the cluster will not go back";
        const auto at = written.find(line);
        ASSERT_NE(at, std::string::npos) << written;
        EXPECT_EQ(written.find("could not put the clusters back", at + 1), std::string::npos) << "one line: " << written;
    }

    TestClient client;
    CommandSession session{ client };
    AutoSplayScene scene{ session };
};

TEST_F(AutoSplayRestore, ARestoreThatThrowsAnswers500AndTheServerServesOn)
{
    const std::uint64_t uid = scene.array(12, { 0.0, 4.0, 10.0 });
    scene.rake(5.0, 50.0, -15.0, 15.0, 0.0, 5.0, 1.2);
    const auto engine = EngineFactory::GetEngine();
    ASSERT_TRUE(engine);
    const auto cluster = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(engine->GetCluster(uid));
    ASSERT_TRUE(cluster);
    // A pitch of its own, so that a cluster left at the run's working pitch shows.
    cluster->setOrientation(Orientation(0.0, 0.03, 0.0));
    auto twin = std::make_shared<ClusterThatWillNotGoBack>(*cluster);
    engine->AddCluster(twin);
    twin->arm();
    const Pose before = poseOf(*cluster);

    CaptureStdErr err;
    const Reply failed = runAutoSplay(uid, twin->getUid());
    EXPECT_EQ(failed.result, 500u);
    EXPECT_FALSE(twin->armed) << "the twin was turned back, and refused";

    const Pose after = poseOf(*cluster);
    EXPECT_EQ(after.pitch, before.pitch) << "the cluster put back before the twin is as it was";
    EXPECT_EQ(after.cabinetPitches, before.cabinetPitches);
    EXPECT_EQ(after.corrections, before.corrections);

    ASSERT_NO_FATAL_FAILURE(expectOneRestoreLine(err.text()));

    const Reply echoed = session.call(echoSubject, echoProperty, CommandId::Get,
                                      [](Params& p) { p.add("Id", std::uint64_t{ 51 }); });
    EXPECT_EQ(echoed.result, 1u);
    EXPECT_EQ(echoed.value<std::uint64_t>("Id"), 51u);

    // The same run without the refusal is answered.
    const Reply answered = runAutoSplay(uid, twin->getUid());
    EXPECT_EQ(answered.result, 1u);
}

TEST_F(AutoSplayRestore, ARefusalPutsBackTheTwinAndEveryCabinetThatAcceptsAndAnswers500WithOneLine)
{
    const std::uint64_t uid = scene.array(12, { 0.0, 4.0, 10.0 });
    scene.rake(5.0, 50.0, -15.0, 15.0, 0.0, 5.0, 1.2);
    const auto engine = EngineFactory::GetEngine();
    ASSERT_TRUE(engine);
    const auto twin = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(engine->GetCluster(uid));
    ASSERT_TRUE(twin);
    twin->setOrientation(Orientation(0.0, 0.03, 0.0));
    // The cluster optimised is the one that refuses, so it is put back first: what comes after
    // its refusal, its own cabinets and the whole twin, must still be put back.
    auto refusing = std::make_shared<ClusterThatWillNotGoBack>(*twin);
    engine->AddCluster(refusing);
    refusing->arm();
    const Pose refusingBefore = poseOf(*refusing);
    const Pose twinBefore = poseOf(*twin);

    CaptureStdErr err;
    const Reply failed = runAutoSplay(refusing->getUid(), uid);
    EXPECT_EQ(failed.result, 500u);
    EXPECT_FALSE(refusing->armed) << "the cluster was turned back, and refused";

    const Pose refusingAfter = poseOf(*refusing);
    EXPECT_EQ(refusingAfter.cabinetPitches, refusingBefore.cabinetPitches) << "the refusing cluster's cabinets";
    EXPECT_EQ(refusingAfter.corrections, refusingBefore.corrections) << "the refusing cluster's cabinets";
    const Pose twinAfter = poseOf(*twin);
    EXPECT_EQ(twinAfter.pitch, twinBefore.pitch) << "the twin";
    EXPECT_EQ(twinAfter.cabinetPitches, twinBefore.cabinetPitches) << "the twin's cabinets";
    EXPECT_EQ(twinAfter.corrections, twinBefore.corrections) << "the twin's cabinets";

    ASSERT_NO_FATAL_FAILURE(expectOneRestoreLine(err.text()));

    const Reply echoed = session.call(echoSubject, echoProperty, CommandId::Get,
                                      [](Params& p) { p.add("Id", std::uint64_t{ 52 }); });
    EXPECT_EQ(echoed.result, 1u);
}

} // namespace
} // namespace velmora::test
