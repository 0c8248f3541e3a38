// The measurement data command against the real server: its model has clusters without
// loudspeakers, so every calculated point is silent.

#include "CommandSession.h"
#include "RunnerSuite.h"
#include "SceneRequests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::test {
namespace {

// Used negated. A silent point's relative level and its smoothed level are expected to be minus
// infinity, while its plain spl level is 0.
constexpr double inf = std::numeric_limits<double>::infinity();
// Single-bit data type flags, ORed together in a request. The datums of a reply come back from the
// highest bit to the lowest, whatever order the flags were named in, as the two multi-flag
// requests below show.
constexpr std::int64_t spl = 0x80, relative = 0x40, phase = 0x20, frequencies = 0x10;

class DataCommands : public RunnerSuite<DataCommands>
{
protected:
    void SetUp() override
    {
        RunnerSuite::SetUp();
        // If the base SetUp failed fatally, there is no server to build a scene on, so the scene
        // steps are skipped.
        if (HasFatalFailure())
            return;
        // A result of 1 is the success code throughout these tests. The cluster and the 3-point
        // set added next are the base of every measurement in this suite.
        ASSERT_EQ(scene.reset(), 1u);
        clusterUid = scene.addCluster();
        points = scene.addPoints(3);
    }

    // A calculated measurement of the type over the cluster and the 3-point set.
    std::uint64_t calculated(std::int64_t type)
    {
        // Adding a measurement does not calculate it. A measurement left uncalculated answers
        // NotReady to a data request, as the last test shows.
        const std::uint64_t uid = scene.addMeasurement(type, { clusterUid, points });
        scene.calculate({ uid });
        return uid;
    }

    // The single data set of a reply that must answer result.
    data::PropertyDataSet onlySet(const Reply& reply, std::uint32_t result = 1)
    {
        // EXPECT is used instead of ASSERT so a wrong code or set count is reported and the caller
        // still gets a value. With no sets, a default data set is returned; its empty datums then
        // fail the caller's ASSERT instead of causing an out-of-range index.
        EXPECT_EQ(reply.result, result);
        const auto measurements = measurementsOf(reply);
        EXPECT_EQ(measurements.dataSets.size(), 1u);
        return measurements.dataSets.empty() ? data::PropertyDataSet{} : measurements.dataSets[0];
    }

    // Declared before scene so it is constructed first. Members initialize in declaration order,
    // and scene is built from session.
    CommandSession session{ client };
    SceneRequests scene{ session };
    // UIDs of the cluster and the field-point set made in SetUp. A fresh pair is made for each
    // test.
    std::uint64_t clusterUid = 0;
    std::uint64_t points = 0;
};

TEST_F(DataCommands, SilentCoverage_LevelsDatumsAndBandLists)
{
    // Type 0 is the measurement the codes test calls coverage. It gives one value per point in
    // each field-point set.
    const std::uint64_t m = calculated(0);

    auto set = onlySet(scene.getData({ m }, spl));
    EXPECT_EQ(set.uid, points) << "a data set is named by its field-point set";
    ASSERT_EQ(set.datums.size(), 1u);
    EXPECT_EQ(set.datums[0].type, spl);
    // Silent points read 0 as spl, but minus infinity when the relative level is asked for.
    EXPECT_EQ(set.datums[0].data, (std::vector<double>{ 0, 0, 0 }));

    set = onlySet(scene.getData({ m }, relative));
    ASSERT_EQ(set.datums.size(), 1u);
    EXPECT_EQ(set.datums[0].data, (std::vector<double>{ -inf, -inf, -inf }));

    set = onlySet(scene.getData({ m }, spl | relative | 0x100)); // bits above the low eight are not read
    ASSERT_EQ(set.datums.size(), 2u);
    EXPECT_EQ(set.datums[0].type, spl);
    EXPECT_EQ(set.datums[1].type, relative);

    // Expected datum counts per band list with Sum off. Each band becomes its own datum of 3
    // values, one per point, so Octave yields 10 datums and each finer list yields 28.
    const struct
    {
        const char* bandwidth;
        std::size_t datums;
    } lists[] = { { "Octave", 10 }, { "1/3 Octave", 28 }, { "1/6 Octave", 28 }, { "all bands", 28 } };
    for (const auto& l : lists)
    {
        set = onlySet(scene.getData({ m }, spl, [&](Params& p) {
            p.add("Sum", false);
            p.add("BandwidthString", std::string(l.bandwidth));
        }));
        ASSERT_EQ(set.datums.size(), l.datums) << l.bandwidth;
        for (const auto& datum : set.datums)
            EXPECT_EQ(datum.data.size(), 3u) << l.bandwidth;
    }

    // Every point is silent, so neither extreme exists. Both verbs refuse the request, and the
    // reply carries no Value.
    for (const CommandId verb : { CommandId::GetMin, CommandId::GetMax })
    {
        const Reply reply = scene.getExtreme(verb, m, spl);
        EXPECT_EQ(reply.result, code(ResultCodes::InvalidArgument)) << "silent points give no level";
        EXPECT_FALSE(reply.has("Value"));
    }
}

TEST_F(DataCommands, SilentResponse_GridPhaseAndSmoothedLevels)
{
    // Type 2 is the measurement the codes test calls response. Its data runs over a frequency grid
    // rather than one value per point.
    const std::uint64_t m = calculated(2);

    auto set = onlySet(scene.getData({ m }, frequencies));
    ASSERT_EQ(set.datums.size(), 1u);
    const auto& grid = set.datums[0].data;
    // The grid has 433 frequencies, and its first and last values are compared exactly.
    ASSERT_EQ(grid.size(), 433u);
    EXPECT_EQ(grid.front(), 31.6227766016838);
    EXPECT_EQ(grid.back(), 15848.931924611134);

    set = onlySet(scene.getData({ m }, phase));
    ASSERT_EQ(set.datums.size(), 1u);
    EXPECT_EQ(set.datums[0].type, phase);
    // 1299 is 3 points times 433 frequencies, so the phase of all points comes in one flat vector.
    // Every value is zero for silent points.
    EXPECT_EQ(set.datums[0].data, std::vector<double>(1299, 0.0));

    // A smoothing band list still gives a single datum of the same 1299 length, and every value in
    // it is minus infinity.
    set = onlySet(scene.getData({ m }, spl, [](Params& p) { p.add("SmoothingBandwidthString", std::string("1/3 Octave")); }));
    ASSERT_EQ(set.datums.size(), 1u);
    EXPECT_EQ(set.datums[0].data, std::vector<double>(1299, -inf));

    // The flags are requested in low-to-high bit order, yet they are expected back as relative,
    // phase, frequencies, from the highest bit down.
    set = onlySet(scene.getData({ m }, phase | frequencies | relative));
    ASSERT_EQ(set.datums.size(), 3u);
    EXPECT_EQ(set.datums[0].type, relative);
    EXPECT_EQ(set.datums[1].type, phase);
    EXPECT_EQ(set.datums[2].type, frequencies);
}

TEST_F(DataCommands, CodesInTheirOrder)
{
    const std::uint64_t coverage = calculated(0);
    const std::uint64_t response = calculated(2);
    // Type 7 is expected to be refused as not implemented. This measurement is never calculated.
    const std::uint64_t odd = scene.addMeasurement(7, { clusterUid, points });
    // Made over the cluster alone, so this measurement has no field-point set.
    const std::uint64_t empty = scene.addMeasurement(0, { clusterUid });
    // A UID that is expected not to name any measurement in the scene.
    const std::uint64_t nowhere = 987654321;
    using Fill = std::function<void(Params&)>;
    const struct
    {
        const char* name;
        CommandId verb;
        Fill fill;
        ResultCodes code;
    } cases[] = {
        { "Get without UIDs", CommandId::Get, [](Params& p) { p.add("DataType", spl); }, ResultCodes::BadRequest },
        { "Get without DataType, UIDs of another type", CommandId::Get, [](Params& p) { p.add("UIDs", std::int64_t(1)); },
          ResultCodes::BadRequest },
        { "Get UIDs of another type", CommandId::Get,
          [](Params& p) {
              // A single unsigned UID instead of a Uids list. The key is present but has the wrong
              // type, so the answer is InvalidArgument, not BadRequest.
              p.add("UIDs", std::uint64_t(1));
              p.add("DataType", spl);
          },
          ResultCodes::InvalidArgument },
        { "Get DataType of another type", CommandId::Get,
          [&](Params& p) {
              p.add("UIDs", Uids{ coverage });
              // 0x80 is the spl bit, but it is sent as 32 bits. Only the 64-bit integer form is
              // accepted.
              p.add("DataType", std::int32_t(0x80));
          },
          ResultCodes::InvalidArgument },
        { "Get no UIDs", CommandId::Get,
          [](Params& p) {
              // An empty UID list is answered with InternalError rather than a validation code.
              p.add("UIDs", Uids{});
              p.add("DataType", spl);
          },
          ResultCodes::InternalError },
        { "Get no measurement", CommandId::Get,
          [&](Params& p) {
              p.add("UIDs", Uids{ nowhere });
              p.add("DataType", spl);
          },
          ResultCodes::NotFound },
        { "Get type 7", CommandId::Get,
          [&](Params& p) {
              p.add("UIDs", Uids{ odd });
              p.add("DataType", spl);
          },
          ResultCodes::NotImplemented },
        { "Get no field-point set", CommandId::Get,
          [&](Params& p) {
              p.add("UIDs", Uids{ empty });
              p.add("DataType", spl);
          },
          ResultCodes::Failed },
        { "GetMin without UID", CommandId::GetMin, [](Params& p) { p.add("DataType", spl); }, ResultCodes::BadRequest },
        { "GetMax without DataType", CommandId::GetMax, [&](Params& p) { p.add("UID", coverage); },
          ResultCodes::BadRequest },
        { "GetMin UID of another type", CommandId::GetMin,
          [&](Params& p) {
              // GetMin and GetMax take a single unsigned UID. The same value sent as a signed
              // integer is refused.
              p.add("UID", std::int64_t(coverage));
              p.add("DataType", spl);
          },
          ResultCodes::InvalidArgument },
        { "GetMax DataType of another type", CommandId::GetMax,
          [&](Params& p) {
              p.add("UID", coverage);
              // 128.0 equals the spl bit, but it arrives as a double and is refused.
              p.add("DataType", 128.0);
          },
          ResultCodes::InvalidArgument },
        { "GetMin no measurement", CommandId::GetMin,
          [&](Params& p) {
              p.add("UID", nowhere);
              p.add("DataType", spl);
          },
          ResultCodes::NotFound },
        { "GetMax type 7", CommandId::GetMax,
          [&](Params& p) {
              p.add("UID", odd);
              p.add("DataType", spl);
          },
          ResultCodes::NotImplemented },
        { "GetMin no field-point set", CommandId::GetMin,
          [&](Params& p) {
              p.add("UID", empty);
              p.add("DataType", spl);
          },
          ResultCodes::Failed },
        { "GetMax frequency response", CommandId::GetMax,
          [&](Params& p) {
              // The calculated response measurement is refused for extremes.
              p.add("UID", response);
              p.add("DataType", spl);
          },
          ResultCodes::InvalidArgument },
        { "GetMin octave of two frequencies", CommandId::GetMin,
          [&](Params& p) {
              p.add("UID", coverage);
              p.add("DataType", spl);
              p.add("BandwidthString", std::string("Octave"));
              // Two nominal frequencies combined with an Octave band list are refused.
              p.add("NominalFrequencies", std::vector<double>{ 1000, 2000 });
          },
          ResultCodes::InvalidArgument },
        { "Set is not a verb of the command", CommandId::Set, [](Params&) {}, ResultCodes::NotImplemented },
    };
    // The cases follow the order in which the server checks its inputs. For example, the second
    // case both lacks DataType and sends UIDs of the wrong type, and the missing key wins with
    // BadRequest.
    for (const auto& c : cases)
    {
        // Sent through the session directly, so each case controls exactly which keys and types go
        // out.
        const Reply reply = session.call(wire::measurementSubject, wire::data, c.verb, c.fill);
        EXPECT_EQ(reply.result, code(c.code)) << c.name;
        // No failing case may carry Measurements or Value in its reply.
        EXPECT_FALSE(reply.has("Measurements") || reply.has("Value")) << c.name;
    }
}

TEST_F(DataCommands, IncompleteSetsAndUncalculatedMeasurements)
{
    // A second point set with 2 points, so the measurement below spans two field-point sets.
    const std::uint64_t second = scene.addPoints(2, 20.0);
    const std::uint64_t twoSets = scene.addMeasurement(0, { clusterUid, points, second });
    scene.calculate({ twoSets });

    // No level bit: the first set gives a data set without datums, and the request is incomplete
    // from there on.
    const Reply phaseOnly = scene.getData({ twoSets }, phase);
    EXPECT_EQ(phaseOnly.result, code(ResultCodes::NotReady));
    const auto sets = measurementsOf(phaseOnly).dataSets;
    ASSERT_EQ(sets.size(), 1u);
    // The first set is present but empty, and the second set is absent altogether.
    EXPECT_TRUE(sets[0].datums.empty());

    // Added but never calculated.
    const std::uint64_t waiting = scene.addMeasurement(0, { clusterUid, points });
    const Reply uncalculated = scene.getData({ waiting }, spl);
    EXPECT_EQ(uncalculated.result, code(ResultCodes::NotReady));
    // An uncalculated measurement yields no Measurements key at all, unlike the partial answer
    // above.
    EXPECT_FALSE(uncalculated.has("Measurements"));

    // The calculated measurement is named first, and its two field-point sets give the 2 data sets
    // counted below.
    const Reply both = scene.getData({ twoSets, waiting }, spl);
    EXPECT_EQ(both.result, code(ResultCodes::NotReady));
    EXPECT_EQ(measurementsOf(both).dataSets.size(), 2u) << "the calculated one's sets come with the failure";
}

} // namespace
} // namespace velmora::test
