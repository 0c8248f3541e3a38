#include "PipelineFixture.h"

#include "engine/CollectAndSum.h"
#include "engine/DataSetImpl.h"

#include "core/logger/StandardErrorWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using PipelineResults = PipelineTest;
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// The cluster mutes itself once it has served the first group of 32 points, so the last two
// groups of 70 have no cluster to collect from. Their slots get their points' ids and silence,
// and the first group's sums stay as they were.
TEST_F(PipelineResults, GroupsWithoutClustersGetSilenceAndKeepTheSummedSlots)
{
    const auto source = addSource();
    source->muteAfterCalls = 1;
    view->poolThreads = 1; // one part, walked group after group
    for (const int type : { 0, 2, 4 })
    {
        source->muted = false;
        const uint64_t field = linePoints(70);
        const uint64_t id = addMeasurement({ field }, static_cast<MeasurementType>(type));
        calculate(id);
        const auto data = dataOf(id, field);
        ASSERT_NE(data, nullptr) << type;
        const auto& points = engine->GetData(id, field)->getPoints();
        if (type == 4)
        {
            measurement::DataSet::PointArrivalData lists;
            data->GetArrivalData(lists);
            ASSERT_EQ(lists.size(), 70u);
            for (std::size_t i = 0; i < 70; ++i)
            {
                EXPECT_EQ(lists[i].first, points[i].id) << "type 4, point " << i;
                EXPECT_EQ(lists[i].second.size(), i < 32 ? 1u : 0u) << "type 4, point " << i;
            }
            continue;
        }
        measurement::DataSet::PointLevels levels;
        if (type == 2)
            data->GetFreqResponse(levels, acoustics::Bandwidth::FortyEighthOctave, "", true);
        else
            levels = broadband(*data);
        ASSERT_EQ(levels.size(), 70u) << type;
        for (std::size_t i = 0; i < 70; ++i)
        {
            EXPECT_EQ(levels[i].first, points[i].id) << "type " << type << ", point " << i;
            ASSERT_FALSE(levels[i].second.empty()) << "type " << type << ", point " << i;
            if (type == 0)
            {
                const double expected = i < 32 ? 10.0 * std::log10(28.0) : minusInfinity;
                EXPECT_EQ(levels[i].second[0], expected) << "point " << i;
                continue;
            }
            // 1 Pa is 94 dB SPL; a zero response has no level above 0 dB.
            ASSERT_EQ(levels[i].second.size(), 433u) << i;
            const double loudest = *std::max_element(levels[i].second.begin(), levels[i].second.end());
            if (i < 32)
                EXPECT_NEAR(levels[i].second[200], 93.9794, 1e-3) << "point " << i;
            else
                EXPECT_LE(loudest, 0.0) << "point " << i;
        }
    }
}

// A slot that nothing was summed into holds zero power, also after its vector grew.
TEST(DataSetSlots, NeverSummedLevelSlotHoldsZeroPower)
{
    measurement::DataSetImpl data(3, 0, 0.0, nullptr);
    auto group = std::make_shared<std::vector<acoustics::PointArrivals>>(2);
    data.sumArrivalData(group, 4, 0, 2); // grows the slots to 6 without touching slots 0 .. 3
    measurement::DataSet::PointLevels levels;
    data.GetSPL(levels, acoustics::Bandwidth::AllBands, {}, "", "", false);
    ASSERT_EQ(levels.size(), 6u);
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(levels[i].second.at(0), minusInfinity) << "slot " << i;
}

// Skipped clusters are counted before any arrival job is queued: an arrival job that finishes
// before the queuing loop has passed the later, muted clusters still finds the group complete.
TEST_F(PipelineResults, ArrivalJobFinishingBeforeSkippedClustersAreCountedStillSumsTheGroup)
{
    addSource();
    addSource()->muted = true;
    addSource()->muted = true;
    view->queue = PipelineView::Queue::Inline; // each job runs inside the loop that queues it
    const uint64_t field = linePoints(40);
    const uint64_t id = addMeasurement({ field });
    calculate(id, false);
    ASSERT_TRUE(log.waitFor("end")) << "the calculation must end";
    EXPECT_EQ(view->jobsNamed("sumArrivalsWorkerFn"), 2u);
    EXPECT_NE(dataOf(id, field), nullptr);
    EXPECT_TRUE(log.waitFor(complete(id)));
}

TEST(ResultSize, EstimateGrowsWithPointsTypeAndArrivals)
{
    using measurement::CollectAndSum;
    const uint64_t limit = CollectAndSum::maxResultBytes;
    struct Case
    {
        int64_t type;
        uint64_t points;
        uint64_t arrivals;
        bool fits;
    };
    const Case cases[] = {
        { 0, 20000, 72, true },       { 1, 1000000, 72, true },        { 2, 20000, 72, true },
        { 2, 1000000, 0, false },     { 2, 8388608, 0, false },         { 4, 20000, 72, true },
        { 4, 200000, 72, false },     { 4, 1, UINT64_MAX, false },      { 7, 8388608, 72, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollectAndSum::resultBytes(c.type, c.points, c.arrivals) <= limit, c.fits)
            << "type " << c.type << ", " << c.points << " points, " << c.arrivals << " arrivals";
    EXPECT_EQ(CollectAndSum::resultBytes(7, 1000, 1), 0u) << "a type that keeps nothing";
    EXPECT_LT(CollectAndSum::resultBytes(0, 1000, 1), CollectAndSum::resultBytes(2, 1000, 1));
    EXPECT_LT(CollectAndSum::resultBytes(4, 1000, 1), CollectAndSum::resultBytes(4, 1000, 2));
}

TEST_F(PipelineResults, FieldSetWhoseResultWouldBeTooLargeIsSkippedWithOneLine)
{
    addSource();
    std::vector<Vec> many(1000000, Vec{ 1, 0, 1 });
    const uint64_t huge = addPoints(many);
    const uint64_t small = linePoints(3);
    const uint64_t id = addMeasurement({ huge, small }, MeasurementType::FrequencyResponse);
    ::testing::internal::CaptureStderr();
    calculate(id);
    StandardErrorWriter::instance().flush(std::chrono::seconds(5));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(std::to_string(huge)), std::string::npos) << err;
    EXPECT_EQ(engine->GetData(id, huge), nullptr);
    EXPECT_NE(dataOf(id, small), nullptr) << "the other set is still calculated";
    EXPECT_EQ(log.events(), (std::vector<std::string>{ "start", "data", "end" })) << "not complete without the skipped set";
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
}

} // namespace
} // namespace velmora::testing
