/*
 * Tests static helpers and the folder scan of HardwareComponentFactory: the built-in amplifier
 * models and their loudspeaker tables, completion of mechanical joints on the opposite component
 * by addMissingConnectionsToHwcRhs, file collection by extension, and initialize followed by name
 * and alias lookups. Joints are built in memory with addJoint. completePair runs the completion in
 * both directions, so each side gains what the other defines. Folder cases run in a child process,
 * since the factory singleton initializes once per process.
 */
#include "ChildProcess.h"
#include "GeneratedFiles.h"
#include "StandardErrorCapture.h"

#include "core/logger/StandardErrorWriter.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/database/HardwareDatabaseError.h"
#include "hardware/model/AmpImpl.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <algorithm>
#include <string>

#include <unistd.h>

using namespace velmora;
using namespace velmora::hardware;
using mechanical::Connection;
using mechanical::ConnectionOption;

namespace {

using test_support::filesDir;

Placement translation(double x, double y, double z)
{
    // A pure translation. The matrix is row-major with x, y and z in the last column, which the
    // tests read back as (row, 3).
    return Placement::fromMatrix(math::Matrix4x4T<double>({ 1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1 }));
}

std::shared_ptr<HardwareComponentImpl> component(const std::string& name)
{
    // A bare component whose only field set is its name, which is how joints refer to it.
    auto result = std::make_shared<HardwareComponentImpl>();
    HardwareComponentImpl::FileFields fields(*result);
    fields.name = name;
    return result;
}

// A joint of owner named target at position with one allowed option "opt" (defined on owner).
Connection& addJoint(HardwareComponentImpl& owner, const std::string& target, mechanical::ConnectionPosition position,
                     std::optional<Placement> optionOffset = std::nullopt)
{
    // The option is defined on owner and is also the joint's single allowed option and its
    // default; optionOffset, when given, is set only on the allowed copy.
    auto defined = std::make_shared<ConnectionOption>("opt", position);
    owner.addConnectionOption(defined);
    Connection joint(target, position, Connection::Free);
    joint.id = "j1";
    joint.offset = translation(0, 0, 1);
    joint.canSplay = false;
    joint.optionRequired = true;
    joint.friendlyName = "Joint";
    ConnectionOption allowed(defined);
    if (optionOffset)
        allowed.setOffset(*optionOffset);
    joint.allowedOptions.push_back(std::move(allowed));
    joint.setDefaultConnectionOption(std::string("opt"));
    auto& list = owner.getConnectionsRef().connections;
    list.push_back(std::move(joint));
    // This returns a reference into owner's vector, and a later push_back can invalidate it, so
    // callers use it before adding another joint.
    return list.back();
}

void completePair(const std::shared_ptr<HardwareComponentImpl>& a, const std::shared_ptr<HardwareComponentImpl>& b)
{
    // Each call adds to its second argument the inverses of the first's joints; running both
    // orders completes the pair either way.
    HardwareComponentFactory::addMissingConnectionsToHwcRhs(a, b);
    HardwareComponentFactory::addMissingConnectionsToHwcRhs(b, a);
}

std::string errorOf(const std::function<void()>& action)
{
    // Returns the message of a HardwareDatabaseError thrown by action, or an empty string if
    // nothing was thrown; other exceptions pass through.
    try
    {
        action();
    }
    catch (const HardwareDatabaseError& error)
    {
        return error.what();
    }
    return {};
}

} // namespace

TEST(BuiltInAmps, TwoModelsWithTheirTables)
{
    const auto amps = HardwareComponentFactory::BuildStubbedAmps();
    ASSERT_EQ(amps.size(), 2u);
    EXPECT_EQ(amps[0]->getName(), "Orvel-M");
    EXPECT_EQ(amps[1]->getName(), "Orvel-N");
    EXPECT_EQ(amps[0]->getComponentType(), ComponentType::amp);
    EXPECT_EQ(amps[0]->getFamily(), "Orvel");
    EXPECT_EQ(amps[1]->getDescription(), "8 Channel Amplifier, 1000W @ 160V");
    EXPECT_EQ(amps[0]->getChannelCount(), 4u);
    EXPECT_EQ(amps[1]->getChannelCount(), 8u);
    // Orvel-M carries 14 loudspeaker configurations and Orvel-N carries 4.
    EXPECT_EQ(amps[0]->getSupportedLoudspeakerConfigs().size(), 14u);
    EXPECT_EQ(amps[1]->getSupportedLoudspeakerConfigs().size(), 4u);
    const auto lumo = amps[0]->getSupportedLoudspeakerConfig("Lumo-C1");
    ASSERT_NE(lumo, nullptr);
    EXPECT_EQ(lumo->configurationName, "3 Way Active");
    // One entry for each of the four amp channels of Orvel-M.
    EXPECT_EQ(lumo->loudspeakerChannelsPerAmpChannel, (std::vector<uint64_t>{ 2, 2, 1, 1 }));
    const auto fenn = amps[1]->getSupportedLoudspeakerConfig("Fenn-C");
    ASSERT_NE(fenn, nullptr);
    EXPECT_EQ(fenn->loudspeakersPerAmp, 16u);
    EXPECT_EQ(fenn->loudspeakerChannelsPerAmpChannel, (std::vector<uint64_t>{ 4 }));
    EXPECT_EQ(amps[0]->getSupportedLoudspeakerConfig("Brask-S")->loudspeakersPerAmp, 4u);
    // Tables differ by model: Brask-S and Lumo-A1 are listed only for Orvel-M, so Orvel-N gives
    // null for them.
    EXPECT_EQ(amps[1]->getSupportedLoudspeakerConfig("Brask-S"), nullptr);
    EXPECT_EQ(amps[1]->getSupportedLoudspeakerConfig("Lumo-A1"), nullptr);
}

// A's joint Above B becomes, on B, a joint Below A. Its offsets are inverted: the joint's z of 1
// becomes -1, and the option's (1, 2, 3) becomes -1 in x and -3 in z.
TEST(InverseConnections, AJointIsCompletedOnTheOtherSide)
{
    auto a = component("A");
    auto b = component("B");
    addJoint(*a, "B", mechanical::Above, translation(1, 2, 3));
    completePair(a, b);

    const auto joints = b->getConnections().connections;
    ASSERT_EQ(joints.size(), 1u);
    const auto& inverse = joints[0];
    EXPECT_EQ(inverse.name, "A");
    EXPECT_EQ(inverse.id, "j1");
    EXPECT_EQ(inverse.position, mechanical::Below);
    EXPECT_FALSE(inverse.canSplay);
    EXPECT_TRUE(inverse.optionRequired);
    EXPECT_EQ(inverse.friendlyName.value_or(""), "Joint");
    EXPECT_EQ(inverse.defaultOptionName.value_or(""), "opt");
    EXPECT_NEAR(inverse.offset.getTransform()(2, 3), -1.0, 1e-12);
    ASSERT_EQ(inverse.allowedOptions.size(), 1u);
    const auto& option = inverse.allowedOptions[0];
    EXPECT_EQ(option.getName(), "opt");
    EXPECT_EQ(option.getPosition(), mechanical::Below);
    EXPECT_TRUE(option.isMarkedDefault());
    EXPECT_NEAR(option.getOffset().getTransform()(0, 3), -1.0, 1e-12);
    EXPECT_NEAR(option.getOffset().getTransform()(2, 3), -3.0, 1e-12);
    // B gains a defined option of that name at the opposite side.
    const auto defined = b->getConnectionOptions();
    ASSERT_EQ(defined.size(), 1u);
    EXPECT_EQ(defined[0]->getPosition(), mechanical::Below);
    // A's own side is left as it was.
    EXPECT_EQ(a->getConnections().connections.size(), 1u);
}

// Two joints of B toward A on the same side raise errorConnectionDefinedTwice, and matching joints
// with the friendly names "One" and "Two" raise errorFriendlyNamesDiffer.
TEST(InverseConnections, ErrorsEndTheCompletion)
{
    auto a = component("A");
    auto b = component("B");
    addJoint(*a, "B", mechanical::Above);
    addJoint(*b, "A", mechanical::Below);
    addJoint(*b, "A", mechanical::Below);
    EXPECT_EQ(errorOf([&] { completePair(a, b); }), errorConnectionDefinedTwice);

    auto c = component("C");
    auto d = component("D");
    addJoint(*c, "D", mechanical::Above).friendlyName = "One";
    addJoint(*d, "C", mechanical::Below).friendlyName = "Two";
    EXPECT_EQ(errorOf([&] { completePair(c, d); }), errorFriendlyNamesDiffer);
}

TEST(InverseConnections, ASelfStackingModelGainsOneInverse)
{
    auto a = component("A");
    addJoint(*a, "A", mechanical::Below);
    // A joint of A onto itself gains only one inverse, Above, even though the completion runs in
    // both orders.
    completePair(a, a);
    const auto joints = a->getConnections().connections;
    ASSERT_EQ(joints.size(), 2u);
    EXPECT_EQ(joints[1].position, mechanical::Above);
    EXPECT_EQ(joints[1].name, "A");
    EXPECT_EQ(joints[1].allowedOptions.size(), 1u);
}

// When each side gives its own option offset, neither offset is overwritten by the inverse of the
// other.
TEST(InverseConnections, DifferingOffsetsAreKept)
{
    auto a = component("A");
    auto b = component("B");
    addJoint(*a, "B", mechanical::Above, translation(1, 0, 0));
    addJoint(*b, "A", mechanical::Below, translation(0, 5, 0));
    // The friendly names are made equal so that the pair is accepted and only the offsets differ.
    b->getConnectionsRef().connections[0].friendlyName = "Joint";
    completePair(a, b);
    EXPECT_NEAR(a->getConnections().connections[0].allowedOptions[0].getOffset().getTransform()(0, 3), 1.0, 1e-12);
    EXPECT_NEAR(b->getConnections().connections[0].allowedOptions[0].getOffset().getTransform()(1, 3), 5.0, 1e-12);
}

TEST(InverseConnections, AnOffsetGivenOnOneSideReachesTheOther)
{
    auto a = component("A");
    auto b = component("B");
    addJoint(*a, "B", mechanical::Above, translation(1, 0, 0));
    addJoint(*b, "A", mechanical::Below);
    completePair(a, b);
    // B's option had no offset, so it takes the inverse of A's: x goes from 1 to -1.
    EXPECT_NEAR(b->getConnections().connections[0].allowedOptions[0].getOffset().getTransform()(0, 3), -1.0, 1e-12);
}

// The walk must end despite the symlink back to root, count x.BSF as ".bsf" regardless of case,
// and skip y.bsf.txt, whose extension is .txt.
TEST(FolderWalk, LinkLoopsEndAndCapitalExtensionsCount)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("hwdb-walk-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sub");
    std::ofstream(root / "sub" / "x.BSF") << "x";
    std::ofstream(root / "y.bsf.txt") << "y";
    // A link to root placed inside its own tree forms a cycle.
    fs::create_directory_symlink(root, root / "sub" / "loop");
    const auto files = HardwareComponentFactory::collectFiles(root.string(), ".bsf");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("x.BSF"), std::string::npos);
    fs::remove_all(root);
}

// The factory loads once per process: each folder case runs in a child process.
class FactoryFolders : public ::testing::Test
{
protected:
    static void runAlone(const std::function<void()>& body) { test_support::runAlone(body); }
};

TEST_F(FactoryFolders, TheLibraryIsScannedOnce)
{
    runAlone([] {
        auto& factory = HardwareComponentFactory::instance();
        const std::string folder = filesDir + "/library";
        // initialize refuses a file path, then accepts the folder, and accepts the same folder a
        // second time. A trailing slash counts as another folder, which is refused once the
        // factory is ready.
        EXPECT_FALSE(factory.initialize(folder + "/Grid-L.bsf"));
        EXPECT_FALSE(factory.isReady());
        ASSERT_TRUE(factory.initialize(folder));
        EXPECT_TRUE(factory.initialize(folder));
        EXPECT_FALSE(factory.initialize(folder + "/"));
        auto speakers = factory.getLoudspeakerNames();
        std::sort(speakers.begin(), speakers.end());
        EXPECT_EQ(speakers, (std::vector<std::string>{ "Brask-S", "Fenn-A", "Lumo-A1", "Lumo-A2", "Lumo-A3" }));
        auto others = factory.getHardwareComponentNames();
        std::sort(others.begin(), others.end());
        EXPECT_EQ(others, (std::vector<std::string>{ "B", "Grid-L", "NoPoints", "Pullback-P", "Strap-C", "Wedge-G", "ab", "b" }));
        // The alias "LA1" resolves to the very same base info as Lumo-A1.
        EXPECT_EQ(factory.getLoudspeaker("LA1", false), factory.getLoudspeaker("Lumo-A1", false));
        EXPECT_NE(factory.getLoudspeaker("FA", false), nullptr);
        // Lookups are kept apart by kind: a loudspeaker name is not found as a component, and a
        // component name is not found as a loudspeaker.
        EXPECT_EQ(factory.getHardwareComponent("Lumo-A1", false), nullptr);
        EXPECT_EQ(factory.getLoudspeaker("Grid-L", false), nullptr);
        EXPECT_EQ(factory.getLoudspeaker("", false), nullptr);
        const auto lumo = std::dynamic_pointer_cast<LoudspeakerImpl>(factory.getLoudspeaker("Lumo-A1", false));
        ASSERT_NE(lumo, nullptr);
        EXPECT_EQ(lumo->getSupportedAmps(), std::vector<std::string>{ "Orvel-M" });
        EXPECT_EQ(lumo->getTransducerCount(), 3u);
        const auto fenn = std::dynamic_pointer_cast<LoudspeakerImpl>(factory.getLoudspeaker("Fenn-A", false));
        EXPECT_TRUE(fenn->getSupportedAmps().empty());
        const auto first = factory.getAmp("Orvel-M");
        const auto second = factory.getAmp("Orvel-M");
        ASSERT_NE(first, nullptr);
        // getAmp gives a new amp object on each call, yet its configuration entries are the same
        // objects as those in the amp list.
        EXPECT_NE(first, second);
        EXPECT_EQ(first->getSupportedLoudspeakerConfig("Lumo-C1"), factory.getAmpList()[0]->getSupportedLoudspeakerConfig("Lumo-C1"));
        EXPECT_EQ(factory.getAmpList().size(), 2u);
    });
}

TEST_F(FactoryFolders, AnEmptyFolderHoldsOnlyTheAmplifiers)
{
    runAlone([] {
        namespace fs = std::filesystem;
        const fs::path empty = fs::temp_directory_path() / ("hwdb-empty-" + std::to_string(::getpid()));
        fs::create_directories(empty);
        auto& factory = HardwareComponentFactory::instance();
        // An empty path fails, while an empty folder succeeds and holds only the two built-in
        // amps.
        EXPECT_FALSE(factory.initialize(""));
        EXPECT_TRUE(factory.initialize(empty.string()));
        EXPECT_TRUE(factory.getLoudspeakerNames().empty());
        EXPECT_TRUE(factory.getHardwareComponentNames().empty());
        EXPECT_EQ(factory.getAmpList().size(), 2u);
        fs::remove_all(empty);
    });
}

TEST_F(FactoryFolders, DamagedFilesAreSkippedAndTheScanGoesOn)
{
    runAlone([] {
        auto& factory = HardwareComponentFactory::instance();
        const std::string folder = filesDir + "/damaged";
        bool loaded = false;
        // Each damaged file prints its absolute path in the format error line and the scan
        // continues; the three accepted files print nothing and are the only names found.
        const std::string captured = test_support::standardErrorOf([&] { loaded = factory.initialize(folder); });
        ASSERT_TRUE(loaded);
        const std::string refused[] = { "deep-limit.bsf", "empty-file.bsf", "empty-main.bsf", "lower-main.bsf",
                                        "no-info-name.bsf", "no-main.bsf", "not-a-zip.bsf", "not-xml.bsf",
                                        "oversize-inflated.bsf", "oversize-recorded.bsf", "root-cluster.bsf",
                                        "text-only.bsf", "too-deep.bsf", "truncated-directory.bsf",
                                        "truncated.bsf", "zero-first.bsf" };
        for (const auto& file : refused)
        {
            const auto fullPath = (std::filesystem::absolute(folder) / file).string();
            EXPECT_NE(captured.find("'" + fullPath + "' file format does not match or is corrupted.\n"),
                      std::string::npos)
                << file;
        }
        for (const auto* accepted : { "valid.bsf", "valid-too.bsf", "deep-ok.bsf" })
            EXPECT_EQ(captured.find(std::string("/") + accepted + "'"), std::string::npos) << accepted;
        EXPECT_EQ(factory.getLoudspeakerNames().size() + factory.getHardwareComponentNames().size(), 3u);
    });
}

TEST_F(FactoryFolders, OfTwoFilesOfOneNameTheFirstIsFoundAndTheLastIsTheFile)
{
    runAlone([] {
        auto& factory = HardwareComponentFactory::instance();
        ASSERT_TRUE(factory.initialize(filesDir + "/same-name"));
        const auto twin = factory.getLoudspeaker("Twin-L", false);
        ASSERT_NE(twin, nullptr);
        // Either walk order: the first loaded is found, the last loaded is the file.
        const std::string lastFile = twin->getFamily() == "First" ? "two/twin.bsf" : "one/twin.bsf";
        EXPECT_NE(factory.getFilePath("Twin-L").find(lastFile), std::string::npos);
        const auto names = factory.getLoudspeakerNames();
        // Twin-L is listed only once, though two files carry it.
        EXPECT_EQ(std::count(names.begin(), names.end(),
                             std::string("Twin-L")),
                  1);
        EXPECT_EQ(factory.getLoudspeakerNamesByFamily(twin->getFamily()), std::vector<std::string>{ "Twin-L" });
        // An alias given by two components: the earlier one wins.
        const auto shared = factory.getLoudspeaker("Shared", false);
        ASSERT_NE(shared, nullptr);
        // The alias owner that comes first in names is taken to be the earlier one loaded, and
        // "Shared" must resolve to it.
        const auto firstAliasOwner = std::find_if(names.begin(), names.end(), [](const std::string& name) {
            return name == "Alias-A" || name == "Alias-B";
        });
        ASSERT_NE(firstAliasOwner, names.end());
        EXPECT_EQ(shared->getName(), *firstAliasOwner);
        // The other component's own alias still resolves to that component.
        EXPECT_EQ(factory.getLoudspeaker("OwnB", false)->getName(), "Alias-B");
    });
}
