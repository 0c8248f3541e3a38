/*
 * Helpers for the rigging tests: a golden value lookup, a tolerance check, a flown cluster built
 * from a grid and cabinets, and a capture of standard error. FlownStack adds the grid first and
 * then the cabinets in order. StderrCapture starts capturing when it is built and must end it
 * exactly once, either in text() or in its destructor.
 */
#include "RiggingFixture.h"

#include "core/logger/StandardErrorWriter.h"

#include <chrono>
#include <cmath>

namespace velmora::testing {

double goldenRigging(const std::string& name)
{
    // The table is read on the first call only and kept for the rest of the run.
    static const auto table = readGoldenTable("tests/cluster/model/rigging/golden_rigging.txt");
    return goldenOf(table, name);
}

::testing::AssertionResult closeTo(double actual, double expected)
{
    // The bound is an absolute 1e-12 for expected values up to 1 in size and relative above that:
    // for 250 it is 2.5e-10.
    const double allowed = 1e-12 * std::max(1.0, std::fabs(expected));
    if (std::fabs(actual - expected) <= allowed)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected << " (to 1e-12)";
}

// Because cabinets are added after the grid in order, cabinets[0] is the first cabinet under it.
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
    // A reference dynamic_cast throws std::bad_cast when the cluster's configuration is not the
    // flown one.
    return dynamic_cast<mechanical::ClusterConfigFlown&>(*cluster->getConfigPtr());
}

model::LoudspeakerCluster::PickPointNames FlownStack::onGrid(std::vector<std::string> names) const
{
    return { { gridUid(), std::move(names) } };
}

std::vector<std::string> FlownStack::activeNames() const
{
    std::vector<std::string> names;
    // The names from every grid are joined in the map's order, without the uid.
    for (const auto& [uid, list] : cluster->getActivePickPointNames())
        names.insert(names.end(), list.begin(), list.end());
    return names;
}

StderrCapture::~StderrCapture()
{
    // If text() never ran, the capture still has to be ended, and its output is dropped.
    if (!taken)
    {
        StandardErrorWriter::instance().flush(std::chrono::seconds(5));
        ::testing::internal::GetCapturedStderr();
    }
}

std::string StderrCapture::text()
{
    // This is set before the read so the destructor does not end the capture a second time.
    taken = true;
    // The diagnostics are written by the standard error writer's thread.
    StandardErrorWriter::instance().flush(std::chrono::seconds(5));
    return ::testing::internal::GetCapturedStderr();
}

} // namespace velmora::testing
