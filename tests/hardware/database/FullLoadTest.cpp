/*
 * Tests full loads of component files. HwcFileParser::loadLoudspeaker and loadCompressionStrap
 * complete an object made by the matching base-info call. HardwareComponentFactory hands out full
 * instances whose data sets and views are shared while any of them lives. The object's family must
 * match the file, otherwise the load stops and writes a mismatch line to standard error. Factory
 * cases each run in a child process, because the factory singleton initializes only once per
 * process.
 */
#include "ChildProcess.h"
#include "GeneratedFiles.h"
#include "StandardErrorCapture.h"

#include "core/logger/StandardErrorWriter.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/database/HwcFileParser.h"
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/CompressionStrapImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/UniversalFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <unistd.h>

using namespace velmora;
using namespace velmora::hardware;
using test_support::filesDir;

namespace {

namespace fs = std::filesystem;

// Reads only the base info of a file under filesDir; the full load is a separate step on the
// returned object.
std::shared_ptr<LoudspeakerImpl> baseInfo(const std::string& file)
{
    return HwcFileParser::loadLoudspeakerBaseInfo(filesDir + "/" + file);
}

// Names of the electro-acoustic data sets in the map's iteration order; a null map gives an empty
// list.
std::vector<std::string> dataSetNames(const LoudspeakerImpl& speaker)
{
    std::vector<std::string> names;
    const auto map = speaker.getElectroAcousticMap();
    if (map == nullptr)
        return names;
    for (const auto& [name, data] : *map)
        names.push_back(name);
    return names;
}

// Face ids in stored order, for comparison with the manifest's lists.
std::vector<int> faceIds(const HardwareComponentImpl& component)
{
    std::vector<int> ids;
    for (const auto& face : component.getDXFFaces())
        ids.push_back(face.id);
    return ids;
}

// Each BOM item as its name, sku, description and quantity text, so item lists compare as plain
// vectors.
std::vector<std::vector<std::string>> bomLines(const HardwareComponentImpl& component)
{
    std::vector<std::vector<std::string>> lines;
    for (const auto& item : component.getBOM().items)
        lines.push_back({ item.name, item.sku, item.description, std::to_string(item.quantity) });
    return lines;
}

// The expected outcome of a full load of the given file in the given generated set.
juce::var fullLoadOf(const std::string& set, const std::string& file)
{
    return test_support::manifest(set)["files"][juce::Identifier(file)]["full_load"];
}

} // namespace

// The family is changed so it no longer matches the file. The load must then print the mismatch
// line and leave the BOM, the amp resolution and the gain control as they were.
TEST(LoudspeakerFullLoad, AFamilyDifferingInCaseStopsTheLoadChangingNothing)
{
    const auto speaker = baseInfo("full-load/sections.bsf");
    ASSERT_NE(speaker, nullptr);
    {
        HardwareComponentImpl::FileFields fields(*speaker);
        fields.family = "full";
    }
    EXPECT_EQ(test_support::standardErrorOf([&] { HwcFileParser::loadLoudspeaker(filesDir + "/full-load/sections.bsf", speaker); }),
              "Mismatching bsf file to speaker\n");
    EXPECT_TRUE(speaker->getBOM().items.empty());
    // {1} is the unchanged base value; the stopped load read no sections.
    EXPECT_EQ(speaker->getSpeakerAmpResolution(), std::vector<uint64_t>{ 1 });
    EXPECT_FALSE(speaker->getAllowControlOfGain());
}

TEST(LoudspeakerFullLoad, SectionsAreStoredAsTheFileGivesThem)
{
    struct Case
    {
        const char* file;
        std::vector<uint64_t> resolution;
    };
    // " 1, 2,4 " and "8,": a blank after a comma is skipped, a trailing comma gives a last 0.
    for (const Case& c : { Case{ "sections.bsf", { 1, 2, 4 } }, Case{ "trailing-comma.bsf", { 8, 0 } } })
    {
        // Each case uses its own base info, so one file's sections cannot carry over into the
        // other's.
        const auto speaker = baseInfo(std::string("full-load/") + c.file);
        ASSERT_NE(speaker, nullptr);
        HwcFileParser::loadLoudspeaker(filesDir + "/full-load/" + c.file, speaker);
        EXPECT_EQ(speaker->getSpeakerAmpResolution(), c.resolution) << c.file;
    }
    // A fresh base info, loaded again, for the checks on the other sections.
    const auto speaker = baseInfo("full-load/sections.bsf");
    HwcFileParser::loadLoudspeaker(filesDir + "/full-load/sections.bsf", speaker);
    // Two identical items of three merge.
    EXPECT_EQ(bomLines(*speaker), (std::vector<std::vector<std::string>>{ { "A", "1", "", "2" }, { "B", "2", "", "1" } }));
    EXPECT_TRUE(speaker->getAllowControlOfGain());
    EXPECT_FALSE(speaker->getAllowControlOfDelay()) << "\" true\" is not the word";
    EXPECT_FALSE(speaker->getAllowControlOfPolarity());
    // The stored angle is in radians, so the clamp to 180° shows up as π.
    EXPECT_DOUBLE_EQ(speaker->getHorizontalCoverageAngle(), M_PI) << "200 degrees clamped";
    // Left-out excess-phase attributes give a start of 0 and an empty transducer name.
    const auto excess = speaker->getExcessPhaseParams();
    EXPECT_EQ(excess.startIndex, 0);
    EXPECT_EQ(excess.transducerName, "");
}

// For each file, the manifest lists the data sets filed, the current data set, the face ids where
// it gives them, and whether the load stopped at a failing entry.
TEST(LoudspeakerFullLoad, DataSetsFollowTheManifest)
{
    for (const char* file : { "data-sets.bsf", "loose-spm.bsf", "stops-at-missing.bsf", "tail-faces.bsf", "filters.bsf",
                              "views.bsf", "views-root-path-speaker.bsf" })
    {
        const auto speaker = baseInfo(std::string("full-load/") + file);
        ASSERT_NE(speaker, nullptr) << file;
        HwcFileParser::loadLoudspeaker(filesDir + "/full-load/" + file, speaker);
        const juce::var expect = fullLoadOf("full-load", file);
        std::vector<std::string> filed;
        for (const auto& name : *expect["data_sets_filed"].getArray())
            filed.push_back(name.toString().toStdString());
        EXPECT_EQ(dataSetNames(*speaker), filed) << file;
        // The empty name asks for the current data set; lock() gives null when there is none.
        const auto current = speaker->getElectroAcousticData("").lock();
        if (expect["current"].isVoid())
            EXPECT_EQ(current, nullptr) << file;
        else
            EXPECT_EQ(current != nullptr ? current->name : "-", expect["current"].toString().toStdString()) << file;
        // Faces are compared only for files whose manifest lists them.
        if (expect["faces"].isArray())
        {
            std::vector<int> faces;
            for (const auto& id : *expect["faces"].getArray())
                faces.push_back(static_cast<int>(id));
            EXPECT_EQ(faceIds(*speaker), faces) << file;
        }
        // A "stopped" key marks a load cut short by a failed entry, and then no view may be
        // present. Otherwise views must exist exactly when the manifest lists some.
        const bool stopped = !expect["stopped"].isVoid();
        const auto views = speaker->getComponentViewsPtr();
        const std::size_t viewCount = views == nullptr ? 0 : views->size();
        if (stopped)
            EXPECT_EQ(viewCount, 0u) << file << ": nothing after the failed entry";
        else
            EXPECT_EQ(viewCount > 0, expect["views"].size() > 0) << file;
    }
}

TEST(LoudspeakerFullLoad, TheSecondOfThreeEntriesMissingKeepsTheFirstAndAppliesNothingAfterIt)
{
    const auto speaker = baseInfo("full-load/stops-at-missing.bsf");
    HwcFileParser::loadLoudspeaker(filesDir + "/full-load/stops-at-missing.bsf", speaker);
    // The one data set filed before the load stopped is kept.
    EXPECT_EQ(dataSetNames(*speaker), std::vector<std::string>{ "a" });
    EXPECT_EQ(speaker->getWeight(), 0.0) << "HwcInfo not applied";
    // No views either, since the views come later in the file than the missing entry.
    EXPECT_FALSE(speaker->hasComponentViews());
}

TEST(LoudspeakerFullLoad, AZeroCountTailClearsTheFacesAndTheResourcesOutlineSetsThemAgain)
{
    const auto speaker = baseInfo("full-load/tail-faces.bsf");
    // A face set beforehand shows that the zero-count tail clears it; the result 7, 9 comes from
    // the resources outline alone.
    speaker->setDXFFaces({ DXFFace(99, {}) });
    HwcFileParser::loadLoudspeaker(filesDir + "/full-load/tail-faces.bsf", speaker);
    EXPECT_EQ(faceIds(*speaker), (std::vector<int>{ 7, 9 }));
}

TEST(LoudspeakerFullLoad, APolarOutsideTheResolutionCheckLeavesTheLoad)
{
    const auto speaker = baseInfo("full-load/polar-error.bsf");
    // std::invalid_argument escapes loadLoudspeaker uncaught. The data set "ok", filed before the
    // bad polar, remains on the object.
    EXPECT_THROW(HwcFileParser::loadLoudspeaker(filesDir + "/full-load/polar-error.bsf", speaker), std::invalid_argument);
    EXPECT_EQ(dataSetNames(*speaker), std::vector<std::string>{ "ok" });
}

TEST(StrapFullLoad, ForcesAreStoredInNewtons)
{
    // The strap goes through the same two steps as a loudspeaker: first the base info, then the
    // full load on it.
    const auto strap = HwcFileParser::loadCompressionStrapBaseInfo(filesDir + "/library/Strap-C.bsf");
    ASSERT_NE(strap, nullptr);
    ASSERT_TRUE(HwcFileParser::loadCompressionStrap(filesDir + "/library/Strap-C.bsf", strap));
    // 980.665 and 98.0665 are 100 and 10 times standard gravity, which fits forces given in
    // kilogram-force and stored in newtons; the fraction has no unit and is unchanged.
    EXPECT_DOUBLE_EQ(strap->getMaxForce(), 980.665);
    EXPECT_DOUBLE_EQ(strap->getExpForceAdder(), 98.0665);
    EXPECT_DOUBLE_EQ(strap->getExpForceFraction(), 0.5);
    EXPECT_DOUBLE_EQ(strap->getCoGLength(), 1.2);

    // Without a CoG entry the length stays 0, while the forces are read as usual.
    const auto noCog = HwcFileParser::loadCompressionStrapBaseInfo(filesDir + "/full-load/strap-no-cog.bsf");
    ASSERT_TRUE(HwcFileParser::loadCompressionStrap(filesDir + "/full-load/strap-no-cog.bsf", noCog));
    EXPECT_EQ(noCog->getCoGLength(), 0.0);
    EXPECT_DOUBLE_EQ(noCog->getMaxForce(), 980.665);

    // A null strap is built from the file; a file of another family fails with the line.
    EXPECT_TRUE(HwcFileParser::loadCompressionStrap(filesDir + "/library/Strap-C.bsf", nullptr));
    {
        // The family is changed to force a mismatch, and maxForce is set to 1 so that any field
        // the load wrote would show.
        HardwareComponentImpl::FileFields fields(*noCog);
        fields.family = "Other";
    }
    CompressionStrapImpl::StrapFields(*noCog).maxForce = 1.0;
    EXPECT_EQ(test_support::standardErrorOf([&] {
                  EXPECT_FALSE(HwcFileParser::loadCompressionStrap(filesDir + "/full-load/strap-no-cog.bsf", noCog));
              }),
              "Mismatching bsf file to hardware component\n");
    // maxForce is still 1, so the mismatch stopped the load before it wrote any field.
    EXPECT_EQ(noCog->getMaxForce(), 1.0);
    // A file that does not exist makes the load fail as well.
    EXPECT_FALSE(HwcFileParser::loadCompressionStrap(filesDir + "/library/missing.bsf", noCog));
}

// The factory loads once per process: each case runs in a child process.
class FactoryFullLoads : public ::testing::Test
{
protected:
    // Each body runs in a child process, so every case starts with a fresh factory singleton.
    static void runAlone(const std::function<void()>& body) { test_support::runAlone(body); }
    // A copy of the library that the case may rename files in.
    static std::string libraryCopy()
    {
        // The copy is named after the process id, so separate runs do not share it; any leftover
        // copy is removed before copying.
        const fs::path copy = fs::temp_directory_path() / ("full-load-" + std::to_string(::getpid()));
        fs::remove_all(copy);
        fs::copy(filesDir + "/library", copy, fs::copy_options::recursive);
        return copy.string();
    }
};

// The first full instance reads data from the archive, and later full instances share that data
// while any instance lives. Moving the file away therefore makes no difference until all instances
// are released; after that, the archive is read again.
TEST_F(FactoryFullLoads, LiveInstancesShareTheDataWithoutOpeningTheArchive)
{
    runAlone([] {
        const std::string folder = libraryCopy();
        auto& factory = HardwareComponentFactory::instance();
        ASSERT_TRUE(factory.initialize(folder));
        const std::string file = folder + "/Lumo/Lumo-A1.bsf";
        const std::string moved = file + ".away";

        // Before any full load, the factory knows no EQ presets for this loudspeaker.
        EXPECT_TRUE(factory.getEQPresets("Lumo-A1", acoustics::FilterScope::AmpChannel, "", false).empty());
        EXPECT_TRUE(factory.getEQPreset("Lumo-A1", acoustics::FilterScope::AmpChannel, "HF", "Flat").empty());

        // "LA1" is looked up as an alias of Lumo-A1.
        auto first = std::dynamic_pointer_cast<LoudspeakerImpl>(factory.getLoudspeaker("LA1", true));
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(dataSetNames(*first), (std::vector<std::string>{ "standard", "wide" }));
        ASSERT_TRUE(first->hasComponentViews());
        // false asks for the shared base info, which keeps the rest of the file but no data sets
        // or views.
        const auto base = std::dynamic_pointer_cast<LoudspeakerImpl>(factory.getLoudspeaker("Lumo-A1", false));
        EXPECT_TRUE(base->getElectroAcousticMap()->empty()) << "the base info keeps no data sets";
        EXPECT_FALSE(base->hasComponentViews());
        EXPECT_EQ(base->getBOM().items.size(), 2u) << "but everything else of the file";
        EXPECT_NE(first->getUid(), base->getUid());

        // With the file moved away, the second full instance can only get its data from what first
        // already shares.
        fs::rename(file, moved);
        auto second = std::dynamic_pointer_cast<LoudspeakerImpl>(factory.getLoudspeaker("Lumo-A1", true));
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second->getUid(), first->getUid());
        // These compare pointers: the second instance holds the same map and view-list objects,
        // not copies.
        EXPECT_EQ(second->getElectroAcousticMap(), first->getElectroAcousticMap());
        EXPECT_EQ(second->getComponentViewsPtr(), first->getComponentViewsPtr());
        EXPECT_EQ(first->getComponentViewsPtr()->size(), second->getComponentViewsPtr()->size())
            << "the shared view list is never emptied";
        EXPECT_EQ(second->getElectroAcousticData("").lock()->name, "standard");

        // Of the two default HF presets the last is active on the HF channel.
        for (const auto& speaker : { first, second })
            for (const auto& channel : speaker->getAmpChannels())
                if (channel->getConnectionName() == "HF")
                {
                    const auto active = channel->getActiveEQs();
                    ASSERT_EQ(active.size(), 1u);
                    EXPECT_EQ(active[0]->getPreset(), "Boost");
                }
        // The channel and preset names are matched without regard to case ("hf", "flat").
        EXPECT_EQ(factory.getEQPreset("Lumo-A1", acoustics::FilterScope::AmpChannel, "hf", "flat").size(), 1u);
        EXPECT_EQ(factory.getEQPresets("Lumo-A1", acoustics::FilterScope::AmpChannel, "", true).size(), 3u);

        // Once both instances are released, the shared data is gone and the preset list is empty
        // again.
        first.reset();
        second.reset();
        EXPECT_TRUE(factory.getEQPresets("Lumo-A1", acoustics::FilterScope::AmpChannel, "", false).empty());
        // With both gone the archive is read again: here it is away, so nothing is had.
        auto third = std::dynamic_pointer_cast<LoudspeakerImpl>(factory.getLoudspeaker("Lumo-A1", true));
        ASSERT_NE(third, nullptr);
        EXPECT_TRUE(dataSetNames(*third).empty());
        third.reset();
        // Moving the file back lets a new full load read it again.
        fs::rename(moved, file);
        auto fourth = std::dynamic_pointer_cast<LoudspeakerImpl>(factory.getLoudspeaker("Lumo-A1", true));
        EXPECT_EQ(dataSetNames(*fourth), (std::vector<std::string>{ "standard", "wide" }));
        fs::remove_all(folder);
    });
}

// Both accessories give full instances that share their view pointer. A changed family in the base
// info reveals whether the file is read again: Grid-L is not reread and prints nothing, while
// Pullback-P is reread on every full load and prints the mismatch line.
TEST_F(FactoryFullLoads, AccessoriesWithoutViewsAreReadEveryTime)
{
    runAlone([] {
        auto& factory = HardwareComponentFactory::instance();
        ASSERT_TRUE(factory.initialize(filesDir + "/library"));
        struct Case
        {
            const char* name;
            bool readAgain;
        };
        for (const Case& c : { Case{ "Grid-L", false }, Case{ "Pullback-P", true } })
        {
            const auto first = factory.getHardwareComponent(c.name, true);
            ASSERT_NE(first, nullptr);
            const auto base = std::dynamic_pointer_cast<HardwareComponentImpl>(factory.getHardwareComponent(c.name, false));
            EXPECT_NE(first->getUid(), base->getUid());
            EXPECT_FALSE(base->hasComponentViews());
            // A changed family makes a read of the file visible by its line.
            const std::string family = base->getFamily();
            // The temporary FileFields lasts only for this statement, which is all the change
            // needs.
            HardwareComponentImpl::FileFields(*base).family = "Other";
            std::shared_ptr<HardwareComponent> second;
            const std::string err = test_support::standardErrorOf([&] { second = factory.getHardwareComponent(c.name, true); });
            EXPECT_EQ(err, c.readAgain ? "Mismatching bsf file to hardware component\n" : "") << c.name;
            ASSERT_NE(second, nullptr);
            EXPECT_NE(second->getUid(), first->getUid());
            EXPECT_EQ(second->getComponentViewsPtr(), first->getComponentViewsPtr()) << c.name;
            // The family is restored, so the next case and the later lookups see the file's own
            // value.
            HardwareComponentImpl::FileFields(*base).family = family;
        }
        const auto strap = std::dynamic_pointer_cast<CompressionStrap>(factory.getHardwareComponent("Strap-C", true));
        ASSERT_NE(strap, nullptr);
        EXPECT_DOUBLE_EQ(strap->getMaxForce(), 980.665);
        const auto grid = factory.getHardwareComponent("Grid-L", true);
        // A repeated full load of Grid-L still gives its one DXF face.
        EXPECT_EQ(std::dynamic_pointer_cast<HardwareComponentImpl>(grid)->getDXFFaces().size(), 1u);
        // Unknown and empty names give null rather than throwing.
        EXPECT_EQ(factory.getHardwareComponent("Nope", true), nullptr);
        EXPECT_EQ(factory.getLoudspeaker("", true), nullptr);
    });
}

// A full load that throws (a damaged polar) leaves the shared base info as it was: no data set,
// no channel, no views kept from before the error, so the next load fails the same way instead
// of handing out half a model.
TEST_F(FactoryFullLoads, AFailedLoadLeavesTheBaseInfoAsItWas)
{
    runAlone([] {
        auto& factory = HardwareComponentFactory::instance();
        ASSERT_TRUE(factory.initialize(filesDir + "/full-load"));
        const auto base = std::dynamic_pointer_cast<LoudspeakerImpl>(factory.getLoudspeaker("PolarError", false));
        ASSERT_NE(base, nullptr);
        const auto names = dataSetNames(*base);
        const std::size_t bom = base->getBOM().items.size();
        // Two attempts show that the failure repeats, and that after each attempt the base info
        // has no data set, current set or channels, and the same BOM size.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            EXPECT_THROW(factory.getLoudspeaker("PolarError", true), std::invalid_argument) << "attempt " << attempt;
            EXPECT_EQ(dataSetNames(*base), names) << "attempt " << attempt;
            EXPECT_EQ(base->getElectroAcousticData("").lock(), nullptr) << "attempt " << attempt;
            EXPECT_TRUE(base->getAmpChannels().empty()) << "attempt " << attempt;
            EXPECT_EQ(base->getBOM().items.size(), bom) << "attempt " << attempt;
        }
    });
}

// Two files share each name. A full load of one name can meet the other file's family, which is
// reported by a mismatch line for both the speaker and the component.
TEST_F(FactoryFullLoads, TwoFilesOfOneNameGiveTheMismatchLines)
{
    runAlone([] {
        auto& factory = HardwareComponentFactory::instance();
        ASSERT_TRUE(factory.initialize(filesDir + "/full-load-commands"));
        std::shared_ptr<Loudspeaker> speaker;
        std::shared_ptr<HardwareComponent> grid;
        const std::string err = test_support::standardErrorOf([&] {
            speaker = factory.getLoudspeaker("Twin-L", true);
            grid = factory.getHardwareComponent("Twin-G", true);
        });
        ASSERT_NE(speaker, nullptr);
        ASSERT_NE(grid, nullptr);
        EXPECT_NE(err.find("Mismatching bsf file to speaker\n"), std::string::npos) << err;
        EXPECT_NE(err.find("Mismatching bsf file to hardware component\n"), std::string::npos) << err;
    });
}

TEST(LoudspeakerFullLoad, ExcessPhaseAndThePowerRatioOfTheActiveDataSet)
{
    const auto speaker = baseInfo("full-load-commands/excess-phase.bsf");
    ASSERT_NE(speaker, nullptr);
    HwcFileParser::loadLoudspeaker(filesDir + "/full-load-commands/excess-phase.bsf", speaker);
    const auto excess = speaker->getExcessPhaseParams();
    // The stop index is stored as given, even when negative.
    EXPECT_EQ(excess.startIndex, 12);
    EXPECT_EQ(excess.stopIndex, -3);
    EXPECT_EQ(excess.transducerName, "hf");
    ASSERT_NE(speaker->getElectroAcousticData("").lock(), nullptr);
    // 0.25 is the effective EQ power ratio of the active data set.
    EXPECT_EQ(speaker->getElectroAcousticData("").lock()->effectiveEQPowerRatio, 0.25);

    // Without attributes: 0, 0 and no name; without an active data set the ratio is dropped.
    const auto other = baseInfo("full-load-commands/no-active.bsf");
    {
        // Non-default parameters set beforehand show that a file without the attributes resets
        // them rather than leaving them alone.
        LoudspeakerImpl::SpeakerFields fields(*other);
        fields.excessPhaseParams = ExcessPhaseParams{ 5, 6, "x" };
    }
    HwcFileParser::loadLoudspeaker(filesDir + "/full-load-commands/no-active.bsf", other);
    const auto cleared = other->getExcessPhaseParams();
    EXPECT_EQ(cleared.startIndex, 0);
    EXPECT_EQ(cleared.stopIndex, 0);
    EXPECT_EQ(cleared.transducerName, "");
    EXPECT_EQ(other->getElectroAcousticData("").lock(), nullptr);
    ASSERT_EQ(dataSetNames(*other), std::vector<std::string>{ "s" });
    // With no active data set, the only data set's ratio is left at 0.
    EXPECT_EQ(other->getElectroAcousticMap()->at("s")->effectiveEQPowerRatio, 0.0);
}

TEST(LoudspeakerFullLoad, ControlsOfAComponentThatIsNoLoudspeakerAreAllFalse)
{
    const auto speaker = baseInfo("full-load/sections.bsf");
    // Changed to topgrid, the component is no longer a loudspeaker: every control reads false, but
    // the BOM is still filled.
    HardwareComponentImpl::FileFields(*speaker).componentType = ComponentType::topgrid;
    HwcFileParser::loadLoudspeaker(filesDir + "/full-load/sections.bsf", speaker);
    EXPECT_FALSE(speaker->getAllowControlOfGain());
    EXPECT_EQ(speaker->getBOM().items.size(), 2u);
}
