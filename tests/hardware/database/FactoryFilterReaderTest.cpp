/*
 * Checks how product EQ transfer-function entries are read from a zipped archive and filed as
 * presets, and compares each result with the generated manifest. The first test reads each listed
 * entry on its own through loadProductEQ. readFactoryFilters walks the
 * Acoustical/FactoryFilters/Scopes tree of Main.xml and hands every preset to assignProductEQData
 * with one shared sequence counter. The remaining tests build Preset elements by hand to probe
 * clamping, cluster ranges and refusals. The counter, passed by reference, should advance by one
 * for each filed preset and not move for a refused one.
 */
#include "core/zip/ZipFile.h"
#include "hardware/database/HwcFileParser.h"
#include "hardware/model/XmlReading.h"
#include "hardware/model/ElectroAcousticData.h"
#include "hardware/model/UniversalFilter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include "GeneratedFiles.h"

#include <cmath>
#include <string>

using namespace velmora;
using test_support::filesDir;

namespace {

// Level in dB and phase in degrees of point k of a response held as power and phase.
std::pair<double, double> point(const measurement::FrequencyResponse& response, std::size_t k)
{
    // The first component is read as power, so 10·log10 gives dB: a power of 100 gives 20 dB, and
    // a power of 0 gives -inf. The second component is in radians, and the factor is degrees per
    // radian, so π becomes 180°.
    return { 10.0 * std::log10(response.response.first[k]), response.response.second[k] * 57.29577951308232 };
}

// Each property of the manifest's "cases" object names an archive entry and says how its read
// should turn out: whether it is filed and, if so, either a constant level and phase or a list of
// points.
TEST(FactoryFilterReader, TransferFunctionEntriesReadAsTheManifestSays)
{
    // The manifest entry for tf-cases.bsf also holds the "axis" values that are compared after the
    // loop.
    const juce::var manifest = test_support::manifest("binary")["files"]["tf-cases.bsf"];
    ZipFile archive(filesDir + "/binary/tf-cases.bsf");
    // getDynamicObject() is dereferenced without a check, so "cases" must be a JSON object in the
    // manifest.
    for (const auto& property : manifest["cases"].getDynamicObject()->getProperties())
    {
        const std::string entry = property.name.toString().toStdString();
        const juce::var& expect = property.value;
        acoustics::UniversalFilter filter;
        // A fresh filter for each entry, so a response from an earlier entry cannot reach this
        // entry's checks.
        const bool filed = HwcFileParser::loadProductEQ(archive.createStreamForEntry(entry), filter);
        // Every entry is checked, so one wrong entry does not hide the others.
        EXPECT_EQ(filed, static_cast<bool>(expect["filed"])) << entry;
        // When filing disagrees with the manifest, the value checks below have nothing valid to
        // compare, so the loop goes on to the next entry.
        if (filed != static_cast<bool>(expect["filed"]))
            continue;
        if (!filed)
        {
            // A refused entry may leave the filter with no frequencies, with no values, or with
            // the full 4097-point axis; any other state fails.
            EXPECT_TRUE(filter.getResponse().freqs.size() == 0 || filter.getResponse().response.first.size() == 0
                        || filter.getResponse().freqs.size() == 4097)
                << entry;
            continue;
        }
        const auto response = filter.getResponse();
        // ASSERT ends the whole test here, because the indexing below reaches point 4096 and needs
        // all 4097 points.
        ASSERT_EQ(response.freqs.size(), 4097u) << entry;
        EXPECT_EQ(response.response.form, acoustics::Complex::Normal) << entry;
        // A filter filed from a transfer-function entry is expected to report its basis as not
        // valid.
        EXPECT_FALSE(filter.isBasisValid()) << entry;
        // Constant-response case: the same level and phase are checked at the first, second,
        // middle and last points.
        if (expect.hasProperty("magnitude_db"))
            for (std::size_t k : { 0u, 1u, 2048u, 4096u })
            {
                const auto [db, deg] = point(response, k);
                EXPECT_NEAR(db, static_cast<double>(expect["magnitude_db"]), 1e-9) << entry << " point " << k;
                EXPECT_NEAR(deg, static_cast<double>(expect["phase_deg"]), 1e-9) << entry << " point " << k;
            }
        if (expect.hasProperty("points"))
            for (const auto& p : *expect["points"].getArray())
            {
                // The JSON index is read as int and then widened to size_t; point() does no bounds
                // check, so the index must lie within 0..4096.
                const std::size_t k = static_cast<int>(p["index"]);
                const auto [db, deg] = point(response, k);
                EXPECT_DOUBLE_EQ(response.freqs[k], static_cast<double>(p["frequency"])) << entry;
                EXPECT_NEAR(db, static_cast<double>(p["magnitude_db"]), 1e-9) << entry << " point " << k;
                EXPECT_NEAR(deg, static_cast<double>(p["phase_deg"]), 1e-9) << entry << " point " << k;
            }
        // For short.tf, point 99 reads 0 dB, which is a power of 1. Point 100 holds a power equal
        // to the square of the constant, so its 10·log10 level equals 20·log10 of the constant.
        if (entry == "short.tf")
        {
            EXPECT_NEAR(point(response, 99).first, 0.0, 1e-9);
            EXPECT_NEAR(point(response, 100).first, 20.0 * std::log10(1.1754943508222875e-38), 1e-9);
        }
    }
    // frequencyAxis() is static and shared by every filter; its middle and last values must equal
    // the manifest's values exactly.
    const auto& axis = acoustics::UniversalFilter::frequencyAxis();
    EXPECT_EQ(axis[2048], static_cast<double>(manifest["axis"]["2048"]));
    EXPECT_EQ(axis[4096], static_cast<double>(manifest["axis"]["4096"]));
}

// The walk of the full load over FactoryFilters, as the loudspeaker load makes it.
acoustics::FilterMap readFactoryFilters(const std::string& file, unsigned int& sequence)
{
    // Presets are handed over in document order: each scope, then each filter in it, then each
    // preset. The callee advances sequence for every preset it files.
    ZipFile archive(filesDir + "/" + file);
    const auto root = test_support::mainXml(file);
    // prefix is built from the root and the FactoryFilters element, and the same prefix is passed
    // with every preset.
    auto* filters = hwc::firstChild(hwc::firstChild(root.get(), "Acoustical"), "FactoryFilters");
    const std::string prefix = buildPath(root.get(), filters);
    acoustics::FilterMap map;
    // Scope, filter and preset names are trimmed before they are passed. default and isCardioid
    // are true only for a case-insensitive "true", so a missing attribute counts as false. The
    // toggle filter name is passed untrimmed.
    for (auto* scope : hwc::childrenNamed(hwc::firstChild(filters, "Scopes"), "Scope"))
        for (auto* filter : hwc::childrenNamed(hwc::firstChild(scope, "Filters"), "Filter"))
            for (auto* preset : hwc::childrenNamed(hwc::firstChild(filter, "Presets"), "Preset"))
                HwcFileParser::assignProductEQData(
                    archive, preset, prefix, hwc::trim(hwc::attribute(scope, "name")),
                    hwc::trim(hwc::attribute(filter, "name")), hwc::trim(hwc::attribute(preset, "name")), sequence, map,
                    juce::String(hwc::attribute(preset, "default")).equalsIgnoreCase("true"),
                    juce::String(hwc::attribute(preset, "isCardioid")).equalsIgnoreCase("true"),
                    hwc::attribute(preset, "cardioidToggleFilterName"));
    return map;
}

// The filed presets counted over all scopes must equal the manifest's list, and sequence must end
// at that same count.
TEST(FactoryFilterReader, PresetsOfAComponentFileAreFiledInSequence)
{
    unsigned int sequence = 0;
    const acoustics::FilterMap map = readFactoryFilters("full-load/filters.bsf", sequence);
    const juce::var expect = test_support::manifest("full-load")["files"]["filters.bsf"]["full_load"]["presets"];
    std::size_t filed = 0;
    for (const auto& [scope, list] : map)
        filed += list.size();
    ASSERT_EQ(filed, static_cast<std::size_t>(expect.size()));
    EXPECT_EQ(sequence, static_cast<unsigned int>(expect.size())) << "no gap for refused presets";
    for (const auto& e : *expect.getArray())
    {
        // map.at throws if the manifest names a scope that has no filed preset; the manifest's
        // scope numbers are cast straight to FilterScope.
        const auto& list = map.at(static_cast<acoustics::FilterScope>(static_cast<int>(e["scope"])));
        // Presets are matched by getIndex(), the sequence number each one took when it was filed,
        // not by their position in the list.
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& f) {
            return f->getIndex() == static_cast<std::uint32_t>(static_cast<int>(e["sequence"]));
        });
        ASSERT_NE(found, list.end()) << e["sequence"].toString();
        const auto& f = **found;
        EXPECT_EQ(f.getPreset(), e["name"].toString().toStdString());
        EXPECT_EQ(f.getType(), e["type"].toString().toStdString());
        EXPECT_DOUBLE_EQ(f.getGain(), static_cast<double>(e["gain"]));
        EXPECT_DOUBLE_EQ(f.getDelay(), static_cast<double>(e["delay"]));
        EXPECT_DOUBLE_EQ(f.getMiv(), static_cast<double>(e["miv"]));
        EXPECT_DOUBLE_EQ(f.getAmpGainDb(), static_cast<double>(e["amp_gain_db"]));
        EXPECT_EQ(f.getPolarityInverted(), static_cast<bool>(e["polarity_inverted"]));
        EXPECT_EQ(f.getIsDefault(), static_cast<bool>(e["default"]));
        EXPECT_EQ(f.getIsCardioid(), static_cast<bool>(e["cardioid"]));
        // None of these presets is expected to carry a lower cluster bound.
        EXPECT_EQ(f.getMinClusterSize(), acoustics::UniversalFilter::noClusterSize);
    }
}

// Builds Preset elements in memory to show how gain, delay, polarity and the cluster-size
// attributes are turned into stored values.
TEST(FactoryFilterReader, PresetSettingsAreClampedAndRangesOrdered)
{
    ZipFile archive(filesDir + "/binary/tf-cases.bsf");
    // Each case gives the raw text for Gain, Delay, PolarityInvert, minsize and maxsize, where
    // nullptr leaves that item out, followed by the values expected after reading.
    struct Case
    {
        const char* gain;
        const char* delay;
        const char* polarity;
        const char* minsize;
        const char* maxsize;
        double gainStored, delayStored;
        bool inverted;
        std::uint64_t low, high;
    };
    constexpr std::uint64_t none = acoustics::UniversalFilter::noClusterSize;
    // Row 1: gain -2 is stored as 2.0, delay -1 as 0, polarity "2" counts as inverted, and minsize
    // 8 with maxsize 4 comes back ordered as 4..8. Row 2: gain 0 becomes 0.001, delay 12 is
    // clamped to 10, and minsize 0 gives no range. Row 3: gain 5000 is clamped to 1000, and a
    // missing minsize gives no range. Row 4: with no elements, gain is 1 and delay is 0, and
    // maxsize -1 gives no range. Row 5: the unparsable "abc" gives 0.001, the blanks in " 2.5" and
    // " 1" are accepted, and 3..3 is kept.
    const Case cases[] = {
        { "-2", "-1", "2", "8", "4", 2.0, 0.0, true, 4, 8 },
        { "0", "12", "x1", "0", "4", 0.001, 10.0, false, none, none },
        { "5000", "3", "0", nullptr, "4", 1000.0, 3.0, false, none, none },
        { nullptr, nullptr, nullptr, "2", "-1", 1.0, 0.0, false, none, none },
        { "abc", " 2.5", " 1", "3", "3", 0.001, 2.5, true, 3, 3 },
    };
    for (const auto& c : cases)
    {
        juce::XmlElement preset("Preset");
        // The entry name has a blank on each side, yet the preset is still filed, so the name is
        // trimmed before the archive lookup.
        preset.setAttribute("transferFnFile", " unit.tf ");
        if (c.minsize != nullptr)
            preset.setAttribute("minsize", c.minsize);
        if (c.maxsize != nullptr)
            preset.setAttribute("maxsize", c.maxsize);
        for (const auto& [tag, value] : { std::pair { "Gain", c.gain }, { "Delay", c.delay }, { "PolarityInvert", c.polarity } })
            if (value != nullptr)
                preset.createNewChildElement(tag)->addTextElement(value);
        // Starting the counter at 5 shows that the filed preset takes the current value as its
        // index and the counter then moves to 6.
        unsigned int sequence = 5;
        acoustics::FilterMap map;
        // The scope is given as "LOUDSPEAKER" but filed under FilterScope::Loudspeaker, so scope
        // names are matched regardless of case.
        ASSERT_TRUE(HwcFileParser::assignProductEQData(archive, &preset, "", "LOUDSPEAKER", "t", "p", sequence, map,
                                                       false, true, " toggle "));
        ASSERT_EQ(map.at(acoustics::FilterScope::Loudspeaker).size(), 1u);
        const auto& f = *map.at(acoustics::FilterScope::Loudspeaker).front();
        // Failure messages are labelled by the gain and minsize text, with "-" for a missing item.
        const std::string where = std::string(c.gain ? c.gain : "-") + "/" + (c.minsize ? c.minsize : "-");
        EXPECT_NEAR(f.getGain(), c.gainStored, 1e-12) << where;
        EXPECT_DOUBLE_EQ(f.getDelay(), c.delayStored) << where;
        EXPECT_EQ(f.getPolarityInverted(), c.inverted) << where;
        EXPECT_EQ(f.getMinClusterSize(), c.low) << where;
        EXPECT_EQ(f.getMaxClusterSize(), c.high) << where;
        EXPECT_EQ(f.getIndex(), 5u);
        EXPECT_EQ(sequence, 6u);
        // Unlike the names, the toggle filter name is kept with its blanks.
        EXPECT_EQ(f.getCardioidToggleFilterName(), " toggle ");
        EXPECT_TRUE(f.getIsCardioid());
    }

    // Refused: unknown scope, missing entry, header (4097, 2); the counter does not move.
    juce::XmlElement preset("Preset");
    unsigned int sequence = 0;
    acoustics::FilterMap map;
    preset.setAttribute("transferFnFile", "unit.tf");
    EXPECT_FALSE(HwcFileParser::assignProductEQData(archive, &preset, "", "Array", "t", "p", sequence, map, false,
                                                    false, ""));
    // "System" is an accepted scope, so this refusal and the next one come from the entry alone.
    preset.setAttribute("transferFnFile", "missing.tf");
    EXPECT_FALSE(HwcFileParser::assignProductEQData(archive, &preset, "", "System", "t", "p", sequence, map, false,
                                                    false, ""));
    preset.setAttribute("transferFnFile", "header-2.tf");
    EXPECT_FALSE(HwcFileParser::assignProductEQData(archive, &preset, "", "System", "t", "p", sequence, map, false,
                                                    false, ""));
    // None of the three refusals advanced the counter, and none left anything in the map.
    EXPECT_EQ(sequence, 0u);
    EXPECT_TRUE(map.empty());
    // addUniversalFilterToMap refuses both a null filter and a default-built one.
    EXPECT_FALSE(HwcFileParser::addUniversalFilterToMap(nullptr, map));
    EXPECT_FALSE(HwcFileParser::addUniversalFilterToMap(std::make_shared<acoustics::UniversalFilter>(), map));
}

// A header integer cut short reads as 0, so an entry cut anywhere inside its 8 header bytes is
// not (4097, 1): every preset naming it is refused and the counter does not move, whether the
// entry is read alone or through the full load's shared responses.
TEST(FactoryFilterReader, PresetsOfAnEntryCutInsideItsHeaderAreRefused)
{
    ZipFile archive(filesDir + "/binary/tf-cases.bsf");
    // Each size names a generated entry "header-cut-N.tf".
    for (const int size : { 4, 5, 6, 7 })
    {
        const std::string entry = "header-cut-" + std::to_string(size) + ".tf";
        juce::XmlElement preset("Preset");
        preset.setAttribute("transferFnFile", entry);
        unsigned int sequence = 3;
        acoustics::FilterMap map;
        // parsed holds the responses shared across calls. Both passes below reuse it, so a read
        // into an empty cache and a read into a cache that has already seen the entry must both
        // refuse.
        HwcFileParser::TransferFunctions parsed;
        // This first read goes without the shared responses, and the default flag is true here.
        EXPECT_FALSE(HwcFileParser::assignProductEQData(archive, &preset, "", "Loudspeaker", "t", "Flat", sequence,
                                                        map, true, false, ""))
            << entry;
        for (int again = 0; again < 2; ++again)
            EXPECT_FALSE(HwcFileParser::assignProductEQData(archive, &preset, "", "Loudspeaker", "t", "Flat", sequence,
                                                            map, true, false, "", &parsed))
                << entry << " through the shared responses, read " << again;
        // Three refusals for each entry leave the counter at its starting value of 3.
        EXPECT_EQ(sequence, 3u) << entry;
        EXPECT_TRUE(map.empty()) << entry;
    }
}

} // namespace
