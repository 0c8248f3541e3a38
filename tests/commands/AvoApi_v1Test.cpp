/*
 * Checks the command table that AvoApi_v1 builds on initialize: how many keys it registers, which
 * properties stay empty under every subject, which class answers a given subject and property, and
 * that a class registered under two keys gets two separate instances. Each test gets a freshly
 * initialized api from the fixture. Lookups go through findCommand with a {subject, property} key,
 * where a null result means no command.
 */
#include "commands/AvoApi_v1.h"

#include "api/communication/Echo.h"
#include "commands/accessory_loudspeaker/ComponentViewCommands.h"
#include "commands/accessory_loudspeaker/DescriptionCommands.h"
#include "commands/accessory_loudspeaker/FacesCommands.h"
#include "commands/cluster/OrientationCommands.h"
#include "commands/cluster_loudspeaker/EQPresetCommands.h"
#include "commands/hardware/SplayCommands.h"
#include "commands/loudspeaker/LoudspeakerAmpCommands.h"
#include "commands/surface/OrientationCommands.h"

#include <gtest/gtest.h>

#include <set>
#include <typeinfo>

namespace velmora::communication {
namespace {

class AvoApiV1 : public testing::Test
{
protected:
    // initialize runs before every test, so each test sees the full table and none sees what
    // another test changed.
    void SetUp() override { api.initialize(); }
    AvoApi_v1 api;
};

TEST_F(AvoApiV1, Initialize_RegistersNinetyKeysEachWithItsOwnInstance)
{
    EXPECT_EQ(api.getApiVersion(), 1u);
    EXPECT_EQ(api.getCommandCount(), 90u);
    // A set of raw pointers counts distinct objects, so two keys sharing one instance would
    // collapse into one entry and leave the size below 90.
    std::set<const Command*> instances;
    // The scan covers subjects 0 to 15 and properties 0 to 80. Finding 90 distinct instances here
    // while getCommandCount is 90 shows that every registered key lies inside this range.
    for (std::uint32_t subject = 0; subject <= 15; ++subject)
        for (std::uint32_t property = 0; property <= 80; ++property)
            if (const auto command = api.findCommand({subject, property}))
                instances.insert(command.get());
    EXPECT_EQ(instances.size(), 90u);
}

TEST_F(AvoApiV1, UnassignedPropertiesAreRegisteredUnderNoSubject)
{
    // Each listed property must miss under every subject from 0 to 15.
    for (std::uint32_t property : {0u, 13u, 27u, 33u, 38u, 47u, 55u, 57u, 79u})
        for (std::uint32_t subject = 0; subject <= 15; ++subject)
            EXPECT_EQ(api.findCommand({subject, property}), nullptr) << subject << ", " << property;
}

// The dynamic type of the command a pointer holds (dereferenced outside typeid, which would
// otherwise evaluate the call for its side effects).
template <typename Pointer>
const std::type_info& typeOf(const Pointer& command)
{
    const auto& object = *command;
    return typeid(object);
}

TEST_F(AvoApiV1, SamePropertyUnderTwoSubjects_ReachesTwoClasses)
{
    const auto cluster = api.findCommand({CommandSubject::Cluster, CommandProperty::Orientation});
    const auto surface = api.findCommand({CommandSubject::Surface, CommandProperty::Orientation});
    ASSERT_TRUE(cluster && surface);
    EXPECT_EQ(typeOf(cluster), typeid(commands::cluster::OrientationCommands));
    EXPECT_EQ(typeOf(surface), typeid(commands::surface::OrientationCommands));
    // A plain numeric key works like the named constants; {1, 1} must resolve to Echo.
    EXPECT_EQ(typeOf(api.findCommand({1, 1})), typeid(Echo));
}

struct TwoKeys
{
    // Bound by reference to a typeid result, which lives for the whole program, so the case array
    // stays valid.
    const std::type_info& type;
    CommandKey first, second;
};

TEST_F(AvoApiV1, ClassesUnderTwoKeys_HaveTwoIndependentInstances)
{
    // Each entry names a class and two keys it is registered under. The LoudspeakerAmpCommands
    // pair differs in both subject and property; the other pairs share their property.
    const TwoKeys cases[] = {
        {typeid(commands::cluster_loudspeaker::EQPresetCommands), {5, 29}, {6, 29}},
        {typeid(commands::hardware::SplayCommands), {4, 30}, {6, 30}},
        {typeid(commands::loudspeaker::LoudspeakerAmpCommands), {6, 76}, {13, 9}},
        {typeid(commands::accessory_loudspeaker::DescriptionCommands), {6, 22}, {12, 22}},
        {typeid(commands::accessory_loudspeaker::FacesCommands), {6, 23}, {12, 23}},
        {typeid(commands::accessory_loudspeaker::ComponentViewCommands), {6, 66}, {12, 66}},
    };
    for (const auto& c : cases)
    {
        const auto first = api.findCommand(c.first);
        const auto second = api.findCommand(c.second);
        ASSERT_TRUE(first && second) << c.type.name();
        EXPECT_EQ(typeOf(first), c.type);
        EXPECT_EQ(typeOf(second), c.type);
        // Comparing the shared pointers themselves, and not their types, is what shows the two
        // keys hold separate objects.
        EXPECT_NE(first, second) << c.type.name();
        // Distinct lock addresses show that each instance carries its own lock instead of sharing
        // one across its keys.
        EXPECT_NE(&first->getLock(), &second->getLock());
    }
}

} // namespace
} // namespace velmora::communication
