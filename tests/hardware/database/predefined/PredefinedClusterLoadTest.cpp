/*
 * Tests how PredefinedClustersFactory turns predefined-cluster files and Composition elements into
 * clusters and component entries. Each case runs in a child process of its own, or in this process
 * when PREDEFINED_LOAD_IN_PROCESS is set, because both factories initialize once per process. Most
 * cases call prepareFolders, which registers the component library and a private per-process copy
 * of the predefined folder, and remove that copy at the end. The factory loads nothing until both
 * folders are registered. standardErrorOf captures what a load writes to standard error, so the
 * tests can count the lines it logs.
 */
#include "GeneratedFiles.h"
#include "PredefinedAlone.h"

#include "cluster/model/LoudspeakerCluster.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "core/logger/StandardErrorWriter.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/database/predefined/PredefinedClustersFactory.h"
#include "hardware/model/Loudspeaker.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/UniversalFilter.h"
#include "options/tree/Option.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::hardware;
using test_support::filesDir;
namespace fs = std::filesystem;

namespace {

// A private copy of the generated predefined-cluster folder (so a case may delete files), and the
// library scanned as the hardware database. Run inside runAlone: both factories load once.
fs::path prepareFolders()
{
    // The folder is named by process id so that concurrent children never share a copy. It is
    // removed first because fs::copy without an overwrite option fails on files left by an earlier
    // run under the same id.
    const fs::path copy = fs::temp_directory_path() / ("predefined-load-" + std::to_string(::getpid()));
    fs::remove_all(copy);
    fs::copy(filesDir + "/predefined-load", copy, fs::copy_options::recursive);
    // EXPECT and not ASSERT, since gtest's ASSERT macros only compile in functions returning void.
    // A failed initialization is recorded and the case runs on.
    EXPECT_TRUE(HardwareComponentFactory::instance().initialize(filesDir + "/library"));
    EXPECT_TRUE(PredefinedClustersFactory::instance().initialize(copy.string()));
    return copy;
}

std::unique_ptr<juce::XmlElement> parse(const std::string& xml)
{
    // The caller owns the parsed tree and must keep it alive while the factory reads from the raw
    // pointer.
    return hwc::parseDocument(xml);
}

// Gives one name per entry in load order, so an element with a quantity of three shows its name
// three times.
std::vector<std::string> namesOf(const std::vector<PredefinedClusterComponentOptions>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.component->getName());
    return names;
}

// Preset names in the order getActiveEQs returns them, so an expectation also fixes that order.
std::vector<std::string> presetNames(const std::vector<std::shared_ptr<acoustics::UniversalFilter>>& filters)
{
    std::vector<std::string> names;
    for (const auto& filter : filters)
        names.push_back(filter->getPreset());
    return names;
}

// Standard error of body, read back through a file (the death-test child owns gtest's capture).
std::string standardErrorOf(const std::function<void()>& body)
{
    // Standard error is flushed before the swap so that earlier buffered output still goes to the
    // real stream. dup keeps the original descriptor so it can be put back.
    const std::string path = (fs::temp_directory_path() / ("stderr-" + std::to_string(::getpid()))).string();
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ::dup2(file, 2);
    body();
    // Both flushes come before fd 2 is restored. Otherwise lines still buffered in stdio or in
    // StandardErrorWriter, which is given up to five seconds, would bypass the file.
    std::fflush(stderr);
    StandardErrorWriter::instance().flush(std::chrono::seconds(5));
    ::dup2(saved, 2);
    ::close(file);
    ::close(saved);
    // The whole file is read back as one string, then deleted, so the caller can count its
    // newline-ended lines.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(path);
    return text.str();
}

class PredefinedClusterLoad : public ::testing::Test
{
protected:
    // This static member hides test_support::runAlone, so every TEST_F body here goes through the
    // PREDEFINED_LOAD_IN_PROCESS switch.
    static void runAlone(const std::function<void()>& body) { test_support::runPredefinedAlone(body); }
};

} // namespace

TEST_F(PredefinedClusterLoad, NothingBeforeBothFoldersAreRegistered)
{
    runAlone([] {
        auto& clusters = PredefinedClustersFactory::instance();
        // Before any folder is registered, a known cluster name still loads nothing.
        EXPECT_EQ(clusters.load("Lumo Grid 3"), nullptr);
        const fs::path copy = fs::temp_directory_path() / ("predefined-only-" + std::to_string(::getpid()));
        fs::remove_all(copy);
        fs::copy(filesDir + "/predefined-load", copy, fs::copy_options::recursive);
        ASSERT_TRUE(clusters.initialize(copy.string()));
        EXPECT_NE(clusters.getPredefinedClusterInfo("Lumo Grid 3"), nullptr);
        // With only the predefined folder registered, its info is found but no cluster is built.
        // Loading needs the component database as well.
        EXPECT_EQ(clusters.load("Lumo Grid 3"), nullptr) << "no component database yet";
        const auto doc = parse("<Composition><Loudspeaker name='Lumo-A1'/></Composition>");
        // Even a name present in the library yields no entries without the component database.
        EXPECT_TRUE(clusters.loadComposition(doc.get()).empty());
        fs::remove_all(copy);
    });
}

TEST_F(PredefinedClusterLoad, QuantitiesTagsAndNames)
{
    runAlone([] {
        const fs::path copy = prepareFolders();
        const auto doc = parse("<Composition>"
                               "<Loudspeaker name='Lumo-A2' Quantity='3'/>"
                               "<Loudspeaker name='Lumo-A2' Quantity='0'/>"
                               "<Loudspeaker name='Lumo-A2' Quantity='-2'/>"
                               "<Loudspeaker name='Lumo-A2' Quantity='x'/>"
                               "<Loudspeaker name='Fenn-A' Quantity=' 2.9'/>"
                               "<loudspeaker name='Lumo-A2'/>"
                               "<Loudspeaker name='Nope'/>"
                               "<Hardware name='Lumo-A1'/>"
                               "<Loudspeaker name='Grid-L'/>"
                               "<Comment>Lumo-A1</Comment>"
                               "<Loudspeaker> LA1 <ConnectionOption name=' Splay5 '/></Loudspeaker>"
                               "<Hardware name='Grid-L' isCardioid=' yes'/>"
                               "</Composition>");
        const auto entries = PredefinedClustersFactory::instance().loadComposition(doc.get());
        // Traced from the elements: Fenn-A's ' 2.9' gives two copies, so a leading blank is
        // accepted and the fraction dropped. The Lumo-A2 elements give three copies between them.
        // Neither the lowercase tag, Nope, Hardware Lumo-A1, Loudspeaker Grid-L nor Comment adds
        // an entry.
        EXPECT_EQ(namesOf(entries), (std::vector<std::string>{ "Lumo-A2", "Lumo-A2", "Lumo-A2", "Fenn-A", "Fenn-A",
                                                               "Lumo-A1", "Grid-L" }));
        ASSERT_EQ(entries.size(), 7u);
        // Each copy is loaded separately, so copies share neither the object nor the uid.
        EXPECT_NE(entries[0].component, entries[1].component) << "each copy is its own full load";
        EXPECT_NE(entries[0].component->getUid(), entries[1].component->getUid());
        EXPECT_FALSE(entries[0].connectionOption.has_value());
        // Only the nameless Loudspeaker carries a ConnectionOption, so it gave the Lumo-A1 entry.
        // Its option comes back with the blanks around 'Splay5' trimmed.
        EXPECT_EQ(entries[5].connectionOption, std::optional<std::string>("Splay5"));
        EXPECT_FALSE(entries[5].cardioid);
        // Only the Hardware Grid-L element carries isCardioid, so ' yes' with its leading blank
        // counts as true.
        EXPECT_TRUE(entries[6].cardioid);
        fs::remove_all(copy);
    });
}

TEST_F(PredefinedClusterLoad, CopiesStopAtTheCapWithOneLine)
{
    runAlone([] {
        const fs::path copy = prepareFolders();
        auto& clusters = PredefinedClustersFactory::instance();
        // A thousand lookups of an unknown name, then nothing more is attempted.
        const auto unknown = parse("<Composition><Loudspeaker name='Nope' Quantity='2000000000'/>"
                                   "<Loudspeaker name='Lumo-A2'/></Composition>");
        std::vector<PredefinedClusterComponentOptions> entries;
        // The asked-for quantity stops at the cap. After that even the known Lumo-A2 element that
        // follows is not loaded, and the whole load logs a single line that names 1000.
        const std::string line = standardErrorOf([&] { entries = clusters.loadComposition(unknown.get()); });
        EXPECT_TRUE(entries.empty());
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_NE(line.find("1000"), std::string::npos) << line;

        // Below the cap nothing is said; at it, exactly the cap is made.
        const auto below = parse("<Composition><Hardware name='Grid-L' Quantity='3'/></Composition>");
        // Three copies stay below the cap, so the capture must be empty.
        EXPECT_TRUE(standardErrorOf([&] { EXPECT_EQ(clusters.loadComposition(below.get()).size(), 3u); }).empty());
        const auto above = parse("<Composition><Hardware name='Pullback-P' Quantity='999'/>"
                                 "<Hardware name='Grid-L' Quantity='5'/></Composition>");
        const std::string said = standardErrorOf([&] { entries = clusters.loadComposition(above.get()); });
        // The elements ask for 999 + 5 copies, more than the cap. Entries stop at exactly
        // maxCopiesPerLoad, and the last one is Grid-L, so copies of different elements count
        // toward one total.
        EXPECT_EQ(entries.size(), PredefinedClustersFactory::maxCopiesPerLoad);
        EXPECT_EQ(entries.back().component->getName(), "Grid-L");
        EXPECT_FALSE(said.empty());
        fs::remove_all(copy);
    });
}

TEST_F(PredefinedClusterLoad, AFlownGridWithThreeBoxes)
{
    runAlone([] {
        const fs::path copy = prepareFolders();
        const auto cluster = PredefinedClustersFactory::instance().load("Lumo Grid 3");
        ASSERT_NE(cluster, nullptr);
        // One grid and three boxes.
        EXPECT_EQ(cluster->getNumComponents(), 4u);
        EXPECT_EQ(cluster->getConfigurationName(), "Flown") << "\" flown \" selects Flown";
        const auto location = cluster->getLocation();
        EXPECT_DOUBLE_EQ(location.x, 0.0);
        EXPECT_DOUBLE_EQ(location.y, 0.0);
        EXPECT_DOUBLE_EQ(location.z, 5.0);
        // The flown configuration's roll correction is the cluster's own; pitch and yaw are the file's.
        EXPECT_DOUBLE_EQ(double(cluster->getOrientation().pitch), -0.1) << "radians, not converted";
        EXPECT_DOUBLE_EQ(double(cluster->getOrientation().yaw), 0.0);

        const auto children = cluster->getChildren<HardwareComponent>();
        ASSERT_FALSE(children.empty());
        EXPECT_EQ(children.front()->getName(), "Grid-L");
        std::vector<std::string> picks;
        for (const auto& point : children.front()->getActivePickPoints())
            picks.push_back(point.name);
        std::sort(picks.begin(), picks.end());
        EXPECT_EQ(picks, (std::vector<std::string>{ "Front", "Rear" }));

        const auto speakers = cluster->getChildren<Loudspeaker>();
        ASSERT_EQ(speakers.size(), 3u);
        for (const auto& speaker : speakers)
        {
            EXPECT_EQ(speaker->getName(), "Lumo-A1");
            // The box under the grid hangs from a joint that cannot splay; the others keep "5".
            if (speaker != speakers.front())
                EXPECT_EQ(speaker->getSplayAngle(), "5");
            const auto impl = std::dynamic_pointer_cast<LoudspeakerImpl>(speaker);
            ASSERT_NE(impl, nullptr);
            // Every box ends up with exactly one active EQ, preset Tilt.
            EXPECT_EQ(presetNames(impl->getActiveEQs()), std::vector<std::string>{ "Tilt" });
        }
        fs::remove_all(copy);
    });
}

TEST_F(PredefinedClusterLoad, ConfigurationsCardioidAndEmptyCompositions)
{
    runAlone([] {
        const fs::path copy = prepareFolders();
        auto& clusters = PredefinedClustersFactory::instance();
        const auto quantities = clusters.load("Ground Stack Text");
        ASSERT_NE(quantities, nullptr);
        // A ConfigType that names no configuration falls back to Default.
        EXPECT_EQ(quantities->getConfigurationName(), "Default") << "\"Ground stack\" is no configuration name";
        EXPECT_DOUBLE_EQ(quantities->getLocation().x, 1.5);
        EXPECT_DOUBLE_EQ(double(quantities->getOrientation().yaw), 3.14);

        const auto cardioid = clusters.load("Fenn Cardioid");
        ASSERT_NE(cardioid, nullptr);
        EXPECT_EQ(cardioid->getConfigurationName(), "Ground");
        const auto subs = cardioid->getChildren<Loudspeaker>();
        ASSERT_EQ(subs.size(), 3u);
        std::vector<std::string> orientations;
        for (const auto& sub : subs)
        {
            const auto active = sub->getActiveOption("hardware/cardioidorientation");
            orientations.push_back(active ? active->getName().toStdString() : std::string("-"));
        }
        // Only the middle sub is turned backward; its neighbours have another orientation or none.
        EXPECT_EQ(orientations[1], "backward");
        EXPECT_NE(orientations[0], "backward");
        EXPECT_NE(orientations[2], "backward");

        for (const char* name : { "No Composition", "Empty Composition", "Only Hardware" })
        {
            const auto cluster = clusters.load(name);
            ASSERT_NE(cluster, nullptr) << name;
            EXPECT_TRUE(cluster->getChildren<Loudspeaker>().empty()) << name;
            // Files with no composition, an empty one or hardware only still build a full cluster,
            // just without loudspeakers.
            const auto impl = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(cluster);
            ASSERT_NE(impl, nullptr);
        }
        EXPECT_EQ(clusters.load("Only Hardware")->getChildren<HardwareComponent>().size(), 1u);
        // Cluster with only Z and Pitch, no composition: the placement exactly as the file gives it.
        const auto placed = clusters.load("No Composition");
        EXPECT_DOUBLE_EQ(placed->getLocation().x, 0.0);
        EXPECT_DOUBLE_EQ(placed->getLocation().y, 0.0);
        EXPECT_DOUBLE_EQ(placed->getLocation().z, 2.5);
        EXPECT_DOUBLE_EQ(double(placed->getOrientation().roll), 0.0);
        EXPECT_DOUBLE_EQ(double(placed->getOrientation().pitch), 0.25);
        EXPECT_DOUBLE_EQ(double(placed->getOrientation().yaw), 0.0);

        EXPECT_EQ(clusters.load("Nope"), nullptr);
        // Lookup keys keep the blanks around the name as the file gives them, so the trimmed name
        // misses.
        EXPECT_EQ(clusters.load("Padded Name"), nullptr) << "the key keeps the blanks";
        EXPECT_NE(clusters.load("  Padded Name \n"), nullptr);
        fs::remove(copy / "grid-three.xml");
        // The file is read again at load time: once it is deleted, load gives null even though the
        // cluster was registered.
        EXPECT_EQ(clusters.load("Lumo Grid 3"), nullptr) << "a file deleted after registration";
        fs::remove_all(copy);
    });
}
