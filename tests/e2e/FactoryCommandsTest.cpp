/*
 * Starts a fresh server for each test and drives its factory subject against hardware-database
 * folders under filesDir and in temporary folders. A Set of the path property loads a library.
 * After that, GetList and Get query loudspeakers, accessories, families, types, versions,
 * amplifiers, options, predefined clusters, connection options and splays. Before any accepted
 * hardware Set, most of these catalogues answer NotReady, and a failing Set leaves them that way.
 * The helpers wrap session.call for this subject and read PropertyTable replies by header, cell
 * and row key. A peak-memory reading from /proc bounds the cost of loading hostile data.
 */
#include "CommandKeys.h"
#include "CommandSession.h"
#include "RunnerProcess.h"
#include "RunnerSuite.h"
#include "TestClient.h"

#include "api/data/PropertyTable.h"

#include "tests/hardware/database/GeneratedFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// Property numbers of the factory subject, sent as the property argument of call.
constexpr std::uint32_t accessory = 7, family = 8, loudspeaker = 9, versions = 10, accessoryType = 49,
                        loudspeakerType = 50, option = 73, amp = 76;

using test_support::filesDir;

// The database folders are fixed once per process: every test starts its own server.
class FactoryCommands : public RunnerPerTest
{
protected:
    // Every request goes to the factory subject. An empty fill sends the verb with no parameters,
    // which several tests use to get BadRequest.
    Reply call(std::uint32_t property, CommandId verb, const std::function<void(Params&)>& fill = {})
    {
        return session.call(factory, property, verb, fill);
    }
    // An empty optional leaves its key out of the request, so missing keys and wrong-typed keys
    // can be tested separately. The variant lets a value that is not a string be sent as a path.
    Reply setPaths(std::optional<PropertyVariant> hardware, std::optional<PropertyVariant> clusters = std::nullopt)
    {
        return call(pathProperty, CommandId::Set, [&](Params& p) {
            if (hardware)
                p.add("HardwarePath", *hardware);
            if (clusters)
                p.add("PredefinedClustersPath", *clusters);
        });
    }
    // Lists with GetList and returns the string vector under key. A failing result is reported
    // together with the key.
    std::vector<std::string> names(std::uint32_t property, const char* key,
                                   const std::function<void(Params&)>& fill = {})
    {
        const Reply reply = call(property, CommandId::GetList, fill);
        EXPECT_EQ(reply.result, 1u) << key;
        return reply.value<std::vector<std::string>>(key);
    }
    // Collects the column names in table order, so headers can be compared exactly.
    static std::vector<std::string> header(const data::PropertyTable& table)
    {
        std::vector<std::string> out;
        table.getHeader(out);
        return out;
    }
    // Looks up a cell by row and column name. When getCell returns false, the expectation fails
    // naming the column, and a value-initialized T is returned, such as 0 or an empty string.
    template <typename T>
    static T cell(const data::PropertyTable& table, std::size_t row, const char* column)
    {
        T out{};
        EXPECT_TRUE(table.getCell(row, column, out)) << column;
        return out;
    }
    // Row index by the text of the column.
    static std::map<std::string, std::size_t> rowsBy(const data::PropertyTable& table, const char* column)
    {
        std::map<std::string, std::size_t> rows;
        for (std::size_t row = 0; row < table.getRowCount(); ++row)
            rows[cell<std::string>(table, row, column)] = row;
        return rows;
    }

    // Built on the per-test client, so each test talks to its own server over its own session.
    CommandSession session{ client };
};

TEST_F(FactoryCommands, BeforeAnySetTheCatalogueIsNotReady)
{
    const Reply paths = call(pathProperty, CommandId::Get);
    ASSERT_EQ(paths.result, 1u);
    // Before any Set, both paths read back as empty strings, and the Get itself succeeds.
    EXPECT_EQ(paths.value<std::string>("HardwarePath"), "");
    EXPECT_EQ(paths.value<std::string>("PredefinedClustersPath"), "");
    // Every catalogue listed here waits for a hardware folder, and a NotReady reply carries no
    // name list.
    for (const auto property : { accessory, family, loudspeaker, versions, accessoryType, loudspeakerType, predefined, amp })
    {
        const Reply reply = call(property, CommandId::GetList);
        EXPECT_EQ(reply.result, code(ResultCodes::NotReady)) << property;
        EXPECT_FALSE(reply.has("LoudspeakerNames"));
    }
    EXPECT_EQ(call(loudspeaker, CommandId::Get, [](Params& p) { p.add("LoudspeakerName", std::string("Lumo-A1")); }).result,
              code(ResultCodes::NotReady));
    EXPECT_EQ(call(amp, CommandId::Get, [](Params& p) { p.add("AmpName", std::string("Orvel-M")); }).result,
              code(ResultCodes::NotReady));

    // The option catalogue exists from its first use: before any folder it is empty, not unready.
    EXPECT_EQ(call(option, CommandId::Get, [](Params& p) {
                  p.add("OptionPath", std::string("brask-s/hardware/horncert/h90"));
              }).result,
              code(ResultCodes::NotFound));
    const Reply noOptions = call(option, CommandId::GetList);
    ASSERT_EQ(noOptions.result, 1u);
    EXPECT_EQ(noOptions.value<data::PropertyTable>("OptionPaths").getRowCount(), 0u);
    // Filtering the empty option catalogue by a component answers NotFound, not an empty table.
    EXPECT_EQ(call(option, CommandId::GetList, [](Params& p) { p.add("HardwareComponentName", std::string("Brask-S")); })
                  .result,
              code(ResultCodes::NotFound));
}

TEST_F(FactoryCommands, TheSetLadderAndTheLibraryCatalogue)
{
    const std::string folder = filesDir + "/library";
    // The Set requests are refused in this order: no HardwarePath is BadRequest, a non-string is
    // InvalidArgument, and an empty path or a file instead of a folder is Failed.
    EXPECT_EQ(setPaths(std::nullopt).result, code(ResultCodes::BadRequest));
    EXPECT_EQ(setPaths(PropertyVariant(std::int32_t(5))).result, code(ResultCodes::InvalidArgument));
    EXPECT_EQ(setPaths(std::string("")).result, code(ResultCodes::Failed));
    EXPECT_EQ(setPaths(folder + "/Grid-L.bsf").result, code(ResultCodes::Failed));
    // A valid folder is accepted and echoed exactly as it was sent.
    const Reply accepted = setPaths(folder);
    ASSERT_EQ(accepted.result, 1u);
    EXPECT_EQ(accepted.value<std::string>("HardwarePath"), folder);
    // The same folder with a trailing slash is refused, while sending it again without the slash
    // succeeds.
    EXPECT_EQ(setPaths(folder + "/").result, code(ResultCodes::Failed));
    EXPECT_EQ(setPaths(folder).result, 1u);
    EXPECT_EQ(call(pathProperty, CommandId::Get).value<std::string>("HardwarePath"), folder);
    // A cluster folder that is not a folder fails after the hardware part.
    const Reply clustersRefused = setPaths(folder, filesDir + "/nothing-here");
    EXPECT_EQ(clustersRefused.result, code(ResultCodes::Failed));
    EXPECT_TRUE(clustersRefused.has("HardwarePath"));
    // A double as the cluster path is InvalidArgument, not Failed.
    EXPECT_EQ(setPaths(folder, PropertyVariant(1.0)).result, code(ResultCodes::InvalidArgument));

    // Names come in byte order: all capitalized names come before the lower-case ab and b.
    EXPECT_EQ(names(accessory, "HardwareComponentNames"),
              (std::vector<std::string>{ "B", "Grid-L", "NoPoints", "Pullback-P", "Strap-C", "Wedge-G", "ab", "b" }));
    EXPECT_EQ(names(loudspeaker, "LoudspeakerNames"),
              (std::vector<std::string>{ "Brask-S", "Fenn-A", "Lumo-A1", "Lumo-A2", "Lumo-A3" }));
    const auto families = names(family, "FamilyNames");
    // Only the order of the families and the presence of Lumo are checked, not the full list.
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    EXPECT_NE(std::find(families.begin(), families.end(), "Lumo"), families.end());

    // FamilyFilter: exact without Type, ignoring case with it.
    const auto lumoFilter = [](const char* text) { return [=](Params& p) { p.add("FamilyFilter", std::string(text)); }; };
    EXPECT_EQ(names(loudspeaker, "LoudspeakerNames", lumoFilter("Lumo")).size(), 3u);
    EXPECT_TRUE(names(loudspeaker, "LoudspeakerNames", lumoFilter("lumo")).empty());
    EXPECT_EQ(names(loudspeaker, "LoudspeakerNames", [](Params& p) {
                  p.add("FamilyFilter", std::string("LUMO"));
                  p.add("Type", std::string("PointSource"));
              }).size(),
              3u);
    // Type must be a known type name given as a string. An unknown name or an integer is refused.
    EXPECT_EQ(call(loudspeaker, CommandId::GetList, [](Params& p) { p.add("Type", std::string("speaker")); }).result,
              code(ResultCodes::InvalidArgument));
    EXPECT_EQ(call(loudspeaker, CommandId::GetList, [](Params& p) { p.add("Type", std::int32_t(1)); }).result,
              code(ResultCodes::InvalidArgument));
    const Reply badAccessoryFilter
        = call(accessory, CommandId::GetList, [](Params& p) { p.add("FamilyFilter", std::int32_t(1)); });
    EXPECT_EQ(badAccessoryFilter.result, code(ResultCodes::InvalidArgument));
    // The refused reply still carries an empty HardwareComponentNames list.
    EXPECT_TRUE(badAccessoryFilter.value<std::vector<std::string>>("HardwareComponentNames").empty());

    // Get by alias answers the registered name; an unknown model answers NotReady.
    const Reply byAlias = call(loudspeaker, CommandId::Get, [](Params& p) { p.add("LoudspeakerName", std::string("LA1")); });
    ASSERT_EQ(byAlias.result, 1u);
    EXPECT_EQ(byAlias.value<std::string>("Name"), "Lumo-A1");
    EXPECT_EQ(byAlias.value<std::uint32_t>("SpeakerChannelCount"), 3u);
    // An unknown loudspeaker answers NotReady rather than NotFound, and a missing name answers
    // BadRequest. The amp Get below differs on both points.
    EXPECT_EQ(call(loudspeaker, CommandId::Get, [](Params& p) { p.add("LoudspeakerName", std::string("Nope")); }).result,
              code(ResultCodes::NotReady));
    EXPECT_EQ(call(loudspeaker, CommandId::Get).result, code(ResultCodes::BadRequest));

    // Type tables and version tables in byte order with their headers.
    const Reply types = call(accessoryType, CommandId::GetList);
    ASSERT_EQ(types.result, 1u);
    const auto typeTable = types.value<data::PropertyTable>("ComponentTypes");
    EXPECT_EQ(header(typeTable), (std::vector<std::string>{ "Name", "Type" }));
    // 8 rows, the same count as the 8 accessory names above. The first row is B by byte order.
    ASSERT_EQ(typeTable.getRowCount(), 8u);
    EXPECT_EQ(cell<std::string>(typeTable, 0, "Name"), "B");
    const Reply lumoTypes = call(loudspeakerType, CommandId::GetList, lumoFilter("Lumo"));
    ASSERT_EQ(lumoTypes.result, 1u);
    const auto lumoTable = lumoTypes.value<data::PropertyTable>("ComponentTypes");
    ASSERT_EQ(lumoTable.getRowCount(), 3u);
    EXPECT_EQ(cell<std::string>(lumoTable, 0, "Name"), "Lumo-A1");
    EXPECT_EQ(cell<std::uint32_t>(lumoTable, 0, "Type"), 1u);
    const Reply versionReply = call(versions, CommandId::GetList);
    ASSERT_EQ(versionReply.result, 1u);
    // 5 rows, the same count as the 5 loudspeaker names. Only the header of the component version
    // table is checked.
    EXPECT_EQ(versionReply.value<data::PropertyTable>("LoudspeakerVersions").getRowCount(), 5u);
    EXPECT_EQ(header(versionReply.value<data::PropertyTable>("HardwareComponentVersions")),
              (std::vector<std::string>{ "Name", "Version" }));

    // Amplifiers.
    EXPECT_EQ(names(amp, "AmpNames"), (std::vector<std::string>{ "Orvel-M", "Orvel-N" }));
    const Reply small = call(amp, CommandId::Get, [](Params& p) { p.add("AmpName", std::string("Orvel-N")); });
    ASSERT_EQ(small.result, 1u);
    const auto smallTable = small.value<data::PropertyTable>("SupportedLoudspeakerTable");
    ASSERT_EQ(smallTable.getRowCount(), 4u);
    // Rows are found by name because table order is not checked. If Fenn-C is absent, at() throws
    // and the test fails. Fenn-C is not among the library's loudspeaker names, so this table does
    // not follow the library's model list.
    const auto fenn = rowsBy(smallTable, "LoudspeakerName").at("Fenn-C");
    EXPECT_EQ(cell<std::uint64_t>(smallTable, fenn, "LoudspeakersPerAmp"), 16u);
    // Loudspeaker channels per amp channel come as comma-joined text, for example a single 4 here
    // and 2,2,1,1 for Lumo-C1.
    EXPECT_EQ(cell<std::string>(smallTable, fenn, "LoudspeakerChannelsPerAmpChannel"), "4");
    EXPECT_EQ(cell<std::uint64_t>(smallTable, fenn, "AmpChannelCount"), 8u);
    EXPECT_EQ(cell<double>(smallTable, fenn, "InputGain"), 1.0);
    const Reply large = call(amp, CommandId::Get, [](Params& p) { p.add("AmpName", std::string("Orvel-M")); });
    const auto largeTable = large.value<data::PropertyTable>("SupportedLoudspeakerTable");
    ASSERT_EQ(largeTable.getRowCount(), 14u);
    EXPECT_EQ(cell<std::string>(largeTable, rowsBy(largeTable, "LoudspeakerName").at("Lumo-C1"),
                                "LoudspeakerChannelsPerAmpChannel"),
              "2,2,1,1");
    // An unknown amp is NotFound, a non-string AmpName is NotReady, and no AmpName at all is
    // InvalidArgument.
    EXPECT_EQ(call(amp, CommandId::Get, [](Params& p) { p.add("AmpName", std::string("Nope")); }).result,
              code(ResultCodes::NotFound));
    EXPECT_EQ(call(amp, CommandId::Get, [](Params& p) { p.add("AmpName", std::int32_t(3)); }).result,
              code(ResultCodes::NotReady));
    EXPECT_EQ(call(amp, CommandId::Get).result, code(ResultCodes::InvalidArgument));
}

TEST_F(FactoryCommands, OptionsOfTheLibrary)
{
    ASSERT_EQ(setPaths(filesDir + "/library").result, 1u);
    const Reply forward = call(option, CommandId::Get, [](Params& p) {
        p.add("OptionPath", std::string("Hardware/CardioidOrientation"));
        p.add("Name", std::string("Forward"));
        p.add("HardwareComponentName", std::string("Fenn-A"));
    });
    ASSERT_EQ(forward.result, 1u);
    // The option was sent as Forward and Hardware/CardioidOrientation, and the reply answers
    // lower-cased Name and Type. So lookup ignores case, and replies are lower-cased.
    EXPECT_EQ(forward.value<std::string>("Name"), "forward");
    EXPECT_EQ(forward.value<std::string>("Type"), "cardioidorientation");
    // A component prefix inside OptionPath, with no HardwareComponentName, is not found.
    EXPECT_EQ(call(option, CommandId::Get, [](Params& p) {
                  p.add("OptionPath", std::string("fenn-a/hardware/cardioidorientation"));
              }).result,
              code(ResultCodes::NotFound));
    EXPECT_EQ(call(option, CommandId::Get).result, code(ResultCodes::BadRequest));

    const Reply twice = call(option, CommandId::GetList, [](Params& p) {
        p.add("HardwareComponentName", std::string("Fenn-A"));
        // Naming the same path twice gives two copies of its rows: 4 rows in all, where row 2 is
        // again the forward option.
        p.add("OptionPaths", std::vector<std::string>{ "hardware/cardioidorientation", "hardware/cardioidorientation" });
    });
    ASSERT_EQ(twice.result, 1u);
    const auto table = twice.value<data::PropertyTable>("OptionPaths");
    ASSERT_EQ(table.getRowCount(), 4u);
    EXPECT_EQ(cell<std::string>(table, 0, "HardwareComponentName"), "Fenn-A");
    EXPECT_EQ(cell<std::string>(table, 0, "OptionPath"), "hardware/cardioidorientation");
    EXPECT_EQ(cell<std::string>(table, 0, "Name"), "forward");
    EXPECT_TRUE(cell<bool>(table, 0, "IsDefault"));
    EXPECT_EQ(cell<std::string>(table, 2, "Name"), "forward");

    const Reply all = call(option, CommandId::GetList);
    ASSERT_EQ(all.result, 1u);
    const auto rows = all.value<data::PropertyTable>("OptionPaths");
    std::set<std::string> components;
    for (std::size_t row = 0; row < rows.getRowCount(); ++row)
        components.insert(cell<std::string>(rows, row, "HardwareComponentName"));
    // The component appears in the full list under exactly one spelling, whichever case that is.
    EXPECT_EQ(components.count("fenn-a") + components.count("Fenn-A"), 1u);
    EXPECT_EQ(call(option, CommandId::GetList, [](Params& p) { p.add("HardwareComponentName", std::string("Nope")); })
                  .result,
              code(ResultCodes::NotFound));
}

TEST_F(FactoryCommands, HiddenOptionsAreNeverShown)
{
    ASSERT_EQ(setPaths(filesDir + "/library").result, 1u);
    // Wraps an optional extra filler so every request names Brask-S. An empty filler adds nothing
    // else.
    const auto onBrask = [](std::function<void(Params&)> more) {
        return [more](Params& p) {
            p.add("HardwareComponentName", std::string("Brask-S"));
            if (more)
                more(p);
        };
    };
    // Gets one option by path and name on Brask-S and returns only the result code.
    const auto get = [&](const char* path, const char* name) {
        return call(option, CommandId::Get, onBrask([=](Params& p) {
                        p.add("OptionPath", std::string(path));
                        p.add("Name", std::string(name));
                    }))
            .result;
    };
    EXPECT_EQ(get("hardware/horncert", "h60"), 1u) << "a visible option of the same component";
    // Options under servicehorn are not found in any case and under either path form.
    EXPECT_EQ(get("hardware/servicehorn", "h120"), code(ResultCodes::NotFound));
    EXPECT_EQ(get("Hardware/ServiceHorn", "V40"), code(ResultCodes::NotFound));
    EXPECT_EQ(call(option, CommandId::Get, [](Params& p) {
                  p.add("OptionPath", std::string("brask-s/hardware/servicehorn/h120"));
              }).result,
              code(ResultCodes::NotFound));

    // Lists options, requires success, and turns each row into path/name for comparison.
    const auto listed = [&](const std::function<void(Params&)>& fill) {
        const Reply reply = call(option, CommandId::GetList, fill);
        EXPECT_EQ(reply.result, 1u);
        const auto table = reply.value<data::PropertyTable>("OptionPaths");
        std::vector<std::string> rows;
        for (std::size_t row = 0; row < table.getRowCount(); ++row)
            rows.push_back(cell<std::string>(table, row, "OptionPath") + "/" + cell<std::string>(table, row, "Name"));
        return rows;
    };
    // The visible options in their expected list order, with h90 before h60.
    const std::vector<std::string> visible{ "hardware/horncert/h90", "hardware/horncert/h60" };
    EXPECT_EQ(listed(onBrask({})), visible);
    // Filtering by the parent path, or by a path list that also names hidden paths, gives exactly
    // the two visible options.
    EXPECT_EQ(listed(onBrask([](Params& p) { p.add("OptionPath", std::string("hardware")); })), visible);
    EXPECT_EQ(listed(onBrask([](Params& p) {
                  p.add("OptionPaths", std::vector<std::string>{ "hardware/servicehorn", "hardware",
                                                                 "hardware/servicehorn/v40" });
              })),
              visible);
    // A hidden path lists nothing: a reply holding an empty table.
    for (const char* path : { "hardware/servicehorn", "HARDWARE/servicehorn/h120" })
        EXPECT_TRUE(listed(onBrask([=](Params& p) { p.add("OptionPath", std::string(path)); })).empty()) << path;
    // With no filler at all, the full list over every component holds no servicehorn row.
    for (const auto& row : listed({}))
        EXPECT_EQ(row.find("servicehorn"), std::string::npos) << row;
}

TEST_F(FactoryCommands, RepliesHoldingEmptyTablesAreRead)
{
    // Named after the server's pid so that concurrent runs do not share the folder.
    const fs::path empty = fs::temp_directory_path() / ("hwdb-empty-" + std::to_string(runner->getPid()));
    fs::create_directories(empty);
    ASSERT_EQ(setPaths(empty.string()).result, 1u);
    // Removed right after the accepted Set. The lists below still answer success, with empty
    // tables.
    fs::remove_all(empty);

    const Reply versionReply = call(versions, CommandId::GetList);
    ASSERT_EQ(versionReply.result, 1u);
    for (const char* key : { "LoudspeakerVersions", "HardwareComponentVersions" })
    {
        EXPECT_TRUE(versionReply.has(key)) << key;
        EXPECT_EQ(versionReply.value<data::PropertyTable>(key).getRowCount(), 0u) << key;
    }
    for (const auto property : { accessoryType, loudspeakerType })
    {
        const Reply types = call(property, CommandId::GetList);
        ASSERT_EQ(types.result, 1u) << property;
        EXPECT_EQ(types.value<data::PropertyTable>("ComponentTypes").getRowCount(), 0u) << property;
    }
    // Both amplifiers are listed even over an empty hardware folder.
    EXPECT_EQ(names(amp, "AmpNames"), (std::vector<std::string>{ "Orvel-M", "Orvel-N" }));
}

TEST_F(FactoryCommands, AFamilyFilterMatchingNothingListsAnEmptyTable)
{
    ASSERT_EQ(setPaths(filesDir + "/library").result, 1u);
    for (const auto property : { accessoryType, loudspeakerType })
    {
        // Lower-case lumo without Type is an exact filter, so it matches nothing and gives an
        // empty table with success.
        const Reply none = call(property, CommandId::GetList, [](Params& p) { p.add("FamilyFilter", std::string("lumo")); });
        ASSERT_EQ(none.result, 1u) << property;
        EXPECT_EQ(none.value<data::PropertyTable>("ComponentTypes").getRowCount(), 0u) << property;
    }
    // The next reply on the same connection is read whole: the empty table took its bytes only.
    const Reply lumo = call(loudspeakerType, CommandId::GetList, [](Params& p) { p.add("FamilyFilter", std::string("Lumo")); });
    ASSERT_EQ(lumo.result, 1u);
    EXPECT_EQ(lumo.value<data::PropertyTable>("ComponentTypes").getRowCount(), 3u);
}

TEST_F(FactoryCommands, DamagedArchivesAreReportedWhileTheScanGoesOn)
{
    const std::string folder = filesDir + "/damaged";
    // The Set succeeds despite the damaged archives. Each damaged file is reported on the server's
    // standard error by the end of its path.
    ASSERT_EQ(setPaths(folder).result, 1u);
    for (const char* file : { "no-main.bsf", "empty-main.bsf", "lower-main.bsf", "not-xml.bsf", "root-cluster.bsf",
                              "text-only.bsf", "not-a-zip.bsf", "truncated.bsf", "too-deep.bsf", "oversize-recorded.bsf",
                              "oversize-inflated.bsf" })
        EXPECT_TRUE(runner->waitForStandardError("/" + std::string(file)
                                                 + "' file format does not match or is corrupted.\n"))
            << file;
    std::vector<std::string> all = names(loudspeaker, "LoudspeakerNames");
    const auto others = names(accessory, "HardwareComponentNames");
    // Only 3 components in this folder load, counted across loudspeakers and accessories.
    EXPECT_EQ(all.size() + others.size(), 3u);
}

TEST_F(FactoryCommands, ReaderErrorsFailTheSetAndTheConnectionServesOn)
{
    // Each of these folders makes the whole Set fail, with no HardwarePath echo. The catalogue
    // stays NotReady, while the path Get still answers on the same connection.
    for (const char* set : { "error-unnamed-option", "error-friendly-names", "error-duplicate-connection" })
    {
        const Reply reply = setPaths(filesDir + "/" + set);
        EXPECT_EQ(reply.result, code(ResultCodes::Failed)) << set;
        EXPECT_FALSE(reply.has("HardwarePath")) << set;
        EXPECT_EQ(call(pathProperty, CommandId::Get).result, 1u);
        EXPECT_EQ(call(family, CommandId::GetList).result, code(ResultCodes::NotReady));
    }
}

TEST_F(FactoryCommands, OnlyTheClusterFolderAndItsList)
{
    // Copied to a per-process temporary folder because the test deletes a file from it.
    const fs::path copy = fs::temp_directory_path() / ("predefined-" + std::to_string(runner->getPid()));
    // Cleared first so that a leftover copy with the same name cannot collide with the fresh one.
    fs::remove_all(copy);
    fs::copy(filesDir + "/predefined", copy, fs::copy_options::recursive);

    // Without HardwarePath the Set is BadRequest. Yet the cluster path is echoed and is used by
    // the cluster lists below, while the hardware catalogue stays NotReady.
    const Reply onlyClusters = setPaths(std::nullopt, copy.string());
    EXPECT_EQ(onlyClusters.result, code(ResultCodes::BadRequest));
    EXPECT_EQ(onlyClusters.value<std::string>("PredefinedClustersPath"), copy.string());
    EXPECT_EQ(call(family, CommandId::GetList).result, code(ResultCodes::NotReady));

    const auto typeFilter = [](PropertyVariant type) { return [=](Params& p) { p.add("Type", type); }; };
    // Type filters: 8, 0 and a string are refused, 3 matches nothing, and 2 matches one row.
    EXPECT_EQ(call(predefined, CommandId::GetList, typeFilter(std::int64_t(8))).result, code(ResultCodes::InvalidArgument));
    EXPECT_EQ(call(predefined, CommandId::GetList, typeFilter(std::int64_t(0))).result, code(ResultCodes::InvalidArgument));
    EXPECT_EQ(call(predefined, CommandId::GetList, typeFilter(std::string("1"))).result,
              code(ResultCodes::InvalidArgument));
    const Reply noMatch = call(predefined, CommandId::GetList, typeFilter(std::int64_t(3)));
    EXPECT_EQ(noMatch.result, 1u);
    // A filter that matches nothing answers success without the table key, unlike the empty tables
    // of the other catalogues.
    EXPECT_FALSE(noMatch.has("PredefinedClusterTable"));
    const Reply subs = call(predefined, CommandId::GetList, typeFilter(std::int64_t(2)));
    ASSERT_EQ(subs.result, 1u);
    EXPECT_EQ(subs.value<data::PropertyTable>("PredefinedClusterTable").getRowCount(), 1u);

    // Deleting a file after the Set drops its row, so the folder is read again on each list
    // request.
    fs::remove(copy / "grid-three.xml");
    const Reply all = call(predefined, CommandId::GetList);
    ASSERT_EQ(all.result, 1u);
    const auto table = all.value<data::PropertyTable>("PredefinedClusterTable");
    EXPECT_EQ(header(table), (std::vector<std::string>{ "Name", "Family", "Type", "ConfigurationName", "Description" }));
    const auto rows = rowsBy(table, "Name");
    EXPECT_EQ(rows.count("Padded Name"), 1u);
    EXPECT_EQ(rows.count("Lumo Grid 3"), 0u);
    EXPECT_EQ(rows.count("Upper Case Extension"), 1u);
    EXPECT_EQ(rows.count("Lower Root"), 1u);
    // 10 rows remain once grid-three.xml is gone.
    EXPECT_EQ(table.getRowCount(), 10u);
    EXPECT_EQ(cell<std::string>(table, rows.at("Fenn Cardioid"), "ConfigurationName"), "GROUND");
    fs::remove_all(copy);
}

TEST_F(FactoryCommands, AClusterFolderWithoutFilesListsNothing)
{
    const fs::path empty = fs::temp_directory_path() / ("predefined-empty-" + std::to_string(runner->getPid()));
    fs::create_directories(empty);
    ASSERT_EQ(setPaths(filesDir + "/library", empty.string()).result, 1u);
    // A cluster folder that exists but holds no files is accepted, yet its list answers NotReady.
    // The same folder with a trailing slash is Failed.
    EXPECT_EQ(call(predefined, CommandId::GetList).result, code(ResultCodes::NotReady));
    EXPECT_EQ(setPaths(filesDir + "/library", empty.string() + "/").result, code(ResultCodes::Failed));
    fs::remove_all(empty);
}

} // namespace
} // namespace velmora::test

namespace velmora::test {
namespace {

// Property numbers for splay options and connection info, used as the property argument of call.
constexpr std::uint32_t splay = 30, connectionInfo = 70;
using Filler = std::function<void(Params&)>;

// Peak resident memory of the process in KiB.
long peakMemoryKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // Scans for the VmHWM line. The rfind at 0 tests for the prefix, and stol skips the spaces
    // after the tag and stops at the unit, so "VmHWM:   123456 kB" gives 123456.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    // -1 when the file cannot be read or has no VmHWM line.
    return -1;
}

Filler text(const char* key, std::string value)
{
    // The key pointer is copied, so it must stay valid until the filler runs, as string literals
    // do.
    return [=](Params& p) { p.add(key, value); };
}

TEST_F(FactoryCommands, AmplifiersOfALoudspeaker)
{
    ASSERT_EQ(setPaths(filesDir + "/library").result, 1u);
    // Get on amp with LoudspeakerName instead of AmpName answers rows that pair amplifiers with
    // that loudspeaker.
    const Reply a2 = call(amp, CommandId::Get, text("LoudspeakerName", "Lumo-A2"));
    ASSERT_EQ(a2.result, 1u);
    const auto table = a2.value<data::PropertyTable>("SupportedLoudspeakerTable");
    ASSERT_EQ(table.getRowCount(), 1u);
    data::PropertyTable::Row row;
    ASSERT_TRUE(table.getRow(0, row));
    // A whole row is compared in column order. Counts are unsigned 64-bit and the gain is a
    // double, so each expected value is typed to match.
    EXPECT_EQ(row, (data::PropertyTable::Row{ std::string("Orvel-M"), std::string("Lumo-A2"), std::uint64_t(4), 1.0,
                                              std::string("3 Way Active"), std::uint64_t(4), std::string("4,4,2,2") }));

    // An alias finds the configuration of the registered name; the row keeps the text sent.
    const Reply alias = call(amp, CommandId::Get, text("LoudspeakerName", "LA1"));
    ASSERT_EQ(alias.result, 1u);
    const auto aliasTable = alias.value<data::PropertyTable>("SupportedLoudspeakerTable");
    ASSERT_EQ(aliasTable.getRowCount(), 1u);
    EXPECT_EQ(cell<std::string>(aliasTable, 0, "LoudspeakerName"), "LA1");
    EXPECT_EQ(cell<std::string>(aliasTable, 0, "LoudspeakerChannelsPerAmpChannel"), "4,4,2,2");

    // A loudspeaker that no amplifier supports answers success with an empty table. An unknown
    // name is NotFound, and a non-string is NotReady.
    const Reply outside = call(amp, CommandId::Get, text("LoudspeakerName", "Fenn-A"));
    EXPECT_EQ(outside.result, 1u);
    EXPECT_EQ(outside.value<data::PropertyTable>("SupportedLoudspeakerTable").getRowCount(), 0u);
    EXPECT_EQ(call(amp, CommandId::Get, [](Params& p) { p.add("LoudspeakerName", std::int64_t(7)); }).result,
              code(ResultCodes::NotReady));
    EXPECT_EQ(call(amp, CommandId::Get, text("LoudspeakerName", "Nope")).result, code(ResultCodes::NotFound));
}

TEST_F(FactoryCommands, AFullLoadThatFailsAnswersFailedAndTheConnectionServesOn)
{
    // The hostile library is accepted at Set. Its problems show only when a model's data is
    // requested.
    ASSERT_EQ(setPaths(filesDir + "/hostile-library").result, 1u);
    // Peak memory of the server process before the loop.
    const long before = peakMemoryKiB(runner->getPid());
    // Every hostile data set is answered, within bounded memory; the 91 degree polar fails.
    for (int i = 0; i < 14; ++i)
    {
        char name[16];
        // %02d pads to two digits, giving Hostile-00 to Hostile-13. The 16 bytes hold the 10
        // characters and the terminator.
        std::snprintf(name, sizeof name, "Hostile-%02d", i);
        const Reply reply = call(amp, CommandId::Get, text("LoudspeakerName", name));
        EXPECT_TRUE(reply.result == 1u || reply.result == code(ResultCodes::Failed)) << name << " " << reply.result;
    }
    // Peak growth must stay under 64 * 1024 KiB, that is 64 MiB, across all 14 requests.
    EXPECT_LT(peakMemoryKiB(runner->getPid()) - before, 64 * 1024);
    const Reply failed = call(amp, CommandId::Get, text("LoudspeakerName", "Hostile-12"));
    EXPECT_EQ(failed.result, code(ResultCodes::Failed));
    EXPECT_FALSE(failed.has("SupportedLoudspeakerTable"));
    EXPECT_TRUE(runner->waitForStandardError("Invalid arguments Polar::ctor\n"));
    // The model whose load failed also fails its connection info. The sound Calm-L model still
    // answers both of its requests afterwards.
    EXPECT_EQ(call(connectionInfo, CommandId::GetList, text("LoudspeakerName", "Hostile-12")).result,
              code(ResultCodes::Failed));
    EXPECT_EQ(call(amp, CommandId::Get, text("LoudspeakerName", "Calm-L")).result, 1u);
    EXPECT_EQ(call(splay, CommandId::GetList, text("Name", "Calm-L")).result, 1u);
}

TEST_F(FactoryCommands, ConnectionInfoOfTheLibrary)
{
    EXPECT_EQ(call(connectionInfo, CommandId::GetList, text("LoudspeakerName", "Lumo-A1")).result,
              code(ResultCodes::NotReady));
    ASSERT_EQ(setPaths(filesDir + "/library").result, 1u);
    const Reply reply = call(connectionInfo, CommandId::GetList, text("LoudspeakerName", "Lumo-A1"));
    ASSERT_EQ(reply.result, 1u);
    const auto table = reply.value<data::PropertyTable>("ConnectionOptionTable");
    EXPECT_EQ(header(table), (std::vector<std::string>{ "Connection", "Position", "ConnectionOption", "FriendlyName",
                                                        "ConnectionOptionIsAllowed", "ConnectionOptionIsDefault",
                                                        "OpenPickPoints", "DefaultPickPoints" }));
    // Joint, then its options in file order; the self-stacking joint's inverse at Above comes from
    // the scan.
    std::vector<std::string> rows;
    // Each row is written as Connection@Position:ConnectionOption, so a joint row ends in a bare
    // colon.
    for (std::size_t row = 0; row < table.getRowCount(); ++row)
        rows.push_back(cell<std::string>(table, row, "Connection") + "@"
                       + std::to_string(cell<std::uint64_t>(table, row, "Position")) + ":"
                       + cell<std::string>(table, row, "ConnectionOption"));
    EXPECT_EQ(rows, (std::vector<std::string>{ "Lumo-A1@2:", "Lumo-A1@819:Splay0", "Lumo-A1@2:Splay5", "Grid-L@1:",
                                               "Grid-L@1:Rigid", "Lumo-A1@1:", "Lumo-A1@819:Splay0", "Lumo-A1@1:Splay5" }));
    EXPECT_EQ(cell<std::string>(table, 0, "FriendlyName"), "Stack");
    EXPECT_FALSE(cell<bool>(table, 0, "ConnectionOptionIsAllowed")) << "an option is required";
    EXPECT_FALSE(cell<bool>(table, 0, "ConnectionOptionIsDefault"));
    // Pick points are comma-joined names: B and a here.
    EXPECT_EQ(cell<std::string>(table, 0, "OpenPickPoints"), "B,a");
    EXPECT_EQ(cell<std::string>(table, 0, "DefaultPickPoints"), "B,a");
    EXPECT_TRUE(cell<bool>(table, 1, "ConnectionOptionIsDefault"));
    EXPECT_FALSE(cell<bool>(table, 2, "ConnectionOptionIsDefault"));
    EXPECT_EQ(cell<std::string>(table, 1, "FriendlyName"), "0 deg");
    EXPECT_EQ(cell<std::string>(table, 3, "FriendlyName"), "Lumo box") << "the grid's name for the joint, by the scan";
    EXPECT_TRUE(cell<bool>(table, 3, "ConnectionOptionIsDefault"));
    EXPECT_EQ(cell<std::string>(table, 4, "OpenPickPoints"), "B") << "Rigid masks a";
    EXPECT_EQ(cell<std::string>(table, 4, "DefaultPickPoints"), "B,a");

    // An accessory name alone is accepted too. The test checks only that the table is not empty.
    const Reply grid = call(connectionInfo, CommandId::GetList, text("AccessoryName", "Grid-L"));
    ASSERT_EQ(grid.result, 1u);
    EXPECT_GE(grid.value<data::PropertyTable>("ConnectionOptionTable").getRowCount(), 1u);

    const auto both = [](Params& p) {
        p.add("LoudspeakerName", std::string("Lumo-A1"));
        p.add("AccessoryName", std::string("Grid-L"));
    };
    const auto extra = [](Params& p) {
        p.add("LoudspeakerName", std::string("Lumo-A1"));
        p.add("Other", std::int64_t(1));
    };
    const auto numberOnly = [](Params& p) { p.add("AccessoryName", std::int64_t(1)); };
    // Exactly one of LoudspeakerName or AccessoryName, given as a string and with no other key, is
    // accepted. Both names, an extra key, a number alone and nothing at all are each
    // InvalidArgument.
    for (const auto& fill : { Filler(both), Filler(extra), Filler(numberOnly), Filler() })
        EXPECT_EQ(call(connectionInfo, CommandId::GetList, fill).result, code(ResultCodes::InvalidArgument));
    // A loudspeaker name sent as AccessoryName is not found.
    EXPECT_EQ(call(connectionInfo, CommandId::GetList, text("AccessoryName", "Lumo-A1")).result,
              code(ResultCodes::NotFound));
}

TEST_F(FactoryCommands, APickPointWithACommaWarnsWithTheWholeTable)
{
    ASSERT_EQ(setPaths(filesDir + "/full-load-commands").result, 1u);
    const Reply reply = call(connectionInfo, CommandId::GetList, text("AccessoryName", "Comma-G"));
    // A pick point holding a comma still yields the full table, answered OkWithWarning rather than
    // success.
    ASSERT_EQ(reply.result, code(ResultCodes::OkWithWarning));
    const auto table = reply.value<data::PropertyTable>("ConnectionOptionTable");
    ASSERT_EQ(table.getRowCount(), 2u) << "the joint and its inverse from the scan";
    EXPECT_EQ(cell<std::string>(table, 0, "OpenPickPoints"), "P,1,Q");
    EXPECT_EQ(cell<std::string>(table, 0, "DefaultPickPoints"), "P,1");

    // Two files of one name with different families: the full load meets the other file.
    EXPECT_EQ(call(splay, CommandId::GetList, text("Name", "Twin-L")).result, 1u);
    EXPECT_EQ(call(splay, CommandId::GetList, text("Name", "Twin-G")).result, 1u);
    // Both mismatches are reported on standard error. If one is missing, the whole error text is
    // shown.
    EXPECT_TRUE(runner->waitForStandardError("Mismatching bsf file to speaker\n")) << runner->standardError();
    EXPECT_TRUE(runner->waitForStandardError("Mismatching bsf file to hardware component\n"))
        << runner->standardError();
}

TEST_F(FactoryCommands, SplayOptionsByMode)
{
    // Before any Set, the splay list answers InternalError, not the NotReady of the other
    // catalogues.
    EXPECT_EQ(call(splay, CommandId::GetList, text("Name", "Lumo-A1")).result, code(ResultCodes::InternalError));
    ASSERT_EQ(setPaths(filesDir + "/library").result, 1u);
    const Reply hardpin = call(splay, CommandId::GetList, [](Params& p) {
        p.add("Name", std::string("Lumo-A1"));
        p.add("SplayMode", std::string("HardPin"));
    });
    ASSERT_EQ(hardpin.result, 1u);
    const auto table = hardpin.value<data::PropertyTable>("Splay");
    EXPECT_EQ(header(table), (std::vector<std::string>{ "SplayMode", "Splay" }));
    std::set<std::string> names;
    for (std::size_t row = 0; row < table.getRowCount(); ++row)
    {
        // The mode in each row comes back lower-cased, although HardPin was sent.
        EXPECT_EQ(cell<std::string>(table, row, "SplayMode"), "hardpin");
        names.insert(cell<std::string>(table, row, "Splay"));
    }
    EXPECT_EQ(names, (std::set<std::string>{ "1", "2" }));

    // An alias with no SplayMode lists every mode: 4 rows.
    const Reply all = call(splay, CommandId::GetList, text("Name", "LA1"));
    ASSERT_EQ(all.result, 1u);
    EXPECT_EQ(all.value<data::PropertyTable>("Splay").getRowCount(), 4u);
    // A mode name with no splays gives an empty table and success.
    const Reply none = call(splay, CommandId::GetList, [](Params& p) {
        p.add("Name", std::string("Lumo-A1"));
        p.add("SplayMode", std::string("none"));
    });
    EXPECT_EQ(none.result, 1u);
    EXPECT_EQ(none.value<data::PropertyTable>("Splay").getRowCount(), 0u);
    // A Name sent as a number is refused, an unknown name is NotFound, and no Name at all is
    // BadRequest.
    EXPECT_EQ(call(splay, CommandId::GetList, [](Params& p) { p.add("Name", std::int64_t(3)); }).result,
              code(ResultCodes::InvalidArgument));
    EXPECT_EQ(call(splay, CommandId::GetList, text("Name", "Nope")).result, code(ResultCodes::NotFound));
    EXPECT_EQ(call(splay, CommandId::GetList).result, code(ResultCodes::BadRequest));
}

} // namespace
} // namespace velmora::test
