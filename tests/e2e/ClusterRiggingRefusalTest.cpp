// Configuration requests over TCP against the generator's "library" and "cluster-commands"
// folders: a request answered 4 leaves everything a client reads of the cluster as it was, and two
// rows of pick points on one vertical line carry no loads.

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

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test::rigging_refusal {
namespace {

using Uids = std::vector<std::uint64_t>;
using P = CommandProperty;

constexpr std::uint32_t clusterProperty = 31;
constexpr std::int64_t cannotCompute = 0x2000000;

std::uint32_t prop(P property)
{
    return static_cast<std::uint32_t>(property);
}

// A cluster model over one connection: building stacks, configuration requests, and every read a
// client has of a cluster's rigging, written out in full precision so that two reads compare
// exactly and a difference shows where it lies.
class Rig
{
public:
    explicit Rig(CommandSession& connection) : session(connection) {}

    std::uint32_t load(const std::string& folder)
    {
        const std::uint32_t loaded = session
                                         .call(factory, pathProperty, CommandId::Set, [&](Params& p) {
                                             p.add("HardwarePath", std::string(HWDB_FILES_DIR) + "/" + folder);
                                         })
                                         .result;
        EXPECT_EQ(session.call(simulation, reset, CommandId::Remove).result, 1u);
        return loaded;
    }

    Reply call(P property, CommandId verb, const std::function<void(Params&)>& fill = {})
    {
        return session.call(clusterSubject, prop(property), verb, fill);
    }

    // A flown cluster of the named components, appended in order; their UIDs in parts.
    std::uint64_t build(const std::vector<std::string>& names, Uids& parts)
    {
        const Reply made = session.call(modelSubject, clusterProperty, CommandId::Add, [](Params& p) {
            p.add("Vertex", data::Triplet{ 0.0, 0.0, 0.0 });
            p.add("ConfigurationName", std::string("Flown"));
        });
        EXPECT_EQ(made.result, 1u);
        const std::uint64_t cluster = made.has("UID") ? made.value<std::uint64_t>("UID") : 0;
        for (const auto& name : names)
        {
            const bool speaker = speakers.count(name) != 0;
            const Reply added = call(speaker ? P::Loudspeaker : P::Accessory, CommandId::Add, [&](Params& p) {
                p.add("UID", cluster);
                p.add(speaker ? "LoudspeakerName" : "AccessoryName", name);
            });
            EXPECT_EQ(added.result, 1u) << name;
            if (added.has("UID"))
                parts.push_back(added.value<std::uint64_t>("UID"));
        }
        return cluster;
    }

    // A configuration action with a pitch in degrees when one is given and, for action 2, one
    // row of the pick-point table per component (names joined by ",").
    std::uint32_t configure(std::uint64_t cluster, std::int64_t action,
                            const std::vector<std::pair<std::uint64_t, std::string>>& picks,
                            std::optional<double> pitch)
    {
        return call(P::Configuration, CommandId::Set, [&](Params& p) {
                   fillConfiguration(p, cluster, action, picks, pitch);
               })
            .result;
    }

    // The safety level and its warnings.
    std::pair<std::int64_t, std::vector<std::int64_t>> safety(std::uint64_t cluster)
    {
        const Reply reply = call(P::Safety, CommandId::Get, uid(cluster));
        EXPECT_EQ(reply.result, 1u) << "Safety";
        std::pair<std::int64_t, std::vector<std::int64_t>> out{ -1, {} };
        if (reply.result != 1u)
            return out;
        out.first = cell<std::int64_t>(reply.value<data::PropertyTable>("SafetyTable"), 0, "Safety");
        if (reply.has("SafetyWarningsTable"))
        {
            const auto table = reply.value<data::PropertyTable>("SafetyWarningsTable");
            for (std::size_t row = 0; row < table.getRowCount(); ++row)
                out.second.push_back(cell<std::int64_t>(table, row, "Warning"));
        }
        return out;
    }

    // Everything a client reads of the cluster's rigging: orientation, active pick points, the
    // loading answer and its tables, safety, the centre of gravity, and where each component lies
    // with which active connection options.
    std::string reads(std::uint64_t cluster, const Uids& parts)
    {
        std::ostringstream out;
        out << std::setprecision(17);
        const auto triplet = [&out](const data::Triplet& t) {
            out << std::get<double>(t.x) << " " << std::get<double>(t.y) << " " << std::get<double>(t.z) << "\n";
        };
        out << "orientation ";
        triplet(call(P::Orientation, CommandId::Get, uid(cluster)).value<data::Triplet>("Orientation"));
        out << "pick points";
        const auto active = call(P::Pickpoint, CommandId::Get, uid(cluster)).value<data::PropertyTable>("PickPointTable");
        for (std::size_t row = 0; row < active.getRowCount(); ++row)
            out << " " << cell<std::uint64_t>(active, row, "UIDComponent") << ":"
                << cell<std::string>(active, row, "PickPoints");
        const Reply loading = call(P::Loading, CommandId::Get, uid(cluster));
        out << "\nloading " << loading.result << "\n";
        for (const char* key : { "PickPointLoading", "FlownAccessoryLoading", "ComponentLoading" })
        {
            const auto table = loading.value<data::PropertyTable>(key);
            out << "  " << key;
            for (std::size_t row = 0; row < table.getRowCount(); ++row)
                out << " " << cell<std::uint64_t>(table, row, "UID") << ":" << cell<std::string>(table, row, "Name") << "="
                    << cell<double>(table, row, "Load");
            out << "\n";
        }
        const auto [level, warnings] = safety(cluster);
        out << "safety " << level << " warnings";
        for (const auto code : warnings)
            out << " " << code;
        out << "\ncentre of gravity ";
        triplet(call(P::COG, CommandId::Get, uid(cluster)).value<data::Triplet>("COG"));
        for (const auto part : parts)
        {
            const auto transform = session
                                       .call(static_cast<std::uint32_t>(CommandSubject::Hardware), prop(P::Transform),
                                             CommandId::Get, uid(part))
                                       .value<math::Mat4>("Transform");
            out << "transform of " << part;
            for (std::size_t k = 0; k < 16; ++k)
                out << " " << transform(k / 4, k % 4);
            const Reply options = session.call(static_cast<std::uint32_t>(CommandSubject::Hardware),
                                               prop(P::ConnectionOption), CommandId::Get, uid(part));
            out << " options " << options.result;
            if (options.has("ConnectionOptionTable"))
            {
                const auto table = options.value<data::PropertyTable>("ConnectionOptionTable");
                for (std::size_t row = 0; row < table.getRowCount(); ++row)
                    out << " " << cell<std::string>(table, row, "ConnectionOption") << "@"
                        << cell<std::uint64_t>(table, row, "Position");
            }
            out << "\n";
        }
        return out.str();
    }

    static std::function<void(Params&)> uid(std::uint64_t value)
    {
        return [value](Params& p) { p.add("UID", value); };
    }

private:
    CommandSession& session;
    const std::set<std::string> speakers{ "Lumo-A1", "Rig-Box", "Rig-Side" };
};

// One server for the suite, loaded with one generated folder; each test starts from an empty model.
template <typename Suite>
class FolderSuite : public RunnerSuite<Suite>
{
protected:
    void SetUp() override
    {
        RunnerSuite<Suite>::SetUp();
        if (this->HasFatalFailure())
            return;
        ASSERT_EQ(rig.load(Suite::folder), 1u);
    }

    CommandSession session{ this->client };
    Rig rig{ session };
};

class LibraryRigging : public FolderSuite<LibraryRigging>
{
public:
    static constexpr const char* folder = "library";
};

class RigCommandsRigging : public FolderSuite<RigCommandsRigging>
{
public:
    static constexpr const char* folder = "cluster-commands";
};

// One request that sets up the rigging, then one the configuration refuses.
struct Request
{
    std::int64_t action;
    std::vector<std::pair<std::size_t, std::string>> picks; // by part index
    std::optional<double> pitch;
};

struct RefusalCase
{
    const char* what;
    std::vector<std::string> stack;
    Request setUp;
    Request refused;
};

void expectRefusalChangesNothing(Rig& rig, const RefusalCase& c)
{
    Uids parts;
    const std::uint64_t cluster = rig.build(c.stack, parts);
    ASSERT_EQ(parts.size(), c.stack.size()) << c.what;
    const auto withUids = [&parts](const Request& request) {
        std::vector<std::pair<std::uint64_t, std::string>> picks;
        for (const auto& [index, names] : request.picks)
            picks.emplace_back(parts[index], names);
        return picks;
    };
    ASSERT_EQ(rig.configure(cluster, c.setUp.action, withUids(c.setUp), c.setUp.pitch), 1u) << c.what;
    const std::string before = rig.reads(cluster, parts);
    EXPECT_EQ(rig.configure(cluster, c.refused.action, withUids(c.refused), c.refused.pitch), code(ResultCodes::Failed))
        << c.what;
    EXPECT_EQ(rig.reads(cluster, parts), before) << c.what;
}

std::vector<std::string> gridAndModules(const std::string& grid, const std::string& module, int count)
{
    std::vector<std::string> names{ grid };
    names.insert(names.end(), static_cast<std::size_t>(count), module);
    return names;
}

// The grid's defaults are the modules' off-centre points; a search then looks for a grid point at
// their lateral offset, and the library's grid has none.
TEST_F(LibraryRigging, RefusedRequestsLeaveEveryReadAsItWas)
{
    const std::vector<RefusalCase> cases = {
        { "4 modules: defaults, then a search that finds nothing", gridAndModules("Grid-L", "Lumo-A1", 4),
          { 4, {}, 5.0 }, { 1, {}, 10.0 } },
        { "15 modules: defaults, then a search that finds nothing", gridAndModules("Grid-L", "Lumo-A1", 15),
          { 4, {}, 5.0 }, { 1, {}, 10.0 } },
        { "a grid alone has no default pick points", { "Grid-L" }, { 2, { { 0, "Rear,Front" } }, 5.0 }, { 4, {}, 10.0 } },
    };
    for (const auto& c : cases)
        expectRefusalChangesNothing(rig, c);
}

// A strap that cannot reach a hook point leaves the centre of gravity unknown: two named points
// hold the given pitch, but no hang from one point can be found.
TEST_F(RigCommandsRigging, RefusedHangsLeaveEveryReadAsItWas)
{
    const std::vector<std::string> stack{ "Rig-Grid", "Rig-Box", "Rig-Pull", "Rig-Strap" };
    const std::vector<RefusalCase> cases = {
        { "one named point whose hang cannot be found", stack, { 2, { { 0, "A,B" } }, 0.0 },
          { 2, { { 0, "A" } }, std::nullopt } },
        { "a search whose candidates all hang nowhere", stack, { 2, { { 0, "A,B" } }, 0.0 }, { 1, {}, 5.0 } },
    };
    for (const auto& c : cases)
        expectRefusalChangesNothing(rig, c);
}

// Two rows of pick points on one vertical line cannot share the stack's vertical load: no loads,
// and safety says it cannot compute them, unless an earlier finding ends its check (the library's
// stacks exceed their grid's coverage, and a quarter turn its pitch limits). A steep hang short of
// vertical keeps its loads.
struct VerticalRowsCase
{
    std::string what;
    std::vector<std::string> stack;
    std::vector<std::pair<std::size_t, std::string>> picks;
    double pitch;
    bool vertical;
    std::int64_t endsTheCheck = cannotCompute; // the warning that must be among safety's
};

void expectLoadsOnlyOffTheVertical(Rig& rig, const VerticalRowsCase& c)
{
    Uids parts;
    const std::uint64_t cluster = rig.build(c.stack, parts);
    ASSERT_EQ(parts.size(), c.stack.size()) << c.what;
    std::vector<std::pair<std::uint64_t, std::string>> picks;
    for (const auto& [index, names] : c.picks)
        picks.emplace_back(parts[index], names);
    ASSERT_EQ(rig.configure(cluster, 2, picks, c.pitch), 1u) << c.what;
    const Reply loading = rig.call(P::Loading, CommandId::Get, Rig::uid(cluster));
    const auto rows = loading.value<data::PropertyTable>("PickPointLoading").getRowCount();
    const auto [level, warnings] = rig.safety(cluster);
    const auto raised = [&warnings = warnings](std::int64_t code) {
        return std::find(warnings.begin(), warnings.end(), code) != warnings.end();
    };
    if (c.vertical)
    {
        EXPECT_EQ(loading.result, code(ResultCodes::Failed)) << c.what;
        EXPECT_EQ(rows, 0u) << c.what;
        EXPECT_EQ(level, 2) << c.what;
        EXPECT_TRUE(raised(c.endsTheCheck)) << c.what << ": safety's warning " << c.endsTheCheck;
    }
    else
    {
        EXPECT_EQ(loading.result, 1u) << c.what;
        EXPECT_EQ(rows, 2u) << c.what;
        EXPECT_FALSE(raised(cannotCompute)) << c.what;
    }
}

// "P" of the pullback bar lies straight below the wide grid's "R" while the stack hangs level.
TEST_F(RigCommandsRigging, RowsOnOneVerticalLineCarryNoLoads)
{
    for (const int modules : { 1, 3 })
    {
        auto stack = gridAndModules("Rig-Wide", "Rig-Side", modules);
        stack.push_back("Rig-Pull");
        const std::vector<std::pair<std::size_t, std::string>> picks{ { 0, "R" }, { stack.size() - 1, "P" } };
        const std::string what = std::to_string(modules) + " modules";
        expectLoadsOnlyOffTheVertical(rig, { what + ", level", stack, picks, 0.0, true });
        expectLoadsOnlyOffTheVertical(rig, { what + " at 10 degrees", stack, picks, 10.0, false });
    }
}

// The grid's "Front" and "Rear" share one height: pitched a quarter turn, one lies straight above
// the other.
TEST_F(LibraryRigging, RowsOnOneVerticalLineCarryNoLoads)
{
    constexpr std::int64_t pitchOutOfLimits = 0x40;
    for (const int modules : { 1, 3 })
        for (const double pitch : { 90.0, -90.0, 80.0 })
            expectLoadsOnlyOffTheVertical(rig, { std::to_string(modules) + " modules at " + std::to_string(pitch),
                                                 gridAndModules("Grid-L", "Lumo-A1", modules),
                                                 { { 0, "Rear,Front" } }, pitch, pitch != 80.0, pitchOutOfLimits });
}

} // namespace
} // namespace velmora::test::rigging_refusal
