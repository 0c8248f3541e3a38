/*
 * Checks that a compression strap built by ComponentBuilder keeps its figures and clones
 * correctly. strapInfo supplies, in order, the figures read back by getCoGLength, getMaxForce,
 * getExpForceFraction and getExpForceAdder. The two force figures come back scaled by 9.80665,
 * while the length and the fraction are kept as given. Cloning is checked through both the
 * HardwareComponent view and the Node view.
 */
#include "builder/ComponentBuilder.h"

#include "hardware/model/CompressionStrapImpl.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::testing {
namespace {

using hardware::CompressionStrap;
using hardware::CompressionStrapImpl;

TEST(CompressionStrap, FileForcesAreKeptInNewtons)
{
    const auto strap = ComponentBuilder(hardware::ComponentType::compressionstrap, "Strap")
                           .strapInfo(0.75, 100, 0.3, 5)
                           .build<CompressionStrapImpl>();
    // 100 × 9.80665 = 980.665 and 5 × 9.80665 = 49.03325; 0.75 and 0.3 are not scaled.
    EXPECT_NEAR(strap->getMaxForce(), 980.665, 1e-9);
    EXPECT_NEAR(strap->getExpForceAdder(), 49.03325, 1e-9);
    EXPECT_EQ(strap->getCoGLength(), 0.75);
    EXPECT_EQ(strap->getExpForceFraction(), 0.3);
    EXPECT_EQ(strap->getComponentType(), hardware::ComponentType::compressionstrap);
}

TEST(CompressionStrap, WithoutStrapInfoAllFiguresAreZero)
{
    // Without strapInfo every figure reads 0.
    const auto strap = ComponentBuilder(hardware::ComponentType::compressionstrap).build<CompressionStrapImpl>();
    EXPECT_EQ(strap->getMaxForce(), 0.0);
    EXPECT_EQ(strap->getCoGLength(), 0.0);
    EXPECT_EQ(strap->getExpForceFraction(), 0.0);
    EXPECT_EQ(strap->getExpForceAdder(), 0.0);
}

TEST(CompressionStrap, CloneThroughAnyViewIsANewStrapWithTheSameFigures)
{
    const auto strap = ComponentBuilder(hardware::ComponentType::compressionstrap, "Strap")
                           .weight(12)
                           .strapInfo(0.75, 100, 0.3, 5)
                           .build<CompressionStrapImpl>();
    // Cloning through the HardwareComponent view must still yield a strap, with a new uid but the
    // same name, weight and figures.
    const hardware::HardwareComponent& asComponent = *strap;
    const std::unique_ptr<hardware::HardwareComponent> copy(asComponent.clone(false));
    const auto* copiedStrap = dynamic_cast<const CompressionStrap*>(copy.get());
    ASSERT_NE(copiedStrap, nullptr) << "the clone is a strap";
    EXPECT_NE(copy->getUid(), strap->getUid());
    EXPECT_EQ(copy->getName(), "Strap");
    EXPECT_EQ(copy->getWeight(), 12);
    EXPECT_EQ(copiedStrap->getMaxForce(), strap->getMaxForce());
    EXPECT_EQ(copiedStrap->getCoGLength(), strap->getCoGLength());
    EXPECT_EQ(copiedStrap->getExpForceFraction(), strap->getExpForceFraction());
    EXPECT_EQ(copiedStrap->getExpForceAdder(), strap->getExpForceAdder());

    // The clone made through the Node view is a strap too, so clone reaches the concrete type from
    // either base.
    const Node& asNode = *strap;
    const std::unique_ptr<Node> nodeCopy(asNode.clone(false));
    EXPECT_NE(dynamic_cast<CompressionStrap*>(nodeCopy.get()), nullptr);
}

} // namespace
} // namespace velmora::testing
