/*
 * Tests two shelf-EQ lookup tables filled from XML, together with the parsing helpers they share.
 * EQDataSpread files its ShadingOn and ShadingOff sections under module count and angle. It
 * answers a request only for an exact shading and module count, interpolating linearly over the
 * angle and clamping outside the filed range. EQSpiral files Modules, IncidentAngle, OpenAngle and
 * Distance levels and picks the nearest key at each level, with ties going up. Each fixture parses
 * its XML in SetUp, fills its table, and uses its at() helper to build a request and query it; a
 * last test maps beam algorithm names.
 */
#include "hardware/model/BeamAlgorithm.h"
#include "hardware/model/EQDataSpiral.h"
#include "hardware/model/EQDataSpread.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace velmora::acoustics {
namespace {

// EXPECT_NE only records a failure, so an unparsable string still returns null and the caller
// carries on with it.
std::unique_ptr<juce::XmlElement> parse(const char* xml)
{
    auto root = juce::XmlDocument::parse(juce::String(xml));
    EXPECT_NE(root, nullptr) << xml;
    return root;
}

void expectShelf(const ShelfEQBaseData& actual, double lowCut, double tilt, double boost, const std::string& what)
{
    EXPECT_DOUBLE_EQ(actual.lowCutFreq, lowCut) << what;
    EXPECT_DOUBLE_EQ(actual.tilt, tilt) << what;
    EXPECT_DOUBLE_EQ(actual.boostOrCut, boost) << what;
}

EQRequestDataSpread spreadRequest(bool shading, double angle, std::uint64_t modules)
{
    EQRequestDataSpread r;
    r.shadingOn = shading;
    r.angle = angle;
    r.modules = modules;
    return r;
}

EQRequestDataSpiral spiralRequest(std::uint64_t modules, double incident, double opening, double distance)
{
    EQRequestDataSpiral r;
    r.modules = modules;
    r.incidentAngle = incident;
    r.openAngle = opening;
    r.distance = distance;
    return r;
}

// Element names vary in case and some numbers carry blanks; the tests expect both to be read
// alike. The second Modules has no count, a duplicate angle 20, a fractional angle 7.9 and an
// Angle without deg. The last two Modules carry a negative count and an oversized count with an
// oversized negative angle.
constexpr const char* spreadXml = R"(
<root>
  <ShadingOn>
    <Modules count="8">
      <Angle deg="0"><LowCutFreq>100</LowCutFreq><Tilt>1</Tilt><BoostOrCut>-2</BoostOrCut></Angle>
      <angle deg="10"><lowcutfreq> 200 </lowcutfreq><TILT>3</TILT><BoostOrCut>2</BoostOrCut></angle>
    </Modules>
    <Modules>
      <Angle deg="7.9"><LowCutFreq>70</LowCutFreq></Angle>
      <Angle deg="20"><LowCutFreq>1</LowCutFreq><Tilt>1</Tilt></Angle>
      <Angle deg="20"><LowCutFreq>2</LowCutFreq></Angle>
      <Angle><LowCutFreq>abc</LowCutFreq><Tilt>4</Tilt></Angle>
    </Modules>
    <Modules count=" -3"/>
    <Modules count="99999999999999999999999"><Angle deg="-99999999999999999999"><Tilt>9</Tilt></Angle></Modules>
  </ShadingOn>
  <ShadingOff>
    <Modules count="4"><Angle deg="5"><LowCutFreq>55</LowCutFreq></Angle></Modules>
  </ShadingOff>
</root>)";

class SpreadTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto root = parse(spreadXml);
        // The flag selects the section read, ShadingOn for true and ShadingOff for false, so the
        // two calls fill different parts of one table.
        table.fillData(root.get(), true);
        table.fillData(root.get(), false);
    }
    ShelfEQBaseData at(bool shading, double angle, std::uint64_t modules) const
    {
        const EQRequestDataSpread r = spreadRequest(shading, angle, modules);
        return table.getCoeffcients(&r);
    }
    EQDataSpread table;
};

// Between the entries at 0 and 10 degrees each field is interpolated. At 2.5 degrees, a quarter of
// the way, this gives low cut 100 + 0.25 x 100 = 125, tilt 1.5 and boost -1. Angles below 0 or
// above 10 take the end entry unchanged.
TEST_F(SpreadTable, InterpolatesOverTheAngleAndClampsOutside)
{
    struct Case { double angle, lowCut, tilt, boost; };
    const Case cases[] = {
        { 5, 150, 2, 0 }, { -5, 100, 1, -2 }, { 25, 200, 3, 2 }, { 10, 200, 3, 2 },
        { 0, 100, 1, -2 }, { 2.5, 125, 1.5, -1 }, { 10 - 1e-15, 200, 3, 2 },
    };
    for (const auto& c : cases)
        expectShelf(at(true, c.angle, 8), c.lowCut, c.tilt, c.boost, "angle " + std::to_string(c.angle));
}

// Module count is matched exactly: 7 modules find nothing next to 8, and shading off has only a
// 4-module entry. Unmatched requests and an empty table therefore answer all zeros.
TEST_F(SpreadTable, ShadingAndModulesMustMatchExactly)
{
    expectShelf(at(true, 5, 7), 0, 0, 0, "7 modules");
    expectShelf(at(false, 5, 8), 0, 0, 0, "shading off, 8 modules");
    expectShelf(at(false, 5, 4), 55, 0, 0, "shading off, 4 modules");
    EQDataSpread empty;
    const EQRequestDataSpread r = spreadRequest(true, 5, 8);
    expectShelf(empty.getCoeffcients(&r), 0, 0, 0, "empty table");
}

TEST_F(SpreadTable, FileRulesForKeysAndValues)
{
    // Index 1 of the table holds the shading-on entries, and the fixture's count-less Modules
    // lands under module count 1.
    const auto& byModules = table.getTable().at(1);
    ASSERT_EQ(byModules.count(1), 1u) << "a Modules element without count is filed under 1";
    const auto& one = byModules.at(1);
    // Angles are truncated to whole degrees when filed.
    EXPECT_EQ(one.count(7.0), 1u) << "deg 7.9 is filed under 7";
    // A repeated key replaces the earlier entry entirely, so tilt 1 from the first 20-degree Angle
    // is gone.
    EXPECT_DOUBLE_EQ(one.at(20.0).lowCutFreq, 2) << "the later entry wins";
    EXPECT_DOUBLE_EQ(one.at(20.0).tilt, 0) << "the later entry wins whole";
    expectShelf(one.at(0.0), 0, 4, 0, "missing deg files under 0, a non-number reads 0");
    // The count " -3" is filed under module count 0.
    EXPECT_EQ(byModules.count(0), 1u) << "a negative count files under 0";
    // The 23-digit count saturates to the largest int64. That module's only angle, far below the
    // int64 range, saturates to the int64 minimum before being stored as a double.
    const auto huge = byModules.find(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    ASSERT_NE(huge, byModules.end()) << "an oversized count saturates";
    EXPECT_EQ(huge->second.begin()->first, static_cast<double>(std::numeric_limits<std::int64_t>::min()));
}

// fillData ignores a null element, a missing section and a root other than Root, so only the
// ShadingOff tilt of 1 is filed. A request of the other table's kind, or no request at all,
// answers zeros from either table rather than failing.
TEST(ShelfEQData, MissingSectionsAndWrongRequestsGiveZeros)
{
    EQDataSpread spread;
    const auto onlyOff = parse("<Root><ShadingOff><Modules count='2'><Angle deg='0'><Tilt>1</Tilt></Angle></Modules></ShadingOff></Root>");
    spread.fillData(onlyOff.get(), true);
    spread.fillData(onlyOff.get(), false);
    spread.fillData(nullptr, true);
    const auto notRoot = parse("<Data><ShadingOn><Modules count='2'><Angle deg='0'><Tilt>5</Tilt></Angle></Modules></ShadingOn></Data>");
    spread.fillData(notRoot.get(), true);
    const EQRequestDataSpread on = spreadRequest(true, 0, 2);
    const EQRequestDataSpread off = spreadRequest(false, 0, 2);
    expectShelf(spread.getCoeffcients(&on), 0, 0, 0, "no shading-on section");
    expectShelf(spread.getCoeffcients(&off), 0, 1, 0, "shading off");

    const EQRequestDataSpiral wrongKind = spiralRequest(2, 0, 0, 0);
    expectShelf(spread.getCoeffcients(&wrongKind), 0, 0, 0, "a spiral request to the spread table");
    expectShelf(spread.getCoeffcients(nullptr), 0, 0, 0, "no request");
    EQSpiral spiral;
    expectShelf(spiral.getCoeffcients(&off), 0, 0, 0, "a spread request to the spiral table");
    expectShelf(spiral.getCoeffcients(nullptr), 0, 0, 0, "no request to the spiral table");
}

// Incident angles 0 and 10; opening angles 0 and 10; distances 10 and 20 m. Each value says where
// it sits: low cut = incident, tilt = opening, boost = distance.
constexpr const char* spiralXml = R"(
<Root>
  <Modules count="4">
    <IncidentAngle>0
      <OpenAngle>0
        <Distance meter="10"><LowCutFreq>0</LowCutFreq><Tilt>0</Tilt><BoostOrCut>10</BoostOrCut></Distance>
        <Distance meter="20"><LowCutFreq>0</LowCutFreq><Tilt>0</Tilt><BoostOrCut>20</BoostOrCut></Distance>
      </OpenAngle>
      <OpenAngle>10
        <Distance meter="10"><LowCutFreq>0</LowCutFreq><Tilt>10</Tilt><BoostOrCut>10</BoostOrCut></Distance>
        <Distance meter="20"><LowCutFreq>0</LowCutFreq><Tilt>10</Tilt><BoostOrCut>20</BoostOrCut></Distance>
      </OpenAngle>
    </IncidentAngle>
    <incidentangle>
      10
      <OpenAngle>0
        <Distance meter="10"><LowCutFreq>10</LowCutFreq><Tilt>0</Tilt><BoostOrCut>10</BoostOrCut></Distance>
        <Distance meter="20"><LowCutFreq>10</LowCutFreq><Tilt>0</Tilt><BoostOrCut>20</BoostOrCut></Distance>
      </OpenAngle>
      <OpenAngle>10
        <Distance meter="10"><LowCutFreq>10</LowCutFreq><Tilt>10</Tilt><BoostOrCut>10</BoostOrCut></Distance>
        <Distance meter="20"><LowCutFreq>10</LowCutFreq><Tilt>10</Tilt><BoostOrCut>20</BoostOrCut></Distance>
      </OpenAngle>
    </incidentangle>
  </Modules>
  <Modules>
    <IncidentAngle>3 <OpenAngle>4 <Distance><Tilt>7</Tilt></Distance></OpenAngle></IncidentAngle>
    <IncidentAngle>5<OpenAngle>6 <Distance><Tilt>8</Tilt></Distance></OpenAngle></IncidentAngle>
    <IncidentAngle>30</IncidentAngle>
  </Modules>
</Root>)";

class SpiralTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto root = parse(spiralXml);
        table.fillData(root.get());
    }
    ShelfEQBaseData at(std::uint64_t modules, double incident, double opening, double distance) const
    {
        const EQRequestDataSpiral r = spiralRequest(modules, incident, opening, distance);
        return table.getCoeffcients(&r);
    }
    EQSpiral table;
};

// Incident, opening and distance each choose the nearest filed key. A request of 4 picks 0 and 6
// picks 10, while the tie at 5 picks the upper key 10. Requests beyond either end pick that end.
TEST_F(SpiralTable, EachLevelTakesTheNearestKeyWithTiesUp)
{
    struct Case { double requested, chosen; };
    const Case cases[] = { { 4, 0 }, { 5, 10 }, { 6, 10 }, { -20, 0 }, { 99, 10 }, { 0, 0 }, { 10, 10 } };
    for (const auto& c : cases)
    {
        const std::string what = "requested " + std::to_string(c.requested);
        expectShelf(at(4, c.requested, 0, 10), c.chosen, 0, 10, "incident " + what);
        expectShelf(at(4, 0, c.requested, 10), 0, c.chosen, 10, "opening " + what);
        // Distances are 10 and 20: shift the case by 10.
        expectShelf(at(4, 0, 0, c.requested + 10), 0, 0, c.chosen + 10, "distance " + what);
    }
}

// Unlike the angles, module counts 3 and 5 do not fall back to the filed count of 4.
TEST_F(SpiralTable, ModuleCountIsNeverApproximated)
{
    expectShelf(at(5, 0, 0, 10), 0, 0, 0, "5 modules");
    expectShelf(at(3, 0, 0, 10), 0, 0, 0, "3 modules");
    expectShelf(at(1, 3, 4, 0), 0, 7, 0, "a Modules element without count is filed under 1");
    // Incident angle 30 of module count 1 has no opening angles: nearest incident is 30 for a
    // request of 40, whose empty level answers zeros.
    expectShelf(at(1, 40, 4, 0), 0, 0, 0, "an empty opening level");
    // The number is read from the whole text, so without a blank it runs into the children's.
    EXPECT_EQ(table.getTable().at(1).count(56.0), 1u);
}

// contains needs each given key to exist exactly, with no nearest-key search. The three-key form
// checks only the first three levels, while the four-key form also needs the distance key.
TEST(ShelfEQData, ContainsNeedsEveryKeyExactly)
{
    EQSpiral::Table table;
    table[2][1.0][2.0][3.0] = ShelfEQBaseData{ 1, 2, 3 };
    EXPECT_TRUE(IShelfEQData::contains(table, 2, 1.0, 2.0));
    EXPECT_TRUE(IShelfEQData::contains(table, 2, 1.0, 2.0, 3.0));
    EXPECT_FALSE(IShelfEQData::contains(table, 3, 1.0, 2.0));
    EXPECT_FALSE(IShelfEQData::contains(table, 2, 1.5, 2.0));
    EXPECT_FALSE(IShelfEQData::contains(table, 2, 1.0, 1.0));
    EXPECT_FALSE(IShelfEQData::contains(table, 2, 1.0, 2.0, 4.0));
    EXPECT_FALSE(IShelfEQData::contains(table, 2, 1.0, 2.0, 2.0));
}

// integerOf skips leading whitespace, takes an optional sign and reads digits up to the first
// other character, so "7.9" gives 7 and "  -7x" gives -7. Text without digits, including a lone
// sign, empty text and null, gives 0. Values beyond the int64 range saturate, so
// 9223372036854775808 gives the maximum.
TEST(ShelfEQData, IntegerTextsReadLeadingDigitsAndSaturate)
{
    struct Case { const char* text; std::int64_t value; };
    const Case cases[] = {
        { "42", 42 },      { "  -7x", -7 }, { "+3", 3 },  { "\n 12\n <x/>", 12 }, { "7.9", 7 },
        { "abc", 0 },      { "", 0 },       { "-", 0 },
        { "9223372036854775807", std::numeric_limits<std::int64_t>::max() },
        { "9223372036854775808", std::numeric_limits<std::int64_t>::max() },
        { "-9223372036854775808", std::numeric_limits<std::int64_t>::min() },
        { "-99999999999999999999999", std::numeric_limits<std::int64_t>::min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(shelf::integerOf(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(shelf::integerOf(nullptr), 0);
}

// Names are trimmed of surrounding whitespace and compared regardless of case. Inner blanks are
// kept, so "Asymmetrical Spiral" maps to nothing. The enum value of AsymmetricalSpiral is pinned
// at 3.
TEST(BeamAlgorithm, FileNamesAreTrimmedAndFolded)
{
    using BeamAlgorithm = BeamSteer::BeamAlgorithm;
    EXPECT_EQ(BeamSteer::beamAlgorithmFromName(" SymmetricalSpreadSteer\n"), BeamAlgorithm::SymmetricalSpreadSteer);
    EXPECT_EQ(BeamSteer::beamAlgorithmFromName("asymmetricalsteer"), BeamAlgorithm::AsymmetricalSteer);
    EXPECT_EQ(BeamSteer::beamAlgorithmFromName("AsymmetricalSpiral"), BeamAlgorithm::AsymmetricalSpiral);
    EXPECT_EQ(BeamSteer::beamAlgorithmFromName("Asymmetrical Spiral"), std::nullopt);
    EXPECT_EQ(static_cast<int>(BeamAlgorithm::AsymmetricalSpiral), 3);
}

} // namespace
} // namespace velmora::acoustics
