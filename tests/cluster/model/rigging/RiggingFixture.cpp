#include "RiggingFixture.h"

#include "core/logger/StandardErrorWriter.h"

#include <chrono>
#include <cmath>

namespace velmora::testing {

double goldenRigging(const std::string& name)
{
    static const auto table = readGoldenTable("tests/cluster/model/rigging/golden_rigging.txt");
    return goldenOf(table, name);
}

::testing::AssertionResult closeTo(double actual, double expected)
{
    const double allowed = 1e-12 * std::max(1.0, std::fabs(expected));
    if (std::fabs(actual - expected) <= allowed)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected << " (to 1e-12)";
}

FlownStack::FlownStack(int count, ComponentPtr topComponent) : cluster(newCluster("Flown")), grid(std::move(topComponent))
{
    EXPECT_TRUE(cluster->addComponent(grid));
    for (int i = 0; i < count; ++i)
    {
        cabinets.push_back(lineArray());
        EXPECT_TRUE(cluster->addComponent(cabinets.back()));
    }
}

mechanical::ClusterConfigFlown& FlownStack::flown() const
{
    return dynamic_cast<mechanical::ClusterConfigFlown&>(*cluster->getConfigPtr());
}

model::LoudspeakerCluster::PickPointNames FlownStack::onGrid(std::vector<std::string> names) const
{
    return { { gridUid(), std::move(names) } };
}

std::vector<std::string> FlownStack::activeNames() const
{
    std::vector<std::string> names;
    for (const auto& [uid, list] : cluster->getActivePickPointNames())
        names.insert(names.end(), list.begin(), list.end());
    return names;
}

namespace {

using Vec = math::Vector3T<double>;

Vec turned(const Vec& v, double roll, double pitch)
{
    const Vec r{ v.x, v.y * std::cos(roll) - v.z * std::sin(roll), v.y * std::sin(roll) + v.z * std::cos(roll) };
    return { r.x * std::cos(pitch) + r.z * std::sin(pitch), r.y, -r.x * std::sin(pitch) + r.z * std::cos(pitch) };
}

} // namespace

std::vector<double> uprightRestsByScan(const Vec& c, const Vec& a, const Vec& b, double pitch)
{
    // Which side of the line's vertical plane the centre lies on, times the line's length in plan.
    const auto side = [&](double roll) {
        const Vec u = turned(b - a, roll, pitch);
        const Vec d = turned(c - a, roll, pitch);
        return u.x * d.y - u.y * d.x;
    };
    std::vector<double> rests;
    const double step = 1e-3;
    for (double from = -M_PI / 2 + step; from + 2 * step < M_PI / 2; from += step)
    {
        double low = from;
        double high = from + step;
        const bool lowNegative = side(low) < 0.0;
        if (lowNegative == (side(high) < 0.0))
            continue;
        for (int i = 0; i < 100; ++i)
        {
            const double middle = 0.5 * (low + high);
            ((side(middle) < 0.0) == lowNegative ? low : high) = middle;
        }
        const double roll = 0.5 * (low + high);
        const Vec u = turned(b - a, roll, pitch);
        const Vec d = turned(c - a, roll, pitch);
        const Vec off = d - u * (d.dot(u) / u.dot(u));
        if (off.z < -1e-12 * std::sqrt(off.lengthSquared()))
            rests.push_back(roll);
    }
    return rests;
}

std::optional<double> nearestUprightRest(const Vec& c, const Vec& a, const Vec& b, double pitch)
{
    std::optional<double> nearest;
    for (const double roll : uprightRestsByScan(c, a, b, pitch))
        if (!nearest || std::fabs(roll) < std::fabs(*nearest))
            nearest = roll;
    return nearest;
}

StderrCapture::~StderrCapture()
{
    if (!taken)
    {
        StandardErrorWriter::instance().flush(std::chrono::seconds(5));
        ::testing::internal::GetCapturedStderr();
    }
}

std::string StderrCapture::text()
{
    taken = true;
    // The diagnostics are written by the standard error writer's thread.
    StandardErrorWriter::instance().flush(std::chrono::seconds(5));
    return ::testing::internal::GetCapturedStderr();
}

} // namespace velmora::testing
