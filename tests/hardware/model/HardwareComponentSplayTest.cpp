/*
 * Tests the splay handling of HardwareComponentImpl: parsing splay mode text, and selecting a
 * splay by value, by name or by nearest value. They also cover stepping to the next value, the
 * extreme values, hiding the splay when an in-use joint forbids it, resetting, switching modes and
 * replacing the splay maps. SplayTest registers a ChangeRecorder through listenTo and removes it
 * in TearDown, so tests can count splay messages. Where two entries tie, the expected name comes
 * from firstInMapOrder rather than a fixed string.
 */
#include "ChangeRecorder.h"
#include "builder/ComponentBuilder.h"

#include "hardware/model/HardwareComponentImpl.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::testing {
namespace {

using hardware::ASPECT_COMPONENT_SPLAY;
using hardware::ComponentType;
using hardware::HardwareComponentImpl;
using hardware::SplayMode;

// Used to check that the smallest splay reported for entries all above 360 degrees is 2π.
constexpr double twoPi = 6.283185307179586;

// The name of the entry a walk of the map meets first; the map's own order decides ties.
std::string firstInMapOrder(const hardware::SplayAngleMap& map)
{
    return map.empty() ? std::string() : map.begin()->first;
}

// Records the splay messages of a component for the life of the fixture.
class SplayTest : public ::testing::Test
{
protected:
    // Keeps the component so that TearDown can remove the recorder from it.
    void listenTo(const std::shared_ptr<HardwareComponentImpl>& c)
    {
        component = c;
        component->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    }
    // Does nothing if listenTo was never called; it runs before the fixture's members are
    // destroyed.
    void TearDown() override
    {
        if (component)
            component->RemoveListener(&recorder);
    }
    std::size_t splayMessages() const { return recorder.count(ASPECT_COMPONENT_SPLAY); }

    std::shared_ptr<HardwareComponentImpl> component;
    ChangeRecorder recorder;
};

TEST(SplayMode, FromString)
{
    // Mode text matches in any case but is otherwise exact: a space, extra letters or empty text
    // fall back to compression.
    const std::pair<const char*, SplayMode> cases[] = {
        { "hardpin", SplayMode::hardpin },         { "HardPin", SplayMode::hardpin },
        { "HARDPIN", SplayMode::hardpin },         { "hard pin", SplayMode::compression },
        { "groundstack", SplayMode::groundstack }, { "GroundStack", SplayMode::groundstack },
        { "compression", SplayMode::compression }, { "", SplayMode::compression },
        { "hardpins", SplayMode::compression },
    };
    for (const auto& [text, mode] : cases)
        EXPECT_EQ(HardwareComponentImpl::splayModeFromString(text), mode) << '"' << text << '"';
}

TEST_F(SplayTest, SettingTheSameSplayTwiceSendsOneMessage)
{
    listenTo(ComponentBuilder(ComponentType::linearray)
                 .splay(SplayMode::hardpin, "2deg", 2)
                 .splay(SplayMode::hardpin, "4deg", 4)
                 .build());
    // Switching to hardpin with no splay selected picks the entry nearest 0, 2deg, and sends one
    // splay message.
    component->setSplayMode(SplayMode::hardpin);
    EXPECT_EQ(component->getSplayAngle(), "2deg") << "switching the mode without a splay sets the nearest to 0";
    EXPECT_EQ(splayMessages(), 1u);
    // Selecting 4 degrees sets the pitch only; roll and yaw stay 0.
    ASSERT_TRUE(component->setSplayAngle(degrees(4)));
    EXPECT_EQ(component->getSplayAngle(), "4deg");
    EXPECT_DOUBLE_EQ(component->getSplayValue(), degrees(4));
    EXPECT_DOUBLE_EQ(component->getOrientation().pitch, degrees(4));
    EXPECT_EQ(component->getOrientation().roll, 0.0);
    EXPECT_EQ(component->getOrientation().yaw, 0.0);
    const std::size_t afterFirst = splayMessages();
    // Selecting the current splay again still returns true.
    EXPECT_TRUE(component->setSplayAngle(degrees(4)));
    EXPECT_EQ(splayMessages(), afterFirst) << "the same splay again sends nothing";
    const auto heard = recorder.messages();
    ASSERT_FALSE(heard.empty());
    // Splay messages name the component itself as their source, unlike option changes, which come
    // from the option manager.
    EXPECT_EQ(heard.back().source, static_cast<IChangeSubject*>(component.get()));

    // Selecting by value needs an entry of exactly that value, and selecting by name needs an
    // entry of exactly that name.
    EXPECT_FALSE(component->setSplayAngle(degrees(3))) << "no entry of that value";
    EXPECT_FALSE(component->setSplayAngle(std::string("3deg")));
    EXPECT_FALSE(component->setSplayAngle(std::string("4DEG"))) << "names are exact";
    EXPECT_TRUE(component->setSplayAngle(std::string("2deg")));
    EXPECT_EQ(component->getSplayAngle(), "2deg");
}

TEST_F(SplayTest, ClosestSplayAndTies)
{
    listenTo(ComponentBuilder().splay(SplayMode::compression, "zero", 0).splay(SplayMode::compression, "two", 2).build());
    // Equal distance: the entry that comes first in the map's own order.
    const std::string first = firstInMapOrder(component->getSplayAngleOptions()[0]);
    // 1 degree is 1 away from both 0 and 2, a tie settled by map order; 1.1 is 0.9 from 2 and 1.1
    // from 0, so two; -30 is nearest zero.
    ASSERT_TRUE(component->setClosestSplayAngle(degrees(1)));
    EXPECT_EQ(component->getSplayAngle(), first);
    ASSERT_TRUE(component->setClosestSplayAngle(degrees(1.1)));
    EXPECT_EQ(component->getSplayAngle(), "two");
    ASSERT_TRUE(component->setClosestSplayAngle(degrees(-30)));
    EXPECT_EQ(component->getSplayAngle(), "zero");

    const auto empty = std::make_shared<HardwareComponentImpl>();
    EXPECT_FALSE(empty->setClosestSplayAngle(degrees(1))) << "an empty map";
}

TEST_F(SplayTest, EqualAnglesStoreTheFirstEntrysName)
{
    listenTo(ComponentBuilder().splay(SplayMode::compression, "a", 2).splay(SplayMode::compression, "b", 2).build());
    const std::string first = firstInMapOrder(component->getSplayAngleOptions()[0]);
    const std::string other = first == "a" ? "b" : "a";
    // Both entries are 2 degrees, so asking for either name selects by value and stores the name
    // of the entry met first.
    ASSERT_TRUE(component->setSplayAngle(other));
    EXPECT_EQ(component->getSplayAngle(), first) << "selected by value";
}

TEST_F(SplayTest, NextSplayValue)
{
    listenTo(ComponentBuilder()
                 .splay(SplayMode::compression, "0", 0)
                 .splay(SplayMode::compression, "1", 1)
                 .splay(SplayMode::compression, "2", 2)
                 .build());
    EXPECT_DOUBLE_EQ(component->getNextSplayValue(true), degrees(1)) << "no splay: the first above 0";
    EXPECT_DOUBLE_EQ(component->getNextSplayValue(false), 0.0) << "nothing below 0: 0 itself";
    ASSERT_TRUE(component->setSplayAngle(degrees(2)));
    // At the largest entry, 2, stepping up returns 2 again and stepping down gives 1; neither call
    // selects anything.
    EXPECT_DOUBLE_EQ(component->getNextSplayValue(true), degrees(2)) << "at the largest";
    EXPECT_DOUBLE_EQ(component->getNextSplayValue(false), degrees(1));
    EXPECT_EQ(component->getSplayAngle(), "2") << "asking changes nothing";
}

TEST_F(SplayTest, Extremes)
{
    const auto negative = ComponentBuilder().splay(SplayMode::compression, "a", -2).splay(SplayMode::compression, "b", -4).build();
    // The maximum never reports below 0 and the minimum never above twoPi: -2 and -4 degrees give
    // a maximum of 0, and 400 and 500 degrees give a minimum of twoPi. With no entries both are 0
    // and canSplay(false) is false.
    EXPECT_EQ(negative->getMaxSplayAngleValue(), 0.0);
    EXPECT_DOUBLE_EQ(negative->getMinSplayAngleValue(), degrees(-4));
    const auto large = ComponentBuilder().splay(SplayMode::compression, "a", 400).splay(SplayMode::compression, "b", 500).build();
    EXPECT_DOUBLE_EQ(large->getMinSplayAngleValue(), twoPi);
    EXPECT_DOUBLE_EQ(large->getMaxSplayAngleValue(), degrees(500));
    const auto none = std::make_shared<HardwareComponentImpl>();
    EXPECT_EQ(none->getMinSplayAngleValue(), 0.0);
    EXPECT_EQ(none->getMaxSplayAngleValue(), 0.0);
    EXPECT_FALSE(none->canSplay(false));
}

TEST_F(SplayTest, AJointInUseThatForbidsSplayHidesTheSplay)
{
    // The Below joint forbids splay and the Above joint does not; the component carries
    // compression splays of 4 and 6.
    ComponentBuilder builder = ComponentBuilder(ComponentType::linearray)
                                   .joint(JointSpec("Link", mechanical::Below).noSplay())
                                   .joint(JointSpec("Link", mechanical::Above))
                                   .splay(SplayMode::compression, "4", 4)
                                   .splay(SplayMode::compression, "6", 6);
    listenTo(builder.build());
    const auto below = ComponentBuilder(ComponentType::linearray)
                           .joint(JointSpec("Link", mechanical::Above))
                           .splay(SplayMode::compression, "4", 4)
                           .build();
    ASSERT_TRUE(component->setSplayAngle(degrees(4)));
    EXPECT_TRUE(component->canSplay(true)) << "the joint is not in use yet";
    EXPECT_FALSE(component->canSplay(false)) << "all joints: one forbids";

    Node parent;
    // Stacking puts the component's Below joint in use. The 4-degree splay stays stored, so
    // hasSplayAngle is still true, but every reader reports no splay: value 0, text "0.0", no
    // current options, next and maximum 0, and a new selection fails.
    ASSERT_TRUE(stack(parent, { component, below }));
    EXPECT_FALSE(component->canSplay(true));
    EXPECT_TRUE(component->hasSplayAngle());
    EXPECT_EQ(component->getSplayValue(), 0.0);
    EXPECT_EQ(component->getSplayAngle(), "0.0");
    EXPECT_TRUE(component->getCurrentSplayAngleOptions().empty());
    EXPECT_EQ(component->getNextSplayValue(true), 0.0);
    EXPECT_EQ(component->getMaxSplayAngleValue(), 0.0);
    EXPECT_FALSE(component->setSplayAngle(degrees(6)));
    EXPECT_TRUE(below->canSplay(true)) << "the other side of the joint has its own flag";
}

TEST_F(SplayTest, Reset)
{
    listenTo(ComponentBuilder().splay(SplayMode::compression, "4", 4).build());
    // Resetting with no splay selected sends nothing. Once a splay is selected, a reset sends one
    // message, clears the splay and returns the pitch to 0.
    component->resetSplay();
    EXPECT_EQ(splayMessages(), 0u) << "nothing to reset";
    ASSERT_TRUE(component->setSplayAngle(degrees(4)));
    ASSERT_EQ(splayMessages(), 1u);
    component->resetSplay();
    EXPECT_EQ(splayMessages(), 2u);
    EXPECT_FALSE(component->hasSplayAngle());
    EXPECT_EQ(component->getOrientation().pitch, 0.0);
    EXPECT_EQ(component->getSplayAngle(), "0.0");
}

TEST_F(SplayTest, SwitchingModesSelectsTheNearestSplayOfTheNewMode)
{
    listenTo(ComponentBuilder(ComponentType::sub)
                 .splay(SplayMode::hardpin, "2", 2)
                 .splay(SplayMode::hardpin, "4", 4)
                 .splay(SplayMode::groundstack, "3", 3)
                 .splay(SplayMode::groundstack, "6", 6)
                 .build());
    // There are no compression entries, so the mode cannot be set to compression and the call
    // leaves the mode as it was.
    EXPECT_FALSE(component->canSetSplayMode(SplayMode::compression));
    component->setSplayMode(SplayMode::compression);
    EXPECT_EQ(component->getSplayMode(), SplayMode::compression) << "an empty map changes nothing";

    component->setSplayMode(SplayMode::hardpin);
    ASSERT_TRUE(component->setSplayAngle(degrees(4)));
    const std::size_t before = splayMessages();
    component->setSplayMode(SplayMode::hardpin);
    EXPECT_EQ(splayMessages(), before) << "the current mode changes nothing";

    // Moving from hardpin at 4 to groundstack picks the nearer of 3 and 6: 3 is 1 away and 6 is 2
    // away. Mode, splay and pitch change together under a single message.
    component->setSplayMode(SplayMode::groundstack);
    EXPECT_EQ(component->getSplayMode(), SplayMode::groundstack);
    EXPECT_EQ(component->getSplayAngle(), "3");
    EXPECT_DOUBLE_EQ(component->getOrientation().pitch, degrees(3));
    EXPECT_EQ(splayMessages(), before + 1);
}

TEST_F(SplayTest, ModesOutsideTheEnumerationHaveNoSplays)
{
    listenTo(ComponentBuilder().splay(SplayMode::compression, "4", 4).build());
    // The values 7 and -1 are cast into SplayMode; both are refused, the mode stays compression,
    // and its 4-degree entry still works.
    const auto outside = static_cast<SplayMode>(7);
    EXPECT_FALSE(component->canSetSplayMode(outside));
    EXPECT_FALSE(component->canSetSplayMode(static_cast<SplayMode>(-1)));
    component->setSplayMode(outside);
    EXPECT_EQ(component->getSplayMode(), SplayMode::compression);
    EXPECT_TRUE(component->setSplayAngle(degrees(4)));
}

TEST_F(SplayTest, AvailableModesInTheirListedOrder)
{
    listenTo(ComponentBuilder()
                 .splay(SplayMode::hardpin, "1", 1)
                 .splay(SplayMode::compression, "1", 1)
                 .splay(SplayMode::groundstack, "1", 1)
                 .build());
    // Modes come out as compression, groundstack, hardpin whatever order the builder added them
    // in, and only modes that have entries are listed.
    EXPECT_EQ(component->getAvailableSplayModes(),
              (std::vector<SplayMode>{ SplayMode::compression, SplayMode::groundstack, SplayMode::hardpin }));
    EXPECT_EQ(ComponentBuilder().splay(SplayMode::hardpin, "1", 1).build()->getAvailableSplayModes(),
              (std::vector<SplayMode>{ SplayMode::hardpin }));
}

TEST_F(SplayTest, StoringTheMapsKeepsModeAndSplayAndSendsNothing)
{
    listenTo(ComponentBuilder().splay(SplayMode::compression, "4", 4).build());
    ASSERT_TRUE(component->setSplayAngle(degrees(4)));
    const std::size_t before = splayMessages();
    // setSplayAngleOptions replaces the maps as a whole. Index 0, which the tie tests read as the
    // compression entries, loses its 4-degree entry, and index 1 gets 8. The stored mode and splay
    // are kept and no message is sent.
    hardware::SplayAngleMaps maps;
    maps[1]["8"] = degrees(8);
    component->setSplayAngleOptions(maps);
    EXPECT_EQ(splayMessages(), before);
    EXPECT_EQ(component->getSplayMode(), SplayMode::compression);
    EXPECT_TRUE(component->hasSplayAngle());
    EXPECT_FALSE(component->canSplay(true)) << "the current mode lists nothing now";
    EXPECT_EQ(component->getSplayAngleOptions()[1].size(), 1u);
}

} // namespace
} // namespace velmora::testing
