/*
 * Checks HwcFileParser::readBeams against a manifest of generated beam files. For each file, the
 * test parses the main XML, finds Acoustical/Beams, and primes a loudspeaker with one algorithm
 * that has no table. It then reads the beams and compares the maximum beam count, the algorithm
 * list and every shelf-EQ table with the manifest. expectTable compares algorithm 3 as an EQSpiral
 * with four map levels and every other algorithm as an EQDataSpread keyed by shading. Each failure
 * names the file.
 */
#include "core/zip/ZipFile.h"
#include "hardware/database/HwcFileParser.h"
#include "hardware/model/XmlReading.h"
#include "hardware/model/EQDataSpiral.h"
#include "hardware/model/EQDataSpread.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include "GeneratedFiles.h"

#include <string>

using namespace velmora;
using test_support::filesDir;

namespace {

// Reads three columns starting at first, in the order low cut, tilt, boost or cut; a spiral row
// starts at column 4 and a spread row at column 2.
void expectRow(const acoustics::ShelfEQBaseData& got, const juce::var& row, int first, const std::string& where)
{
    EXPECT_DOUBLE_EQ(got.lowCutFreq, static_cast<double>(row[first])) << where;
    EXPECT_DOUBLE_EQ(got.tilt, static_cast<double>(row[first + 1])) << where;
    EXPECT_DOUBLE_EQ(got.boostOrCut, static_cast<double>(row[first + 2])) << where;
}

void expectTable(const acoustics::IShelfEQData* table, int algorithm, const juce::var& expect, const std::string& where)
{
    // A missing manifest entry means the algorithm is listed but the reader stored no table for
    // it.
    if (expect.isVoid())
    {
        EXPECT_EQ(table, nullptr) << where << " algorithm " << algorithm;
        return;
    }
    ASSERT_NE(table, nullptr) << where << " algorithm " << algorithm;
    const juce::var& rows = expect["rows"];
    if (algorithm == 3)
    {
        const auto* spiral = dynamic_cast<const acoustics::EQSpiral*>(table);
        ASSERT_NE(spiral, nullptr) << where;
        // Counts the innermost entries so that a table holding more rows than the manifest fails,
        // not only one holding fewer.
        std::size_t leaves = 0;
        for (const auto& [m, byIncident] : spiral->getTable())
            for (const auto& [i, byOpen] : byIncident)
                for (const auto& [o, byDistance] : byOpen)
                    leaves += byDistance.size();
        EXPECT_EQ(leaves, static_cast<std::size_t>(rows.size())) << where;
        // The first four columns are the keys of the four map levels; the integer key is widened
        // to uint64_t. A missing key makes at() throw, which fails the test.
        for (const auto& r : *rows.getArray())
            expectRow(spiral->getTable()
                          .at(static_cast<std::uint64_t>(static_cast<int>(r[0])))
                          .at(static_cast<double>(r[1]))
                          .at(static_cast<double>(r[2]))
                          .at(static_cast<double>(r[3])),
                      r, 4, where);
        return;
    }
    const auto* spread = dynamic_cast<const acoustics::EQDataSpread*>(table);
    ASSERT_NE(spread, nullptr) << where;
    // The manifest splits spread rows into "on" and "off", which map to shading keys 1 and 0; each
    // row's first two columns are the keys below that level.
    for (const auto& [key, shading] : { std::pair { "on", 1 }, { "off", 0 } })
        for (const auto& r : *rows[key].getArray())
            expectRow(spread->getTable()
                          .at(static_cast<std::uint8_t>(shading))
                          .at(static_cast<std::uint64_t>(static_cast<int>(r[0])))
                          .at(static_cast<double>(r[1])),
                      r, 2, where);
}

TEST(BeamReader, GeneratedBeamSectionsReadAsTheManifestSays)
{
    const std::pair<const char*, const char*> files[] = {
        { "full-load", "beams-max-only.bsf" },  { "full-load", "beams-empty.bsf" },
        { "full-load", "beams-bad-files.bsf" }, { "full-load", "beams-cluster-root.bsf" },
        { "library", "Lumo/Lumo-A1.bsf" },
    };
    for (const auto& [set, file] : files)
    {
        const std::string where = file;
        const juce::var manifest = test_support::manifest(set);
        // The expected beam data for this file's full load, found under the file's name in the
        // set's manifest.
        const juce::var& expect = manifest["files"][file]["full_load"]["beams"];
        ZipFile archive(filesDir + "/" + set + "/" + file);
        const auto root = test_support::mainXml(std::string(set) + "/" + file);
        ASSERT_NE(root, nullptr) << where;
        auto* beams = hwc::firstChild(hwc::firstChild(root.get(), "Acoustical"), "Beams");
        ASSERT_NE(beams, nullptr) << where;

        // What an earlier load left: algorithm 2 without a table.
        hardware::LoudspeakerImpl speaker;
        {
            // Ends this SpeakerFields before readBeams runs on the same speaker, so the reader
            // starts from a single table-less entry.
            hardware::LoudspeakerImpl::SpeakerFields fields(speaker);
            fields.algorithmTypes = { acoustics::BeamSteer::BeamAlgorithm::AsymmetricalSteer };
            fields.shelfEQData[acoustics::BeamSteer::BeamAlgorithm::AsymmetricalSteer] = nullptr;
        }
        HwcFileParser::readBeams(archive, root.get(), beams, &speaker);

        hardware::LoudspeakerImpl::SpeakerFields fields(speaker);
        // Passes through int because the manifest stores numbers as plain var values.
        EXPECT_EQ(fields.maxBeamsAllowed, static_cast<std::uint32_t>(static_cast<int>(expect["max_beams"]))) << where;
        // For these files the reader must leave the primed single algorithm and its single table
        // entry in place.
        if (expect.hasProperty("algorithms_unchanged"))
        {
            EXPECT_EQ(fields.algorithmTypes.size(), 1u) << where;
            EXPECT_EQ(fields.shelfEQData.size(), 1u) << where;
            continue;
        }
        // The enum values are turned into ints so the list compares directly with the manifest,
        // order included.
        std::vector<int> algorithms;
        for (auto a : fields.algorithmTypes)
            algorithms.push_back(static_cast<int>(a));
        std::vector<int> expected;
        for (const auto& a : *expect["algorithms"].getArray())
            expected.push_back(static_cast<int>(a));
        EXPECT_EQ(algorithms, expected) << where;
        auto* tables = expect["tables"].getDynamicObject();
        // Equal sizes, together with the lookup of each manifest key below, mean the reader stored
        // exactly the manifest's algorithms.
        ASSERT_EQ(fields.shelfEQData.size(), static_cast<std::size_t>(tables->getProperties().size())) << where;
        for (const auto& property : tables->getProperties())
        {
            // Each property name is the algorithm's number as text, such as "3".
            const int algorithm = property.name.toString().getIntValue();
            const auto found = fields.shelfEQData.find(static_cast<acoustics::BeamSteer::BeamAlgorithm>(algorithm));
            ASSERT_NE(found, fields.shelfEQData.end()) << where << " algorithm " << algorithm;
            expectTable(found->second.get(), algorithm, property.value, where);
        }
    }
}

// Passes when readBeams returns without a crash given no loudspeaker. The element serves as both
// root and beams, and the archive names a file that does not exist.
TEST(BeamReader, NullLoudspeakerIsIgnored)
{
    juce::XmlElement beams("Beams");
    ZipFile archive(filesDir + "/no-such-file.bsf");
    HwcFileParser::readBeams(archive, &beams, &beams, nullptr);
}

} // namespace
