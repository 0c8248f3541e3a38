#pragma once

// The fixtures of the cluster command tests over TCP, against the "cluster-commands" folder of the
// hardware generator: ClusterCommands (one server per suite, an empty model for each test, stacks
// built by model name) and ClusterHangAtRest (configuration requests and every read of how a
// stack hangs: orientation, pick points and their loads, centre of gravity, safety). In a named
// namespace, so that the test files sharing them share one fixture type.

#include "CommandKeys.h"
#include "CommandSession.h"
#include "ConfigurationRequest.h"
#include "RunnerSuite.h"
#include "TestClient.h"

#include "api/CommandProperty.h"
#include "api/CommandSubject.h"
#include "api/data/PropertyTable.h"
#include "api/data/Triplet.h"
#include "core/math/Matrix4x4T.h"
#include "core/math/Vector3T.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test::cluster_commands {

using Uids = std::vector<std::uint64_t>;
using P = CommandProperty;
using Vec = math::Vector3T<double>;

inline constexpr std::uint32_t clusterProperty = 31;

inline const std::string rigFolder = std::string(HWDB_FILES_DIR) + "/cluster-commands";

inline std::uint32_t prop(P property)
{
    return static_cast<std::uint32_t>(property);
}

inline std::vector<std::string> header(const data::PropertyTable& table)
{
    std::vector<std::string> out;
    table.getHeader(out);
    return out;
}

// The same server all suite long; each test starts from an empty model.
class ClusterCommands : public RunnerSuite<ClusterCommands>
{
protected:
    void SetUp() override
    {
        RunnerSuite::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(session.call(factory, pathProperty, CommandId::Set, [](Params& p) { p.add("HardwarePath", rigFolder); })
                      .result,
                  1u);
        ASSERT_EQ(session.call(simulation, reset, CommandId::Remove).result, 1u);
    }

    Reply call(P property, CommandId verb, const std::function<void(Params&)>& fill = {})
    {
        return session.call(clusterSubject, prop(property), verb, fill);
    }

    std::uint64_t newCluster(const std::string& configuration, const std::function<void(Params&)>& more = {})
    {
        const Reply reply = session.call(modelSubject, clusterProperty, CommandId::Add, [&](Params& p) {
            p.add("Vertex", data::Triplet{ 0.0, 0.0, 0.0 });
            p.add("ConfigurationName", configuration);
            if (more)
                more(p);
        });
        EXPECT_EQ(reply.result, 1u) << configuration;
        return reply.has("UID") ? reply.value<std::uint64_t>("UID") : 0;
    }

    // Adds by model name: loudspeakers through (Cluster, Loudspeaker), the rest as accessories.
    Reply add(std::uint64_t cluster, const std::string& name, const std::function<void(Params&)>& more = {})
    {
        const bool speaker = name.rfind("Rig-Box", 0) == 0 || name == "Rig-Dry" || name == "Rig-Twin" || name == "Rig-Bolt"
            || name == "Rig-Side";
        return call(speaker ? P::Loudspeaker : P::Accessory, CommandId::Add, [&](Params& p) {
            p.add("UID", cluster);
            p.add(speaker ? "LoudspeakerName" : "AccessoryName", name);
            if (more)
                more(p);
        });
    }

    // A cluster of the named components, appended in order; their UIDs in `parts`.
    std::uint64_t build(const std::string& configuration, const std::vector<std::string>& names, Uids* parts = nullptr)
    {
        const std::uint64_t cluster = newCluster(configuration);
        for (const auto& name : names)
        {
            const Reply reply = add(cluster, name);
            EXPECT_EQ(reply.result, 1u) << name;
            if (parts && reply.has("UID"))
                parts->push_back(reply.value<std::uint64_t>("UID"));
        }
        return cluster;
    }

    Uids list(P property, std::uint64_t cluster)
    {
        const Reply reply = call(property, CommandId::GetList, [&](Params& p) { p.add("UID", cluster); });
        EXPECT_EQ(reply.result, 1u);
        return reply.has("UIDs") ? reply.value<Uids>("UIDs") : Uids{};
    }

    Reply setDelay(std::uint64_t cluster, double ms)
    {
        return call(P::Delay, CommandId::Set, [&](Params& p) {
            p.add("UID", cluster);
            p.add("Delay", ms);
        });
    }

    static std::function<void(Params&)> uid(std::uint64_t value)
    {
        return [value](Params& p) { p.add("UID", value); };
    }

    std::uint64_t newGroup(const Uids& uids)
    {
        const std::uint64_t id = session.call(simulation, group, CommandId::Add).value<std::uint64_t>("UID");
        EXPECT_EQ(session.call(groupSubject, members, CommandId::Add, [&](Params& p) {
                         p.add("UID", id);
                         p.add("UIDs", uids);
                     }).result,
                  1u);
        return id;
    }

    CommandSession session{ client };
};

// ---- hanging at rest ----------------------------------------------------------------------------

inline constexpr double radiansPerDegree = M_PI / 180.0;

inline bool hasCentreOfGravityWarning(const std::vector<std::int64_t>& warnings)
{
    // cogXAboveMax, cogXBelowMin, cogYAboveMax, cogYBelowMin, cogZAboveMax.
    return std::any_of(warnings.begin(), warnings.end(), [](std::int64_t code) {
        return code == 0x10000 || code == 0x20000 || code == 0x40000 || code == 0x80000 || code == 0x100000;
    });
}

struct PickPointLoad
{
    std::uint64_t component;
    std::string name;
    double load; // kgf
};

// An active pick point and where it lies in the model.
struct Support
{
    std::uint64_t component;
    std::string name;
    Vec position;
};

// A stack of "Rig-Side" boxes (centre of gravity ahead of and beside the centre line) under
// "Rig-Wide" (pick points "F", "M", "R" on the centre plane, "S" beside "M" at its x and z).
// Hung from "M" the stack rolls as well as pitches; "S" brings its mirror "SNegative" along, a
// lateral pair in the row of "M".
class ClusterHangAtRest : public ClusterCommands
{
protected:
    // Configuration action 2 or 3 with one row per component of the pick-point table (names
    // joined by ","), and a pitch in degrees when one is given.
    std::uint32_t configure(std::uint64_t cluster, std::int64_t action,
                            const std::vector<std::pair<std::uint64_t, std::string>>& picks,
                            std::optional<double> pitch = std::nullopt)
    {
        return call(P::Configuration, CommandId::Set, [&](Params& p) {
                   fillConfiguration(p, cluster, action, picks, pitch);
               })
            .result;
    }

    // Roll and pitch in degrees, as the placement command reports them.
    std::pair<double, double> rollAndPitch(std::uint64_t cluster)
    {
        const Reply reply = call(P::Orientation, CommandId::Get, uid(cluster));
        EXPECT_EQ(reply.result, 1u);
        const auto turn = reply.value<data::Triplet>("Orientation");
        return { std::get<double>(turn.x), std::get<double>(turn.y) };
    }

    // An Orientation Set of roll and pitch in degrees, yaw 0, as a client writes it.
    std::uint32_t setRollAndPitch(std::uint64_t cluster, double roll, double pitch)
    {
        return call(P::Orientation, CommandId::Set, [&](Params& p) {
                   p.add("UID", cluster);
                   p.add("Orientation", data::Triplet{ roll, pitch, 0.0 });
               })
            .result;
    }

    // The active pick points by component, as the pick-point Get reports them.
    std::map<std::uint64_t, std::string> activePickPoints(std::uint64_t cluster)
    {
        const Reply reply = call(P::Pickpoint, CommandId::Get, uid(cluster));
        EXPECT_EQ(reply.result, 1u);
        std::map<std::uint64_t, std::string> out;
        const auto table = reply.value<data::PropertyTable>("PickPointTable");
        for (std::size_t row = 0; row < table.getRowCount(); ++row)
            out[cell<std::uint64_t>(table, row, "UIDComponent")] = cell<std::string>(table, row, "PickPoints");
        return out;
    }

    double weight(std::uint64_t object)
    {
        const Reply reply = session.call(static_cast<std::uint32_t>(CommandSubject::Hardware), prop(P::Weight),
                                         CommandId::Get, uid(object));
        EXPECT_EQ(reply.result, 1u);
        return reply.value<double>("Weight");
    }

    // The rows of "PickPointLoading"; empty, with a failure, when Loading does not answer 1.
    std::vector<PickPointLoad> pickPointLoads(std::uint64_t cluster)
    {
        const Reply reply = call(P::Loading, CommandId::Get, uid(cluster));
        EXPECT_EQ(reply.result, 1u) << "Loading";
        if (reply.result != 1u)
            return {};
        const auto table = reply.value<data::PropertyTable>("PickPointLoading");
        std::vector<PickPointLoad> out;
        for (std::size_t row = 0; row < table.getRowCount(); ++row)
            out.push_back({ cell<std::uint64_t>(table, row, "UID"), cell<std::string>(table, row, "Name"),
                            cell<double>(table, row, "Load") });
        return out;
    }

    // The load on the grid's pick point of that name (kgf); NaN when it has none.
    double loadOn(std::uint64_t cluster, std::uint64_t grid, const std::string& name)
    {
        for (const auto& row : pickPointLoads(cluster))
            if (row.component == grid && row.name == name)
                return row.load;
        return std::nan("");
    }

    // Hung at rest the stack's weight is shared among all its active pick points with nothing to
    // spare: every one has a load, the loads (kgf) add up to the weight (kg), and with the centre
    // of gravity between the points none carries more than the whole.
    ::testing::AssertionResult carriesItsWeight(std::uint64_t cluster, double expectedWeight)
    {
        const double total = weight(cluster);
        if (std::fabs(total - expectedWeight) > 1e-9 * expectedWeight)
            return ::testing::AssertionFailure() << "the cluster weighs " << total << " kg, its parts " << expectedWeight;
        std::map<std::uint64_t, std::vector<std::string>> loaded;
        double sum = 0.0;
        double largest = 0.0;
        std::ostringstream rows;
        for (const auto& row : pickPointLoads(cluster))
        {
            loaded[row.component].push_back(row.name);
            sum += row.load;
            largest = std::max(largest, row.load);
            rows << " " << row.name << "=" << row.load;
        }
        std::map<std::uint64_t, std::vector<std::string>> active;
        std::string activeNames;
        for (const auto& [component, names] : activePickPoints(cluster))
        {
            activeNames += " " + names;
            std::istringstream split(names);
            for (std::string name; std::getline(split, name, ',');)
                active[component].push_back(name);
            std::sort(active[component].begin(), active[component].end());
        }
        if (loaded != active)
            return ::testing::AssertionFailure() << "loads on" << (rows.str().empty() ? " no point" : rows.str())
                                                 << ", active points" << activeNames;
        const double newtons = total * 9.80665;
        if (std::fabs(sum * 9.80665 - newtons) > 1e-9 * newtons)
            return ::testing::AssertionFailure() << "loads" << rows.str() << " sum to " << sum << " kgf, weight " << total;
        if (largest > total * (1.0 + 1e-9))
            return ::testing::AssertionFailure() << "loads" << rows.str() << " exceed the weight " << total;
        return ::testing::AssertionSuccess();
    }

    // Hung from the pair with the roll that "M" gave it, the centre of gravity lies below the
    // pair's middle: the twins carry alike.
    void expectTwinsAlike(std::uint64_t cluster, std::uint64_t grid, double mass, const char* what)
    {
        EXPECT_NEAR(loadOn(cluster, grid, "S"), loadOn(cluster, grid, "SNegative"), 1e-9 * mass) << what;
    }

    static void expectSameHang(const std::pair<double, double>& got, const std::pair<double, double>& expected,
                               const char* what)
    {
        EXPECT_NEAR(got.first, expected.first, 1e-9) << what << ": roll";
        EXPECT_NEAR(got.second, expected.second, 1e-9) << what << ": pitch";
    }

    static constexpr double gridMass = 40.0;
    static constexpr double boxMass = 30.0;

    // The placement transform of a component (its frame into the stack's) or of a cluster (the
    // stack's frame into the model's).
    math::Mat4 transformOf(std::uint64_t object)
    {
        const Reply reply = session.call(static_cast<std::uint32_t>(CommandSubject::Hardware), prop(P::Transform),
                                         CommandId::Get, uid(object));
        EXPECT_EQ(reply.result, 1u) << "Transform of " << object;
        return reply.value<math::Mat4>("Transform");
    }

    // A pick point of a component in the component's frame.
    Vec pickPointOf(std::uint64_t component, const std::string& name)
    {
        const Reply reply = session.call(static_cast<std::uint32_t>(CommandSubject::Hardware), prop(P::Point),
                                         CommandId::Get, uid(component));
        EXPECT_EQ(reply.result, 1u) << "Point of " << component;
        const auto table = reply.value<data::PropertyTable>("PointsTable");
        for (std::size_t row = 0; row < table.getRowCount(); ++row)
            if (cell<std::string>(table, row, "Type") == "PickPoint" && cell<std::string>(table, row, "Name") == name)
                return { cell<double>(table, row, "LocX"), cell<double>(table, row, "LocY"),
                         cell<double>(table, row, "LocZ") };
        ADD_FAILURE() << "no pick point " << name << " on " << component;
        return {};
    }

    // A pick point of a component in the model's frame.
    Vec pickPointInModel(std::uint64_t cluster, std::uint64_t component, const std::string& name)
    {
        return (transformOf(cluster) * transformOf(component)).transformPoint(pickPointOf(component, name));
    }

    // The active pick points in the model. The mirror that a component adds to a point off its
    // centre plane ("S" brings "SNegative") is that point reflected across the plane.
    std::vector<Support> activeSupports(std::uint64_t cluster)
    {
        const std::string mirrorSuffix = "Negative";
        const math::Mat4 toModel = transformOf(cluster);
        std::vector<Support> out;
        for (const auto& [component, names] : activePickPoints(cluster))
        {
            const math::Mat4 placed = toModel * transformOf(component);
            std::istringstream split(names);
            for (std::string name; std::getline(split, name, ',');)
            {
                const bool mirror = name.size() > mirrorSuffix.size()
                    && name.compare(name.size() - mirrorSuffix.size(), mirrorSuffix.size(), mirrorSuffix) == 0;
                Vec local = pickPointOf(component, mirror ? name.substr(0, name.size() - mirrorSuffix.size()) : name);
                if (mirror)
                    local.y = -local.y;
                out.push_back({ component, name, placed.transformPoint(local) });
            }
        }
        return out;
    }

    Vec cogInModel(std::uint64_t cluster)
    {
        const Reply reply = call(P::COG, CommandId::Get, uid(cluster));
        EXPECT_EQ(reply.result, 1u) << "COG";
        const auto t = reply.value<data::Triplet>("COG");
        return { std::get<double>(t.x), std::get<double>(t.y), std::get<double>(t.z) };
    }

    // The safety level and the warnings of a cluster.
    std::pair<std::int64_t, std::vector<std::int64_t>> safetyOf(std::uint64_t cluster)
    {
        const Reply reply = call(P::Safety, CommandId::Get, uid(cluster));
        EXPECT_EQ(reply.result, 1u) << "Safety";
        const auto level = reply.value<data::PropertyTable>("SafetyTable");
        std::vector<std::int64_t> warnings;
        if (reply.has("SafetyWarningsTable"))
        {
            const auto table = reply.value<data::PropertyTable>("SafetyWarningsTable");
            for (std::size_t row = 0; row < table.getRowCount(); ++row)
                warnings.push_back(cell<std::int64_t>(table, row, "Warning"));
        }
        return { cell<std::int64_t>(level, 0, "Safety"), warnings };
    }

    // Whether the component's up axis points up in the model.
    bool upright(std::uint64_t cluster, std::uint64_t component)
    {
        const math::Mat4 placed = transformOf(cluster) * transformOf(component);
        return placed.transformPoint({ 0.0, 0.0, 1.0 }).z - placed.transformPoint({ 0.0, 0.0, 0.0 }).z > 0.0;
    }
};

} // namespace velmora::test::cluster_commands
