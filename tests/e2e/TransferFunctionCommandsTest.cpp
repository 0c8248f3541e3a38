// Client filters over TCP on a cluster of the "cluster-commands" folder of the hardware
// generator: a Rig-Box cabinet, whose amp channels are "LF" and "HF".

#include "CommandKeys.h"
#include "CommandSession.h"
#include "RigBoxScene.h"
#include "RunnerSuite.h"
#include "TestClient.h"

#include "api/CommandProperty.h"
#include "api/CommandSubject.h"
#include "api/data/PropertyTable.h"
#include "api/data/Triplet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

using Row = data::PropertyTable::Row;

// Property number that `call` sends with every request of this suite, always under `modelSubject`.
constexpr std::uint32_t transferFunction = 58;
// Header that `listed` requires of any returned table that has rows; it is the same column order
// as the default header of `table` and the cells of `row`.
const std::vector<std::string> sixColumns{ "Scope", "Type", "Preset", "Gain", "Delay", "Polarity" };

// Builds a table with the given header, then adds each row in order. A row that the table refuses
// fails the test through EXPECT_TRUE, but the table is still returned with the rows it took, so
// the request goes out anyway.
data::PropertyTable table(const std::vector<Row>& rows,
                          std::initializer_list<std::string_view> header = { "Scope", "Type", "Preset", "Gain", "Delay", "Polarity" })
{
    data::PropertyTable out;
    out.addHeader(header);
    for (const Row& r : rows)
        EXPECT_TRUE(out.addRow(r));
    return out;
}

// Builds one six-cell row in the default header order: Preset is always "Custom" and Delay is
// always 0.0. `polarity` is a variant so that a test can put a non-bool cell in the Polarity
// column.
Row row(const std::string& scope, const std::string& type, double gain = 0.0, const PrimitiveVariant& polarity = true)
{
    return { scope, type, std::string("Custom"), gain, 0.0, polarity };
}

// Each test gets a Rig-Box scene built through the fixture's session. SetUp keeps that scene's
// cluster and speaker UIDs, which the helpers pass as "UID".
class TransferFunctions : public RunnerSuite<TransferFunctions>
{
protected:
    void SetUp() override
    {
        RunnerSuite::SetUp();
        // Stops if the base SetUp already failed fatally, so no scene is built on a broken
        // connection; `cluster` and `speaker` then stay 0.
        if (HasFatalFailure())
            return;
        RigBoxScene scene;
        // A fatal failure while building the scene ends SetUp here, before the UIDs are copied.
        ASSERT_NO_FATAL_FAILURE(buildRigBoxScene(session, HWDB_FILES_DIR, scene));
        cluster = scene.cluster;
        speaker = scene.speaker;
    }

    // Every helper below goes through here, so all requests share one subject and one property and
    // differ only in verb and parameters.
    Reply call(CommandId verb, const std::function<void(Params&)>& fill)
    {
        return session.call(modelSubject, transferFunction, verb, fill);
    }
    // Add of one table; uid 0 sends no "UID".
    Reply add(const data::PropertyTable& rows, std::uint64_t uid = 0, const std::function<void(Params&)>& more = {})
    {
        // "UniversalFilterTable" is always written first. "UID" is written only for a non-zero
        // uid, so the default addresses the system level. `more` runs last and can append keys
        // such as "Connection" or "TransferFunctionReals".
        return call(CommandId::Add, [&](Params& p) {
            p.add("UniversalFilterTable", rows);
            if (uid != 0)
                p.add("UID", uid);
            if (more)
                more(p);
        });
    }
    // "Scope" is always sent. "UID" is sent only when non-zero and "Connection" only when
    // non-empty, so `list(scope)` alone asks at the system level.
    Reply list(const std::string& scope, std::uint64_t uid = 0, const std::string& connection = "")
    {
        return call(CommandId::GetList, [&](Params& p) {
            p.add("Scope", scope);
            if (uid != 0)
                p.add("UID", uid);
            if (!connection.empty())
                p.add("Connection", connection);
        });
    }
    // Both "Scope" and "Type" are always sent, and "UID" only when non-zero, mirroring `add` and
    // `list`.
    Reply remove(const std::string& scope, const std::string& type, std::uint64_t uid = 0)
    {
        return call(CommandId::Remove, [&](Params& p) {
            p.add("Scope", scope);
            p.add("Type", type);
            if (uid != 0)
                p.add("UID", uid);
        });
    }
    // The listed table, which the reply must carry. The wire sends a table without rows as no
    // table at all, so the six columns arrive only with a row.
    static data::PropertyTable listed(const Reply& reply)
    {
        data::PropertyTable out;
        // EXPECT_TRUE records a missing table without stopping the test. The empty `out` is then
        // returned, so callers read zero rows.
        EXPECT_TRUE(reply.has("UniversalFilterTable"));
        if (reply.has("UniversalFilterTable"))
            out = reply.value<data::PropertyTable>("UniversalFilterTable");
        std::vector<std::string> header;
        out.getHeader(header);
        if (out.getRowCount() > 0)
            EXPECT_EQ(header, sixColumns);
        return out;
    }
    // Only for lists that must succeed, since it expects result 1. Tests that expect NotFound call
    // `list` and `listed` themselves instead.
    std::size_t count(const std::string& scope, std::uint64_t uid = 0, const std::string& connection = "")
    {
        const Reply reply = list(scope, uid, connection);
        EXPECT_EQ(reply.result, 1u) << scope;
        return listed(reply).getRowCount();
    }

    CommandSession session{ client };
    // Both stay 0 until SetUp fills them. Passing 0 to the helpers means that no "UID" is sent at
    // all.
    std::uint64_t cluster = 0;
    std::uint64_t speaker = 0;
};

TEST_F(TransferFunctions, SystemFilterWithoutUidIsListedByScopeInAnyLetterCase)
{
    // No UID is given, so the filter is added at the system level.
    const Reply added = add(table({ row("System", "Room", -6.0) }));
    ASSERT_EQ(added.result, 1u);
    // A successful Add carries a result code only, with no parameters.
    EXPECT_EQ(added.params().size(), 0u) << "Add writes no reply keys";
    // Three spellings of the same scope must all find the single stored filter.
    for (const char* scope : { "System", "system", "SYSTEM" })
    {
        const Reply reply = list(scope);
        ASSERT_EQ(reply.result, 1u) << scope;
        const data::PropertyTable rows = listed(reply);
        ASSERT_EQ(rows.getRowCount(), 1u) << scope;
        std::string scopeCell, type;
        EXPECT_TRUE(rows.getCell(0, "Scope", scopeCell));
        EXPECT_TRUE(rows.getCell(0, "Type", type));
        // The Scope cell keeps the stored spelling "System" whatever spelling the query used.
        EXPECT_EQ(scopeCell, "System");
        EXPECT_EQ(type, "Room");
    }
}

TEST_F(TransferFunctions, TableOfTwoRowsOrNoneOrWithoutPolarityIsRefused)
{
    // A table of two rows is refused, and so is a table with a header but no rows. Exactly one row
    // is accepted.
    EXPECT_EQ(add(table({ row("System", "A"), row("System", "B") })).result, code(ResultCodes::InvalidArgument));
    EXPECT_EQ(add(table({})).result, code(ResultCodes::InvalidArgument));
    // The header lacks the Polarity column, so the five-cell row fits the table but the Add is
    // refused.
    EXPECT_EQ(add(table({ { std::string("System"), std::string("A"), std::string(""), 0.0, 0.0 } },
                        { "Scope", "Type", "Preset", "Gain", "Delay" }))
                  .result,
              code(ResultCodes::InvalidArgument));
    // None of the three refused tables left a filter behind.
    EXPECT_EQ(count("System"), 0u);

    // An integer Polarity cell is read as no polarity.
    ASSERT_EQ(add(table({ row("System", "A", 0.0, std::int32_t(1)) })).result, 1u);
    const data::PropertyTable rows = listed(list("System"));
    ASSERT_EQ(rows.getRowCount(), 1u);
    // The local starts as true, so the false that is read back can only come from the reply cell.
    bool polarity = true;
    EXPECT_TRUE(rows.getCell(0, "Polarity", polarity));
    EXPECT_FALSE(polarity);
}

// A speaker takes Loudspeaker filters and a cluster takes Cluster filters. A scope of the other
// level, or an unknown scope, is Failed on Add. On GetList the outcome differs: Cluster asked of a
// speaker is NotFound, but Loudspeaker asked of a cluster is Ok with no rows.
TEST_F(TransferFunctions, OwnersRefuseFiltersOfAnotherLevel)
{
    EXPECT_EQ(add(table({ row("Cluster", "Shade") }), speaker).result, code(ResultCodes::Failed));
    const Reply clusterOfSpeaker = list("Cluster", speaker);
    EXPECT_EQ(clusterOfSpeaker.result, code(ResultCodes::NotFound));
    EXPECT_EQ(listed(clusterOfSpeaker).getRowCount(), 0u);

    // A cluster refuses a Loudspeaker filter, yet listing its own Cluster scope still succeeds and
    // shows nothing.
    EXPECT_EQ(add(table({ row("Loudspeaker", "Trim") }), cluster).result, code(ResultCodes::Failed));
    EXPECT_EQ(count("Cluster", cluster), 0u);

    EXPECT_EQ(add(table({ row("Speaker", "Trim") }), speaker).result, code(ResultCodes::Failed));
    // "Speaker" is no scope the owner knows, so the list is NotFound and carries no table.
    const Reply unknownScope = list("Speaker", speaker);
    EXPECT_EQ(unknownScope.result, code(ResultCodes::NotFound));
    EXPECT_EQ(listed(unknownScope).getRowCount(), 0u);

    // A value that is not finite is refused by its owner.
    EXPECT_EQ(add(table({ row("Loudspeaker", "Trim", std::numeric_limits<double>::quiet_NaN()) }), speaker).result,
              code(ResultCodes::Failed));
    // The NaN gain was refused, so the speaker still has no Loudspeaker filter.
    EXPECT_EQ(count("Loudspeaker", speaker), 0u);
}

TEST_F(TransferFunctions, AmpChannelIsReachedByItsConnectionInOtherLetterCase)
{
    // The filter is added at connection "hf" and then found at "HF", so connection names match
    // regardless of letter case.
    ASSERT_EQ(add(table({ row("AmpChannel", "HF", 3.0) }), speaker, [](Params& p) { p.add("Connection", std::string("hf")); }).result,
              1u);
    EXPECT_EQ(count("AmpChannel", speaker, "HF"), 1u);
    // LF is a real channel of the cabinet and lists zero, while the speaker's own Loudspeaker
    // scope also lists zero. An AmpChannel filter therefore stays on its own channel.
    EXPECT_EQ(count("AmpChannel", speaker, "LF"), 0u);
    EXPECT_EQ(count("Loudspeaker", speaker), 0u);
    // MF is not among the cabinet's channels ("LF", "HF"), so the list is NotFound rather than
    // empty.
    const Reply noChannel = list("AmpChannel", speaker, "MF");
    EXPECT_EQ(noChannel.result, code(ResultCodes::NotFound));
    EXPECT_EQ(listed(noChannel).getRowCount(), 0u);
}

TEST_F(TransferFunctions, RemoveByNameInAnyLetterCase)
{
    ASSERT_EQ(add(table({ row("Loudspeaker", "Trim", 2.0) }), speaker).result, 1u);
    // A type name that differs by a letter does not match, and removal fails.
    EXPECT_EQ(remove("Loudspeaker", "Trims", speaker).result, code(ResultCodes::Failed));
    // The same type at the system scope is refused: removal looks only at the given owner and
    // scope.
    EXPECT_EQ(remove("System", "Trim").result, code(ResultCodes::Failed));
    EXPECT_EQ(count("Loudspeaker", speaker), 1u);
    // Type names match regardless of letter case on Remove as well.
    const Reply removed = remove("Loudspeaker", "tRIM", speaker);
    EXPECT_EQ(removed.result, 1u);
    EXPECT_EQ(removed.params().size(), 0u) << "Remove writes no reply keys";
    EXPECT_EQ(count("Loudspeaker", speaker), 0u);
}

TEST_F(TransferFunctions, RealsWithoutImagsStillAdd)
{
    const Reply added = add(table({ row("Cluster", "Shade", 1.0) }), cluster,
                            [](Params& p) { p.add("TransferFunctionReals", std::vector<double>(4097, 1.0)); });
    EXPECT_EQ(added.result, 1u);
    EXPECT_EQ(count("Cluster", cluster), 1u);
}

TEST_F(TransferFunctions, UidOfNeitherClusterNorLoudspeakerIsNotFound)
{
    // Taken to be a UID that belongs to no object of the scene, since it is larger than the sum of
    // both known UIDs.
    const std::uint64_t neither = speaker + cluster + 1000;
    const Reply reply = list("Loudspeaker", neither);
    EXPECT_EQ(reply.result, code(ResultCodes::NotFound));
    EXPECT_EQ(listed(reply).getRowCount(), 0u);
    EXPECT_EQ(add(table({ row("Loudspeaker", "Trim") }), neither).result, code(ResultCodes::NotFound));
    EXPECT_EQ(remove("Loudspeaker", "Trim", neither).result, code(ResultCodes::NotFound));
    // Without "Scope" as text there is no table.
    const Reply noScope = call(CommandId::GetList, [](Params& p) { p.add("Scope", std::int32_t(0)); });
    EXPECT_EQ(noScope.result, code(ResultCodes::InvalidArgument));
    EXPECT_FALSE(noScope.has("UniversalFilterTable"));
}

} // namespace
} // namespace velmora::test
