/*
 * Tests the transfer-function commands, which add, remove and list filters held by the engine's
 * system list, a cluster, a loudspeaker and the loudspeaker's amp channels, along with the channel
 * search and the six-column filter table codec. The fixture builds one cluster holding one
 * loudspeaker with channels "LF" and "HF". Requests are written by `Fill` lambdas that receive the
 * fixture's `Ids`, so parameter cases can name UIDs that only exist after SetUp. Three
 * parameterised suites pin the order in which the verbs check their request; the plain tests cover
 * what reaches the owners, such as letter case, replacement and non-finite values.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "api/data/PropertyTable.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "commands/model/TransferFunctionCommands.h"
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

using acoustics::FilterDataCore;
using acoustics::FilterScope;
using commands::model::TransferFunctionCommands;
using Row = data::PropertyTable::Row;

// Feeds the cases where a non-finite value must be refused.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The header that GetList and `encodeFilters` must answer, in this order.
const std::vector<std::string> sixColumns{ "Scope", "Type", "Preset", "Gain", "Delay", "Polarity" };

// Builds a table with the given header and then the given rows; every row must be accepted by the
// table.
data::PropertyTable filterTable(const std::vector<Row>& rows,
                                std::initializer_list<std::string_view> header = { "Scope", "Type", "Preset", "Gain", "Delay",
                                                                                   "Polarity" })
{
    data::PropertyTable table;
    table.addHeader(header);
    for (const Row& row : rows)
        EXPECT_TRUE(table.addRow(row));
    return table;
}

// Cells are typed string, string, string, double, double and bool, the alternatives the command
// reads. The preset is always "Custom".
Row row(const std::string& scope, const std::string& type = "Trim", double gain = 6.0, double delay = 0.001, bool polarity = true)
{
    return { scope, type, std::string("Custom"), gain, delay, polarity };
}

// The model of every test: a cluster holding one loudspeaker whose amp channels are "LF" and "HF",
// and a UID of nothing.
struct Ids
{
    // Filled in by SetUp, once the model exists.
    uint64_t cluster = 0;
    uint64_t speaker = 0;
    // Set to the loudspeaker's UID plus 100000; the cases rely on no node having that UID.
    uint64_t nothing = 0;
};

using Fill = std::function<void(data::Properties&, const Ids&)>;

struct Case
{
    std::string name;
    Fill fill;
    ResultCodes expected;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name;
}

// gtest names take only letters, digits and underscores, so for example "Scope missing" becomes
// "Scope_missing".
std::string nameOf(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char c : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

template <typename T>
Fill with(const char* key, T value)
{
    // Both key and value are captured by copy, so the key pointer must outlive the Fill; string
    // literals do.
    return [key, value](data::Properties& p, const Ids&) { p.add(key, value); };
}
Fill withId(uint64_t Ids::*id)
{
    // The member pointer is read only when the Fill runs, after SetUp has set the UIDs.
    return [id](data::Properties& p, const Ids& ids) { p.add("UID", ids.*id); };
}
Fill all(std::initializer_list<Fill> fills)
{
    // The fills are copied into the lambda and applied in the order given.
    std::vector<Fill> list(fills);
    return [list](data::Properties& p, const Ids& ids) {
        for (const Fill& f : list)
            f(p, ids);
    };
}
Fill scope(const std::string& text)
{
    return with("Scope", text);
}
Fill addRow(const Row& r)
{
    // Wraps one row in the default six-column table under the key Add reads.
    return with("UniversalFilterTable", filterTable({ r }));
}

class TransferFunctions : public EngineTest
{
protected:
    // The order matters: SetA must be chosen from the electro-acoustic map before the loudspeaker
    // has its amp channels, and the checks below need the loudspeaker already in the cluster. A
    // failing ASSERT here stops the test before its body runs.
    void SetUp() override
    {
        EngineTest::SetUp();
        cluster = model::LoudspeakerCluster::create();
        engine->AddCluster(cluster);
        speaker = testing::speaker("TF-Box");
        speaker->setElectroAcousticMap(testing::twoDataSets(true));
        ASSERT_TRUE(speaker->setElectroAcousticData("SetA"));
        cluster->addChild(speaker);
        // `nothing` is derived from the loudspeaker's UID.
        ids = { cluster->Node::getUid(), speaker->getUid(), speaker->getUid() + 100000 };
        // The commands find the loudspeaker through the engine's clusters, so this lookup must
        // work.
        ASSERT_EQ(engine->GetLoudspeakerFromClusters(ids.speaker), speaker);
        // SetA must provide exactly the two channels that `channel` looks up.
        ASSERT_EQ(speaker->getAmpChannels().size(), 2u);
    }

    std::shared_ptr<hardware::AmpChanImpl> channel(const std::string& name) const
    {
        // The match is exact, and there is no match for other letter case. The callers dereference
        // the result, so only "LF" and "HF" may be asked for.
        for (const auto& c : speaker->getAmpChannels())
            if (c->getConnectionName() == name)
                return c;
        return nullptr;
    }

    // Every filter list of the model, owner by owner.
    std::vector<std::vector<FilterDataCore>> everyList() const
    {
        // The order is system, cluster, loudspeaker, LF, HF; RemoveChecks reports a mismatch by
        // this index.
        return { engine->ListSystemFilters(), cluster->listFilters(), speaker->listFilters(), channel("LF")->listFilters(),
                 channel("HF")->listFilters() };
    }
    bool noFilters() const
    {
        // True only when all five owners hold no filter.
        for (const auto& list : everyList())
            if (!list.empty())
                return false;
        return true;
    }

    ResultCodes add(const Fill& fill) { return change(&TransferFunctionCommands::executeAdd, fill); }
    ResultCodes remove(const Fill& fill) { return change(&TransferFunctionCommands::executeRemove, fill); }
    // Add or Remove, which write no reply keys.
    ResultCodes change(ResultCodes (TransferFunctionCommands::*verb)(const data::Properties&, data::Properties&), const Fill& fill)
    {
        // The Fill sees the fixture's Ids, so UIDs are resolved at this point.
        data::Properties request;
        fill(request, ids);
        data::Properties response;
        // The seeded key shows that the verb empties the reply, even of keys it did not write.
        response.add("Stale", true);
        const ResultCodes result = (command.*verb)(request, response);
        EXPECT_EQ(response.size(), 0u) << "no reply keys";
        return result;
    }
    // The code of GetList; the reply in `listed`.
    ResultCodes list(const Fill& fill)
    {
        // Unlike `change`, the reply is kept in `listed` for the test to read.
        data::Properties request;
        fill(request, ids);
        // Reset and seeded, so a key left from an earlier call or the stale marker would be
        // caught.
        listed = data::Properties();
        listed.add("Stale", true);
        return command.executeGetList(request, listed);
    }
    // Fails the expectation when GetList wrote no table, and returns an empty one.
    data::PropertyTable listedTable() const
    {
        data::PropertyTable table;
        EXPECT_TRUE(listed.getValue("UniversalFilterTable", table));
        return table;
    }

    TransferFunctionCommands command;
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    std::shared_ptr<hardware::LoudspeakerImpl> speaker;
    Ids ids;
    data::Properties listed;
};

std::vector<std::string> headerOf(const data::PropertyTable& table)
{
    std::vector<std::string> header;
    table.getHeader(header);
    return header;
}

// ---- The checks in the order of the failure table: each case fails at one check while the later
// checks would fail too. ----

class GetListChecks : public TransferFunctions, public ::testing::WithParamInterface<Case>
{
};

TEST_P(GetListChecks, AnswersItsCodeWithTheHeaderOnceScopeWasRead)
{
    // With a filter on the cluster and one on the loudspeaker, a listing that wrongly succeeded
    // would show rows.
    ASSERT_TRUE(cluster->addFilter({ { FilterScope::Cluster, "Shade" } }));
    ASSERT_TRUE(speaker->addFilter({ { FilterScope::Loudspeaker, "Trim" } }));
    const ResultCodes result = list(GetParam().fill);
    EXPECT_EQ(result, GetParam().expected);
    EXPECT_FALSE(listed.contains({ "Stale" }));
    data::PropertyTable table;
    const bool hasTable = listed.getValue("UniversalFilterTable", table);
    // The request is filled again on its own to learn whether it held a Scope text, which decides
    // whether a table must be present.
    data::Properties request;
    GetParam().fill(request, ids);
    std::string scopeText;
    if (!request.getValue("Scope", scopeText))
    {
        // Without a string Scope no table is written, whatever the code.
        EXPECT_FALSE(hasTable) << "no table without a Scope text";
        return;
    }
    // Once Scope was read as text, the table is written with the full header even when the request
    // then fails, and a failure leaves it without rows.
    ASSERT_TRUE(hasTable);
    EXPECT_EQ(headerOf(table), sixColumns);
    if (result != ResultCodes::Ok)
        EXPECT_EQ(table.getRowCount(), 0u);
}

// Scope is checked before UID: it must be present and a string. Then the UID must be present,
// uint64 and known; System alone needs no UID. AmpChannel then needs a string Connection naming
// one of the loudspeaker's channels. A loudspeaker refuses the Cluster scope and unknown scopes
// with NotFound, scope text matches in any letter case, and a cluster lists its filters whatever
// scope is named.
INSTANTIATE_TEST_SUITE_P(
    Order, GetListChecks,
    ::testing::Values(
        Case{ "Scope missing", with("UID", uint64_t(1)), ResultCodes::BadRequest },
        Case{ "Scope an int32", all({ with("Scope", int32_t(2)), with("UID", int64_t(1)) }), ResultCodes::InvalidArgument },
        Case{ "UID missing", all({ scope("Cluster"), with("Connection", int32_t(1)) }), ResultCodes::BadRequest },
        Case{ "UID an int64", all({ scope("AmpChannel"), with("UID", int64_t(1)) }), ResultCodes::InvalidArgument },
        Case{ "UID of nothing", all({ scope("AmpChannel"), withId(&Ids::nothing) }), ResultCodes::NotFound },
        Case{ "Connection missing", all({ scope("AmpChannel"), withId(&Ids::speaker) }), ResultCodes::BadRequest },
        Case{ "Connection an int32", all({ scope("AmpChannel"), withId(&Ids::speaker), with("Connection", int32_t(1)) }),
              ResultCodes::InvalidArgument },
        Case{ "Connection of no channel", all({ scope("AmpChannel"), withId(&Ids::speaker), with("Connection", std::string("MF")) }),
              ResultCodes::NotFound },
        Case{ "Cluster scope on a loudspeaker", all({ scope("Cluster"), withId(&Ids::speaker) }), ResultCodes::NotFound },
        Case{ "unknown scope on a loudspeaker", all({ scope("Loudspeakers"), withId(&Ids::speaker) }), ResultCodes::NotFound },
        Case{ "Loudspeaker", all({ scope("loudSPEAKER"), withId(&Ids::speaker) }), ResultCodes::Ok },
        Case{ "any scope on a cluster", all({ scope("bogus"), withId(&Ids::cluster) }), ResultCodes::Ok },
        Case{ "System without UID", scope("SYSTEM"), ResultCodes::Ok }),
    nameOf);

class AddChecks : public TransferFunctions, public ::testing::WithParamInterface<Case>
{
};

TEST_P(AddChecks, FailsAtItsCheckAndLeavesEveryListUnchanged)
{
    // Every refused add must leave all five owners without filters.
    EXPECT_EQ(add(GetParam().fill), GetParam().expected);
    EXPECT_TRUE(noFilters());
}

const Row clusterRow = row("Cluster");

// The table comes first: it must be present, be a table, hold exactly one row and have all six
// columns. Then come the same UID and Connection checks as GetList. A row whose scope does not fit
// the owner, including an integer scope cell, gives Failed here rather than NotFound. Non-finite
// gains, delays and transfer-function parts give Failed too. The System gain case needs no UID at
// all.
INSTANTIATE_TEST_SUITE_P(
    Order, AddChecks,
    ::testing::Values(
        Case{ "table missing", withId(&Ids::nothing), ResultCodes::BadRequest },
        Case{ "table a string", all({ with("UniversalFilterTable", std::string("x")), with("UID", int64_t(1)) }),
              ResultCodes::InvalidArgument },
        Case{ "no rows", with("UniversalFilterTable", filterTable({})), ResultCodes::InvalidArgument },
        Case{ "two rows", all({ with("UniversalFilterTable", filterTable({ row("System"), row("System", "Other") })) }),
              ResultCodes::InvalidArgument },
        Case{ "Polarity column missing",
              with("UniversalFilterTable",
                   filterTable({ { std::string("System"), std::string("T"), std::string("P"), 1.0, 0.0 } },
                               { "Scope", "Type", "Preset", "Gain", "Delay" })),
              ResultCodes::InvalidArgument },
        Case{ "UID missing", addRow(clusterRow), ResultCodes::BadRequest },
        Case{ "UID an int64", all({ addRow(clusterRow), with("UID", int64_t(1)) }), ResultCodes::InvalidArgument },
        Case{ "UID of nothing", all({ addRow(row("AmpChannel")), withId(&Ids::nothing) }), ResultCodes::NotFound },
        Case{ "Connection missing", all({ addRow(row("AmpChannel")), withId(&Ids::speaker) }), ResultCodes::BadRequest },
        Case{ "Connection an int32", all({ addRow(row("AmpChannel")), withId(&Ids::speaker), with("Connection", int32_t(1)) }),
              ResultCodes::InvalidArgument },
        Case{ "Connection of no channel",
              all({ addRow(row("AmpChannel")), withId(&Ids::speaker), with("Connection", std::string("L")) }),
              ResultCodes::NotFound },
        Case{ "Cluster row on a loudspeaker", all({ addRow(clusterRow), withId(&Ids::speaker) }), ResultCodes::Failed },
        Case{ "Loudspeaker row on a cluster", all({ addRow(row("Loudspeaker")), withId(&Ids::cluster) }), ResultCodes::Failed },
        Case{ "unknown scope on a loudspeaker", all({ addRow(row("Speaker")), withId(&Ids::speaker) }), ResultCodes::Failed },
        Case{ "scope cell an int32 on a loudspeaker",
              all({ with("UniversalFilterTable", filterTable({ { int32_t(2), std::string("T"), std::string("P"), 1.0, 0.0, true } })),
                    withId(&Ids::speaker) }),
              ResultCodes::Failed },
        // Non-finite values are refused by every owner.
        Case{ "System gain NaN", addRow(row("System", "Room", nan)), ResultCodes::Failed },
        Case{ "Cluster delay infinite", all({ addRow(row("Cluster", "Shade", 0.0, HUGE_VAL)), withId(&Ids::cluster) }),
              ResultCodes::Failed },
        Case{ "Loudspeaker gain NaN", all({ addRow(row("Loudspeaker", "Trim", nan)), withId(&Ids::speaker) }), ResultCodes::Failed },
        Case{ "AmpChannel imaginary part NaN",
              all({ addRow(row("AmpChannel", "HF")), withId(&Ids::speaker), with("Connection", std::string("HF")),
                    with("TransferFunctionReals", std::vector<double>(4097, 1.0)), with("TransferFunctionImags", [] {
                        std::vector<double> imags(4097, 0.0);
                        // One NaN bin among 4097 otherwise finite values is enough to refuse the
                        // filter.
                        imags[17] = nan;
                        return imags;
                    }()) }),
              ResultCodes::Failed },
        Case{ "System real part infinite",
              all({ addRow(row("System")), with("TransferFunctionReals", std::vector<double>{ 1.0, -HUGE_VAL }) }),
              ResultCodes::Failed }),
    nameOf);

class RemoveChecks : public TransferFunctions, public ::testing::WithParamInterface<Case>
{
};

TEST_P(RemoveChecks, FailsAtItsCheckAndRemovesNothing)
{
    // Each owner except the LF channel holds one filter named "Trim".
    ASSERT_TRUE(engine->AddSystemFilter({ { FilterScope::System, "Trim" } }));
    ASSERT_TRUE(cluster->addFilter({ { FilterScope::Cluster, "Trim" } }));
    ASSERT_TRUE(speaker->addFilter({ { FilterScope::Loudspeaker, "Trim" } }));
    ASSERT_TRUE(channel("HF")->addFilter({ { FilterScope::AmpChannel, "Trim" } }));
    // A snapshot of the list sizes, to show afterwards that a failed remove took nothing.
    const auto before = everyList();
    EXPECT_EQ(remove(GetParam().fill), GetParam().expected);
    const auto after = everyList();
    ASSERT_EQ(after.size(), before.size());
    // Sizes are compared owner by owner, so a filter taken from the wrong owner also shows.
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].size(), before[i].size()) << "list " << i;
}

// Scope and Type must both be present before either type is checked, so each of the first two
// cases gives BadRequest despite the wrong type of the key that is present. After that come the
// types, then UID and Connection as in the other verbs. A name that matches no filter gives
// Failed, and so does "lf", a channel that exists but holds no filter.
INSTANTIATE_TEST_SUITE_P(
    Order, RemoveChecks,
    ::testing::Values(
        Case{ "Scope missing", with("Type", int32_t(1)), ResultCodes::BadRequest },
        Case{ "Type missing", with("Scope", int32_t(1)), ResultCodes::BadRequest },
        Case{ "Scope an int32", all({ with("Scope", int32_t(1)), with("Type", std::string("Trim")) }), ResultCodes::InvalidArgument },
        Case{ "Type an int32", all({ scope("System"), with("Type", int32_t(1)) }), ResultCodes::InvalidArgument },
        Case{ "UID missing", all({ scope("Loudspeaker"), with("Type", std::string("Trim")) }), ResultCodes::BadRequest },
        Case{ "UID an int64", all({ scope("Loudspeaker"), with("Type", std::string("Trim")), with("UID", int64_t(1)) }),
              ResultCodes::InvalidArgument },
        Case{ "UID of nothing", all({ scope("AmpChannel"), with("Type", std::string("Trim")), withId(&Ids::nothing) }),
              ResultCodes::NotFound },
        Case{ "Connection missing", all({ scope("AmpChannel"), with("Type", std::string("Trim")), withId(&Ids::speaker) }),
              ResultCodes::BadRequest },
        Case{ "Connection an int32",
              all({ scope("AmpChannel"), with("Type", std::string("Trim")), withId(&Ids::speaker), with("Connection", 1.0) }),
              ResultCodes::InvalidArgument },
        Case{ "Connection of no channel",
              all({ scope("AmpChannel"), with("Type", std::string("Trim")), withId(&Ids::speaker),
                    with("Connection", std::string("MF")) }),
              ResultCodes::NotFound },
        Case{ "name of no filter", all({ scope("System"), with("Type", std::string("Trims")) }), ResultCodes::Failed },
        Case{ "name of no channel filter",
              all({ scope("AmpChannel"), with("Type", std::string("Trim")), withId(&Ids::speaker),
                    with("Connection", std::string("lf")) }),
              ResultCodes::Failed }),
    nameOf);

// ---- What passes through to the owners ----

TEST_F(TransferFunctions, SystemFilterAddedWithoutUidIsListedUnderAnyLetterCaseOfItsScope)
{
    // A lower-case "system" scope needs no UID and lands in the engine's list.
    ASSERT_EQ(add(addRow(row("system", "Room", -3.5, 0.25, true))), ResultCodes::Ok);
    for (const char* text : { "System", "SYSTEM", "sYsTeM" })
    {
        // The scope text of the request is matched without regard to letter case.
        ASSERT_EQ(list(scope(text)), ResultCodes::Ok) << text;
        const data::PropertyTable table = listedTable();
        ASSERT_EQ(table.getRowCount(), 1u) << text;
        Row cells;
        ASSERT_TRUE(table.getRow(0, cells));
        ASSERT_EQ(cells.size(), 6u);
        // The scope cell comes back in its own spelling, "System", not as it was sent.
        EXPECT_EQ(cells[0], PrimitiveVariant(std::string("System"))) << text;
        EXPECT_EQ(cells[1], PrimitiveVariant(std::string("Room"))) << text;
        EXPECT_EQ(cells[2], PrimitiveVariant(std::string("Custom"))) << text;
        // The gain is kept as a factor and listed in dB again.
        ASSERT_TRUE(std::holds_alternative<double>(cells[3])) << text;
        EXPECT_NEAR(std::get<double>(cells[3]), -3.5, 1e-12) << text;
        // The delay comes back exactly.
        EXPECT_EQ(cells[4], PrimitiveVariant(0.25)) << text;
        EXPECT_EQ(cells[5], PrimitiveVariant(true)) << text;
    }
    // The same name replaces the held filter.
    ASSERT_EQ(add(addRow(row("System", "Room", 2.0, 0.0, false))), ResultCodes::Ok);
    // Still one filter, now holding the second row's values.
    ASSERT_EQ(engine->ListSystemFilters().size(), 1u);
    EXPECT_NEAR(engine->ListSystemFilters()[0].gain, 2.0, 1e-12);
}

TEST_F(TransferFunctions, CellsOfAnotherAlternativeLeaveTheirDefaults)
{
    // Preset, Gain, Delay and Polarity hold int32, float, int64 and int32 cells rather than
    // string, double, double and bool. The add still succeeds, and each of those values stays at
    // its default.
    const data::PropertyTable table =
        filterTable({ { std::string("Loudspeaker"), std::string("Trim"), int32_t(4), float(6.0f), int64_t(1), int32_t(1) } });
    ASSERT_EQ(add(all({ with("UniversalFilterTable", table), withId(&Ids::speaker) })), ResultCodes::Ok);
    const auto filters = speaker->listFilters();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].type, "Trim");
    EXPECT_EQ(filters[0].preset, "");
    EXPECT_EQ(filters[0].gain, 0.0);
    EXPECT_EQ(filters[0].delay, 0.0);
    EXPECT_FALSE(filters[0].polarity) << "an integer Polarity cell is no polarity";
}

TEST_F(TransferFunctions, AmpChannelIsFoundByItsConnectionInAnyLetterCase)
{
    // Connection "hf" finds the channel named "HF", and the filter goes to that channel alone.
    ASSERT_EQ(add(all({ addRow(row("AmpChannel", "HF", 3.0)), withId(&Ids::speaker), with("Connection", std::string("hf")) })),
              ResultCodes::Ok);
    ASSERT_EQ(channel("HF")->listFilters().size(), 1u);
    EXPECT_TRUE(channel("LF")->listFilters().empty());
    EXPECT_TRUE(speaker->listFilters().empty());

    // The listing matches the scope and the Connection in any letter case too.
    ASSERT_EQ(list(all({ scope("ampchannel"), withId(&Ids::speaker), with("Connection", std::string("Hf")) })), ResultCodes::Ok);
    const data::PropertyTable table = listedTable();
    ASSERT_EQ(table.getRowCount(), 1u);
    std::string scopeCell;
    ASSERT_TRUE(table.getCell(0, "Scope", scopeCell));
    EXPECT_EQ(scopeCell, "AmpChannel");

    // Type "hf" removes the filter named "HF", so filter names also match without regard to case.
    EXPECT_EQ(remove(all({ scope("AmpChannel"), with("Type", std::string("hf")), withId(&Ids::speaker),
                           with("Connection", std::string("HF")) })),
              ResultCodes::Ok);
    EXPECT_TRUE(noFilters());
}

TEST_F(TransferFunctions, RemoveIgnoresLetterCaseAndTheScopeOfTheRemovedFilter)
{
    ASSERT_EQ(add(all({ addRow(row("Cluster", "Shade")), withId(&Ids::cluster) })), ResultCodes::Ok);
    // A cluster owns its filters whatever scope the request names.
    EXPECT_EQ(remove(all({ scope("Loudspeaker"), with("Type", std::string("SHADE")), withId(&Ids::cluster) })), ResultCodes::Ok);
    EXPECT_TRUE(cluster->listFilters().empty());
    // The filter is gone, so the same request now finds nothing and gives Failed.
    EXPECT_EQ(remove(all({ scope("Loudspeaker"), with("Type", std::string("SHADE")), withId(&Ids::cluster) })),
              ResultCodes::Failed);
}

TEST_F(TransferFunctions, TransferFunctionIsOptionalAndTakenOnlyWhole)
{
    // Reals without imaginary parts, and imaginary parts of another type, still add the filter.
    ASSERT_EQ(add(all({ addRow(row("Loudspeaker", "A")), withId(&Ids::speaker),
                        with("TransferFunctionReals", std::vector<double>(4097, 1.0)) })),
              ResultCodes::Ok);
    // A scalar TransferFunctionImags counts as no imaginary parts.
    ASSERT_EQ(add(all({ addRow(row("Loudspeaker", "B")), withId(&Ids::speaker),
                        with("TransferFunctionReals", std::vector<double>(4097, 1.0)), with("TransferFunctionImags", 0.0) })),
              ResultCodes::Ok);
    // A whole transfer function with a zero bin: the band response stays finite.
    std::vector<double> reals(4097, 1.0);
    // Zero bins at both ends of the range must not make the band response non-finite.
    reals[0] = 0.0;
    reals[2000] = 0.0;
    ASSERT_EQ(add(all({ addRow(row("Loudspeaker", "C", 0.0, 0.0, false)), withId(&Ids::speaker), with("TransferFunctionReals", reals),
                        with("TransferFunctionImags", std::vector<double>(4097, 0.0)) })),
              ResultCodes::Ok);
    // The three filters are expected in the order they were added.
    const auto eqs = speaker->getActiveEQs();
    ASSERT_EQ(eqs.size(), 3u);
    // Without a whole transfer function, a filter carries an empty response.
    EXPECT_TRUE(eqs[0]->getResponse().freqs.size() == 0u);
    EXPECT_TRUE(eqs[1]->getResponse().freqs.size() == 0u);
    ASSERT_FALSE(eqs[2]->getResponse().freqs.size() == 0u);
    // Each band gain and band time derived from the transfer function must stay finite.
    const auto basis = eqs[2]->getFilter();
    ASSERT_GT(basis.getBandCount(), 0u);
    for (std::size_t k = 0; k < basis.getBandCount(); ++k)
    {
        EXPECT_TRUE(std::isfinite(basis.getGains()[k])) << "band " << k;
        EXPECT_TRUE(std::isfinite(basis.getTimes()[k])) << "band " << k;
    }
}

TEST_F(TransferFunctions, OtherVerbsGive501)
{
    data::Properties request;
    data::Properties response;
    // Get, Set and GetMin are not supported for transfer functions.
    EXPECT_EQ(command.executeGet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeSet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeGetMin(request, response), ResultCodes::NotImplemented);
}

// ---- The channel search and the codec ----

TEST(FindMatchingChannel, ComparesWholeNamesIgnoringCase)
{
    // The data set gives the loudspeaker two channels, one named "" and one named "HF".
    auto speaker = testing::speaker("TF-Box");
    auto map = std::make_shared<hardware::LoudspeakerImpl::DataSetMap>();
    (*map)["S"] = testing::dataSet("S", { { 0, "", {} }, { 1, "HF", {} } });
    speaker->setElectroAcousticMap(map);
    ASSERT_TRUE(speaker->setElectroAcousticData("S"));
    // A null loudspeaker finds no channel.
    EXPECT_EQ(TransferFunctionCommands::findMatchingChannel(nullptr, "HF"), nullptr);
    const auto hf = TransferFunctionCommands::findMatchingChannel(speaker, "hF");
    ASSERT_TRUE(hf);
    EXPECT_EQ(hf->getConnectionName(), "HF");
    // A prefix and a trailing space both fail, so the whole name must match apart from letter
    // case.
    EXPECT_EQ(TransferFunctionCommands::findMatchingChannel(speaker, "H"), nullptr);
    EXPECT_EQ(TransferFunctionCommands::findMatchingChannel(speaker, "HF "), nullptr);
    // An empty text finds the channel whose name is empty.
    const auto unnamed = TransferFunctionCommands::findMatchingChannel(speaker, "");
    ASSERT_TRUE(unnamed) << "an empty text matches an empty name";
    EXPECT_EQ(unnamed->getConnectionName(), "");
}

TEST(UniversalFilterTable, EncodesSixColumnsInOrderAndUnknownScopeAsEmptyText)
{
    FilterDataCore known{ FilterScope::Cluster, "Shade", "P", 1.5, 0.5, true };
    // Casting 7 gives a scope value outside the named ones.
    FilterDataCore unknown{ static_cast<FilterScope>(7), "X", "", 0.0, 0.0, false };
    const data::PropertyTable table = TransferFunctionCommands::encodeFilters({ known, unknown });
    EXPECT_EQ(headerOf(table), sixColumns);
    ASSERT_EQ(table.getRowCount(), 2u);
    Row cells;
    ASSERT_TRUE(table.getRow(0, cells));
    EXPECT_EQ(cells, (Row{ std::string("Cluster"), std::string("Shade"), std::string("P"), 1.5, 0.5, true }));
    ASSERT_TRUE(table.getRow(1, cells));
    // An unknown scope is written as empty text.
    EXPECT_EQ(cells[0], PrimitiveVariant(std::string()));

    acoustics::FilterDataSet decoded;
    // The two-row table still decodes here, to the first row's values.
    ASSERT_TRUE(TransferFunctionCommands::decodeFilterRow(table, decoded));
    EXPECT_EQ(decoded.scope, FilterScope::Cluster);
    EXPECT_EQ(decoded.type, "Shade");
    EXPECT_EQ(decoded.preset, "P");
    // Gain and delay come back through the codec exactly as encoded.
    EXPECT_EQ(decoded.gain, 1.5);
    EXPECT_EQ(decoded.delay, 0.5);
    EXPECT_TRUE(decoded.polarity);
}

TEST(UniversalFilterTable, ColumnsAreFoundByNameInAnyOrderAndCase)
{
    // The header names differ in order and letter case from the six expected ones, and each cell
    // sits under its own column.
    const data::PropertyTable table =
        filterTable({ { true, 2.0, 1.0, std::string("P"), std::string("T"), std::string("loudspeaker") } },
                    { "polarity", "DELAY", "Gain", "Preset", "Type", "scope" });
    acoustics::FilterDataSet decoded;
    ASSERT_TRUE(TransferFunctionCommands::decodeFilterRow(table, decoded));
    EXPECT_EQ(decoded.scope, FilterScope::Loudspeaker);
    // Gain and Delay are read by column name, not by position: their values here are the reverse
    // of their positions in the default header.
    EXPECT_EQ(decoded.gain, 1.0);
    EXPECT_EQ(decoded.delay, 2.0);
    EXPECT_TRUE(decoded.polarity);
}

} // namespace
} // namespace velmora::test
