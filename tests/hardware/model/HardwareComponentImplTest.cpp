/*
 * Unit tests for HardwareComponentImpl: its default values, how the bounding box follows outline
 * faces, location and orientation, corner and foot lookups, alias matching, forwarding of change
 * messages, cloning and shared ownership. Further tests cover the text-to-enum parsers for
 * component type and force calculation type. Components are made either directly or through
 * ComponentBuilder, whose chained calls add outline, corners, feet, options, joints, views and
 * splays before build(). Each test that registers a ChangeRecorder removes it again before the
 * test ends. The clone test must remove it from both the source and the copy, because the copy
 * takes over its source's listeners.
 */
#include "ChangeRecorder.h"
#include "builder/ComponentBuilder.h"

#include "hardware/model/CompressionStrapImpl.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace velmora::testing {
namespace {

using hardware::ComponentType;
using hardware::HardwareComponentImpl;
using mechanical::Connection;

// Compares each coordinate of both corners within 1e-12 rather than exactly, because rotated
// bounds carry rounding from the turn; SCOPED_TRACE labels any failure with the step it came from.
void expectBox(const math::BBoxT<double>& box, Vec3 min, Vec3 max, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(box.min.x, min.x, 1e-12);
    EXPECT_NEAR(box.min.y, min.y, 1e-12);
    EXPECT_NEAR(box.min.z, min.z, 1e-12);
    EXPECT_NEAR(box.max.x, max.x, 1e-12);
    EXPECT_NEAR(box.max.y, max.y, 1e-12);
    EXPECT_NEAR(box.max.z, max.z, 1e-12);
}

TEST(HardwareComponent, FreshComponentHasTheDefaults)
{
    const auto component = std::make_shared<HardwareComponentImpl>();
    expectBox(component->getBounds(), {}, {}, "bounds");
    EXPECT_EQ(component->getHeight(), 0.0);
    EXPECT_EQ(component->getWidth(), 0.0);
    EXPECT_EQ(component->getDepth(), 0.0);
    EXPECT_EQ(component->getWeight(), 0.0);
    EXPECT_EQ(component->getVersion(), 0.0);
    EXPECT_EQ(component->getName(), "");
    EXPECT_EQ(component->getComponentType(), ComponentType::unknown);
    EXPECT_EQ(component->getForceCalcType(), hardware::ForceCalcType::RDK);
    // The one non-zero plain default: the dual optimisation inner yaw limit starts at 10.0.
    EXPECT_EQ(component->getDualOptMaxInnerYaw(), 10.0);
    EXPECT_FALSE(component->getCanProvideLonePickPoint());
    EXPECT_FALSE(component->getFrontFoot());
    EXPECT_FALSE(component->getRearFoot());
    EXPECT_EQ(component->getSplayMode(), hardware::SplayMode::compression);
    EXPECT_FALSE(component->hasSplayAngle());
    // With no splay selected the angle text reads "0.0", not an empty string.
    EXPECT_EQ(component->getSplayAngle(), "0.0");
    EXPECT_FALSE(component->hasComponentViews());
    EXPECT_TRUE(component->getConnections().connections.empty());

    // The flown and groundstack limits are given through degrees(), so they are compared with
    // EXPECT_DOUBLE_EQ, while the zero and count fields are compared exactly.
    const auto flown = component->getFlownInfo();
    EXPECT_EQ(flown.maxUnique, 1);
    EXPECT_EQ(flown.maxTotal, 1);
    EXPECT_DOUBLE_EQ(flown.maxCoverage, degrees(260));
    EXPECT_DOUBLE_EQ(flown.minPitchLimit, degrees(-145));
    EXPECT_DOUBLE_EQ(flown.maxPitchLimit, degrees(45));
    EXPECT_DOUBLE_EQ(flown.secondMinPitchLimit, degrees(-145));
    EXPECT_DOUBLE_EQ(flown.secondMaxPitchLimit, degrees(45));

    const auto ground = component->getGroundstackInfo();
    for (const double tip : { ground.maxTipAngleForward, ground.maxTipAngleBackward, ground.maxTipAngleLeft,
                              ground.maxTipAngleRight })
        EXPECT_DOUBLE_EQ(tip, degrees(10));
    EXPECT_EQ(ground.groundstackPitchMax, 0.0);
    EXPECT_EQ(ground.groundstackPitchMin, 0.0);
    EXPECT_EQ(ground.maxStack, 1);
}

TEST(HardwareComponent, BoundsFollowPlacementAndOutline)
{
    // The box from (-1,-2,-3) to (1,2,3) gives width along x, depth along y and height along z: 2,
    // 4 and 6.
    const auto component = ComponentBuilder(ComponentType::linearray).box({ -1, -2, -3 }, { 1, 2, 3 }).build();
    expectBox(component->getBounds(), { -1, -2, -3 }, { 1, 2, 3 }, "outline set");
    EXPECT_DOUBLE_EQ(component->getWidth(), 2);
    EXPECT_DOUBLE_EQ(component->getDepth(), 4);
    EXPECT_DOUBLE_EQ(component->getHeight(), 6);

    // Moving by 10 along x shifts only the x range, from -1..1 to 9..11.
    component->setLocation({ 10, 0, 0 });
    expectBox(component->getBounds(), { 9, -2, -3 }, { 11, 2, 3 }, "moved");

    // A quarter turn about z swaps the x and y half-extents about the location: 1 and 2 become 2
    // and 1, so x spans 10±2 = 8..12, y spans -1..1, and z is untouched.
    component->setOrientation(Orientation(0, 0, degrees(90)));
    expectBox(component->getBounds(), { 8, -1, -3 }, { 12, 1, 3 }, "turned a quarter about z");

    // With the faces cleared the box collapses to the origin, and a later move does not shift it,
    // so the bounds come from the faces and not from the location alone.
    component->setDXFFaces({});
    expectBox(component->getBounds(), {}, {}, "no faces");
    component->setLocation({ 1, 1, 1 });
    expectBox(component->getBounds(), {}, {}, "moved without faces");
}

TEST(HardwareComponent, BoundsDropAFirstCornerAtTheOrigin)
{
    // A box shrunk to the origin counts as empty, so the next corner replaces it.
    const auto component = std::make_shared<HardwareComponentImpl>();
    component->setDXFFaces({ hardware::DXFFace(1, { { 0, 0, 0 }, { 1, 1, 1 }, { 2, 0, 1 } }) });
    // From the remaining corners (1,1,1) and (2,0,1) the box is x 1..2, y 0..1, z 1..1; had the
    // origin counted, min x would be 0.
    expectBox(component->getBounds(), { 1, 0, 1 }, { 2, 1, 1 }, "origin dropped");
    // A face that has no corners leaves the box at the origin as well.
    component->setDXFFaces({ hardware::DXFFace(1, {}) });
    expectBox(component->getBounds(), {}, {}, "faces without corners");
}

TEST(HardwareComponent, FrontChordLength)
{
    struct Case
    {
        const char* what;
        std::optional<Vec3> upper;
        std::optional<Vec3> lower;
        double chord;
    };
    // The chord is the distance from UpperFront to LowerFront and is 0 when either is missing; in
    // the last case it is sqrt(0.3² + 0.4²) = 0.5.
    const Case cases[] = {
        { "no corners", std::nullopt, std::nullopt, 0.0 },
        { "lower front only", std::nullopt, Vec3{ 0.3, 0, -0.4 }, 0.0 },
        { "upper front only", Vec3{ 0.3, 0, 0 }, std::nullopt, 0.0 },
        { "both at one place", Vec3{ 0.3, 0, 0 }, Vec3{ 0.3, 0, 0 }, 0.0 },
        { "apart", Vec3{ 0.3, 0, 0 }, Vec3{ 0.0, 0, -0.4 }, 0.5 },
    };
    for (const auto& c : cases)
    {
        ComponentBuilder builder(ComponentType::linearray);
        // UpperRear is present in every case, so it takes no part in the chord.
        builder.corner("UpperRear", { -0.3, 0, 0 });
        if (c.upper)
            builder.corner("UpperFront", *c.upper);
        if (c.lower)
            builder.corner("LowerFront", *c.lower);
        EXPECT_DOUBLE_EQ(builder.build()->getFrontChordLength(), c.chord) << c.what;
    }
}

TEST(HardwareComponent, CornerNamesAreExact)
{
    const auto component = ComponentBuilder().box({ -1, -1, -1 }, { 1, 1, 0 }).boxCorners().build();
    // Corner lookup by name is case-sensitive: "upperfront" misses the "UpperFront" corner.
    EXPECT_FALSE(component->getCornerPoint("upperfront"));
    ASSERT_TRUE(component->getUpperFrontCorner());
    // Both checked corners lie on y = 0, at the box's x and z extremes.
    EXPECT_EQ(component->getUpperFrontCorner()->location, (Vec3{ 1, 0, 0 }));
    EXPECT_EQ(component->getLowerRearCorner()->location, (Vec3{ -1, 0, -1 }));
    EXPECT_EQ(component->getCornerPoints().size(), 4u);
}

TEST(HardwareComponent, FeetAndWidths)
{
    // Each foot carries a location and its own width, and the two widths are read back separately.
    const auto component =
        ComponentBuilder(ComponentType::sub).foot("Front", { 0.4, 0, -0.5 }, 0.6).foot("Rear", { -0.4, 0, -0.5 }, 0.5).build();
    ASSERT_TRUE(component->getFrontFoot());
    EXPECT_EQ(component->getFrontFoot()->location, (Vec3{ 0.4, 0, -0.5 }));
    EXPECT_EQ(component->getFrontFootWidth(), 0.6);
    ASSERT_TRUE(component->getRearFoot());
    EXPECT_EQ(component->getRearFootWidth(), 0.5);
}

TEST(HardwareComponent, AliasesAreComparedExactly)
{
    const auto component = ComponentBuilder(ComponentType::linearray, "Model").build();
    // The name given to the builder is not an alias, and an empty alias list matches nothing, not
    // even an empty string.
    EXPECT_FALSE(component->hasAlias("Model")) << "the model name is no alias";
    EXPECT_FALSE(component->hasAlias("")) << "empty list";
    // setAliases replaces the whole list, and matching is case-sensitive, so "old" misses "Old".
    component->setAliases({ "Old", "Model" });
    EXPECT_TRUE(component->hasAlias("Model"));
    EXPECT_TRUE(component->hasAlias("Old"));
    EXPECT_FALSE(component->hasAlias("old"));
    component->setAliases({});
    EXPECT_FALSE(component->hasAlias("Old"));
}

TEST(HardwareComponent, ForwardsComponentChangedAsTheSameMessageOnly)
{
    const auto component = std::make_shared<HardwareComponentImpl>();
    ChangeRecorder recorder;
    component->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    ChangeRecorder other;
    component->AddListener(&other, ChangeAspect(hardware::ASPECT_COMPONENT_CHANGED));

    ChangeSelfBroadcaster sender;
    ChangeMsg changed{ &sender, ChangeAspect(hardware::ASPECT_COMPONENT_CHANGED) };
    ChangeMsg splay{ &sender, ChangeAspect(hardware::ASPECT_COMPONENT_SPLAY) };
    // Only component-changed messages are passed on: the splay message and the null pointer are
    // dropped. The one forwarded is the caller's own object with its original source, and it
    // reaches the default-aspect listener and the specific-aspect listener exactly once each.
    component->OnChangeMsg(&splay);
    component->OnChangeMsg(nullptr);
    component->OnChangeMsg(&changed);

    for (const ChangeRecorder* r : { &recorder, &other })
    {
        const auto heard = r->messages();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].message, &changed) << "the same message object";
        EXPECT_EQ(heard[0].source, &sender) << "the sender unchanged";
    }
    // The recorders are stack objects registered by address, so they are removed before they go
    // out of scope.
    component->RemoveListener(&recorder);
    component->RemoveListener(&other);
}

TEST(HardwareComponent, CloneCopiesMembersSharesOptionsAndViewsAndRewiresListeners)
{
    // The source has a name, an alias, a weight, an outline, one connection option allowed on a
    // joint, a front view and one compression splay of 2 degrees.
    const auto source = ComponentBuilder(ComponentType::linearray, "Cab")
                            .aliases({ "Old" })
                            .weight(40)
                            .box({ -1, -1, -1 }, { 1, 1, 1 })
                            .option("Hang", mechanical::Below)
                            .joint(JointSpec("Link", mechanical::Below).allow("Hang"))
                            .view(hardware::ComponentView::front, "png")
                            .splay(hardware::SplayMode::compression, "2", 2)
                            .build();
    const auto child = ComponentBuilder(ComponentType::unknown, "Part").build();
    ASSERT_TRUE(source->addChild(child));
    // The child is wired to the source by hand, so the test can see that the clone rewires the
    // copied child to the copy instead.
    child->AddListener(source.get(), ChangeAspect::DefaultChangeAspect());
    ChangeRecorder recorder;
    source->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    // Selecting the splay pitches the source, which pushes its bounds past the outline's x of 1.
    ASSERT_TRUE(source->setSplayAngle(degrees(2)));

    // The clone gets a new uid and no parent, but keeps the name, the weight, the pitched bounds
    // and the current splay.
    const std::shared_ptr<HardwareComponentImpl> copy(source->clone(false));
    EXPECT_NE(copy->getUid(), source->getUid());
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_EQ(copy->getName(), "Cab");
    EXPECT_EQ(copy->getWeight(), 40);
    const auto pitched = source->getBounds(); // the splay pitched the box
    EXPECT_GT(pitched.max.x, 1.0);
    expectBox(copy->getBounds(), pitched.min, pitched.max, "bounds copied");
    EXPECT_EQ(copy->getSplayAngle(), "2") << "the current splay travels";

    // Children are copied, not shared: the copy's child has its own uid and reports to the copy,
    // while the original child still reports only to the source.
    const auto children = copy->getChildren<HardwareComponentImpl>();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_NE(children[0]->getUid(), child->getUid());
    EXPECT_EQ(children[0]->getName(), "Part");
    EXPECT_TRUE(children[0]->HasListener(copy.get())) << "the copied child tells the copy";
    EXPECT_FALSE(children[0]->HasListener(source.get()));
    EXPECT_TRUE(child->HasListener(source.get())) << "the source's child is left alone";
    EXPECT_TRUE(copy->HasListener(&recorder)) << "the copy starts with the source's listeners";

    // Shared: the defined connection options and the picture list.
    source->getConnectionOptions()[0]->setFriendlyName("Hang from below");
    // A rename made through the source shows in the copy, so both hold the same option objects.
    EXPECT_EQ(copy->getConnectionOptions()[0]->getFriendlyName(), "Hang from below");
    EXPECT_EQ(copy->getComponentViewsPtr(), source->getComponentViewsPtr());
    // Own: aliases and the joints' allowed options.
    copy->setAliases({ "New" });
    EXPECT_TRUE(source->hasAlias("Old"));
    EXPECT_FALSE(source->hasAlias("New"));
    {
        // getConnectionsRef hands out a writable reference, so the test holds the copy's lock
        // while writing through it.
        std::lock_guard<const Lock> guard(copy->getLock());
        copy->getConnectionsRef().connections[0].allowedOptions[0].setActive(true);
    }
    // The allowed option on the source's joint stays inactive, so each component has its own joint
    // list.
    EXPECT_FALSE(source->getConnections().connections[0].allowedOptions[0].isActive());

    // A component-changed message from the copied child reaches the source's listeners through
    // the copy, not through the source.
    ChangeMsg changed{ children[0].get(), ChangeAspect(hardware::ASPECT_COMPONENT_CHANGED) };
    children[0]->NotifyListeners(&changed);
    // Exactly one message arrives: the copied child tells only the copy, and the copy passes it to
    // the listeners it took over from the source.
    ASSERT_EQ(recorder.count(hardware::ASPECT_COMPONENT_CHANGED), 1u);

    // The copy registered the recorder too, so it is removed from both components.
    source->RemoveListener(&recorder);
    copy->RemoveListener(&recorder);
}

TEST(HardwareComponent, HandsOutSharedPointersToItself)
{
    const auto strap = std::make_shared<hardware::CompressionStrapImpl>();
    // shared_from_this on the strap yields a HardwareComponentImpl pointer in the same ownership
    // group; a use_count of 2 counts strap and self, so no second group is made.
    const std::shared_ptr<HardwareComponentImpl> self = strap->shared_from_this();
    EXPECT_EQ(self.get(), static_cast<HardwareComponentImpl*>(strap.get()));
    EXPECT_EQ(strap.use_count(), 2);
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

TEST(ComponentType, FromTypeText)
{
    // Type text matches in any case but is otherwise exact: an inner space, a trailing space or
    // empty text all give unknown.
    const std::pair<const char*, ComponentType> cases[] = {
        { "linearray", ComponentType::linearray },  { "LineArray", ComponentType::linearray },
        { "AMPRACK", ComponentType::amprack },      { "amp", ComponentType::amp },
        { "QuillBox", ComponentType::quillbox },    { "line array", ComponentType::unknown },
        { "topgrid ", ComponentType::unknown },     { "", ComponentType::unknown },
        { "CompressionStrap", ComponentType::compressionstrap },
    };
    for (const auto& [text, type] : cases)
        EXPECT_EQ(hardware::componentTypeFromString(text), type) << '"' << text << '"';
}

TEST(ComponentType, ForceCalcTypeFromText)
{
    // Force calculation text is case-sensitive, and anything that does not match exactly, empty
    // text included, falls back to RDK.
    const std::pair<const char*, hardware::ForceCalcType> cases[] = {
        { "RCN", hardware::ForceCalcType::RCN },         { "rcn", hardware::ForceCalcType::RDK },
        { "RDK", hardware::ForceCalcType::RDK },         { "BoltCircle", hardware::ForceCalcType::BoltCircle },
        { "boltcircle", hardware::ForceCalcType::RDK },  { "", hardware::ForceCalcType::RDK },
    };
    for (const auto& [text, type] : cases)
        EXPECT_EQ(hardware::forceCalcTypeFromString(text), type) << '"' << text << '"';
}

} // namespace
} // namespace velmora::testing
