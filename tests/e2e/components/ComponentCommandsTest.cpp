// The component and loudspeaker commands over TCP: each command's checks in order with their
// codes, then what it reads and changes in the model composed by ComponentScene.

#include "ComponentScene.h"

#include "core/math/Matrix4x4T.h"
#include "hardware/model/Transducer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace velmora::test {
namespace {

// One step of a command's checks: the request and the code it must give.
struct Step
{
    // Printed with each failed expectation so that the failing step can be found.
    const char* name;
    // Writes the step's request parameters. An empty function sends a request with no keys.
    std::function<void(Params&)> fill;
    ResultCodes expected;
};

using Row = std::pair<std::string, std::string>;

// Each test connects a fresh client to the shared server and builds a ComponentScene through the
// session. TearDown resets the scene through the same session, so each test starts from a new
// model.
class ComponentCommands : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startServerOnce());
        ASSERT_TRUE(client.connect(communication::Server::instance().getPort()));
        ASSERT_NO_FATAL_FAILURE(scene.build(session));
    }
    void TearDown() override { SceneRequests(session).reset(); }

    Reply call(std::uint32_t subject, std::uint32_t property, CommandId verb, const std::function<void(Params&)>& fill)
    {
        return session.call(subject, property, verb, fill);
    }

    // Runs the steps in order; a failing step leaves an empty reply.
    void walk(std::uint32_t subject, std::uint32_t property, CommandId verb, const std::vector<Step>& steps)
    {
        // Steps run in list order on one connection, so a step that changed state would affect the
        // steps after it. Each step here is meant to be refused or only to read.
        for (const auto& step : steps)
        {
            const Reply reply = call(subject, property, verb, step.fill);
            EXPECT_EQ(reply.result, code(step.expected)) << step.name;
            // Checked only when a message came back: a refused step must then carry no parameters.
            if (step.expected != ResultCodes::Ok && reply.message)
                EXPECT_EQ(reply.params().size(), 0u) << step.name << ": a failure leaves the reply empty";
        }
    }

    // Defaults to Get, and sends only "UID" through `withUid`.
    Reply get(std::uint32_t subject, std::uint32_t property, uint64_t uid, CommandId verb = CommandId::Get)
    {
        return call(subject, property, verb, withUid(uid));
    }

    // The (Position, ConnectionOption) rows of a connection-option reply; none without the table.
    std::vector<std::pair<uint64_t, std::string>> optionRows(const Reply& reply)
    {
        // Rows in reply order. An empty vector is returned when the reply has no table, which is
        // the case when no option is active.
        std::vector<std::pair<uint64_t, std::string>> rows;
        if (!reply.has("ConnectionOptionTable"))
            return rows;
        const auto table = reply.value<data::PropertyTable>("ConnectionOptionTable");
        for (std::size_t r = 0; r < table.getRowCount(); ++r)
            rows.emplace_back(cell<uint64_t>(table, r, "Position"), cell<std::string>(table, r, "ConnectionOption"));
        return rows;
    }

    // Pairs of Type and Name in reply order. A failed Get also fails here through the result
    // check.
    std::vector<Row> pointRows(uint64_t uid)
    {
        const Reply reply = get(wire::hardware, wire::point, uid);
        EXPECT_EQ(reply.result, 1u);
        std::vector<Row> rows;
        const auto table = reply.value<data::PropertyTable>("PointsTable");
        for (std::size_t r = 0; r < table.getRowCount(); ++r)
            rows.emplace_back(cell<std::string>(table, r, "Type"), cell<std::string>(table, r, "Name"));
        return rows;
    }

    // The (AmpUID, LoudspeakerUID) rows of a link Get.
    std::vector<std::pair<uint64_t, uint64_t>> links(std::uint32_t subject, const char* key, uint64_t uid)
    {
        // The subject picks the property: the loudspeaker subject uses `amp`, and any other uses
        // `loudspeakerProperty`. `key` picks the side to filter by.
        const Reply reply = call(subject, subject == wire::loudspeaker ? wire::amp : wire::loudspeakerProperty,
                                 CommandId::Get, [&](Params& p) { p.add(key, uid); });
        EXPECT_EQ(reply.result, 1u) << key << " " << uid;
        std::vector<std::pair<uint64_t, uint64_t>> rows;
        const auto table = reply.value<data::PropertyTable>("ConnectedLoudspeakersTable");
        // A table without rows travels without its header.
        if (table.getRowCount() > 0)
            EXPECT_EQ(header(table), (std::vector<std::string>{ "AmpUID", "LoudspeakerUID" }));
        for (std::size_t r = 0; r < table.getRowCount(); ++r)
            rows.emplace_back(cell<uint64_t>(table, r, "AmpUID"), cell<uint64_t>(table, r, "LoudspeakerUID"));
        return rows;
    }

    // UID of the first Transducer found under box 0, or 0 when there is none, which the callers
    // then see as NotFound or a wrong Ok.
    uint64_t transducerUid()
    {
        const auto transducers = scene.boxes[0]->getDescendants<hardware::Transducer>();
        EXPECT_FALSE(transducers.empty());
        return transducers.empty() ? 0 : transducers.front()->getUid();
    }

    TestClient client;
    CommandSession session{ client };
    ComponentScene scene;
};

// ---- details and points ----

TEST_F(ComponentCommands, Details_ChecksAndTypeNames)
{
    // The checks come in order: no UID is BadRequest; a UID that is not uint64 is InvalidArgument;
    // a cluster, or a UID that matches nothing, is NotFound.
    const uint64_t unknown = 0;
    walk(wire::hardware, wire::details, CommandId::Get,
         { { "empty", {}, ResultCodes::BadRequest },
           { "int64", withUid(std::int64_t(scene.box(0))), ResultCodes::InvalidArgument },
           { "cluster", withUid(scene.flownUid()), ResultCodes::NotFound },
           { "nothing", withUid(unknown), ResultCodes::NotFound } });

    const Reply box = get(wire::hardware, wire::details, scene.box(0));
    ASSERT_EQ(box.result, 1u);
    EXPECT_EQ(box.value<std::string>("Type"), "LineArray");
    EXPECT_EQ(box.value<std::string>("Family"), "Lumo");
    EXPECT_EQ(box.value<std::string>("Name"), "Lumo-A1");
    EXPECT_EQ(box.value<std::string>("Description"), "Line array element Lumo-A1");
    EXPECT_EQ(box.value<std::vector<std::string>>("Aliases"), (std::vector<std::string>{ "LA1", "Lumo one" }));

    const Reply grid = get(wire::hardware, wire::details, scene.uidOf(scene.grid));
    EXPECT_EQ(grid.value<std::string>("Type"), "TopGrid");
    // "Aliases" is sent even when empty, unlike tables, which are left out when they have no rows.
    ASSERT_TRUE(grid.has("Aliases")) << "present also when empty";
    EXPECT_TRUE(grid.value<std::vector<std::string>>("Aliases").empty());

    EXPECT_EQ(get(wire::hardware, wire::details, scene.ampA->getUid()).value<std::string>("Type"), "Amp");
    EXPECT_EQ(get(wire::hardware, wire::details, scene.rack->getUid()).value<std::string>("Type"), "AmpRack");
    EXPECT_EQ(get(wire::hardware, wire::details, scene.uidOf(scene.noPoints)).value<std::string>("Type"), "Quillbox");
}

TEST_F(ComponentCommands, Points_BlocksInByteOrderAndMaskedPickPoints)
{
    // A component without any points is an InternalError rather than an empty table.
    walk(wire::hardware, wire::point, CommandId::Get,
         { { "empty", {}, ResultCodes::BadRequest },
           { "int64", withUid(std::int64_t(scene.box(0))), ResultCodes::InvalidArgument },
           { "cluster", withUid(scene.flownUid()), ResultCodes::NotFound },
           { "no points", withUid(scene.uidOf(scene.noPoints)), ResultCodes::InternalError } });

    // A name in two blocks gives a row in each; upper case sorts before lower case.
    const std::vector<Row> all{ { "Corner", "LowerFront" },     { "Corner", "LowerRear" },  { "Corner", "UpperFront" },
                                { "Corner", "UpperRear" },      { "Connection", "UpperFront" },
                                { "Connection", "Z1" },         { "Connection", "Z2" },     { "PickPoint", "B" },
                                { "PickPoint", "a" } };
    // Rows 0 to 3 are Corner, 4 to 6 are Connection, and 7 to 8 are PickPoint. The cell checks
    // below index into that order.
    const uint64_t top = scene.box(0);
    EXPECT_EQ(pointRows(top), all);

    const Reply reply = get(wire::hardware, wire::point, top);
    const auto table = reply.value<data::PropertyTable>("PointsTable");
    EXPECT_EQ(header(table), (std::vector<std::string>{ "Type", "Category", "Name", "LocX", "LocY", "LocZ" }));
    // Row 7 is PickPoint "B", the only row here with a non-empty Category.
    EXPECT_EQ(cell<std::string>(table, 7, "Category"), "front");
    EXPECT_DOUBLE_EQ(cell<double>(table, 7, "LocY"), -0.2);
    // Row 5 is Connection "Z1".
    EXPECT_DOUBLE_EQ(cell<double>(table, 5, "LocZ"), 0.1) << "Z1 as the file gives it";
    EXPECT_DOUBLE_EQ(cell<double>(table, 4, "LocX"), 0.5);
    // Corner rows have an empty Category.
    EXPECT_EQ(cell<std::string>(table, 0, "Category"), "");

    // The top box meets the grid above; Rigid there masks "a" while it is active.
    ASSERT_EQ(call(wire::hardware, wire::connectionOption, CommandId::Set, [&](Params& p) {
                  p.add("UID", top);
                  p.add("Name", std::string("Rigid"));
                  p.add("Position", uint64_t(1));
              }).result,
              1u);
    std::vector<Row> masked = all;
    // Drops {"PickPoint", "a"}, the last row, which the Rigid option masks.
    masked.pop_back();
    EXPECT_EQ(pointRows(top), masked);
    // Removing the option at the same position brings "a" back.
    ASSERT_EQ(call(wire::hardware, wire::connectionOption, CommandId::Remove, [&](Params& p) {
                  p.add("UID", top);
                  p.add("Position", uint64_t(1));
              }).result,
              1u);
    EXPECT_EQ(pointRows(top), all);
}

// ---- sizes and transforms ----

TEST_F(ComponentCommands, Sizes_ChecksAndAxesOfComponentsAndClusters)
{
    const uint64_t transducer = transducerUid();
    // All five size properties share the same checks. Unlike the transforms, a transducer is
    // NotFound here, and a uint32 UID is refused as well.
    for (const auto property : { wire::bounds, wire::depth, wire::height, wire::weight, wire::width })
    {
        SCOPED_TRACE(property);
        walk(wire::hardware, property, CommandId::Get,
             { { "empty", {}, ResultCodes::BadRequest },
               { "int64", withUid(std::int64_t(scene.box(0))), ResultCodes::InvalidArgument },
               { "uint32", withUid(std::uint32_t(scene.box(0))), ResultCodes::InvalidArgument },
               { "nothing", withUid(uint64_t(0)), ResultCodes::NotFound },
               { "transducer", withUid(transducer), ResultCodes::NotFound } });
    }

    const auto boxBounds = scene.boxes[0]->getBounds();
    const Reply bounds = get(wire::hardware, wire::bounds, scene.box(0));
    ASSERT_EQ(bounds.result, 1u);
    EXPECT_TRUE(bounds.has("BoundingBox"));
    // The key is "BoundingBox", not "Bounds".
    EXPECT_FALSE(bounds.has("Bounds"));
    // For a component, Width is the X extent, Depth the Y extent and Height the Z extent of its
    // bounds.
    EXPECT_EQ(get(wire::hardware, wire::width, scene.box(0)).value<double>("Width"), boxBounds.max.x - boxBounds.min.x);
    EXPECT_EQ(get(wire::hardware, wire::depth, scene.box(0)).value<double>("Depth"), boxBounds.max.y - boxBounds.min.y);
    EXPECT_EQ(get(wire::hardware, wire::height, scene.box(0)).value<double>("Height"), boxBounds.max.z - boxBounds.min.z);
    EXPECT_EQ(get(wire::hardware, wire::weight, scene.box(0)).value<double>("Weight"), scene.boxes[0]->getWeight());

    const auto clusterBounds = scene.flown->getBounds();
    // For a cluster the axes swap: Width is the Y extent and Depth the X extent.
    EXPECT_EQ(get(wire::hardware, wire::width, scene.flownUid()).value<double>("Width"),
              clusterBounds.max.y - clusterBounds.min.y);
    EXPECT_EQ(get(wire::hardware, wire::depth, scene.flownUid()).value<double>("Depth"),
              clusterBounds.max.x - clusterBounds.min.x);
    EXPECT_EQ(get(wire::hardware, wire::weight, scene.flownUid()).value<double>("Weight"), scene.flown->getWeight());
    // An amp rack answers a bounds Get with Ok.
    EXPECT_EQ(get(wire::hardware, wire::bounds, scene.rack->getUid()).result, 1u);
}

TEST_F(ComponentCommands, Transforms_ReachTransducersAndInvertEachOther)
{
    const uint64_t transducer = transducerUid();
    // Both transforms accept a transducer, which the size properties refuse.
    for (const auto property : { wire::transform, wire::transformInv })
        walk(wire::hardware, property, CommandId::Get,
             { { "empty", {}, ResultCodes::BadRequest },
               { "int64", withUid(std::int64_t(scene.box(0))), ResultCodes::InvalidArgument },
               { "nothing", withUid(uint64_t(0)), ResultCodes::NotFound },
               { "transducer", withUid(transducer), ResultCodes::Ok } });

    for (const uint64_t uid : { scene.box(3), scene.flownUid(), transducer })
    {
        const auto m = get(wire::hardware, wire::transform, uid).value<math::Mat4>("Transform");
        const auto inverse = get(wire::hardware, wire::transformInv, uid).value<math::Mat4>("TransformInv");
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += m.getElements()[row * 4 + k] * inverse.getElements()[k * 4 + column];
                EXPECT_NEAR(sum, row == column ? 1.0 : 0.0, 1e-9) << uid << " at " << row << "," << column;
            }
    }
    // The lowest box hangs below the others: its transform is no identity.
    EXPECT_NE(get(wire::hardware, wire::transform, scene.box(4)).value<math::Mat4>("Transform").getElements()[11], 0.0);
}

// ---- connection options ----

TEST_F(ComponentCommands, ConnectionOptionSet_ChecksInOrder)
{
    const uint64_t top = scene.box(0);
    // Each argument is a variant captured by value, so a test can send a wrong type in any slot
    // and the lambda stays valid after the walk.
    const auto set = [](PropertyVariant uid, PropertyVariant name, PropertyVariant position) {
        return [=](Params& p) {
            p.add("UID", uid);
            p.add("Name", name);
            p.add("Position", position);
        };
    };
    walk(wire::hardware, wire::connectionOption, CommandId::Set,
         { { "empty", {}, ResultCodes::InvalidArgument },
           { "no Position", [&](Params& p) { p.add("UID", top); p.add("Name", std::string("OptX")); },
             ResultCodes::InvalidArgument },
           { "no UID", [&](Params& p) { p.add("Name", std::string("OptX")); p.add("Position", uint64_t(2)); },
             ResultCodes::InvalidArgument },
           { "blank name", set(top, std::string("   "), uint64_t(2)), ResultCodes::InvalidArgument },
           { "name int32", set(top, std::int32_t(1), uint64_t(2)), ResultCodes::InvalidArgument },
           { "UID int64", set(std::int64_t(top), std::string("OptX"), uint64_t(2)), ResultCodes::InvalidArgument },
           { "Position int32", set(top, std::string("OptX"), std::int32_t(2)), ResultCodes::InvalidArgument },
           { "nothing", set(uint64_t(0), std::string("OptX"), uint64_t(2)), ResultCodes::NotFound },
           { "cluster", set(scene.flownUid(), std::string("OptX"), uint64_t(2)), ResultCodes::NotFound },
           { "amplifier", set(scene.ampA->getUid(), std::string("OptX"), uint64_t(2)), ResultCodes::InternalError },
           { "other case", set(top, std::string("optx"), uint64_t(2)), ResultCodes::Failed },
           { "position 0", set(top, std::string("OptX"), uint64_t(0)), ResultCodes::Failed },
           // Accepted by the component at All, but the stack has neighbours only above and below.
           { "all", set(top, std::string("OptX"), uint64_t(0x333)), ResultCodes::Failed },
           { "no neighbour below the last", set(scene.box(4), std::string("OptX"), uint64_t(2)), ResultCodes::Failed } });
    // 819 is 0x333 in decimal, the same value as the "all" step.
    EXPECT_EQ(optionRows(get(wire::hardware, wire::connectionOption, top)),
              (std::vector<std::pair<uint64_t, std::string>>{ { 819, "Splay0" } }))
        << "nothing changed by the refusals (the default Splay0 is defined at All)";

    // Leading and trailing whitespace is trimmed: " OptX\t" is stored as "OptX".
    EXPECT_EQ(call(wire::hardware, wire::connectionOption, CommandId::Set, set(top, std::string(" OptX\t"), uint64_t(2)))
                  .result,
              1u);
    // The option at position 2 replaces the default Splay0 on the top box, which now lists only
    // OptX.
    EXPECT_EQ(optionRows(get(wire::hardware, wire::connectionOption, top)),
              (std::vector<std::pair<uint64_t, std::string>>{ { 2, "OptX" } }));
    // Box 1 keeps Splay0 and gains OptX at position 1: position 2 on one box meets position 1 on
    // the box below.
    EXPECT_EQ(optionRows(get(wire::hardware, wire::connectionOption, scene.box(1))),
              (std::vector<std::pair<uint64_t, std::string>>{ { 819, "Splay0" }, { 1, "OptX" } }))
        << "the neighbour below took the option at its facing side";
}

TEST_F(ComponentCommands, ConnectionOptionRemove_ChecksAndSidesOffTheStack)
{
    const uint64_t top = scene.box(0);
    // Same value-capturing helper as in the Set test, without "Name".
    const auto remove = [](PropertyVariant uid, PropertyVariant position) {
        return [=](Params& p) {
            p.add("UID", uid);
            p.add("Position", position);
        };
    };
    // Sets Rigid at position 1 first, so that one removable option exists next to the required
    // one.
    ASSERT_EQ(call(wire::hardware, wire::connectionOption, CommandId::Set, [&](Params& p) {
                  p.add("UID", top);
                  p.add("Name", std::string("Rigid"));
                  p.add("Position", uint64_t(1));
              }).result,
              1u);
    const auto before = optionRows(get(wire::hardware, wire::connectionOption, top));
    walk(wire::hardware, wire::connectionOption, CommandId::Remove,
         { { "empty", {}, ResultCodes::InvalidArgument },
           { "no Position", withUid(top), ResultCodes::InvalidArgument },
           { "no UID", [](Params& p) { p.add("Position", uint64_t(1)); }, ResultCodes::InvalidArgument },
           { "UID int64", remove(std::int64_t(top), uint64_t(1)), ResultCodes::InvalidArgument },
           { "Position string", remove(top, std::string("Above")), ResultCodes::InvalidArgument },
           { "nothing", remove(uint64_t(0), uint64_t(1)), ResultCodes::NotFound },
           { "amp rack", remove(scene.rack->getUid(), uint64_t(1)), ResultCodes::InternalError },
           { "position 0", remove(top, uint64_t(0)), ResultCodes::Failed },
           { "left", remove(top, uint64_t(0x10)), ResultCodes::Failed },
           { "all", remove(top, uint64_t(0x333)), ResultCodes::Failed },
           // The joint below requires an option: it cannot be cleared.
           { "required", remove(top, uint64_t(2)), ResultCodes::Failed } });
    EXPECT_EQ(optionRows(get(wire::hardware, wire::connectionOption, top)), before) << "Get unchanged";
    // The two rows are the entry at position 819 and Rigid at position 1.
    EXPECT_EQ(before.size(), 2u);
    // Only the Rigid option at position 1 can be cleared.
    EXPECT_EQ(call(wire::hardware, wire::connectionOption, CommandId::Remove, remove(top, uint64_t(1))).result, 1u);
}

TEST_F(ComponentCommands, ConnectionOptionGet_AndGetListFilters)
{
    const uint64_t top = scene.box(0);
    walk(wire::hardware, wire::connectionOption, CommandId::Get,
         { { "empty", {}, ResultCodes::BadRequest },
           { "int64", withUid(std::int64_t(top)), ResultCodes::InvalidArgument },
           { "cluster", withUid(scene.flownUid()), ResultCodes::NotFound } });
    // GetList has its own checks: a UID that matches nothing is NotFound.
    walk(wire::hardware, wire::connectionOption, CommandId::GetList,
         { { "empty", {}, ResultCodes::BadRequest },
           { "int64", withUid(std::int64_t(top)), ResultCodes::InvalidArgument },
           { "nothing", withUid(uint64_t(0)), ResultCodes::NotFound } });

    const Reply grid = get(wire::hardware, wire::connectionOption, scene.uidOf(scene.grid));
    EXPECT_EQ(grid.result, 1u);
    EXPECT_FALSE(grid.has("ConnectionOptionTable")) << "no active option: no table";

    // GetList lists every option that can be chosen, not only the active ones.
    const std::vector<std::pair<uint64_t, std::string>> every{
        { 819, "Splay0" }, { 2, "Splay5" }, { 2, "OptX" }, { 1, "Rigid" }
    };
    const auto list = [&](const std::function<void(Params&)>& filter) {
        return optionRows(call(wire::hardware, wire::connectionOption, CommandId::GetList, [&](Params& p) {
            p.add("UID", top);
            if (filter)
                filter(p);
        }));
    };
    const auto listed = list({});
    // Compared as multisets because the order of the unfiltered list is not checked.
    EXPECT_EQ(std::multiset(listed.begin(), listed.end()), std::multiset(every.begin(), every.end()));
    // Position 0, a string or an int32 does not filter: each gives the unfiltered list.
    EXPECT_EQ(list([](Params& p) { p.add("Position", uint64_t(0)); }), listed);
    EXPECT_EQ(list([](Params& p) { p.add("Position", std::string("Above")); }), listed);
    EXPECT_EQ(list([](Params& p) { p.add("Position", std::int32_t(1)); }), listed);
    // A uint64 Position keeps the entries whose position shares a bit with it. Here 819 & 1 = 1
    // keeps Splay0, 2 & 1 = 0 drops both position-2 entries, and 1 & 1 = 1 keeps Rigid.
    EXPECT_EQ(list([](Params& p) { p.add("Position", uint64_t(1)); }),
              (std::vector<std::pair<uint64_t, std::string>>{ { 819, "Splay0" }, { 1, "Rigid" } }))
        << "a filter keeps the options that share a bit with it";
    const Reply none = call(wire::hardware, wire::connectionOption, CommandId::GetList, [&](Params& p) {
        p.add("UID", top);
        // 0x1000 shares no bit with 819, 2 or 1. The reply is Ok but carries no table.
        p.add("Position", uint64_t(0x1000));
    });
    EXPECT_EQ(none.result, 1u);
    EXPECT_FALSE(none.has("ConnectionOptionTable"));

    // Both tables pass unchanged to the cluster's Remove as the options to rejoin with.
    for (const auto verb : { CommandId::Get, CommandId::GetList })
    {
        const auto table = get(wire::hardware, wire::connectionOption, scene.box(1), verb)
                               .value<data::PropertyTable>("ConnectionOptionTable");
        const Reply check = call(wire::clusterSubject, wire::loudspeakerProperty, CommandId::Remove, [&](Params& p) {
            p.add("UID", scene.flownUid());
            p.add("UIDComponent", scene.box(2));
            p.add("ConnectionOptionTable", table);
            // DryRun only checks the removal and leaves the cluster unchanged, as the component
            // count below confirms.
            p.add("DryRun", true);
        });
        EXPECT_EQ(check.result, 1u) << static_cast<int>(verb);
        EXPECT_TRUE(check.has("DryRun"));
    }
    // Both dry runs left all six components of the flown cluster in place.
    EXPECT_EQ(scene.flown->getNumComponents(), 6u);
}

// ---- hardware options ----

TEST_F(ComponentCommands, HardwareOptions_GetListGetSetRemove)
{
    const uint64_t box = scene.box(1);
    // Get, Set and Remove share these checks. "OptionPath" must be a non-empty string, and a
    // cluster is NotFound.
    for (const auto verb : { CommandId::Get, CommandId::Set, CommandId::Remove })
        walk(wire::hardware, wire::option, verb,
             { { "empty", {}, ResultCodes::InvalidArgument },
               { "UID int64", [&](Params& p) { p.add("UID", std::int64_t(box)); p.add("OptionPath", std::string("x")); },
                 ResultCodes::InvalidArgument },
               { "no path", withUid(box), ResultCodes::InvalidArgument },
               { "empty path", [&](Params& p) { p.add("UID", box); p.add("OptionPath", std::string()); },
                 ResultCodes::InvalidArgument },
               { "path int32", [&](Params& p) { p.add("UID", box); p.add("OptionPath", std::int32_t(1)); },
                 ResultCodes::InvalidArgument },
               { "cluster", [&](Params& p) { p.add("UID", scene.flownUid()); p.add("OptionPath", std::string("x")); },
                 ResultCodes::NotFound } });
    walk(wire::hardware, wire::option, CommandId::GetList,
         { { "empty", {}, ResultCodes::InvalidArgument },
           { "int64", withUid(std::int64_t(box)), ResultCodes::InvalidArgument },
           { "nothing", withUid(uint64_t(0)), ResultCodes::NotFound } });

    // Maps each OptionPath to its whole row. Paths are assumed to be unique, since a repeated path
    // would keep only its last row.
    const auto rows = [&] {
        const Reply reply = get(wire::hardware, wire::option, box, CommandId::GetList);
        EXPECT_EQ(reply.result, 1u);
        const auto table = reply.value<data::PropertyTable>("OptionPaths");
        EXPECT_EQ(header(table), (std::vector<std::string>{ "HardwareComponentName", "OptionPath", "Name", "Type",
                                                            "IsRequired", "IsDefault", "Dependencies" }));
        std::map<std::string, std::vector<PrimitiveVariant>> byPath;
        for (std::size_t r = 0; r < table.getRowCount(); ++r)
        {
            data::PropertyTable::Row row;
            table.getRow(r, row);
            byPath[cell<std::string>(table, r, "OptionPath")] = row;
        }
        return byPath;
    };
    auto active = rows();
    ASSERT_EQ(active.count("hardware/spmfile"), 1u);
    // Cells in header order: the component name, the path, the option name, the type, IsRequired
    // false, IsDefault true, and empty Dependencies.
    const std::vector<PrimitiveVariant> spm{ std::string("Lumo-A1"), std::string("hardware/spmfile"),
                                             std::string("standard"), std::string("spmfile"), false, true, std::string() };
    EXPECT_EQ(active["hardware/spmfile"], spm);
    ASSERT_EQ(active.count("hardware/cardioid"), 1u);
    // Cell 4 is IsRequired in the header checked above.
    EXPECT_EQ(std::get<bool>(active["hardware/cardioid"][4]), true) << "IsRequired";
    EXPECT_EQ(active.count("hardware/servicehorn"), 0u) << "hidden";

    const auto getOption = [&](const std::string& path, std::optional<std::string> name = std::nullopt) {
        return call(wire::hardware, wire::option, CommandId::Get, [&](Params& p) {
            p.add("UID", box);
            p.add("OptionPath", path);
            if (name)
                p.add("Name", *name);
        });
    };
    // Five ways to address the same option: the full path, its last part, "SPMF", the parent path
    // with the name in "Name", and the full path with an empty "Name". All resolve to the option
    // named "standard".
    for (const auto& [path, name] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             { "hardware/spmfile", std::nullopt }, { "spmfile", std::nullopt }, { "SPMF", std::nullopt },
             { "hardware", std::string("spmfile") }, { "hardware/spmfile", std::string() } })
    {
        const Reply reply = getOption(path, name);
        EXPECT_EQ(reply.result, 1u) << path;
        EXPECT_EQ(reply.value<std::string>("Name"), "standard") << path;
        EXPECT_EQ(reply.value<std::string>("Type"), "spmfile") << path;
        EXPECT_TRUE(reply.has("OptionProperties")) << path;
    }
    // Naming the current value under the full path is NotFound.
    EXPECT_EQ(getOption("hardware/spmfile", std::string("standard")).result, code(ResultCodes::NotFound));
    EXPECT_EQ(getOption("hardware/servicehorn").result, code(ResultCodes::NotFound)) << "hidden";

    const auto setOption = [&](const std::string& path, std::optional<std::string> name = std::nullopt) {
        return call(wire::hardware, wire::option, CommandId::Set, [&](Params& p) {
                   p.add("UID", box);
                   p.add("OptionPath", path);
                   if (name)
                       p.add("Name", *name);
               })
            .result;
    };
    // A hidden option can be neither read nor set.
    EXPECT_EQ(setOption("hardware/servicehorn", std::string("plain")), code(ResultCodes::Failed)) << "hidden";
    EXPECT_EQ(setOption("hardware/nothing/here"), code(ResultCodes::Failed));
    // "WIDE" is accepted and read back as "wide".
    EXPECT_EQ(setOption("hardware/spmfile", std::string("WIDE")), 1u);
    EXPECT_EQ(getOption("spmfile").value<std::string>("Name"), "wide");

    const auto removeOption = [&](const std::string& path) {
        return call(wire::hardware, wire::option, CommandId::Remove, [&](Params& p) {
                   p.add("UID", box);
                   p.add("OptionPath", path);
               })
            .result;
    };
    // Remove does not resolve the upper-case path that matches the stored one only without letter
    // case.
    EXPECT_EQ(removeOption("HARDWARE/SPMFILE"), code(ResultCodes::Failed));
    EXPECT_EQ(removeOption("hardware/cardioid"), code(ResultCodes::Failed)) << "required";
    EXPECT_EQ(rows().count("hardware/cardioid"), 1u) << "a required option stays";
    EXPECT_EQ(removeOption("hardware/spmfile"), 1u);
    EXPECT_EQ(rows().count("hardware/spmfile"), 0u);
    // Once cleared, the option cannot be cleared again.
    EXPECT_EQ(removeOption("hardware/spmfile"), code(ResultCodes::Failed)) << "nothing left to clear";
}

// ---- splay ----

TEST_F(ComponentCommands, Splay_ChecksNamesAndBothKeys)
{
    const uint64_t box = scene.box(2);
    // The hardware and loudspeaker subjects must behave alike for splay, so every check runs under
    // both.
    for (const auto subject : { wire::hardware, wire::loudspeaker })
    {
        SCOPED_TRACE(subject);
        for (const auto verb : { CommandId::Get, CommandId::GetList })
            walk(subject, wire::splay, verb,
                 { { "empty", {}, ResultCodes::BadRequest },
                   { "int64", withUid(std::int64_t(box)), ResultCodes::InvalidArgument },
                   { "cluster", withUid(scene.flownUid()), ResultCodes::NotFound } });
        const auto set = [&](PropertyVariant uid, PropertyVariant name) {
            return [=](Params& p) {
                p.add("UID", uid);
                p.add("Splay", name);
            };
        };
        walk(subject, wire::splay, CommandId::Set,
             { { "no Splay", withUid(std::int64_t(box)), ResultCodes::BadRequest },
               { "no UID", [](Params& p) { p.add("Splay", std::string("5")); }, ResultCodes::BadRequest },
               { "UID int64", set(std::int64_t(box), std::string("5")), ResultCodes::InvalidArgument },
               { "vector", set(box, std::vector<std::string>{ "5" }), ResultCodes::InvalidArgument },
               { "nothing", set(uint64_t(0), std::string("5")), ResultCodes::NotFound },
               { "other case", set(box, std::string("wide")), ResultCodes::Failed },
               { "empty", set(box, std::string()), ResultCodes::Failed } });

        const Reply grid = get(subject, wire::splay, scene.uidOf(scene.grid));
        // The grid reports "0.0" as its splay but lists no splay names.
        EXPECT_EQ(grid.value<std::string>("Splay"), "0.0");
        EXPECT_TRUE(get(subject, wire::splay, scene.uidOf(scene.grid), CommandId::GetList)
                        .value<std::vector<std::string>>("Splay")
                        .empty());

        const auto names = get(subject, wire::splay, box, CommandId::GetList).value<std::vector<std::string>>("Splay");
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{ "0", "5", "Wide" }));
        // Each name that is set is read back in the same spelling.
        for (const auto& name : { std::string("Wide"), std::string("5") })
        {
            EXPECT_EQ(call(subject, wire::splay, CommandId::Set, set(box, name)).result, 1u) << name;
            EXPECT_EQ(get(subject, wire::splay, box).value<std::string>("Splay"), name);
        }
        // Sets splay "0" again, so the second subject starts from the same splay.
        EXPECT_EQ(call(subject, wire::splay, CommandId::Set, set(box, std::string("0"))).result, 1u);
    }
}

// ---- amplifier links ----

TEST_F(ComponentCommands, LinkGet_Checks)
{
    const uint64_t l = scene.box(0);
    for (const auto& [subject, property] : { std::pair{ wire::loudspeaker, wire::amp },
                                             std::pair{ wire::amplifier, wire::loudspeakerProperty } })
    {
        SCOPED_TRACE(subject);
        // Exactly one of "LoudspeakerUID" and "AmpUID" must be present: neither or both is
        // BadRequest.
        walk(subject, property, CommandId::Get,
             { { "neither", {}, ResultCodes::BadRequest },
               { "both", [&](Params& p) { p.add("LoudspeakerUID", l); p.add("AmpUID", scene.ampA->getUid()); },
                 ResultCodes::BadRequest },
               { "loudspeaker int32", [](Params& p) { p.add("LoudspeakerUID", std::int32_t(1)); },
                 ResultCodes::InvalidArgument },
               { "loudspeaker 0", [](Params& p) { p.add("LoudspeakerUID", uint64_t(0)); }, ResultCodes::InvalidArgument },
               { "grid", [&](Params& p) { p.add("LoudspeakerUID", scene.uidOf(scene.grid)); }, ResultCodes::NotFound },
               { "cluster", [&](Params& p) { p.add("LoudspeakerUID", scene.flownUid()); }, ResultCodes::NotFound },
               { "amp int64", [](Params& p) { p.add("AmpUID", std::int64_t(1)); }, ResultCodes::InvalidArgument },
               { "amp 0", [](Params& p) { p.add("AmpUID", uint64_t(0)); }, ResultCodes::NotFound },
               { "amp is a loudspeaker", [&](Params& p) { p.add("AmpUID", l); }, ResultCodes::NotFound } });
        // In the fresh scene no loudspeaker is linked, whichever side is queried.
        EXPECT_TRUE(links(subject, "LoudspeakerUID", l).empty());
        EXPECT_TRUE(links(subject, "AmpUID", scene.ampA->getUid()).empty());
    }
}

TEST_F(ComponentCommands, LinkSetAndRemove_KeepBothSidesInStep)
{
    const uint64_t a = scene.ampA->getUid(), b = scene.ampB->getUid();
    const auto link = [](PropertyVariant speaker, PropertyVariant amp) {
        return [=](Params& p) {
            p.add("LoudspeakerUID", speaker);
            p.add("AmpUID", amp);
        };
    };
    using Links = std::vector<std::pair<uint64_t, uint64_t>>;
    for (const auto& [subject, property] : { std::pair{ wire::loudspeaker, wire::amp },
                                             std::pair{ wire::amplifier, wire::loudspeakerProperty } })
    {
        SCOPED_TRACE(subject);
        const uint64_t l = scene.box(0);
        // Set and Remove share these checks: both keys are required, both must be uint64, and the
        // loudspeaker must exist.
        for (const auto verb : { CommandId::Set, CommandId::Remove })
            walk(subject, property, verb,
                 { { "empty", {}, ResultCodes::BadRequest },
                   { "no amp", [&](Params& p) { p.add("LoudspeakerUID", l); }, ResultCodes::BadRequest },
                   { "no loudspeaker", [&](Params& p) { p.add("AmpUID", a); }, ResultCodes::BadRequest },
                   { "loudspeaker int32", link(std::int32_t(1), a), ResultCodes::InvalidArgument },
                   { "amp int32", link(l, std::int32_t(1)), ResultCodes::InvalidArgument },
                   { "grid", link(scene.uidOf(scene.grid), a), ResultCodes::NotFound },
                   { "nothing", link(uint64_t(0), a), ResultCodes::NotFound } });
        // These amp checks apply to Set only. Here an amp UID of 0 is InvalidArgument, while Get
        // gave NotFound.
        walk(subject, property, CommandId::Set,
             { { "unknown amp", link(l, uint64_t(0)), ResultCodes::InvalidArgument },
               { "a loudspeaker as amp", link(l, scene.box(1)), ResultCodes::InvalidArgument },
               { "unsupported amp", link(l, scene.ampN->getUid()), ResultCodes::InvalidArgument } });
        EXPECT_TRUE(links(subject, "LoudspeakerUID", l).empty()) << "refusals link nothing";
        EXPECT_TRUE(links(subject, "AmpUID", scene.ampN->getUid()).empty());

        ASSERT_EQ(call(subject, property, CommandId::Set, link(l, a)).result, 1u);
        // One link shows as the same (AmpUID, LoudspeakerUID) row from both sides.
        EXPECT_EQ(links(subject, "LoudspeakerUID", l), (Links{ { a, l } }));
        EXPECT_EQ(links(subject, "AmpUID", a), (Links{ { a, l } }));

        // Relinking to B takes L off A.
        ASSERT_EQ(call(subject, property, CommandId::Set, link(l, b)).result, 1u);
        EXPECT_EQ(links(subject, "LoudspeakerUID", l), (Links{ { b, l } }));
        EXPECT_TRUE(links(subject, "AmpUID", a).empty());
        EXPECT_EQ(links(subject, "AmpUID", b), (Links{ { b, l } }));

        // A takes four: the fifth is refused, and L stays on B.
        for (std::size_t i = 1; i < 5; ++i)
            ASSERT_EQ(call(subject, property, CommandId::Set, link(scene.box(i), a)).result, 1u) << i;
        // Refusing a fifth loudspeaker leaves L's link to B untouched rather than dropping it
        // first.
        EXPECT_EQ(call(subject, property, CommandId::Set, link(l, a)).result, code(ResultCodes::InvalidArgument));
        EXPECT_EQ(links(subject, "LoudspeakerUID", l), (Links{ { b, l } }));
        EXPECT_EQ(links(subject, "AmpUID", a).size(), 4u);
        EXPECT_EQ(links(subject, "AmpUID", b), (Links{ { b, l } }));

        // "AmpUID" 0 removes both sides, like any other value.
        EXPECT_EQ(call(subject, property, CommandId::Remove, link(l, uint64_t(0))).result, 1u);
        EXPECT_TRUE(links(subject, "LoudspeakerUID", l).empty());
        EXPECT_TRUE(links(subject, "AmpUID", b).empty());
        // Removing when no link exists still succeeds.
        EXPECT_EQ(call(subject, property, CommandId::Remove, link(l, uint64_t(0))).result, 1u) << "no link";
        // Any non-zero "AmpUID" removes the link to whichever amplifier is linked.
        EXPECT_EQ(call(subject, property, CommandId::Remove, link(scene.box(1), b)).result, 1u);
        EXPECT_TRUE(links(subject, "LoudspeakerUID", scene.box(1)).empty());
        // A loses only box 1 and keeps its other three loudspeakers.
        EXPECT_EQ(links(subject, "AmpUID", a).size(), 3u);
        for (std::size_t i = 2; i < 5; ++i)
            EXPECT_EQ(call(subject, property, CommandId::Remove, link(scene.box(i), a)).result, 1u) << i;
        // The loop ends with every link removed, so the second subject starts from the same
        // unlinked state.
        EXPECT_TRUE(links(subject, "AmpUID", a).empty());
    }
}

TEST_F(ComponentCommands, LinkRemovalOfAnAmplifierFromItsRackUnlinksItsLoudspeakers)
{
    const uint64_t rack = scene.rack->getUid();
    // Adds a new amplifier to the rack. Its UID comes from the reply's "AmpUID".
    const Reply added = call(wire::ampRackSubject, wire::amp, CommandId::Add, [&](Params& p) {
        p.add("AmpRackUID", rack);
        p.add("AmpName", std::string("Orvel-M"));
    });
    ASSERT_EQ(added.result, 1u);
    const auto amp = added.value<uint64_t>("AmpUID");
    for (std::size_t i = 0; i < 2; ++i)
        ASSERT_EQ(call(wire::loudspeaker, wire::amp, CommandId::Set, [&](Params& p) {
                      p.add("LoudspeakerUID", scene.box(i));
                      p.add("AmpUID", amp);
                  }).result,
                  1u);
    EXPECT_EQ(links(wire::amplifier, "AmpUID", amp).size(), 2u);
    // Removing the amplifier from its rack must also clear the link record of each loudspeaker it
    // drove.
    ASSERT_EQ(call(wire::ampRackSubject, wire::amp, CommandId::Remove, [&](Params& p) {
                  p.add("AmpRackUID", rack);
                  p.add("AmpUID", amp);
              }).result,
              1u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(links(wire::loudspeaker, "LoudspeakerUID", scene.box(i)).empty()) << i;
}

// A loudspeaker that leaves the model leaves its amplifier's list: four Lumo-A1 fill an Orvel-M
// (it takes four), and after each way out of the model the amplifier lists none of the removed
// boxes and takes live ones again up to its limit.
TEST_F(ComponentCommands, LinkLoudspeakersLeavingTheModelFreeTheirAmplifier)
{
    struct Path
    {
        const char* name;
        std::function<std::uint32_t()> remove;
        // `removed` decides both which boxes must leave the amp's list and how many fresh boxes
        // the amp then accepts.
        std::size_t removed; // boxes 0 .. 3 are linked; the first `removed` of them leave
    };
    const std::vector<Path> paths = {
        { "component Remove",
          [&] {
              return call(wire::clusterSubject, wire::loudspeakerProperty, CommandId::Remove, [&](Params& p) {
                         p.add("UID", scene.flownUid());
                         p.add("UIDComponent", scene.box(0));
                     }).result;
          },
          1 },
        { "cluster Remove",
          [&] { return call(wire::model, wire::cluster, CommandId::Remove, withUid(scene.flownUid())).result; }, 4 },
        { "Reset", [&] { return SceneRequests(session).reset(); }, 4 },
    };
    const auto link = [&](uint64_t speaker, uint64_t amp) {
        return call(wire::loudspeaker, wire::amp, CommandId::Set, [&](Params& p) {
                   p.add("LoudspeakerUID", speaker);
                   p.add("AmpUID", amp);
               })
            .result;
    };
    for (const auto& path : paths)
    {
        SCOPED_TRACE(path.name);
        // A new scene for each path, so each removal starts from four boxes linked to ampA.
        scene = ComponentScene{};
        ASSERT_NO_FATAL_FAILURE(scene.build(session));
        const uint64_t a = scene.ampA->getUid();
        for (std::size_t i = 0; i < 4; ++i)
            ASSERT_EQ(link(scene.box(i), a), 1u) << i;
        ASSERT_EQ(path.remove(), 1u);

        // When the amplifier can no longer be found in any rack, it is put into a new rack so that
        // the link Get can reach it.
        if (EngineFactory::GetEngine()->GetAmpFromRacks(a) == nullptr)
        {
            // A reset takes the amplifier out as well: put it into a new rack to reach it again.
            const Reply rack = call(wire::model, wire::ampRack, CommandId::Add, {});
            ASSERT_EQ(rack.result, 1u);
            ASSERT_TRUE(EngineFactory::GetEngine()->GetAmpRack(rack.value<uint64_t>("AmpRackUID"))->addAmp(scene.ampA));
        }
        std::set<uint64_t> listed;
        for (const auto& [amp, speaker] : links(wire::amplifier, "AmpUID", a))
            listed.insert(speaker);
        // Box i must be listed exactly when i is at least `removed`. Component Remove drops box 0
        // only, while cluster Remove and Reset drop boxes 0 to 3.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(listed.count(scene.box(i)), i < path.removed ? 0u : 1u) << "box " << i;
        // Each removed box also has its own link record cleared.
        for (std::size_t i = 0; i < path.removed; ++i)
            EXPECT_EQ(scene.boxes[i]->getConnectedAmpId(), 0u) << "box " << i;

        const Reply live = call(wire::clusterSubject, wire::loudspeakerProperty, CommandId::GetList,
                                withUid(SceneRequests(session).addCluster("Lumo-A1", 5)));
        const auto fresh = live.value<std::vector<uint64_t>>("UIDs");
        ASSERT_EQ(fresh.size(), 5u);
        // The amp has room for exactly `removed` more. With removed = 1 it keeps three links,
        // takes fresh[0] and refuses fresh[1] to fresh[4]. With removed = 4 it takes fresh[0] to
        // fresh[3] and refuses fresh[4].
        for (std::size_t i = 0; i < fresh.size(); ++i)
            EXPECT_EQ(link(fresh[i], a), i < path.removed ? 1u : code(ResultCodes::InvalidArgument))
                << "live box " << i;
        // Either way the amp ends at its limit of four.
        EXPECT_EQ(links(wire::amplifier, "AmpUID", a).size(), 4u);
    }
}

TEST_F(ComponentCommands, LinkGet_AnAmplifierGoneWithItsRackIsNotFound)
{
    const uint64_t l = scene.box(0);
    ASSERT_EQ(call(wire::loudspeaker, wire::amp, CommandId::Set, [&](Params& p) {
                  p.add("LoudspeakerUID", l);
                  p.add("AmpUID", scene.ampA->getUid());
              }).result,
              1u);
    // The engine's removal of the rack leaves the loudspeaker's record of the link in place.
    ASSERT_TRUE(EngineFactory::GetEngine()->RemoveAmpRack(scene.rack));
    // The loudspeaker still holds an amp ID after the rack is gone.
    ASSERT_NE(scene.boxes[0]->getConnectedAmpId(), 0u);
    // Despite that record, the link Get by loudspeaker is NotFound, because the amplifier can no
    // longer be found.
    EXPECT_EQ(call(wire::loudspeaker, wire::amp, CommandId::Get, [&](Params& p) { p.add("LoudspeakerUID", l); }).result,
              code(ResultCodes::NotFound));
    EXPECT_EQ(call(wire::amplifier, wire::loudspeakerProperty, CommandId::Get,
                   [&](Params& p) { p.add("AmpUID", scene.ampA->getUid()); })
                  .result,
              code(ResultCodes::NotFound));
}

TEST_F(ComponentCommands, AmpResolution)
{
    // Only GetList is served. An amplifier or a grid UID is NotFound.
    walk(wire::loudspeaker, wire::ampResolution, CommandId::GetList,
         { { "empty", {}, ResultCodes::BadRequest },
           { "int64", withUid(std::int64_t(scene.box(0))), ResultCodes::InvalidArgument },
           { "amplifier", withUid(scene.ampA->getUid()), ResultCodes::NotFound },
           { "grid", withUid(scene.uidOf(scene.grid)), ResultCodes::NotFound } });
    EXPECT_EQ(get(wire::loudspeaker, wire::ampResolution, scene.box(0), CommandId::GetList)
                  .value<std::vector<uint64_t>>("AmpResolution"),
              (std::vector<uint64_t>{ 2, 4, 8 }));
}

// ---- coverage, controls, mute ----

TEST_F(ComponentCommands, CoverageControlsAndMute)
{
    const uint64_t box = scene.box(0);
    // The three properties share these checks, including the refusal of a uint32 UID.
    for (const auto property : { wire::coverage, wire::controls, wire::mute })
        walk(wire::loudspeaker, property, CommandId::Get,
             { { "empty", {}, ResultCodes::BadRequest },
               { "int64", withUid(std::int64_t(box)), ResultCodes::InvalidArgument },
               { "uint32", withUid(std::uint32_t(box)), ResultCodes::InvalidArgument },
               { "grid", withUid(scene.uidOf(scene.grid)), ResultCodes::NotFound },
               { "cluster", withUid(scene.flownUid()), ResultCodes::NotFound } });

    const Reply coverage = get(wire::loudspeaker, wire::coverage, box);
    EXPECT_EQ(coverage.value<double>("VerticalCoverageAngle"), 90.0);
    EXPECT_EQ(coverage.value<double>("HorizontalCoverageAngle"), 180.0);
    EXPECT_EQ(get(wire::loudspeaker, wire::controls, box).value<uint64_t>("ControlsMask"), 5u);

    const auto setMute = [](PropertyVariant uid, PropertyVariant mute) {
        return [=](Params& p) {
            p.add("UID", uid);
            p.add("Mute", mute);
        };
    };
    walk(wire::loudspeaker, wire::mute, CommandId::Set,
         { { "no Mute, UID int32", withUid(std::int32_t(1)), ResultCodes::BadRequest },
           { "no UID", [](Params& p) { p.add("Mute", true); }, ResultCodes::BadRequest },
           { "UID int64", setMute(std::int64_t(box), true), ResultCodes::InvalidArgument },
           { "Mute int32", setMute(box, std::int32_t(1)), ResultCodes::InvalidArgument },
           { "grid", setMute(scene.uidOf(scene.grid), true), ResultCodes::NotFound } });
    EXPECT_FALSE(get(wire::loudspeaker, wire::mute, box).value<bool>("Mute")) << "refusals change nothing";
    // Setting true twice checks that repeating the current value still succeeds.
    for (const bool mute : { true, true, false })
    {
        EXPECT_EQ(call(wire::loudspeaker, wire::mute, CommandId::Set, setMute(box, mute)).result, 1u);
        EXPECT_EQ(get(wire::loudspeaker, wire::mute, box).value<bool>("Mute"), mute);
    }
}

TEST_F(ComponentCommands, OtherVerbsAreNotImplemented)
{
    const uint64_t box = scene.box(0);
    // Pairs of a served property and a verb it does not serve. Each is NotImplemented even with a
    // valid box UID.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, CommandId>> keys{
        { wire::hardware, wire::details, CommandId::Set },       { wire::hardware, wire::point, CommandId::GetList },
        { wire::hardware, wire::width, CommandId::Set },         { wire::hardware, wire::connectionOption, CommandId::Add },
        { wire::hardware, wire::option, CommandId::GetMin },     { wire::hardware, wire::splay, CommandId::Remove },
        { wire::loudspeaker, wire::amp, CommandId::GetList },    { wire::loudspeaker, wire::ampResolution, CommandId::Get },
        { wire::loudspeaker, wire::coverage, CommandId::Set },   { wire::loudspeaker, wire::mute, CommandId::Add },
    };
    for (const auto& [subject, property, verb] : keys)
        EXPECT_EQ(call(subject, property, verb, withUid(box)).result, code(ResultCodes::NotImplemented))
            << subject << "," << property << " verb " << static_cast<int>(verb);
}

} // namespace
} // namespace velmora::test
