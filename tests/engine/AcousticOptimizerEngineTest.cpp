// The acoustic optimiser with this engine's level probe and its calculation, on arrays of the
// generated auto-splay cabinet.

#include "CalculationFixture.h"

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "engine/DataSet.h"
#include "engine/FieldPointsData.h"
#include "engine/Polygon.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "optimization/AcousticOptimizer.h"
#include "optimization/EngineCallbacks.h"
#include "optimization/NFCUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using optimization::AcousticOptimizer;
using optimization::AutoSplayFieldpoint;

// π/180, so 90 * degreeInRadians is π/2.
constexpr double degreeInRadians = 0.017453292519943295;

class AcousticOptimizerInEngine : public CalculationTest
{
protected:
    void SetUp() override
    {
        CalculationTest::SetUp();
        // Every grid and cabinet below comes from the auto-splay folder; if that folder fails to
        // load, the test stops before the engine is used.
        ASSERT_TRUE(hardware::HardwareComponentFactory::instance().initialize(std::string(HWDB_FILES_DIR) + "/auto-splay"));
        // An 80 × 80 m square at z = 0, centred on the origin, is the floor that the points lie
        // on.
        engine->AddSurface(std::make_shared<model::Polygon>(
            math::Vector3T<double>{}, Orientation{}, 0.0,
            std::vector<math::Vector3T<double>>{ { -40, -40, 0 }, { 40, -40, 0 }, { 40, 40, 0 }, { -40, 40, 0 } }));
    }

    // A grid and count cabinets hung 8 m above the floor, turned by yaw.
    std::shared_ptr<model::LoudspeakerClusterImpl> addArray(std::size_t count, double yaw = 0.0)
    {
        auto& factory = hardware::HardwareComponentFactory::instance();
        const auto cluster = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(engine->GetCluster(engine->CreateCluster()));
        // The grid goes in first and the cabinets after it in order, so cabinets 8 to 11 are the
        // last four of twelve that the correction test treats as the bottom ones.
        EXPECT_TRUE(cluster->addComponent(factory.getHardwareComponent("Auto-Grid", true)));
        for (std::size_t j = 0; j < count; ++j)
            EXPECT_TRUE(cluster->addComponent(factory.getLoudspeaker("Auto-LA", true))) << "cabinet " << j;
        // The array hangs at (0, 0, 8); yaw is the third angle, the same one aimedPoints turns its
        // row of points by.
        cluster->setLocationAndOrientation({ 0.0, 0.0, 8.0 }, Orientation(0.0, 0.0, yaw));
        return cluster;
    }

    // 60 points on the floor along the aiming direction, 3 to 32.5 m away; s is the distance.
    static std::vector<AutoSplayFieldpoint> aimedPoints(double yaw = 0.0)
    {
        std::vector<AutoSplayFieldpoint> points(60);
        for (std::size_t i = 0; i < points.size(); ++i)
        {
            // d runs 3.0, 3.5, … up to 3 + 0.5 × 59 = 32.5 m along the yaw direction on the floor;
            // at yaw 90° point 0 lies at about (0, 3, 0).
            const double d = 3.0 + 0.5 * static_cast<double>(i);
            points[i].position = { d * std::cos(yaw), d * std::sin(yaw), 0.0 };
            // Each point takes a fresh id, which measured reuses so that the engine's levels can
            // be matched back to these points.
            points[i].id = simulation::FieldPoint::getNextId();
            points[i].s = d;
            points[i].xz = { d, 0.0 };
        }
        return points;
    }

    std::unique_ptr<AcousticOptimizer> optimiserOf(const std::shared_ptr<model::LoudspeakerClusterImpl>& cluster,
                                                   std::vector<AutoSplayFieldpoint> points)
    {
        // The probe is the engine's own bound computeLevels callback, so the optimiser's levels
        // come from the engine's calculation.
        auto optimiser = std::make_unique<AcousticOptimizer>(engine->getBoundOptimizationCallbacks()->computeLevels,
                                                             cluster, nullptr);
        optimiser->setProbePoints(std::move(points));
        return optimiser;
    }

    // The A-weighted level of a plain band-level measurement of the points, 800 Hz to 5 kHz.
    std::vector<double> measured(const std::vector<AutoSplayFieldpoint>& points, uint64_t cluster)
    {
        auto set = std::make_shared<simulation::FieldPoints>();
        measurement::DataSet::PointLevels levels;
        for (const auto& point : points)
        {
            set->emplace_back(point.position.x, point.position.y, point.position.z, point.id);
            // One empty level list per point, in point order; GetSPL fills them, so result[i]
            // belongs to points[i].
            levels.emplace_back(point.id, std::vector<double>{});
        }
        EXPECT_TRUE(engine->AddFieldPoints(set->getUid(), set));
        const uint64_t measurement = engine->CreateMeasurement(MeasurementType::Coverage);
        // The measurement pairs one group holding the new field-point set with one holding the
        // cluster.
        EXPECT_TRUE(engine->AddGroupsToMeasurement(measurement, { addGroup({ set->getUid() }), addGroup({ cluster }) }));
        std::vector<uint64_t> start{ measurement };
        engine->Calculate(true, &start, nullptr);
        const auto record = engine->GetData(measurement, set->getUid());
        const auto data = record ? record->getDataSet() : nullptr;
        std::vector<double> result;
        // The band list runs over the third-octave bands from 800 Hz to 5 kHz, and "A" selects
        // A-weighting.
        if (data && data->GetSPL(levels, acoustics::Bandwidth::ThirdOctave,
                                 { 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000 }, "", "A", true))
            for (const auto& level : levels)
                result.push_back(level.second.empty() ? std::nan("") : level.second.front());
        // If there is no record or data set, or GetSPL fails, the result is empty and the caller's
        // size check of 60 catches it. A point with no levels gives NaN, which no EXPECT_NEAR
        // accepts.
        return result;
    }
};

TEST_F(AcousticOptimizerInEngine, ProbedLevelsAreThoseOfAPlainMeasurementOfThePoints)
{
    const auto cluster = addArray(12);
    const auto points = aimedPoints();
    const auto curve = optimiserOf(cluster, points)->runSPLComputation(false);
    const auto expected = measured(points, cluster->getUid());
    ASSERT_EQ(expected.size(), 60u);
    ASSERT_EQ(curve.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i)
    {
        // For example, i = 0, the point 3 m out, is read at index 59.
        const auto sample = curve.getIdx(59 - i); // the curve runs from the far end
        EXPECT_EQ(sample.s, points[i].s);
        EXPECT_GT(sample.value, 50.0) << "point " << i << " is heard";
        // A tolerance of 1e-9 leaves room only for rounding: the probe must give the plain
        // measurement's numbers.
        EXPECT_NEAR(sample.value, expected[i], 1e-9) << "point " << i;
    }
}

TEST_F(AcousticOptimizerInEngine, ACorrectionOnTheBottomCabinetsLowersTheNearLevels)
{
    const auto cluster = addArray(12);
    const auto optimiser = optimiserOf(cluster, aimedPoints());
    const auto before = optimiser->runSPLComputation(false);
    const auto cabinets = cluster->getChildren<hardware::LoudspeakerImpl>();
    // Cabinets 8 to 11, the last four added, each get a correction of -3.0.
    for (std::size_t j = 8; j < 12; ++j)
        optimization::NFCUtils::setNFC(cabinets[j], -3.0);
    const auto after = optimiser->runSPLComputation(false);

    // The nearest point, 3 m out below the array, hears the bottom cabinets most.
    const double nearDrop = before.getIdx(59).value - after.getIdx(59).value;
    EXPECT_GT(nearDrop, 0.3);
    // The drop must be over 0.3, so the change shows, and no more than the 3.0 correction itself
    // plus 1e-9 of rounding.
    EXPECT_LT(nearDrop, 3.0 + 1e-9);
    // The far point, index 0 at 32.5 m, may lose little or nothing, but must not gain.
    EXPECT_GE(before.getIdx(0).value - after.getIdx(0).value, 0.0);
}

TEST_F(AcousticOptimizerInEngine, TwentyProbesLeaveTheEnginesListsAsTheyWere)
{
    const auto cluster = addArray(12);
    // This measurement and field set exist before the probes, so the comparison also shows that
    // probing neither alters nor removes them.
    addMeasurement({ addFieldSet({ { 5, 0 }, { 10, 0 } }) });
    const auto groupsBefore = engine->GetGroupsList();
    const auto measurementsBefore = engine->GetMeasurementsList(nullptr);
    const auto fieldsBefore = engine->GetFieldCount();

    const auto optimiser = optimiserOf(cluster, aimedPoints());
    for (int i = 0; i < 20; ++i)
        optimiser->runSPLComputation(true);
    EXPECT_EQ(engine->GetGroupsList(), groupsBefore);
    EXPECT_EQ(engine->GetMeasurementsList(nullptr), measurementsBefore);
    EXPECT_EQ(engine->GetFieldCount(), fieldsBefore);
}

TEST_F(AcousticOptimizerInEngine, PointsInFrontOfAClusterAtYawNinetyGetLevels)
{
    // At yaw π/2 both the array and the points turn towards +y; a NaN or infinite level at any s
    // fails the test.
    const double yaw = 90.0 * degreeInRadians;
    const auto cluster = addArray(12, yaw);
    const auto curve = optimiserOf(cluster, aimedPoints(yaw))->runSPLComputation(false);
    ASSERT_EQ(curve.size(), 60u);
    for (const auto& sample : curve.getSamples())
        EXPECT_TRUE(std::isfinite(sample.value)) << "s " << sample.s;
}

} // namespace
} // namespace velmora::testing
