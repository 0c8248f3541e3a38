/*
 * Checks that the generated auto-splay hardware set loads and describes what the optimiser relies
 * on. The "Auto-LA" cabinet must be a line array with four named corners and a hard-pin table of
 * seven splays held in radians. Its near-field corrections from -1 to -10 must read back as the
 * same integers. "Auto-Grid" must be a top grid and "Auto-PS" no line array. Each test loads the
 * set before asking the factory for a component.
 */
#include "AutoSplayArray.h"

#include "hardware/model/ComponentType.h"
#include "hardware/model/SplayMode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velmora::optimization {
namespace {

TEST(AutoSplayFiles, TheCabinetIsALineArrayWithCornersHardPinSplaysAndCorrections)
{
    ASSERT_TRUE(testing::loadAutoSplayFiles());
    const auto cabinet = testing::makeAutoSplayCabinet();
    ASSERT_NE(cabinet, nullptr);
    EXPECT_EQ(cabinet->getComponentType(), hardware::ComponentType::linearray);

    const auto corners = cabinet->getCornerPoints();
    for (const char* name : { "UpperFront", "LowerFront", "LowerRear", "UpperRear" })
        EXPECT_EQ(corners.count(name), 1u) << name;

    const auto splays = cabinet->getSplayAngleOptions()[static_cast<std::size_t>(hardware::SplayMode::hardpin)];
    EXPECT_EQ(splays.size(), 7u);
    for (const auto& [name, degrees] : { std::pair<std::string, double>{ "0", 0.0 }, { "7.5", 7.5 }, { "10", 10.0 } })
    {
        ASSERT_EQ(splays.count(name), 1u) << name;
        // The table holds radians, so each name's degrees are multiplied by radians per degree;
        // only three of the seven entries are checked, e.g. "7.5" must hold 7.5 × 0.01745… rad to
        // within 1e-12.
        EXPECT_NEAR(splays.at(name), degrees * 0.017453292519943295, 1e-12) << name;
    }

    for (int step = 1; step <= 10; ++step)
    {
        // Each whole correction must read back as std::to_string of the same int, e.g. -10 as
        // "-10", with no decimals.
        NFCUtils::setNFC(cabinet, -step);
        EXPECT_EQ(NFCUtils::getCurrentNFC(cabinet), std::to_string(-step));
    }
}

TEST(AutoSplayFiles, TheGridAndThePointSourceAreNoLineArrays)
{
    ASSERT_TRUE(testing::loadAutoSplayFiles());
    auto& factory = hardware::HardwareComponentFactory::instance();
    const auto grid = factory.getHardwareComponent("Auto-Grid", true);
    const auto pointSource = factory.getLoudspeaker("Auto-PS", true);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(pointSource, nullptr);
    EXPECT_EQ(grid->getComponentType(), hardware::ComponentType::topgrid);
    EXPECT_NE(pointSource->getComponentType(), hardware::ComponentType::linearray);
}

} // namespace
} // namespace velmora::optimization
