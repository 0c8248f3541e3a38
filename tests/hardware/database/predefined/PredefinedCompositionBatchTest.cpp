#include "GeneratedFiles.h"
#include "PredefinedAlone.h"

#include "cluster/mechanical/ClusterConfig.h"
#include "cluster/model/ClusterAssemblyFactory.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/database/predefined/PredefinedClustersFactory.h"
#include "hardware/model/BuildingCluster.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/Loudspeaker.h"
#include "hardware/model/XmlReading.h"
#include "options/tree/Option.h"
#include "options/tree/OptionConstants.h"
#include "options/tree/OptionPath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace velmora;
using namespace velmora::hardware;
using test_support::filesDir;

namespace {

// The load as it added a composition before its layout was batched: every entry laid out on its
// own, the pass after each addition and after each cardioid turn.
void addOneByOne(model::LoudspeakerCluster& cluster, const std::vector<PredefinedClusterComponentOptions>& entries)
{
    const std::string cardioidPath = data::options::CARDIOID_ORIENTATION_OPTION_TYPE_PATH.toStdString();
    const std::string backwardPath = data::options::CreatePath({ data::options::CARDIOID_ORIENTATION_OPTION_TYPE_PATH,
                                                                 data::options::OPTION_CARDIOID_ORIENTATION_BACKWARD })
                                         .toStdString();
    for (const auto& entry : entries)
    {
        if (!cluster.canAddComponent(entry.component, entry.connectionOption)
            || !cluster.addComponent(entry.component, entry.connectionOption))
            continue;
        if (entry.cardioid && entry.component->hasOption(cardioidPath))
            if (const auto backward = entry.component->getOption(backwardPath))
                entry.component->setActiveOption(backward);
    }
}

struct Composed
{
    const char* configuration;
    Orientation orientation;
    const char* assembly; // empty: none set
    const char* composition;
};

// The steps of the load around its composition, in their order.
std::shared_ptr<model::LoudspeakerCluster>
build(const Composed& setup, const std::function<void(model::LoudspeakerCluster&,
                                                   const std::vector<PredefinedClusterComponentOptions>&)>& add)
{
    auto cluster = model::LoudspeakerCluster::create();
    const BuildingCluster building(cluster);
    cluster->setConfigurationName(setup.configuration);
    cluster->setLocationAndOrientation({ 0.5, -1.0, 6.0 }, setup.orientation);
    const auto doc = hwc::parseDocument(setup.composition);
    add(*cluster, PredefinedClustersFactory::instance().loadComposition(doc.get()));
    cluster->syncClusterPivotpoint();
    cluster->rollIfNecessary();
    if (std::string(setup.assembly).size() > 0)
        cluster->setAssembly(loudspeaker::ClusterAssemblyFactory::ParseClusterAssembly(setup.assembly));
    if (cluster->canSetSplayMode(static_cast<SplayMode>(0)))
        cluster->setSplayMode(static_cast<SplayMode>(0));
    return cluster;
}

std::string number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string vector(const math::Vector3T<double>& v)
{
    return number(v.x) + " " + number(v.y) + " " + number(v.z);
}

std::string angles(const Orientation& o)
{
    return number(double(o.roll)) + " " + number(double(o.pitch)) + " " + number(double(o.yaw));
}

std::string matrix(const math::Matrix4x4T<double>& m)
{
    std::string text;
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            text += number(m(r, c)) + " ";
    return text;
}

// Everything a client can read of the built cluster and its components, one value a line, so
// that a difference names its value.
struct Description
{
    std::vector<std::string> exact;
    // The cluster's own roll and what follows from it, by name.
    std::vector<std::pair<std::string, std::vector<double>>> rolled;
};

std::vector<double> values(const math::Matrix4x4T<double>& m)
{
    std::vector<double> out;
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            out.push_back(m(r, c));
    return out;
}

Description describe(model::LoudspeakerCluster& cluster)
{
    Description d;
    const auto add = [&d](const std::string& key, const std::string& value) { d.exact.push_back(key + ": " + value); };
    add("components", std::to_string(cluster.getNumComponents()));
    add("configuration", std::string(cluster.getConfigurationName()));
    add("location", vector(cluster.getLocation()));
    const Orientation orientation = cluster.getOrientation();
    add("pitch and yaw", number(double(orientation.pitch)) + " " + number(double(orientation.yaw)));
    d.rolled.push_back({ "roll", { double(orientation.roll) } });
    add("pivot", vector(cluster.getPivot()));
    d.rolled.push_back({ "transform", values(cluster.getTransform()) });
    d.rolled.push_back({ "roll-pitch", values(cluster.getRollPitch()) });
    const auto cog = cluster.getClusterCenterOfGravity();
    d.rolled.push_back({ "centre of gravity", { cog.x, cog.y, cog.z } });
    add("weight", number(cluster.getWeight()));
    add("bounds", vector(cluster.getBounds().min) + " / " + vector(cluster.getBounds().max));
    for (const auto& item : cluster.getBom().items)
        add("bom", item.name + "|" + item.sku + "|" + item.description + "|" + std::to_string(item.quantity));
    add("safe", cluster.isItSafe() ? "yes" : "no");
    for (const auto warning : cluster.getConfigPtr()->getWarnings())
        add("warning", std::to_string(static_cast<uint64_t>(warning)));
    for (const auto& offset : cluster.getConfigPtr()->getConnectionOffsets())
        add("offset", matrix(offset));
    add("total angle", number(cluster.getTotalAngle()));
    add("assembly", cluster.getActiveAssemblyName() + " " + angles(cluster.getAssemblyOrientation()));
    add("assembly pivot offset", vector(cluster.getAssemblyPivotOffset()));
    std::size_t index = 0;
    for (const auto& c : cluster.getChildren<HardwareComponent>())
    {
        const std::string key = "module " + std::to_string(index++) + " ";
        add(key + "name", c->getName());
        add(key + "location", vector(c->getLocation()));
        add(key + "orientation", angles(c->getOrientation()));
        add(key + "pivot", vector(c->getPivot()));
        add(key + "base", matrix(c->getBaseMatrix()));
        add(key + "transform", matrix(c->getTransform()));
        add(key + "splay", c->getSplayAngle() + " " + std::to_string(static_cast<int>(c->getSplayMode())));
        for (const auto& option : c->getActiveOptions())
            add(key + "option", option->getName().toStdString());
        for (const auto& point : c->getActivePickPoints())
            add(key + "pick point", point.name);
        for (const auto& joint : c->getConnections().connections)
        {
            bool found = false;
            const auto active = joint.getActiveConnectionOption(found);
            add(key + "joint", joint.name + " " + std::to_string(static_cast<int>(joint.position)) + " "
                                   + std::to_string(static_cast<int>(joint.state)) + " "
                                   + (found ? active.getName() : std::string("-")));
        }
        if (const auto speaker = std::dynamic_pointer_cast<Loudspeaker>(c))
            add(key + "index", std::to_string(speaker->getIndex()));
    }
    return d;
}

// A flown cluster hung from pick points in its plane y = 0 rolls its centre of gravity under them
// in every layout pass. A pass per copy reaches that rest by other steps than one pass per load,
// so the roll and what follows from it agree but for rounding; nothing else may differ.
constexpr double rollRounding = 1e-12;

void expectSame(const Description& batched, const Description& oneByOne, const std::string& label)
{
    ASSERT_EQ(batched.exact.size(), oneByOne.exact.size()) << label;
    for (std::size_t i = 0; i < batched.exact.size(); ++i)
        EXPECT_EQ(batched.exact[i], oneByOne.exact[i]) << label;
    ASSERT_EQ(batched.rolled.size(), oneByOne.rolled.size()) << label;
    for (std::size_t i = 0; i < batched.rolled.size(); ++i)
    {
        const auto& [name, mine] = batched.rolled[i];
        const auto& theirs = oneByOne.rolled[i].second;
        ASSERT_EQ(mine.size(), theirs.size()) << name;
        for (std::size_t k = 0; k < mine.size(); ++k)
            EXPECT_NEAR(mine[k], theirs[k], rollRounding) << name << " [" << k << "] " << label;
    }
}

// Run in a child of its own: both factories load once per process. The hardware is the library
// set with a line array whose assembly follows its bounds beside it.
void prepareFolders(const std::function<void()>& body)
{
    test_support::runPredefinedAlone([&body] {
        ASSERT_TRUE(HardwareComponentFactory::instance().initialize(filesDir + "/predefined-copies/hardware"));
        ASSERT_TRUE(PredefinedClustersFactory::instance().initialize(filesDir + "/predefined-copies"));
        body();
    });
}

} // namespace

// Compositions with joints that splay and that cannot, named and default connection options, a
// component the stack refuses in the middle, a cardioid turn, a rolled and pitched flown cluster
// hung from pick points in its plane, assemblies set after the stack and one whose offset follows
// the bounds of the stack as it grows, and a ground stack.
TEST(PredefinedCompositionBatch, OnePassAtTheEndBuildsTheClusterThatAPassPerCopyBuilds)
{
    const Composed setups[] = {
        { "Flown", Orientation(0.03, -0.1, 0.2), "",
          "<Composition><Hardware name='Grid-L'><PickPoints><PickPoint name='Front'/><PickPoint name='Rear'/>"
          "</PickPoints></Hardware>"
          "<Loudspeaker name='Lumo-A1' Quantity='2' Splay='5'/>"
          "<Loudspeaker name='Fenn-A'/>"
          "<Loudspeaker name='Lumo-A1' Splay='0'><ConnectionOption name='Splay5'/></Loudspeaker>"
          "<Loudspeaker name='Lumo-A1' Quantity='2' Splay='5'><ConnectionOption name='Splay0'/></Loudspeaker>"
          "<Loudspeaker name='Lumo-A1' Splay='5'/></Composition>" },
        { "Flown", Orientation(0.0, 0.0, 0.0), "Column",
          "<Composition><Hardware name='Grid-L'><PickPoints><PickPoint name='Front'/></PickPoints></Hardware>"
          "<Loudspeaker name='Lumo-A1' Quantity='4' Splay='5'/></Composition>" },
        { "Default", Orientation(0.0, 0.2, 0.0), "Column",
          "<Composition><Loudspeaker name='Lumo-A1' Quantity='3' Splay='5'/>"
          "<Loudspeaker name='Lumo-A1' Splay='0'/><Hardware name='Grid-L'/>"
          "<Loudspeaker name='Lumo-A1' Splay='5'><ConnectionOption name='Splay5'/></Loudspeaker></Composition>" },
        { "Default", Orientation(0.0, 0.0, 0.0), "",
          "<Composition><Loudspeaker name='Lumo-G' Quantity='3' Splay='5'/>"
          "<Loudspeaker name='Lumo-G' Splay='0'/></Composition>" },
        { "Ground", Orientation(0.0, 0.0, 1.0), "",
          "<Composition><Loudspeaker name='Fenn-A'/><Loudspeaker name='FA' isCardioid='yes'/>"
          "<Loudspeaker name='Fenn-A' Quantity='2'/><Loudspeaker name='Fenn-A' isCardioid='yes'/></Composition>" },
    };
    prepareFolders([&setups] {
        for (const auto& setup : setups)
        {
            const auto batched = build(setup, addComposition);
            const auto oneByOne = build(setup, addOneByOne);
            EXPECT_GT(batched->getNumComponents(), 2u) << setup.composition;
            expectSame(describe(*batched), describe(*oneByOne), setup.composition);
        }
    });
}

// Many copies in one load: a grid and 299 boxes, every one joined below the one before, numbered,
// counted and weighed. (The largest a file may ask for, 1000 copies, is loaded over TCP; under the
// sanitizers it costs ten seconds.)
TEST(PredefinedCompositionBatch, ManyCopiesLoadWhole)
{
    prepareFolders([] {
        constexpr std::size_t copies = 300;
        const auto cluster = PredefinedClustersFactory::instance().load("Copies 300");
        ASSERT_NE(cluster, nullptr);
        ASSERT_EQ(cluster->getNumComponents(), copies);
        EXPECT_EQ(cluster->getConfigurationName(), "Flown");
        EXPECT_DOUBLE_EQ(cluster->getWeight(), 55.0 + (copies - 1) * 41.5);
        const auto bom = cluster->getBom().items;
        ASSERT_EQ(bom.size(), 2u);
        EXPECT_EQ(bom[0].name + " " + std::to_string(bom[0].quantity), "Box " + std::to_string(2 * (copies - 1)));
        EXPECT_EQ(bom[1].name + " " + std::to_string(bom[1].quantity), "Pin " + std::to_string(copies - 1));
        EXPECT_FALSE(cluster->isItSafe()) << "the grid takes 16 boxes at most";

        const auto modules = cluster->getChildren<HardwareComponent>();
        const auto offsets = cluster->getConfigPtr()->getConnectionOffsets();
        ASSERT_EQ(offsets.size(), modules.size()) << "every box was joined to the one before";
        EXPECT_EQ(modules.front()->getName(), "Grid-L");
        EXPECT_EQ(modules.front()->getActivePickPoints().size(), 2u);
        for (std::size_t i = 1; i < modules.size(); ++i)
        {
            const auto& box = modules[i];
            const std::string at = "module " + std::to_string(i);
            ASSERT_EQ(box->getName(), "Lumo-A1") << at;
            const auto speaker = std::dynamic_pointer_cast<Loudspeaker>(box);
            ASSERT_NE(speaker, nullptr) << at;
            EXPECT_EQ(speaker->getIndex(), i - 1) << at;
            // The box under the grid hangs from a joint that cannot splay; the others keep theirs.
            if (i > 1)
                EXPECT_EQ(box->getSplayAngle(), "5") << at;
            EXPECT_EQ(matrix(box->getBaseMatrix()), matrix(modules[i - 1]->getTransform() * offsets[i])) << at;
            const auto inUse = box->getConnectionsInUse().connections.size();
            EXPECT_EQ(inUse, i + 1 == modules.size() ? 1u : 2u) << at;
        }
    });
}
