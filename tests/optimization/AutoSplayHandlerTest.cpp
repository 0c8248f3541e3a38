// The auto-splay handler on fake engine callbacks: clusters of the generated auto-splay cabinet
// under made-up UIDs, surfaces given as outlines and levels from an analytic field.

#include "AutoSplayArray.h"

#include "optimization/AcousticOptimizer.h"
#include "optimization/AutoSplayHandler.h"
#include "optimization/CoverageTarget.h"
#include "optimization/NFCUtils.h"
#include "optimization/OptimizationParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmora::optimization {
namespace {

using Point = math::Vector3T<double>;

// Radians in one degree; the tests give turns in degrees and multiply by this before handing them
// to Orientation.
constexpr double handlerDegree = 0.017453292519943295;

// Target levels on the floor ahead of a cluster at the origin.
std::vector<LevelAtXZ> handlerTargets(std::vector<double> levels)
{
    // Rows stand 10 m apart from x = 10 at height 1.2 with the given levels in order, e.g. {0, -3,
    // -6} gives (10, 1.2, 0), (20, 1.2, -3) and (30, 1.2, -6).
    std::vector<LevelAtXZ> targets;
    for (std::size_t i = 0; i < levels.size(); ++i)
        targets.push_back({ 10.0 + 10.0 * static_cast<double>(i), 1.2, levels[i] });
    return targets;
}

// A rectangle in the horizontal plane at height z.
SurfaceOutline handlerDeck(double x1, double x2, double y1, double y2, double z, double audienceHeight = 0.0)
{
    // The corners run round the rectangle in order; the surface kind is 1, the kind the cut keeps
    // as audience, and the audience height is added to the deck's height in the cut.
    return { { { x1, y1, z }, { x2, y1, z }, { x2, y2, z }, { x1, y2, z } }, 1, audienceHeight };
}

// The model the handler sees: clusters and surface outlines under made-up UIDs.
class FakeModel
{
public:
    // Every lambda captures this, so the FakeModel must outlive the handler and its callbacks;
    // clusters, outlines and onProbe are read when a callback runs, so changes made after binding
    // are seen. getSurface always answers an empty pointer, leaving the handler only the outlines.
    std::shared_ptr<EngineCallbacks> callbacks()
    {
        auto bound = std::make_shared<EngineCallbacks>();
        bound->getCluster = [this](uint64_t uid) -> std::shared_ptr<model::LoudspeakerCluster> {
            const auto found = clusters.find(uid);
            return found == clusters.end() ? nullptr : found->second;
        };
        bound->getSurface = [](uint64_t) { return std::shared_ptr<model::Surface>(); };
        bound->getSurfaceOutline = [this](uint64_t uid) -> std::optional<SurfaceOutline> {
            // Counted before the lookup, so requests for unknown UIDs count too; one test expects
            // zero when the handler has no cluster or no callbacks.
            ++outlineCalls;
            const auto found = outlines.find(uid);
            if (found == outlines.end())
                return std::nullopt;
            return found->second;
        };
        bound->computeLevels = [this, probe = field.probe()](std::vector<uint64_t> ids,
                                                             std::vector<AutoSplayFieldpoint>& points) {
            // The hook runs before the field fills any level, so it can record the live cluster as
            // it is measured, silence the field or throw out of the run.
            if (onProbe)
                onProbe();
            probe(std::move(ids), points);
        };
        return bound;
    }

    // Roll and pitch start at zero; the field keys the cluster by its own getUid, not by uid, so a
    // cluster replaced under the same uid stays in the field.
    std::shared_ptr<model::LoudspeakerClusterImpl> addCluster(uint64_t uid, std::size_t cabinets, Point location = {},
                                                               double yawDegrees = 0.0)
    {
        auto cluster = testing::makeAutoSplayArray(cabinets);
        cluster->setLocation(location);
        cluster->setOrientation(Orientation(0.0, 0.0, yawDegrees * handlerDegree));
        clusters[uid] = cluster;
        field.add(cluster);
        return cluster;
    }

    // Both lists come out in ascending UID order because they are read from std::map.
    ModelUIDs uids() const
    {
        ModelUIDs model;
        for (const auto& [uid, cluster] : clusters)
            model.clusterIds.push_back(uid);
        for (const auto& [uid, outline] : outlines)
            model.surfaceIds.push_back(uid);
        return model;
    }

    std::map<uint64_t, std::shared_ptr<model::LoudspeakerClusterImpl>> clusters;
    std::map<uint64_t, SurfaceOutline> outlines;
    testing::AnalyticField field;
    std::function<void()> onProbe; // runs before each level probe
    int outlineCalls = 0;
};

// One cross segment as (x1, z1, x2, z2) in the plane and its world ends.
struct PlaneRow
{
    // Plane coordinates: x along the cluster's heading from its origin, z the height.
    double x1, z1, x2, z2;
};

std::vector<PlaneRow> planeRows(const AreaCrossSegments& segments)
{
    std::vector<PlaneRow> rows;
    for (const auto& s : segments.segments)
        rows.push_back({ s.startXZ.x, s.startXZ.z, s.endXZ.x, s.endXZ.z });
    return rows;
}

void expectRows(const std::vector<PlaneRow>& actual, const std::vector<PlaneRow>& expected, const std::string& what)
{
    // A size mismatch stops the comparison before any row is indexed; each coordinate must then
    // agree within 1e-9.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_NEAR(actual[i].x1, expected[i].x1, 1e-9) << what << " row " << i << " x1";
        EXPECT_NEAR(actual[i].z1, expected[i].z1, 1e-9) << what << " row " << i << " z1";
        EXPECT_NEAR(actual[i].x2, expected[i].x2, 1e-9) << what << " row " << i << " x2";
        EXPECT_NEAR(actual[i].z2, expected[i].z2, 1e-9) << what << " row " << i << " z2";
    }
}

class AutoSplayHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(testing::loadAutoSplayFiles()); }

    AreaCrossSegments cut(uint64_t clusterUid)
    {
        // A fresh handler with the model's current UIDs and callbacks, asked only for the cut; no
        // targets are set and nothing is measured.
        AutoSplayHandler handler({ clusterUid, 0 }, model.uids(), model.callbacks());
        handler.computeCrossSegments();
        return handler.getCrossSegments();
    }

    FakeModel model;
};

TEST_F(AutoSplayHandlerTest, TheFloorAndAPlatformAreCutAheadOfTheClusterAndRaisedByTheAudience)
{
    model.addCluster(1, 4, { 0.0, 0.0, 10.0 });
    model.outlines[20] = handlerDeck(5.0, 40.0, -5.0, 5.0, 0.0, 1.2);
    model.outlines[21] = handlerDeck(10.0, 15.0, -5.0, 5.0, 1.8, 1.2);
    const AreaCrossSegments segments = cut(1);

    // The audience height is added to each deck: the floor at 0 gives z 0 + 1.2 = 1.2, the
    // platform at 1.8 gives 1.8 + 1.2 = 3.0.
    expectRows(planeRows(segments), { { 5.0, 1.2, 40.0, 1.2 }, { 10.0, 3.0, 15.0, 3.0 } }, "floor and platform");
    ASSERT_EQ(segments.segments.size(), 2u);
    const AreaCrossSegment& floor = segments.segments[0];
    EXPECT_EQ(floor.surfaceUid, 20u);
    EXPECT_EQ(floor.surfaceType, 1);
    EXPECT_NEAR(floor.start.x, 5.0, 1e-12);
    EXPECT_NEAR(floor.start.y, 0.0, 1e-12);
    // The world ends carry the raised height too: the floor's end sits at z 1.2, not at 0.
    EXPECT_NEAR(floor.end.z, 1.2, 1e-12);
    EXPECT_EQ(segments.origin.x, 0.0);
    EXPECT_EQ(segments.origin.z, 0.0);
}

TEST_F(AutoSplayHandlerTest, ASurfaceBehindTheClusterGetsNegativePlaneX)
{
    model.addCluster(1, 4, { 0.0, 0.0, 10.0 });
    // With yaw 0 the heading is +x, so a deck from x -20 to -5 is kept with negative plane x
    // rather than dropped.
    model.outlines[20] = handlerDeck(-20.0, -5.0, -5.0, 5.0, 0.0);
    expectRows(planeRows(cut(1)), { { -20.0, 0.0, -5.0, 0.0 } }, "behind");
}

TEST_F(AutoSplayHandlerTest, ATriangleTouchedAtOneVertexGivesNothingACrossedQuadrilateralOneSegment)
{
    model.addCluster(1, 4, { 0.0, 0.0, 10.0 });
    // Touches the plane y = 0 only at its corner (10, 0, 0).
    model.outlines[20] = { { { 10.0, 0.0, 0.0 }, { 20.0, 5.0, 0.0 }, { 5.0, 8.0, 0.0 } }, 1, 0.0 };
    // Its corners are listed from the far end, so its cut is found far end first.
    model.outlines[21] = { { { 30.0, -4.0, 2.0 }, { 30.0, 4.0, 2.0 }, { 12.0, 4.0, 1.0 }, { 12.0, -4.0, 1.0 } }, 1, 0.0 };
    // The quadrilateral crosses y = 0 at (30, 0, 2) and (12, 0, 1); the row is expected as 12 →
    // 30, so its ends come out ordered by plane x, not by corner order.
    const AreaCrossSegments segments = cut(1);
    expectRows(planeRows(segments), { { 12.0, 1.0, 30.0, 2.0 } }, "the quadrilateral alone");
    EXPECT_EQ(segments.segments.at(0).surfaceUid, 21u);
}

TEST_F(AutoSplayHandlerTest, AheadIsJudgedOnTheWrappedBearing)
{
    // A floor around the cluster: ahead runs along the cluster's yaw, whatever turn names it.
    model.outlines[20] = handlerDeck(-30.0, 30.0, -30.0, 30.0, 0.0);
    // Each yaw is paired with one 360° apart that names the same heading, e.g. 270 with -90 and
    // -190 with 170.
    struct Case
    {
        double yaw;
        double sameAs;
    };
    for (const Case c : { Case{ 270.0, -90.0 }, Case{ 180.0, -180.0 }, Case{ 360.0, 0.0 }, Case{ -190.0, 170.0 },
                          Case{ 90.0, -270.0 } })
    {
        // Clearing removes last round's clusters so UIDs 1 and 2 point at fresh ones; the outline
        // of the floor stays.
        model.clusters.clear();
        model.addCluster(1, 4, { 2.0, 3.0, 10.0 }, c.yaw);
        model.addCluster(2, 4, { 2.0, 3.0, 10.0 }, c.sameAs);
        const auto turned = planeRows(cut(1));
        const auto plain = planeRows(cut(2));
        ASSERT_EQ(turned.size(), 1u) << "yaw " << c.yaw;
        expectRows(turned, plain, "yaw " + std::to_string(c.yaw));
        // Ahead of the cluster the line reaches farther than behind it only when the bearing is
        // read right: the floor's edge lies 28 to 33 m ahead of (2, 3).
        EXPECT_GT(turned[0].x2, 25.0) << "yaw " << c.yaw;
        EXPECT_LT(turned[0].x1, -25.0) << "yaw " << c.yaw;
    }
}

TEST_F(AutoSplayHandlerTest, ARolledClusterIsCutAlongItsHeadingAsTheSameClusterUnrolled)
{
    // A floor all round the cluster: the line reaches more than 25 m ahead and behind it only when
    // the plane holds the heading.
    model.outlines[20] = handlerDeck(-30.0, 30.0, -30.0, 30.0, 0.0, 1.2);
    const auto rolled = model.addCluster(1, 4, { 2.0, 3.0, 10.0 });
    const auto unrolled = model.addCluster(2, 4, { 2.0, 3.0, 10.0 });
    struct Case
    {
        // The roll must not tilt the cutting plane: the rolled cluster's rows must match those of
        // a cluster with the same pitch and yaw but no roll, up to a roll of 180°.
        double roll, pitch, yaw; // degrees
    };
    for (const Case c : { Case{ 1.0, 0.0, 0.0 }, Case{ -1.0, 0.0, 0.0 }, Case{ 3.0, 0.0, 0.0 }, Case{ -3.0, 0.0, 0.0 },
                          Case{ -1.0, -4.5, 0.0 }, Case{ 2.0, 8.0, 35.0 }, Case{ -3.0, -4.5, -100.0 },
                          Case{ 180.0, 0.0, 0.0 } })
    {
        const std::string what = "roll " + std::to_string(c.roll) + ", pitch " + std::to_string(c.pitch) + ", yaw " +
                                 std::to_string(c.yaw);
        ASSERT_TRUE(rolled->setOrientation(
            Orientation(c.roll * handlerDegree, c.pitch * handlerDegree, c.yaw * handlerDegree)))
            << what;
        ASSERT_TRUE(unrolled->setOrientation(Orientation(0.0, c.pitch * handlerDegree, c.yaw * handlerDegree)))
            << what;
        const auto rows = planeRows(cut(1));
        ASSERT_EQ(rows.size(), 1u) << what;
        expectRows(rows, planeRows(cut(2)), what);
        EXPECT_LT(rows[0].x1, -25.0) << what << ": the far end behind";
        EXPECT_GT(rows[0].x2, 25.0) << what << ": the far end ahead";
    }
}

TEST_F(AutoSplayHandlerTest, SurfacesWithoutOutlineFewCornersOrNonFiniteCornersAreSkipped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    model.addCluster(1, 4, { 0.0, 0.0, 10.0 });
    // Surface 20 has only two corners, 21 a NaN corner and 22 an infinite one; only deck 23, at
    // height 0.5, is fully finite.
    model.outlines[20] = { { { 5.0, -1.0, 0.0 }, { 9.0, 1.0, 0.0 } }, 1, 0.0 };
    model.outlines[21] = handlerDeck(5.0, 40.0, -5.0, 5.0, 0.0);
    model.outlines[21].worldVertices[2].x = nan;
    model.outlines[22] = handlerDeck(5.0, 40.0, -5.0, 5.0, 0.0);
    model.outlines[22].worldVertices[0].z = inf;
    model.outlines[23] = handlerDeck(6.0, 30.0, -5.0, 5.0, 0.5);
    ModelUIDs uids = model.uids();
    uids.surfaceIds.push_back(99); // no outline: not a polygon, or gone
    AutoSplayHandler handler({ 1, 0 }, uids, model.callbacks());
    handler.computeCrossSegments();
    const AreaCrossSegments segments = handler.getCrossSegments();
    expectRows(planeRows(segments), { { 6.0, 0.5, 30.0, 0.5 } }, "the finite deck alone");
    EXPECT_EQ(segments.segments.at(0).surfaceUid, 23u);
}

TEST_F(AutoSplayHandlerTest, WithoutClusterOrCallbacksNothingIsCut)
{
    model.outlines[20] = handlerDeck(5.0, 40.0, -5.0, 5.0, 0.0);
    model.addCluster(1, 4, { 0.0, 0.0, 10.0 });
    // An unknown cluster UID gives an empty cut; with outlineCalls still 0 at the end, no outline
    // was asked for in either case.
    EXPECT_TRUE(cut(77).segments.empty());
    // No callbacks at all: the handler cannot reach its cluster, so getCluster answers null and
    // the cut stays empty.
    AutoSplayHandler bare({ 1, 0 }, model.uids(), nullptr);
    bare.computeCrossSegments();
    EXPECT_TRUE(bare.getCrossSegments().segments.empty());
    EXPECT_EQ(bare.getCluster(), nullptr);
    EXPECT_EQ(model.outlineCalls, 0);
}

// The tuning file: one line per case, read from a file of its own.
class TuningFileTest : public ::testing::Test
{
protected:
    double read(const std::string& content)
    {
        // The file name carries the process id, so test processes running at once do not share a
        // file.
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("velmora-tuning-" + std::to_string(::getpid()) + ".ini");
        {
            // The inner scope closes the stream, so the content is on disk before it is read; the
            // file is removed once the value is read.
            std::ofstream out(path, std::ios::binary);
            out << content;
        }
        // 1.0 is the value answered when no line gives a usable number.
        const double value = AutoSplayHandler::readUserCoefficient(path.string(), 1.0);
        std::filesystem::remove(path);
        return value;
    }
};

TEST_F(TuningFileTest, OnlyTheKeyWithOneCharacterBeforeTheEqualsSignAndAFiniteNumberCounts)
{
    const std::string seventy(70, 'x');
    struct Case
    {
        const char* what;
        std::string content;
        double expected;
    };
    // Rules the cases fix: the key must match in case and be followed by exactly one character and
    // then '='; the value must parse as a finite double. A later valid line replaces an earlier
    // one, while an unusable later line keeps the earlier value. A first line of 70 characters
    // ends the reading, but one of 63 (21 + 42 blanks) is read, so the later 3 wins.
    const std::vector<Case> cases{
        { "one blank on each side", "UserCoefficient = 0.5\n", 0.5 },
        { "no blank before the sign", "UserCoefficient= 0.5\n", 1.0 },
        { "two blanks before the sign", "UserCoefficient  = 0.5\n", 1.0 },
        { "any one character before the sign", "UserCoefficient:=0.25", 0.25 },
        { "another case", "usercoefficient = 0.5\n", 1.0 },
        { "CRLF", "UserCoefficient = 0.5\r\nOther = 3\r\n", 0.5 },
        { "a later line wins", "UserCoefficient = 0.5\nUserCoefficient = 2\n", 2.0 },
        { "a 70-character first line ends the reading", seventy + "\nUserCoefficient = 0.5\n", 1.0 },
        { "a 63-character line is read", "UserCoefficient = 0.5" + std::string(42, ' ') + "\nUserCoefficient = 3\n", 3.0 },
        { "ends at its sign", "UserCoefficient =\n", 1.0 },
        { "no sign", "UserCoefficient 0.5\n", 1.0 },
        { "no number", "UserCoefficient = abc\n", 1.0 },
        { "NaN", "UserCoefficient = nan\n", 1.0 },
        { "infinity", "UserCoefficient = inf\n", 1.0 },
        { "minus infinity", "UserCoefficient = -inf\n", 1.0 },
        { "out of range", "UserCoefficient = 1e999\n", 1.0 },
        { "no number keeps an earlier value", "UserCoefficient = 0.75\nUserCoefficient = x1\n", 0.75 },
        { "empty file", "", 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.content), c.expected) << c.what;
    // A file that cannot be opened also gives the default back.
    EXPECT_EQ(AutoSplayHandler::readUserCoefficient("/nonexistent/velmora/MOParams.ini", 1.0), 1.0);
}

TEST_F(AutoSplayHandlerTest, SetOptimizationReadsTheTuningFileOfTheWorkingDirectory)
{
    model.addCluster(1, 6, { 0.0, 0.0, 10.0 });
    model.outlines[20] = handlerDeck(5.0, 60.0, -5.0, 5.0, 0.0);
    // The working directory is changed for the test and set back afterwards, since the handler
    // looks for MOParams.ini there.
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("velmora-handler-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    std::filesystem::current_path(directory);
    {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // handler is built.
        std::ofstream(directory / "MOParams.ini") << "UserCoefficient = 0.5\n";
        AutoSplayHandler handler({ 1, 0 }, model.uids(), model.callbacks());
        // Neither the file's presence nor its absence stops setOptimization; with the file gone
        // the coefficient falls back to 1.0.
        ASSERT_TRUE(handler.setOptimization(OptimizationParams(), { handlerTargets({ 0, -3, -6 }), 0 }));
        EXPECT_EQ(handler.getParams().getTuningParams().userCoefficient, 0.5);
    }
    std::filesystem::remove(directory / "MOParams.ini");
    {
        AutoSplayHandler handler({ 1, 0 }, model.uids(), model.callbacks());
        ASSERT_TRUE(handler.setOptimization(OptimizationParams(), { handlerTargets({ 0, -3, -6 }), 0 }));
        EXPECT_EQ(handler.getParams().getTuningParams().userCoefficient, 1.0);
    }
    std::filesystem::current_path(before);
    std::filesystem::remove_all(directory);
}

TEST_F(AutoSplayHandlerTest, SetOptimizationDeclinesWhatCannotRun)
{
    model.addCluster(1, 6, { 0.0, 0.0, 10.0 });
    model.outlines[20] = handlerDeck(5.0, 60.0, -5.0, 5.0, 0.0);
    struct Case
    {
        const char* what;
        uint64_t cluster;
        bool withCallbacks;
        std::vector<LevelAtXZ> targets;
        uint64_t reference;
    };
    // Index 3 with three targets lies past the last one, two targets are too few, UID 5 names no
    // cluster and the last case has no callbacks.
    const std::vector<Case> cases{
        { "reference index equal to the count", 1, true, handlerTargets({ 0, -3, -6 }), 3 },
        { "two targets", 1, true, handlerTargets({ 0, -3 }), 0 },
        { "no cluster", 5, true, handlerTargets({ 0, -3, -6 }), 0 },
        { "no callbacks", 1, false, handlerTargets({ 0, -3, -6 }), 0 },
    };
    for (const auto& c : cases)
    {
        AutoSplayHandler handler({ c.cluster, 0 }, model.uids(), c.withCallbacks ? model.callbacks() : nullptr);
        // A declined setup leaves no coverage target and no geometric optimiser, and a later
        // runAutoSplay answers notRun without probing the field.
        EXPECT_FALSE(handler.setOptimization(OptimizationParams(), { c.targets, c.reference })) << c.what;
        EXPECT_EQ(handler.getCoverageTarget(), nullptr) << c.what;
        EXPECT_EQ(handler.getGeometricOptimizer(), nullptr) << c.what;
        EXPECT_EQ(handler.runAutoSplay().getState(), notRun) << c.what;
    }
    EXPECT_EQ(model.field.calls, 0);
}

TEST_F(AutoSplayHandlerTest, TargetsBecomeRelativeToTheReferenceAndTheRunIsPrepared)
{
    const auto cluster = model.addCluster(1, 6, { 0.0, 0.0, 10.0 });
    model.addCluster(4, 6, { 0.0, 40.0, 10.0 });
    model.outlines[20] = handlerDeck(5.0, 60.0, -5.0, 5.0, 0.0);
    OptimizationParams given;
    given.setTopConstraint(false, 1.5);
    AutoSplayHandler handler({ 1, 0 }, model.uids(), model.callbacks());
    // Reference index 1 picks the 92 dB row, so the levels become 95 - 92 = 3, 0 and 89 - 92 = -3,
    // while each row's x is kept.
    ASSERT_TRUE(handler.setOptimization(given, { handlerTargets({ 95, 92, 89 }), 1 }));

    const auto target = handler.getCoverageTarget();
    ASSERT_NE(target, nullptr);
    const auto levels = target->getTargetLevels();
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].level, 3.0);
    EXPECT_EQ(levels[1].level, 0.0);
    EXPECT_EQ(levels[2].level, -3.0);
    EXPECT_EQ(levels[2].x, 30.0);
    EXPECT_EQ(target->getReferenceIndex(), 1u);

    const OptimizationParams params = handler.getParams();
    EXPECT_EQ(params.getCabinetCount(), 6u);
    // For six cabinets 180 samples are asked, split into 45 for the top and 135 for the rest (45 +
    // 135 = 180).
    EXPECT_EQ(params.getTotalSamples(), 180);
    EXPECT_EQ(params.getTopSamples(), 45);
    EXPECT_EQ(params.getRemainingSamples(), 135);
    EXPECT_NE(handler.getGeometricOptimizer(), nullptr);

    // One probe point per aim point on the floor, each with its own field-point id and no level.
    const auto probes = handler.getAcousticOptimizer()->getProbePoints();
    // Preparation lays 60 probe points on the floor at z 0, each with its own id, its level still
    // NaN and its plane x equal to its world x.
    ASSERT_EQ(probes.size(), 60u);
    for (std::size_t i = 0; i < probes.size(); ++i)
    {
        EXPECT_TRUE(std::isnan(probes[i].level)) << i;
        EXPECT_NEAR(probes[i].position.z, 0.0, 1e-9) << i;
        EXPECT_NEAR(probes[i].xz.x, probes[i].position.x, 1e-9) << i;
        if (i > 0)
            EXPECT_NE(probes[i].id, probes[i - 1].id) << i;
    }
    // Preparing the run measures nothing and leaves the cluster's pitch at 0.
    EXPECT_FALSE(handler.getAcousticOptimizer()->isEngaged());
    EXPECT_EQ(model.field.calls, 0);
    EXPECT_EQ(cluster->getOrientation().pitch, 0.0);
}

TEST_F(AutoSplayHandlerTest, TheAreaRunsFromTheNearestToTheFarthestTargetWhateverTheRowsOrder)
{
    model.addCluster(1, 6, { 0.0, 0.0, 10.0 });
    model.outlines[20] = handlerDeck(5.0, 60.0, -5.0, 5.0, 0.0);
    // Rows at 10, 20 and 30 m in three orders, the reference always the 20 m target.
    struct Case
    {
        const char* what;
        std::vector<std::size_t> order;
        uint64_t reference;
    };
    // The reference always names the 20 m row: index 1 in the first two orders, index 0 when the
    // order is 1, 2, 0.
    const std::vector<LevelAtXZ> nearToFar{ { 10.0, 0.0, 95.0 }, { 20.0, 0.0, 92.0 }, { 30.0, 0.0, 89.0 } };
    const Case cases[] = {
        { "near to far", { 0, 1, 2 }, 1 },
        { "far to near", { 2, 1, 0 }, 1 },
        { "the nearest last", { 1, 2, 0 }, 0 },
    };
    std::vector<CurveValue> firstCurve;
    std::vector<double> firstProbes;
    for (const Case& c : cases)
    {
        std::vector<LevelAtXZ> rows;
        for (const std::size_t i : c.order)
            rows.push_back(nearToFar[i]);
        AutoSplayHandler handler({ 1, 0 }, model.uids(), model.callbacks());
        ASSERT_TRUE(handler.setOptimization(OptimizationParams(), { rows, c.reference })) << c.what;
        const auto target = handler.getCoverageTarget();
        EXPECT_EQ(target->getReferenceIndex(), c.reference) << c.what << ": the client's row";
        EXPECT_EQ(target->getTargetLevels()[c.reference].level, 0.0) << c.what;
        const auto segments = target->getCoverageAreas()->getSegments();
        ASSERT_NE(segments, nullptr) << c.what;
        ASSERT_EQ(segments->segments.size(), 1u) << c.what;
        // The covered area runs from the nearest target at 10 m to the farthest at 30 m, a length
        // of 20, whatever the order of the rows.
        EXPECT_NEAR(segments->segments.front().startXZ.x, 10.0, 1e-12) << c.what;
        EXPECT_NEAR(segments->segments.back().endXZ.x, 30.0, 1e-12) << c.what;
        EXPECT_NEAR(target->getCoverageAreas()->getTotalLength(), 20.0, 1e-12) << c.what;

        const std::vector<CurveValue> curve = target->getTargetCurve().getSamples();
        std::vector<double> probes;
        for (const auto& probe : handler.getAcousticOptimizer()->getProbePoints())
            probes.push_back(probe.s);
        ASSERT_EQ(curve.size(), 3u) << c.what;
        // The first order sets the curve and probe positions the other orders must repeat; its
        // curve runs from s 20 (the 30 m target, s counted from the area's start at 10 m) down to
        // s 0.
        if (firstCurve.empty())
        {
            firstCurve = curve;
            firstProbes = probes;
            EXPECT_EQ(curve.front().s, 20.0) << c.what << ": the farthest target at the area's end";
            EXPECT_EQ(curve.back().s, 0.0) << c.what << ": the nearest at its start";
            continue;
        }
        for (std::size_t i = 0; i < curve.size(); ++i)
        {
            EXPECT_EQ(curve[i].s, firstCurve[i].s) << c.what << " sample " << i;
            EXPECT_EQ(curve[i].value, firstCurve[i].value) << c.what << " sample " << i;
        }
        EXPECT_EQ(probes, firstProbes) << c.what;
    }
}

TEST_F(AutoSplayHandlerTest, ATargetOnAPieceThatIsDroppedLimitsTheAreaWhereItStands)
{
    // Decks of kind 1, 0 and 1, each a little higher than the one before: three groups bridged
    // into one line, of which the middle deck is not audience to cover.
    model.addCluster(1, 6, { 0.0, 0.0, 10.0 });
    // The deck heights are 0, 0.5 and 1.0; the middle deck is set to kind 0 and the targets stand
    // at 10, 30 and 45 m.
    model.outlines[20] = handlerDeck(5.0, 20.0, -5.0, 5.0, 0.0);
    model.outlines[21] = handlerDeck(20.0, 35.0, -5.0, 5.0, 0.5);
    model.outlines[21].surfaceType = 0;
    model.outlines[22] = handlerDeck(35.0, 50.0, -5.0, 5.0, 1.0);
    const std::vector<LevelAtXZ> rows{ { 10.0, 0.0, 95.0 }, { 30.0, 0.5, 92.0 }, { 45.0, 1.0, 89.0 } };
    AutoSplayHandler handler({ 1, 0 }, model.uids(), model.callbacks());
    ASSERT_TRUE(handler.setOptimization(OptimizationParams(), { rows, 0 }));
    const auto segments = handler.getCoverageTarget()->getCoverageAreas()->getSegments();
    ASSERT_NE(segments, nullptr);
    ASSERT_FALSE(segments->segments.empty());
    // The area still runs from the 10 m target to the 45 m one, yet no segment of it lies on deck
    // 21.
    EXPECT_NEAR(segments->segments.front().startXZ.x, 10.0, 1e-12) << "the nearest target";
    EXPECT_NEAR(segments->segments.back().endXZ.x, 45.0, 1e-12) << "the farthest target";
    for (const AreaCrossSegment& segment : segments->segments)
        EXPECT_NE(segment.surfaceUid, 21u) << "the middle deck is dropped";
}

// Clusters 7, 8 and 9, of which 7 and 8 mirror each other across y = 0.
class MirrorTwinTest : public AutoSplayHandlerTest
{
protected:
    void SetUp() override
    {
        AutoSplayHandlerTest::SetUp();
        // Cluster 7 at y 4 with yaw 10° and cluster 8 at y -4 with yaw -10° are the two halves of
        // a mirror across y = 0.
        model.outlines[20] = handlerDeck(5.0, 60.0, -20.0, 20.0, 0.0);
        model.addCluster(7, 6, { 0.0, 4.0, 10.0 }, 10.0);
        model.addCluster(8, 6, { 0.0, -4.0, 10.0 }, -10.0);
    }

    uint64_t partnerFound(uint64_t cluster, uint64_t given = 0)
    {
        // A given partner of 0 means none is given; getPartnerUid answers 0 when no partner was
        // found.
        AutoSplayHandler handler({ cluster, given }, model.uids(), model.callbacks());
        EXPECT_TRUE(handler.setOptimization(OptimizationParams(), { handlerTargets({ 0, -3, -6 }), 0 }));
        return handler.getPartnerUid();
    }
};

TEST_F(MirrorTwinTest, TheNeighbourAboveIsTriedFirstAndAloneWhenItExists)
{
    // With only 7 and 8 in the model each finds the other.
    EXPECT_EQ(partnerFound(7), 8u);
    EXPECT_EQ(partnerFound(8), 7u);
    model.addCluster(9, 6, { 0.0, 30.0, 10.0 });
    EXPECT_EQ(partnerFound(7), 8u);
    // With 9 in the model, 8's next higher UID is 9, which is no mirror, and the search ends there
    // with 0; 7 still finds 8, the next UID above it.
    EXPECT_EQ(partnerFound(8), 0u) << "9 is tried, fails, and 7 is not tried";
}

TEST_F(MirrorTwinTest, AGivenPartnerStaysAndNoSearchRuns)
{
    model.addCluster(3, 6, { 0.0, 30.0, 10.0 });
    // Cluster 3 stands at y 30 and is no mirror of 7, yet it stays the partner because it was
    // given.
    EXPECT_EQ(partnerFound(7, 3), 3u);
}

TEST_F(MirrorTwinTest, AnyDifferenceMakesNoTwin)
{
    struct Case
    {
        const char* what;
        Point location;
        Orientation turn;
        std::size_t cabinets;
    };
    // Each case differs from the mirror of 7 in one respect only: y kept at 4, yaw kept at +10°, x
    // moved by 1 m, z by 1 m, pitch or roll by 0.1 rad, or one cabinet more.
    const std::vector<Case> cases{
        { "same y", { 0.0, 4.0, 10.0 }, Orientation(0.0, 0.0, -10.0 * handlerDegree), 6 },
        { "same yaw", { 0.0, -4.0, 10.0 }, Orientation(0.0, 0.0, 10.0 * handlerDegree), 6 },
        { "other x", { 1.0, -4.0, 10.0 }, Orientation(0.0, 0.0, -10.0 * handlerDegree), 6 },
        { "other z", { 0.0, -4.0, 11.0 }, Orientation(0.0, 0.0, -10.0 * handlerDegree), 6 },
        { "other pitch", { 0.0, -4.0, 10.0 }, Orientation(0.0, 0.1, -10.0 * handlerDegree), 6 },
        { "other roll", { 0.0, -4.0, 10.0 }, Orientation(0.1, 0.0, -10.0 * handlerDegree), 6 },
        { "one cabinet more", { 0.0, -4.0, 10.0 }, Orientation(0.0, 0.0, -10.0 * handlerDegree), 7 },
    };
    for (const auto& c : cases)
    {
        // Adding under UID 8 replaces the previous cluster 8 in the model; its location and turn
        // are then set from the case.
        auto other = model.addCluster(8, c.cabinets);
        other->setLocation(c.location);
        other->setOrientation(c.turn);
        EXPECT_EQ(partnerFound(7), 0u) << c.what;
    }
}

// A cabinet laid out as the cluster hangs it: hinged at its upper front corner, 0.3 m below the
// one above, at the splay "0" of its hard-pin table.
void hangAutoSplayArray(model::LoudspeakerClusterImpl& cluster)
{
    const auto cabinets = testing::cabinetsOf(cluster);
    for (std::size_t i = 0; i < cabinets.size(); ++i)
    {
        cabinets[i]->setSplayMode(hardware::SplayMode::hardpin);
        cabinets[i]->setSplayAngle(std::string("0"));
        cabinets[i]->setPivot({ 0.25, 0.0, 0.0 });
        cabinets[i]->setLocation({ 0.0, 0.0, i == 0 ? 0.0 : -0.3 });
    }
    // Synced after every cabinet is placed, so each joint's transform is built from its
    // neighbour's final layout.
    cluster.syncNeighborTransforms();
}

// What a run may change on a cluster: its orientation, each cabinet's orientation and correction.
struct ClusterState
{
    Orientation orientation;
    std::vector<Orientation> cabinets;
    std::vector<std::string> corrections;
};

ClusterState stateOf(const model::LoudspeakerClusterImpl& cluster)
{
    // The cluster's roll is recorded but never compared in expectSameState.
    ClusterState state{ cluster.getOrientation(), {}, {} };
    for (const auto& cabinet : testing::cabinetsOf(cluster))
    {
        state.cabinets.push_back(cabinet->getOrientation());
        state.corrections.push_back(NFCUtils::getCurrentNFC(cabinet));
    }
    return state;
}

void expectSameState(const ClusterState& actual, const ClusterState& expected, const std::string& what)
{
    // Only pitch is compared for each cabinet; corrections are compared as their text, so "-3" and
    // "-3.0" would differ.
    EXPECT_EQ(actual.orientation.pitch, expected.orientation.pitch) << what;
    EXPECT_EQ(actual.orientation.yaw, expected.orientation.yaw) << what;
    ASSERT_EQ(actual.cabinets.size(), expected.cabinets.size()) << what;
    for (std::size_t i = 0; i < actual.cabinets.size(); ++i)
        EXPECT_EQ(actual.cabinets[i].pitch, expected.cabinets[i].pitch) << what << " cabinet " << i;
    EXPECT_EQ(actual.corrections, expected.corrections) << what;
}

// Twelve hung cabinets 12 m above a floor raked from 0 m at x 5 to 5 m at x 50, and targets
// falling 3 dB from one to the next along it.
class AutoSplayRunTest : public AutoSplayHandlerTest
{
protected:
    void SetUp() override
    {
        AutoSplayHandlerTest::SetUp();
        // The floor rises from z 0 at x 5 to z 5 at x 50 and carries an audience height of 1.2.
        model.outlines[20] = { { { 5.0, -10.0, 0.0 }, { 50.0, -10.0, 5.0 }, { 50.0, 10.0, 5.0 }, { 5.0, 10.0, 0.0 } },
                               1, 1.2 };
        // At y 4 the cluster has a mirror position at y -4, which the twin in the ending test
        // takes.
        cluster = hung(1, { 0.0, 4.0, 12.0 });
    }

    std::shared_ptr<model::LoudspeakerClusterImpl> hung(uint64_t uid, Point location)
    {
        auto made = model.addCluster(uid, 12, location);
        hangAutoSplayArray(*made);
        return made;
    }

    // A state of its own, so that a restore that put back anything else shows.
    static void dress(model::LoudspeakerClusterImpl& target)
    {
        // Pitch 0.02 rad, splay "2" on cabinet 3 and a -3 dB correction on cabinet 1 differ from
        // the hung layout's defaults, so a restore to any other state would show.
        target.setOrientation(Orientation(0.0, 0.02, 0.0));
        const auto cabinets = testing::cabinetsOf(target);
        cabinets[3]->setSplayAngle(std::string("2"));
        NFCUtils::setNFC(cabinets[1], -3.0);
        target.syncNeighborTransforms();
    }

    // Three groups of four cover the twelve cabinets; the overshoot goes in as the second argument
    // of setTopConstraint.
    AutoSplayResult run(std::vector<uint64_t> grouping = { 4, 4, 4 }, double overshoot = 0.5)
    {
        OptimizationParams given;
        given.setTopConstraint(false, overshoot);
        given.setGrouping(std::move(grouping));
        AutoSplayHandler handler({ 1, 0 }, model.uids(), model.callbacks());
        const std::vector<LevelAtXZ> targets{ { 10.0, 1.8, 95.0 }, { 25.0, 3.9, 92.0 }, { 45.0, 6.1, 89.0 } };
        EXPECT_TRUE(handler.setOptimization(given, { targets, 0 }));
        // Read after setOptimization, since the partner is found while the run is set up.
        partner = handler.getPartnerUid();
        return handler.runAutoSplay();
    }

    std::shared_ptr<model::LoudspeakerClusterImpl> cluster;
    uint64_t partner = 0;
};

TEST_F(AutoSplayRunTest, ASuccessfulRunAnswersEveryCabinetAndMeasuresTheChosenSplays)
{
    std::vector<std::vector<double>> measuredAngles;
    // Records every cabinet's pitch at each probe, so the last entry shows the angles the final
    // measurement was taken on.
    model.onProbe = [&] {
        std::vector<double> angles;
        for (const auto& cabinet : testing::cabinetsOf(*cluster))
            angles.push_back(cabinet->getOrientation().pitch);
        measuredAngles.push_back(angles);
    };
    const AutoSplayResult result = run();

    ASSERT_EQ(result.getState(), success);
    EXPECT_EQ(result.getClusterUid(), cluster->getUid());
    const auto cabinets = result.getCabinets();
    ASSERT_EQ(cabinets.size(), 12u);
    // The first cabinet has no joint above it, so its splay name is empty and the angle loop below
    // starts at 1.
    EXPECT_EQ(cabinets[0].splay, "");
    const auto speakers = testing::cabinetsOf(*cluster);
    for (std::size_t i = 0; i < cabinets.size(); ++i)
    {
        EXPECT_EQ(cabinets[i].uid, speakers[i]->getUid()) << i;
        // Every correction comes back as a whole number of dB between -10 and 0.
        EXPECT_GE(cabinets[i].nfc, -10.0) << i;
        EXPECT_LE(cabinets[i].nfc, 0.0) << i;
        EXPECT_EQ(cabinets[i].nfc, std::round(cabinets[i].nfc)) << i;
    }
    // The last probe measures the final splays: each joint at its own hardware's angle for the
    // chosen name.
    ASSERT_FALSE(measuredAngles.empty());
    for (std::size_t i = 1; i < cabinets.size(); ++i)
    {
        const auto allowed = speakers[i]->getCurrentSplayAngleOptions();
        ASSERT_EQ(allowed.count(cabinets[i].splay), 1u) << i << " '" << cabinets[i].splay << "'";
        EXPECT_NEAR(measuredAngles.back()[i], allowed.at(cabinets[i].splay), 1e-12) << i;
    }
}

TEST_F(AutoSplayRunTest, TheClustersAreAsSavedAfterEveryEnding)
{
    auto twin = hung(2, { 0.0, -4.0, 12.0 });
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        AutoSplayResultCode state;
        double overshoot;
        bool throws;
        std::vector<uint64_t> grouping;
    };
    int answered = 0;
    // An overshoot of 11.9 makes the first pass fail to build its keel before any probe; a silent
    // field gives nfcInvalid; a single group of 12 with only the first probe answered also gives
    // nfcInvalid; a throwing probe lets the exception leave runAutoSplay.
    const std::vector<Case> cases{
        { "success", [] {}, success, 0.5, false, { 4, 4, 4 } },
        { "a first pass that cannot build its keel", [] {}, keelUnreachable, 11.9, false, { 4, 4, 4 } },
        { "no level at all", [this] { model.field.silent = true; }, nfcInvalid, 0.5, false, { 4, 4, 4 } },
        { "levels only for the first probe",
          [&] {
              answered = 0;
              // answered counts the probes of this run: the first one gets levels and every later
              // one is silent.
              model.onProbe = [&] { model.field.silent = ++answered > 1; };
          },
          nfcInvalid, 0.5, false, { 12 } },
        { "a level probe that throws",
          [this] { model.onProbe = [] { throw std::runtime_error("probe"); }; }, success, 0.5, true, { 4, 4, 4 } },
    };
    for (const auto& c : cases)
    {
        // The field and hook are reset and both clusters dressed anew before each case, so no case
        // inherits another's state.
        model.field.silent = false;
        model.onProbe = nullptr;
        dress(*cluster);
        dress(*twin);
        const ClusterState before = stateOf(*cluster);
        const ClusterState twinBefore = stateOf(*twin);
        c.arrange();
        const int callsBefore = model.field.calls;
        if (c.throws)
            EXPECT_THROW(run(c.grouping, c.overshoot), std::runtime_error) << c.what;
        else
        {
            const AutoSplayResult result = run(c.grouping, c.overshoot);
            EXPECT_EQ(result.getState(), c.state) << c.what;
            if (c.state == nfcInvalid)
                EXPECT_EQ(result.getCabinets().size(), 12u) << c.what << ": the splays are still answered";
            if (c.state == keelUnreachable)
                EXPECT_EQ(model.field.calls, callsBefore) << c.what << ": nothing measured";
        }
        // The twin at y -4 is found as partner in every case, and the expectations that follow
        // require both clusters back as they were, even after a throw.
        EXPECT_EQ(partner, 2u) << c.what;
        expectSameState(stateOf(*cluster), before, c.what);
        expectSameState(stateOf(*twin), twinBefore, std::string(c.what) + ", the twin");
    }
}

TEST_F(AutoSplayRunTest, WithEveryOtherClusterMutedTheAcousticPassMeasuresOnce)
{
    // Cluster 5 stands at x 30 and is muted for the first run.
    const auto other = hung(5, { 30.0, 0.0, 12.0 });
    other->setMute(true);
    // An empty grouping means no correction search, so the acoustic pass needs only one probe; it
    // asks for UID 5 and the run cluster's own UID together.
    ASSERT_EQ(run({}).getState(), success);
    ASSERT_EQ(model.field.calls, 1) << "no grouping: no correction is searched";
    EXPECT_EQ(model.field.askedIds[0], (std::vector<uint64_t>{ 5, cluster->getUid() }));

    other->setMute(false);
    // The field keeps its counts and lists across runs, so they are cleared before the second run.
    model.field.askedIds.clear();
    model.field.calls = 0;
    ASSERT_EQ(run({}).getState(), success);
    ASSERT_EQ(model.field.calls, 2) << "the cluster is measured alone as well";
    // Once 5 is audible a second probe follows that asks for the run cluster alone.
    EXPECT_EQ(model.field.askedIds[1], (std::vector<uint64_t>{ cluster->getUid() }));
}

TEST(AutoSplayLevelDeviation, TheMeasuredCurveLessItsOwnMeanHasMeanZero)
{
    // The mean of 96, 93, 88 and 87 is 91, so the deviation at s 10 is 96 - 91 = 5.
    const CurveAlongS measured({ { 10.0, 96.0, {} }, { 20.0, 93.0, {} }, { 30.0, 88.0, {} }, { 40.0, 87.0, {} } });
    const CurveAlongS deviation = AutoSplayHandler::levelDeviation(measured, measured);
    double sum = 0.0;
    for (const auto& sample : deviation.getSamples())
        sum += sample.value;
    EXPECT_NEAR(sum, 0.0, 1e-12);
    EXPECT_NEAR(deviation.findValForS(10.0), 5.0, 1e-12);

    // NaN samples count in the mean's divisor but not in its sum; a zero sum leaves the curve.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CurveAlongS own({ { 10.0, 4.0, {} }, { 20.0, nan, {} } });
    // The mean of {4, NaN} is 4 / 2 = 2, so the value at s 40 becomes 87 - 2 = 85.
    EXPECT_NEAR(AutoSplayHandler::levelDeviation(measured, own).findValForS(40.0), 85.0, 1e-12);
    const CurveAlongS zero({ { 10.0, 1.0, {} }, { 20.0, -1.0, {} } });
    // A mean of (1 - 1) / 2 = 0 leaves 87 at s 40 unchanged; an empty curve still gives back all
    // four samples.
    EXPECT_NEAR(AutoSplayHandler::levelDeviation(measured, zero).findValForS(40.0), 87.0, 1e-12);
    EXPECT_EQ(AutoSplayHandler::levelDeviation(measured, CurveAlongS()).size(), 4u);
}

} // namespace
} // namespace velmora::optimization
