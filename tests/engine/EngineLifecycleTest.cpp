/*
 * Checks the engine's lifecycle: the process-wide engine that every thread gets from the factory,
 * what Clear empties and what it keeps, the defaults and stored settings of a freshly built
 * TAVOImpl, how its worker pool is sized, and the rounding of the transducer cache key. The tests
 * also cover pausing and resuming the engine thread, and how calculation listeners are dropped or
 * told of model changes. FactoryEngineTest shares one engine across its tests and restores it
 * around each one. EngineTest builds a private engine per test.
 */
#include "EngineDoubles.h"

#include "acoustics/Environment.h"
#include "core/concurrency/EngineThread.h"
#include "core/concurrency/JobWrapper.h"
#include "core/platform/MachineInfo.h"
#include "engine/EngineFactory.h"
#include "engine/FieldPoints.h"
#include "engine/Polygon.h"
#include "engine/Surfaces.h"
#include "engine/TAVOImpl.h"
#include "hardware/model/FilterData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <memory>
#include <thread>

namespace velmora {
namespace {

using doubles::RecordingCalcListener;

// The process engine is shared by every test of this file that uses the factory: each such test
// starts and ends with a Clear and puts the settings back.
class FactoryEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GetEngine hands out the one process engine, so a model left by an earlier test would
        // still be in it; the Clear below makes each test begin empty.
        engine = EngineFactory::GetEngine();
        ASSERT_NE(engine, nullptr);
        engine->Clear();
    }
    void TearDown() override
    {
        engine->Clear();
        // Puts back the values a fresh engine reports, since Clear keeps settings and the next
        // test gets this same engine.
        engine->setHitTestMode(ITAVO::HitTestMode::None);
        engine->SetStimulus("AES2");
        engine->SetDriveLeveldBu(-14.0);
    }

    std::shared_ptr<ITAVO> engine;
};

TEST_F(FactoryEngineTest, EveryCallFromAnyThreadGetsTheSameEngine)
{
    std::shared_ptr<ITAVO> fromThreads[4];
    std::thread threads[4];
    // Each thread writes only its own slot, and all are joined before the slots are read, so the
    // array needs no lock.
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&fromThreads, i] { fromThreads[i] = EngineFactory::GetEngine(); });
    for (auto& t : threads)
        t.join();
    for (const auto& e : fromThreads)
        EXPECT_EQ(e, engine);
    EXPECT_EQ(EngineFactory::GetEngine(), engine);
    // The factory's engine is a TAVOImpl, the same type the EngineTest fixture builds directly.
    EXPECT_NE(std::dynamic_pointer_cast<TAVOImpl>(engine), nullptr);
}

TEST_F(FactoryEngineTest, ClearEmptiesTheModelAndKeepsTheSettings)
{
    // Settings unlike the defaults, so the checks after Clear show they were kept rather than
    // reset.
    engine->setHitTestMode(ITAVO::HitTestMode::PerCabinet);
    engine->SetStimulus("IEC268");
    engine->SetDriveLeveldBu(4.0);
    engine->CreateCluster();
    engine->CreateAmpRack();
    // A single vertex at the origin is enough for the engine to count one surface.
    engine->AddSurface(std::make_shared<model::Polygon>(math::Vector3T<double>{}, Orientation{}, 0.0,
                                                        std::vector<math::Vector3T<double>>{ { 0, 0, 0 } }));
    engine->AddToGroup(engine->CreateGroup(), { 1 });
    auto set = std::make_shared<simulation::FieldPoints>();
    set->emplace_back(1.0, 2.0, 3.0);
    // The set holds one point, because an empty set would be refused and leave nothing for Clear
    // to remove.
    engine->AddFieldPoints(99, set);
    acoustics::FilterDataSet filter;
    filter.scope = acoustics::FilterScope::System;
    filter.type = "eq";
    // Asserted because an empty filter list after Clear would prove nothing if this add had
    // failed.
    ASSERT_TRUE(engine->AddSystemFilter(filter));

    engine->Clear();

    EXPECT_EQ(engine->GetClusterCount(), 0u);
    EXPECT_EQ(engine->GetAmpRackCount(), 0u);
    EXPECT_EQ(engine->GetSurfaceCount(), 0u);
    EXPECT_TRUE(engine->GetGroupsList().empty());
    EXPECT_EQ(engine->GetFieldCount(), 0u);
    EXPECT_TRUE(engine->ListSystemFilters().empty());
    EXPECT_EQ(engine->getHitTestMode(), ITAVO::HitTestMode::PerCabinet);
    EXPECT_EQ(engine->GetStimulus(), "IEC268");
    EXPECT_DOUBLE_EQ(engine->GetDriveLeveldBu(), 4.0);
}

// Engines of their own: a fresh engine per test, apart from the process engine.
class EngineTest : public ::testing::Test
{
protected:
    // Built directly instead of through the factory, so settings changed here need no restoring.
    std::shared_ptr<TAVOImpl> engine = std::make_shared<TAVOImpl>();
};

TEST_F(EngineTest, FreshEngineHasItsDefaultsAndAnEmptyModel)
{
    EXPECT_EQ(engine->GetLibVersion(), "8.5.0+0");
    EXPECT_EQ(engine->getHitTestMode(), ITAVO::HitTestMode::None);
    EXPECT_EQ(engine->GetAccelMode(), 0);
    EXPECT_FALSE(engine->GetCollectStats());
    EXPECT_EQ(engine->GetStimulus(), "AES2");
    EXPECT_DOUBLE_EQ(engine->GetDriveLeveldBu(), -14.0);
    EXPECT_EQ(engine->GetSurfaceCount(), 0u);
    EXPECT_EQ(engine->GetClusterCount(), 0u);
    EXPECT_EQ(engine->GetAmpRackCount(), 0u);
    EXPECT_TRUE(engine->GetGroupsList().empty());
    EXPECT_EQ(engine->GetFieldCount(), 0u);
    EXPECT_TRUE(engine->GetMeasurementsList(nullptr).empty());
    EXPECT_FALSE(engine->AnyJobsRunning());
}

TEST(EnginePoolSize, FollowsTheProcessorCounts)
{
    struct Case
    {
        int logical, physical, threads;
    };
    // Worked cases: 8 logical over 4 physical expects 4 threads, and 16 over 8 expects 8. Equal
    // counts expect one fewer, so 4 and 4 give 3 and 8 and 8 give 7. A single processor, or 2 and
    // 2, still gives 1 thread.
    const Case cases[] = { { 8, 4, 4 }, { 4, 4, 3 }, { 1, 1, 1 }, { 2, 1, 1 }, { 16, 8, 8 }, { 8, 8, 7 }, { 2, 2, 1 } };
    for (const Case& c : cases)
        EXPECT_EQ(TAVOImpl::cpuPoolSize(c.logical, c.physical), c.threads)
            << c.logical << " logical, " << c.physical << " physical";
}

TEST_F(EngineTest, PoolIsSizedFromThisMachinesProcessorCounts)
{
    // Ties this instance's pool to the same rule applied to the machine's own counts, whatever
    // they are.
    EXPECT_EQ(engine->getCpuPoolSize(), TAVOImpl::cpuPoolSize(platform::MachineInfo::logicalProcessorCount(),
                                                              platform::MachineInfo::physicalProcessorCount()));
}

TEST_F(EngineTest, SettingsAreStoredAsGiven)
{
    engine->SetAccelMode(-7);
    engine->SetCollectStats(true);
    engine->setHitTestMode(ITAVO::HitTestMode::ClusterMid);
    // A drive level of 1000 dBu and an accel mode of -7 come back unchanged.
    engine->SetDriveLeveldBu(1000.0);
    EXPECT_EQ(engine->GetAccelMode(), -7);
    EXPECT_TRUE(engine->GetCollectStats());
    EXPECT_EQ(engine->getHitTestMode(), ITAVO::HitTestMode::ClusterMid);
    EXPECT_DOUBLE_EQ(engine->GetDriveLeveldBu(), 1000.0);
}

TEST_F(EngineTest, StimulusAcceptsOnlyTheKnownNamesExactly)
{
    engine->SetStimulus("IEC268");
    EXPECT_EQ(engine->GetStimulus(), "IEC268");
    // Near misses by case, length and trailing space, plus an empty and an unknown name, each
    // leave the previous stimulus in place.
    for (const char* refused : { "aes2", "AES", "AES2 ", "", "pink" })
    {
        engine->SetStimulus(refused);
        EXPECT_EQ(engine->GetStimulus(), "IEC268") << "'" << refused << "' must be refused";
    }
    engine->SetStimulus("EIA426B");
    EXPECT_EQ(engine->GetStimulus(), "EIA426B");
}

TEST_F(EngineTest, TransducerDataIsLookedUpByRoundedMillimetres)
{
    // 0.0005 m rounds to 1 mm and -0.0005 m to -1 mm, so halves go away from zero.
    const hardware::TransducerCacheKey key = hardware::TransducerCacheKey::fromPosition({ 0.0005, -0.0005, 0.0 });
    EXPECT_EQ(key, (hardware::TransducerCacheKey{ 1, -1, 0 }));
    // 0.0004999 m stays 0 mm, 1.2344 m becomes 1234 and -2.0 m becomes -2000.
    EXPECT_EQ(hardware::TransducerCacheKey::fromPosition({ 0.0004999, 1.2344, -2.0 }),
              (hardware::TransducerCacheKey{ 0, 1234, -2000 }));

    // A lookup in an empty map gives zeroed ids and an empty name instead of failing.
    const hardware::TransducerCacheData none = engine->GetTransducerUIDData({ 0.0005, -0.0005, 0.0 });
    EXPECT_EQ(none.first, 0u);
    EXPECT_EQ(none.second, 0u);
    EXPECT_TRUE(none.name.empty());

    {
        // The map is the engine's own, so the entry is written under the map's lock.
        std::lock_guard<const Lock> guard(engine->getTransducerMap()->lock);
        engine->getTransducerMap()->entries[key] = { 5, 6, "hf" };
    }
    // Looking up the same metres finds the entry stored under the rounded key.
    const hardware::TransducerCacheData found = engine->GetTransducerUIDData({ 0.0005, -0.0005, 0.0 });
    EXPECT_EQ(found.first, 5u);
    EXPECT_EQ(found.name, "hf");
}

std::unique_ptr<concurrency::JobWrapper> marker(std::shared_ptr<std::atomic<bool>> ran)
{
    // The job only sets the shared flag, so ran shows whether the engine thread executed it.
    return concurrency::JobWrapper::wrap([](std::shared_ptr<std::atomic<bool>> flag) { flag->store(true); }, "marker", ran);
}

TEST_F(EngineTest, StopEnginePausesAndStartEngineResumes)
{
    engine->StopEngine();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    // addJob returns 0 for a job it did not take.
    EXPECT_EQ(engine->getEngineThread()->addJob(marker(ran), true), 0u) << "a paused engine thread takes no job";

    engine->StartEngine();
    EXPECT_NE(engine->getEngineThread()->addJob(marker(ran), true), 0u);
    // Blocks until the queued job has run, bounded by the 10000 limit, before the flag is read.
    engine->getEngineThread()->waitForJobs(10000);
    EXPECT_TRUE(ran->load());
    EXPECT_FALSE(engine->AnyJobsRunning());
}

TEST_F(EngineTest, ClearDropsListenersWithoutTellingThem)
{
    RecordingCalcListener listener;
    engine->AddListener(&listener);
    // Starts a step as the pipeline would, so the listener has a running calculation when Clear
    // comes.
    engine->getDataSetList().onCalcStepStart(); // a calculation step is running
    EXPECT_EQ(listener.starts.load(), 1);

    engine->Clear();

    EXPECT_EQ(engine->getDataSetList().listenerCount(), 0u);
    // Clear removes the listener without sending it a cancelled end, and the later step end
    // reaches no one.
    EXPECT_EQ(listener.cancelledEnds.load(), 0);
    engine->getDataSetList().onCalcStepEnd();
    EXPECT_EQ(listener.ends.load(), 0);
}

TEST_F(EngineTest, ModelChangesEndRunningCalculationsForTheListeners)
{
    RecordingCalcListener listener;
    engine->AddListener(&listener);
    const auto polygon = std::make_shared<model::Polygon>(math::Vector3T<double>{}, Orientation{}, 0.0,
                                                          std::vector<math::Vector3T<double>>{ { 0, 0, 0 } });

    engine->AddSurface(polygon); // no step runs: nobody is told
    EXPECT_EQ(listener.cancelledEnds.load(), 0);

    engine->getDataSetList().onCalcStepStart();
    polygon->setLocation({ 1, 0, 0 });          // a surface moved, through the container
    acoustics::FilterDataSet filter;
    filter.scope = acoustics::FilterScope::System;
    filter.type = "eq";
    engine->AddSystemFilter(filter);             // the model root changed
    // One cancelled end each for the moved surface and the added filter.
    EXPECT_EQ(listener.cancelledEnds.load(), 2);
    // The environment is a process-wide instance, so its temperature is put back for later tests.
    auto& environment = acoustics::Environment::instance();
    const double temperature = environment.getTemperature();
    environment.setTemperature(temperature + 3.0); // the acoustic environment changed
    environment.setTemperature(temperature);
    // Both setTemperature calls count, the restoring one too, giving two more cancelled ends.
    EXPECT_EQ(listener.cancelledEnds.load(), 4);
    engine->getDataSetList().onCalcStepEnd();
    // The step's own end still reaches the listener as a normal end, after the cancelled ones.
    EXPECT_EQ(listener.ends.load(), 1);
    // The listener lives on this test's stack, so it is removed before it goes out of scope while
    // the engine still exists.
    engine->RemoveListener(&listener);
}

} // namespace
} // namespace velmora
