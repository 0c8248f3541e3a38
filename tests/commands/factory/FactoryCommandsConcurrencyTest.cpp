/*
 * Checks the factory commands when one set of command objects is shared by several threads, the
 * way all connections share them. A hardware path Set loads the database folders. The catalogue
 * verbs may answer NotReady while that load runs, and must answer Ok once a Set has returned. The
 * tests race Sets against catalogue reads, and run two full loads of one loudspeaker model beside
 * a third reader, requiring each thread's answers to match its first. An empty folder is also
 * loaded, to check that the tables keep their headers and have no rows.
 */
#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "commands/factory/AccessoryCommands.h"
#include "commands/factory/ConnectionInfoCommands.h"
#include "commands/factory/FactoryAmpCommands.h"
#include "commands/factory/FamilyCommands.h"
#include "commands/factory/LoudspeakerCommands.h"
#include "commands/factory/LoudspeakerTypeCommands.h"
#include "commands/factory/PathCommands.h"
#include "commands/factory/VersionCommands.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/database/ChildProcess.h"

#include <gtest/gtest.h>

// The generated hardware folders.
#include "tests/hardware/database/GeneratedFiles.h"

#include <atomic>
#include <sstream>
#include <variant>
#include <filesystem>
#include <thread>

using namespace velmora;
using namespace velmora::commands::factory;

namespace {

using test_support::filesDir;

// The database folders load once per process: every case that loads them runs alone.
using test_support::runAlone;

// Sends one Set with only the HardwarePath key and returns its code; the reply is dropped.
ResultCodes setPath(PathCommands& command, const std::string& folder)
{
    data::Properties request;
    data::Properties response;
    request.add("HardwarePath", folder);
    return command.executeSet(request, response);
}

} // namespace

TEST(FactoryCommandTables, AnEmptyDatabaseKeepsTheTableHeaders)
{
    runAlone([] {
        namespace fs = std::filesystem;
        // The process id in the folder name keeps test processes that run in parallel from sharing
        // one empty folder.
        const fs::path empty = fs::temp_directory_path() / ("factory-empty-" + std::to_string(::getpid()));
        fs::create_directories(empty);
        PathCommands path;
        ASSERT_EQ(setPath(path, empty.string()), ResultCodes::Ok);
        data::Properties none;
        data::Properties response;
        // An empty database still answers Ok, and both version tables come back with their Name
        // and Version headers and no rows.
        ASSERT_EQ(VersionCommands().executeGetList(none, response), ResultCodes::Ok);
        for (const char* key : { "LoudspeakerVersions", "HardwareComponentVersions" })
        {
            data::PropertyTable table;
            ASSERT_TRUE(response.getValue(key, table)) << key;
            std::vector<std::string> header;
            table.getHeader(header);
            EXPECT_EQ(header, (std::vector<std::string>{ "Name", "Version" })) << key;
            EXPECT_EQ(table.getRowCount(), 0u);
        }
        data::Properties names;
        ASSERT_EQ(AccessoryCommands().executeGetList(none, names), ResultCodes::Ok);
        // The list starts with an entry, so a getValue that left it untouched could not pass the
        // emptiness check.
        std::vector<std::string> list{ "x" };
        ASSERT_TRUE(names.getValue("HardwareComponentNames", list));
        EXPECT_TRUE(list.empty());
        data::Properties amps;
        ASSERT_EQ(FactoryAmpCommands().executeGetList(none, amps), ResultCodes::Ok);
        ASSERT_TRUE(amps.getValue("AmpNames", list));
        // The amplifier names are expected even though the folder holds no library files.
        EXPECT_EQ(list, (std::vector<std::string>{ "Orvel-M", "Orvel-N" }));
        fs::remove_all(empty);
    });
}

// One command object of each kind serves every connection: path Set on one thread while the
// catalogue verbs run on another.
TEST(FactoryCommandConcurrency, PathSetAndCatalogueVerbsAtOnce)
{
    PathCommands path;
    FamilyCommands families;
    LoudspeakerCommands speakers;
    LoudspeakerTypeCommands speakerTypes;
    VersionCommands versionTable;
    FactoryAmpCommands amps;
    std::atomic<bool> setDone{ false };
    std::atomic<int> readyAnswers{ 0 };

    std::thread reader([&] {
        // The loop ends after twenty fully ready rounds or after twenty seconds, so a Set that
        // never completes cannot hang the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int afterReady = 0;
        while (afterReady < 20 && std::chrono::steady_clock::now() < deadline)
        {
            // Taken before the round: a round begun before the Set ended may see it not ready.
            const bool setEndedBefore = setDone;
            data::Properties request;
            request.add("LoudspeakerName", std::string("LA1"));
            data::Properties response;
            const Command* const commands[] = { &families, &speakers, &speakerTypes, &versionTable, &amps };
            bool allReady = true;
            for (const auto* command : commands)
            {
                const auto result = command->executeGetList(request, response);
                // Each verb may run before or after the load finishes, so both Ok and NotReady are
                // valid answers here.
                EXPECT_TRUE(result == ResultCodes::Ok || result == ResultCodes::NotReady);
                allReady = allReady && result == ResultCodes::Ok;
            }
            // Get by name reads the LA1 name from the same request and must follow the same
            // readiness rule.
            const auto byName = speakers.executeGet(request, response);
            EXPECT_TRUE(byName == ResultCodes::Ok || byName == ResultCodes::NotReady);
            // A round counts only if every verb was ready; a round that started after the Set
            // returned must be ready.
            if (allReady && byName == ResultCodes::Ok)
            {
                ++afterReady;
                ++readyAnswers;
            }
            else if (setEndedBefore)
                ADD_FAILURE() << "not ready after the Set";
        }
    });
    // setDone is raised after the first Set returns. A repeat of the same folder must then
    // succeed, and the same folder spelled with a trailing slash must be refused.
    std::thread writer([&] {
        EXPECT_EQ(setPath(path, filesDir + "/library"), ResultCodes::Ok);
        setDone = true;
        EXPECT_EQ(setPath(path, filesDir + "/library"), ResultCodes::Ok);
        EXPECT_EQ(setPath(path, filesDir + "/library/"), ResultCodes::Failed);
    });
    // A second writer on another connection naming the same folder at the same time.
    std::thread secondWriter([&] {
        // This Set races the first writer on the same folder and must also answer Ok.
        const auto result = setPath(path, filesDir + "/library");
        EXPECT_EQ(result, ResultCodes::Ok);
    });
    writer.join();
    secondWriter.join();
    reader.join();
    // At least one ready round shows that the reader saw the loaded database before its deadline.
    EXPECT_GT(readyAnswers.load(), 0);
}

namespace {

// The rows of a table as one text, to compare answers.
std::string tableText(const data::Properties& response, const char* key)
{
    // Cells are printed through std::visit and operator<<, each followed by a bar and each row by
    // a newline, so answers compare as plain strings. A missing table reads as a dash, unlike the
    // empty text of a table with no rows.
    data::PropertyTable table;
    if (!response.getValue(key, table))
        return "-";
    std::string text;
    for (std::size_t row = 0; row < table.getRowCount(); ++row)
    {
        data::PropertyTable::Row cells;
        table.getRow(row, cells);
        for (const auto& cell : cells)
            text += std::visit([](const auto& value) {
                std::ostringstream out;
                out << value;
                return out.str();
            }, cell) + "|";
        text += "\n";
    }
    return text;
}

} // namespace

// Two connections fully load one model at once (one through the amplifier table, one through the
// connection info and the factory), while a third reads the catalogue: every answer equals the
// first of its kind.
TEST(FactoryCommandConcurrency, TwoFullLoadsOfOneModelWhileTheCatalogueIsRead)
{
    PathCommands path;
    ASSERT_EQ(setPath(path, filesDir + "/library"), ResultCodes::Ok);
    FactoryAmpCommands amps;
    ConnectionInfoCommands connections;
    LoudspeakerCommands speakers;
    auto& factory = hardware::HardwareComponentFactory::instance();
    // The catalogue thread runs four times as many rounds, so its reads overlap both loads.
    constexpr int rounds = 6;

    // Each thread makes its own request, so no Properties object is shared between threads.
    const auto speakerRequest = [] {
        auto request = std::make_unique<data::Properties>();
        request->add("LoudspeakerName", std::string("Lumo-A1"));
        return request;
    };
    std::thread first([&] {
        const auto request = speakerRequest();
        std::string expected;
        for (int round = 0; round < rounds; ++round)
        {
            data::Properties response;
            ASSERT_EQ(amps.executeGet(*request, response), ResultCodes::Ok);
            const auto answer = tableText(response, "SupportedLoudspeakerTable");
            // The first answer a thread sees becomes its reference, and later rounds must match
            // it, so a model seen half loaded shows up as a different table.
            if (round == 0)
                expected = answer;
            EXPECT_EQ(answer, expected);
            // An instance kept for a while, so that loads from the cache and from the archive mix.
            const auto held = factory.getLoudspeaker("Lumo-A1", true);
            ASSERT_NE(held, nullptr);
        }
    });
    std::thread second([&] {
        const auto request = speakerRequest();
        std::string expected;
        for (int round = 0; round < rounds; ++round)
        {
            data::Properties response;
            ASSERT_EQ(connections.executeGetList(*request, response), ResultCodes::Ok);
            const auto answer = tableText(response, "ConnectionOptionTable");
            if (round == 0)
                expected = answer;
            EXPECT_EQ(answer, expected);
            // Each round checks that the LA1 instance comes back complete, with two
            // electro-acoustic map entries and component views, and that Lumo-A1 has three
            // amp-channel EQ presets.
            const auto speaker = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(factory.getLoudspeaker("LA1", true));
            ASSERT_NE(speaker, nullptr);
            EXPECT_EQ(speaker->getElectroAcousticMap()->size(), 2u);
            EXPECT_TRUE(speaker->hasComponentViews());
            EXPECT_EQ(factory.getEQPresets("Lumo-A1", acoustics::FilterScope::AmpChannel, "", false).size(), 3u);
        }
    });
    std::thread catalogue([&] {
        const auto request = speakerRequest();
        std::string expected;
        for (int round = 0; round < rounds * 4; ++round)
        {
            data::Properties response;
            // Description and channel count are joined into one text, so a single comparison
            // covers both; missing keys leave them empty and zero.
            ASSERT_EQ(speakers.executeGet(*request, response), ResultCodes::Ok);
            std::string description;
            std::uint32_t channels = 0;
            response.getValue("Description", description);
            response.getValue("SpeakerChannelCount", channels);
            const auto answer = description + "/" + std::to_string(channels);
            if (round == 0)
                expected = answer;
            EXPECT_EQ(answer, expected);
        }
    });
    first.join();
    second.join();
    catalogue.join();
}
