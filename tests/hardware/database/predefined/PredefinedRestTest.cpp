// A flown predefined cluster hangs at rest whatever its size and pick points: its centre of
// gravity in the vertical plane through the pick points.
#include "GeneratedFiles.h"
#include "PredefinedAlone.h"

#include "cluster/mechanical/ClusterConfig.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/database/predefined/PredefinedClustersFactory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::hardware;
using test_support::filesDir;
namespace fs = std::filesystem;

namespace {

// The pick points of the grid's three choices, as a file names them.
const std::vector<std::vector<std::string>> pickPointChoices{ { "Front" }, { "Rear" }, { "Front", "Rear" } };
constexpr int mostBoxes = 24;

std::string clusterName(int boxes, const std::vector<std::string>& picks)
{
    std::string name = "Rest " + std::to_string(boxes);
    for (const auto& pick : picks)
        name += " " + pick;
    return name;
}

// Grid-L hung from picks, pitched as a file may pitch it, and boxes of Lumo-A1 (whose centre of
// gravity lies off the centre plane, so the cluster rolls) splayed at "5".
std::string clusterFile(int boxes, const std::vector<std::string>& picks)
{
    std::string points;
    for (const auto& pick : picks)
        points += "<PickPoint name='" + pick + "'/>";
    return "<Root><Info><Name>" + clusterName(boxes, picks)
        + "</Name><Type>LineArray</Type><Family>Lumo</Family><ConfigType>Flown</ConfigType></Info>"
          "<Cluster><Z>9</Z><Pitch>-0.1</Pitch></Cluster>"
          "<Composition><Hardware name='Grid-L'><PickPoints>"
        + points + "</PickPoints></Hardware><Loudspeaker name='Lumo-A1' Quantity='" + std::to_string(boxes)
        + "' Splay='5'/></Composition></Root>";
}

// How far the centre of gravity lies from the vertical plane through the active pick points, all
// in the grid's plane y = 0: the y of the tilted frame, against that of a pick point there.
double offThePickPointsPlane(model::LoudspeakerCluster& cluster)
{
    const auto rollPitch = cluster.getRollPitch();
    const auto cog = cluster.getConfigPtr()->getClusterCenterOfGravity(false);
    for (const auto& [uid, points] : cluster.getActivePickPoints())
        for (const auto& point : points)
            return std::abs(cog.y - rollPitch.transformPoint(point.location).y);
    ADD_FAILURE() << "no active pick point";
    return 0.0;
}

// The files written to a folder of their own, the library set as the hardware database; run in a
// child, since both factories load once per process.
void withRestFolder(const std::function<void()>& body)
{
    test_support::runPredefinedAlone([&body] {
        const fs::path folder = fs::temp_directory_path() / ("predefined-rest-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (int boxes = 1; boxes <= mostBoxes; ++boxes)
            for (const auto& picks : pickPointChoices)
                std::ofstream(folder / (clusterName(boxes, picks) + ".xml")) << clusterFile(boxes, picks);
        ASSERT_TRUE(HardwareComponentFactory::instance().initialize(filesDir + "/library"));
        ASSERT_TRUE(PredefinedClustersFactory::instance().initialize(folder.string()));
        body();
        fs::remove_all(folder);
    });
}

} // namespace

// The load lays its stack out once: the roll that brings the centre of gravity under the pick
// points must still reach its rest, for one box to 24 and for each choice of pick points.
TEST(PredefinedRest, AFlownLoadHangsWithItsCentreOfGravityInThePickPointsPlane)
{
    withRestFolder([] {
        for (int boxes = 1; boxes <= mostBoxes; ++boxes)
            for (const auto& picks : pickPointChoices)
            {
                const std::string name = clusterName(boxes, picks);
                const auto cluster = PredefinedClustersFactory::instance().load(name);
                ASSERT_NE(cluster, nullptr) << name;
                ASSERT_EQ(cluster->getNumComponents(), static_cast<uint64_t>(boxes + 1)) << name;
                EXPECT_NE(double(cluster->getOrientation().roll), 0.0) << name << ": the boxes roll the cluster";
                EXPECT_LT(offThePickPointsPlane(*cluster), 1e-6) << name;
            }
    });
}
