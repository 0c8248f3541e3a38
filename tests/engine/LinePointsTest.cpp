/*
 * Tests computeLinePoints, which samples points at a fixed spacing along a line made of surface
 * segments, lifts each point by the ear height of its surface, and returns the points, their
 * surface UIDs and an ok flag. The cases cover a spacing that does not divide the length, start
 * and end offsets that trim or extend the line, sloped and joined segments, gaps, repeated
 * surfaces and input that must be refused. One test checks that TAVOImpl::GetLinePoints gives the
 * same answer.
 */
#include "engine/LinePoints.h"
#include "core/logger/StandardErrorWriter.h"
#include "engine/TAVOImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velmora::simulation {
namespace {

using Vec = math::Vector3T<double>;

struct Expected
{
    double x, y, z;
    uint64_t uid;
};

// Compares point by point within 1e-9 and expects ok exactly when some point is expected, so an
// empty expected list also checks the failure flag.
void expectPoints(const LinePointsResult& result, const std::vector<Expected>& expected)
{
    const auto& [points, uids, ok] = result;
    ASSERT_EQ(points.size(), expected.size());
    ASSERT_EQ(uids.size(), expected.size());
    EXPECT_EQ(ok, !expected.empty());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-9) << "point " << i;
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-9) << "point " << i;
        EXPECT_NEAR(points[i].z, expected[i].z, 1e-9) << "point " << i;
        EXPECT_EQ(uids[i], expected[i].uid) << "point " << i;
    }
}

// The all-empty, not-ok result that every refusal must return.
void expectNothing(const LinePointsResult& result)
{
    EXPECT_TRUE(std::get<0>(result).empty());
    EXPECT_TRUE(std::get<1>(result).empty());
    EXPECT_FALSE(std::get<2>(result));
}

// A 10-unit segment along x, used by most tests with surface 77 at ear height 1.2.
const math::Segment alongX{ Vec{ 0, 0, 0 }, Vec{ 10, 0, 0 } };
constexpr uint64_t surface = 77;

LinePointsResult onAlongX(double resolution, double startOffset = 0.0, double endOffset = 0.0)
{
    return computeLinePoints({ alongX }, { surface }, { 1.2 }, resolution, startOffset, endOffset);
}

TEST(LinePoints_OneSegment, SamplesAtEarHeightFromTheEndNearestTheReference)
{
    // A length of 10 at spacing 2 gives 10 / 2 + 1 = 6 samples, from x 0 to 10 inclusive.
    expectPoints(onAlongX(2.0), { { 0, 0, 1.2, surface }, { 2, 0, 1.2, surface }, { 4, 0, 1.2, surface },
                                  { 6, 0, 1.2, surface }, { 8, 0, 1.2, surface }, { 10, 0, 1.2, surface } });
}

TEST(LinePoints_OneSegment, EngineAnswersTheSameAsTheSampler)
{
    const auto engine = std::make_shared<TAVOImpl>();
    const auto [points, uids, ok] = engine->GetLinePoints({ alongX }, { surface }, { 1.2 }, 2.0, 0.0, 0.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(points, std::get<0>(onAlongX(2.0)));
    // Every point carries the one surface's UID.
    EXPECT_EQ(uids, std::vector<uint64_t>(6, surface));
}

TEST(LinePoints_OneSegment, ReversedSegmentGivesTheSamePointsInTheSameOrder)
{
    const math::Segment reversed{ Vec{ 10, 0, 0 }, Vec{ 0, 0, 0 } };
    const auto forward = onAlongX(2.0);
    // The sampling order must not depend on which end the segment is given from.
    const auto backward = computeLinePoints({ reversed }, { surface }, { 1.2 }, 2.0, 0.0, 0.0);
    ASSERT_EQ(std::get<0>(backward).size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(std::get<0>(backward)[i], std::get<0>(forward)[i]) << "point " << i;
}

TEST(LinePoints_OneSegment, ResolutionThatDoesNotDivideTheLengthTruncatesTheCount)
{
    // 10 / 3 truncates to 3 steps, so the samples stop at 9 and x 10 is never reached.
    expectPoints(onAlongX(3.0), { { 0, 0, 1.2, surface }, { 3, 0, 1.2, surface }, { 6, 0, 1.2, surface },
                                  { 9, 0, 1.2, surface } });
}

TEST(LinePoints_OneSegment, PositiveStartOffsetBeginsInsideTheLine)
{
    // Sampling runs from 1 toward 10 at spacing 2: 9 / 2 truncates to 4 steps, giving 5 points,
    // the last at 9.
    expectPoints(onAlongX(2.0, 1.0), { { 1, 0, 1.2, surface }, { 3, 0, 1.2, surface }, { 5, 0, 1.2, surface },
                                       { 7, 0, 1.2, surface }, { 9, 0, 1.2, surface } });
}

TEST(LinePoints_OneSegment, EndOffsetExtrapolatesBeyondTheEndOntoTheSegmentLine)
{
    // The end moves out to 14, so the samples past 10 lie on the segment's line extended.
    expectPoints(onAlongX(2.0, 0.0, 4.0),
                 { { 0, 0, 1.2, surface }, { 2, 0, 1.2, surface }, { 4, 0, 1.2, surface }, { 6, 0, 1.2, surface },
                   { 8, 0, 1.2, surface }, { 10, 0, 1.2, surface }, { 12, 0, 1.2, surface }, { 14, 0, 1.2, surface } });
}

TEST(LinePoints_OneSegment, NegativeStartOffsetExtrapolatesBeforeTheStart)
{
    // The line runs from -2 to 10 - 8 = 2, giving three samples, one of them before the segment's
    // start.
    expectPoints(onAlongX(2.0, -2.0, -8.0), { { -2, 0, 1.2, surface }, { 0, 0, 1.2, surface }, { 2, 0, 1.2, surface } });
}

TEST(LinePoints_OneSegment, NegativeEndOffsetStopsShortWithoutExtrapolation)
{
    // The end moves in to 5; 5 / 2 truncates to 2 steps, giving points at 0, 2 and 4.
    expectPoints(onAlongX(2.0, 0.0, -5.0), { { 0, 0, 1.2, surface }, { 2, 0, 1.2, surface }, { 4, 0, 1.2, surface } });
}

TEST(LinePoints_OneSegment, OffsetsThatLeaveNothingToSampleReportOnStandardError)
{
    ::testing::internal::CaptureStderr();
    // A start of 20 lies past the 10-unit end, leaving no length to sample.
    const auto result = onAlongX(2.0, 20.0);
    // Flushed before the capture ends, so the message written through StandardErrorWriter is in
    // the captured text.
    StandardErrorWriter::instance().flush(std::chrono::seconds(5));
    const std::string err = ::testing::internal::GetCapturedStderr();
    expectNothing(result);
    EXPECT_EQ(err, "bad start/endOffset values or insufficient segment length\n");
}

TEST(LinePoints_SlopedSegments, PointsFollowTheSurfaceLineAndTheirOwnEarHeight)
{
    // The second segment rises from z 0 to 1 between x 5 and 10.
    const math::Segment flat{ Vec{ 0, 0, 0 }, Vec{ 5, 0, 0 } };
    const math::Segment rising{ Vec{ 5, 0, 0 }, Vec{ 10, 0, 1 } };
    const auto result = computeLinePoints({ flat, rising }, { 1, 2 }, { 1.0, 1.5 }, 2.0, 0.0, 0.0);
    // At x 6 the rising segment is a fifth of the way up, z 0.2, plus ear height 1.5; x 8 gives z
    // 0.6 and x 10 gives z 1.0.
    expectPoints(result, { { 0, 0, 1.0, 1 }, { 2, 0, 1.0, 1 }, { 4, 0, 1.0, 1 }, { 6, 0, 0.2 + 1.5, 2 },
                           { 8, 0, 0.6 + 1.5, 2 }, { 10, 0, 1.0 + 1.5, 2 } });
}

TEST(LinePoints_SharedEnd, SampleOnTheJointMeetsBothSegmentsNearestStartFirst)
{
    const math::Segment near{ Vec{ 0, 0, 0 }, Vec{ 5, 0, 0 } };
    const math::Segment far{ Vec{ 5, 0, 0 }, Vec{ 10, 0, 0 } };
    // The segments are given far first, yet the results still start at x 0.
    const auto result = computeLinePoints({ far, near }, { 2, 1 }, { 0.0, 0.0 }, 5.0, 0.0, 0.0);
    // The sample at x 5 lies on both segments and is emitted once for each, the segment holding x
    // 0 first, so 3 samples give 4 points.
    expectPoints(result, { { 0, 0, 0, 1 }, { 5, 0, 0, 1 }, { 5, 0, 0, 2 }, { 10, 0, 0, 2 } });
}

TEST(LinePoints_Gap, SampleOverNoSegmentYieldsNothing)
{
    const math::Segment near{ Vec{ 0, 0, 0 }, Vec{ 4, 0, 0 } };
    const math::Segment far{ Vec{ 6, 0, 0 }, Vec{ 10, 0, 0 } };
    const auto result = computeLinePoints({ near, far }, { 1, 2 }, { 0.0, 0.0 }, 5.0, 0.0, 0.0);
    // Spacing 5 puts the middle sample at x 5, inside the gap between 4 and 6, so it is dropped
    // and only 2 points remain.
    expectPoints(result, { { 0, 0, 0, 1 }, { 10, 0, 0, 2 } });
}

TEST(LinePoints_Heights, LaterEntryForTheSameSurfaceWins)
{
    const math::Segment near{ Vec{ 0, 0, 0 }, Vec{ 5, 0, 0 } };
    const math::Segment far{ Vec{ 5, 0, 0 }, Vec{ 10, 0, 0 } };
    // Ear heights are keyed by surface UID, so the 2.0 given second for surface 9 replaces 1.0 on
    // both segments.
    const auto result = computeLinePoints({ near, far }, { 9, 9 }, { 1.0, 2.0 }, 10.0, 0.0, 0.0);
    expectPoints(result, { { 0, 0, 2.0, 9 }, { 10, 0, 2.0, 9 } });
}

TEST(LinePoints_BadInput, MismatchedOrEmptyInputGivesNothing)
{
    // Two surface UIDs are given for one segment.
    expectNothing(computeLinePoints({ alongX }, { 1, 2 }, { 1.2 }, 2.0, 0.0, 0.0));
    // No ear height is given for the one surface.
    expectNothing(computeLinePoints({ alongX }, { 1 }, {}, 2.0, 0.0, 0.0));
    expectNothing(computeLinePoints({}, {}, {}, 2.0, 0.0, 0.0));
}

// Guarded beyond the plain sampling rule: a resolution that is not a finite positive number, and
// requests for more than a million samples, are refused instead of allocating without bound.
TEST(LinePoints_BadInput, ResolutionThatIsNotFiniteAndPositiveIsRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const double resolution : { 0.0, -2.0, std::nan(""), inf, -inf })
        expectNothing(onAlongX(resolution));
}

TEST(LinePoints_BadInput, NonFiniteOffsetsAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    expectNothing(onAlongX(2.0, std::nan(""), 0.0));
    expectNothing(onAlongX(2.0, 0.0, inf));
    expectNothing(onAlongX(2.0, -inf, 0.0));
}

TEST(LinePoints_BadInput, MoreThanAMillionSamplesAreRefused)
{
    expectNothing(onAlongX(5e-6));           // 2,000,001 samples
    expectNothing(onAlongX(1e-300));         // far beyond any allocation
    expectNothing(onAlongX(2.0, 0.0, 1e12)); // a huge end offset
    // 10 × 8192 = 81,920 steps plus the first sample, which stays below the million limit.
    const auto& [points, uids, ok] = onAlongX(1.0 / 8192.0); // 81,921 samples are fine
    EXPECT_TRUE(ok);
    EXPECT_EQ(points.size(), 81921u);
}

} // namespace
} // namespace velmora::simulation
