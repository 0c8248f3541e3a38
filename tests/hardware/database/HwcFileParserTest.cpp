/*
 * Checks the reading helpers of HwcFileParser and buildPath against hand-written XML and against
 * generated archives whose manifests record the expected results. The generated tests load a
 * file's main XML with mainXml and walk each manifest record's "element" path to a node with
 * elementAt. They then run the reader on that node and compare its output with the recorded value.
 * The loader tests pass whole archives to loadHardwareComponentBaseInfo and expect a component, a
 * null result or a HardwareDatabaseError with a given text. The last test repeats the oversize
 * loads in child processes, so their peak memory can be measured against an idle child.
 */
#include "core/zip/ZipFile.h"
#include "hardware/database/HardwareDatabaseError.h"
#include "hardware/database/HwcFileParser.h"
#include "hardware/model/XmlReading.h"

#include "GeneratedFiles.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/mechanical/Connections.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace velmora;
using test_support::filesDir;
using test_support::mainXml;
using test_support::manifest;

namespace {

// The element at a manifest path ("A/B", "" for the root): each step the first child of exactly
// that tag.
juce::XmlElement* elementAt(juce::XmlElement* root, const juce::String& path)
{
    // Tokens are split on "/" with no quote characters, and empty tokens are skipped, so "" stays
    // at the root and "A//B" walks the same as "A/B". Once a step finds no child, the pointer
    // stays null for the remaining steps, so a bad path gives null rather than a crash.
    juce::XmlElement* element = root;
    for (const auto& step : juce::StringArray::fromTokens(path, "/", ""))
        if (step.isNotEmpty() && element != nullptr)
            element = element->getChildByName(step);
    return element;
}

// The "elements" records of a generated file.
const juce::Array<juce::var>& elementRecords(const juce::var& files, const std::string& file)
{
    // The lookup goes files, then the file name, then "elements", and the array pointer is
    // dereferenced directly, so every file a test names must have an "elements" array in the
    // manifest.
    return *files["files"][juce::Identifier(file)]["elements"].getArray();
}

TEST(ComponentTypeKeyword, LowerCasesAndComparesWhole)
{
    // The padded texts and the empty text are expected to give 0, while "LineArray" and "QUILLBOX"
    // give other values. So the keyword is lower-cased but not trimmed, and it must match as a
    // whole word: "amp" and "amprack" give different values.
    const std::pair<const char*, int> cases[] = { { " linearray", 0 }, { "LineArray", 1 }, { "QUILLBOX", 11 },
                                                  { "", 0 },           { "sub ", 0 },        { "compressionStrap", 6 },
                                                  { "amprack", 10 },   { "amp", 9 } };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(static_cast<int>(hardware::componentTypeFromString(text)), number) << '"' << text << '"';
}

TEST(BuildPath, PrefixesEveryGeneratedElementAsRecorded)
{
    const juce::var rules = manifest("reading-rules");
    int checked = 0;
    for (const char* file : { "paths-a.bsf", "paths-slash.bsf", "paths-none.bsf" })
    {
        const auto root = mainXml("reading-rules/" + std::string(file));
        ASSERT_NE(root, nullptr) << file;
        for (const auto& record : elementRecords(rules, file))
        {
            const juce::String path = record["element"].toString();
            juce::XmlElement* element = elementAt(root.get(), path);
            ASSERT_NE(element, nullptr) << file << " " << path;
            EXPECT_EQ(buildPath(root.get(), element), record["build_path"].toString().toStdString())
                << file << " element '" << path << "'";
            ++checked;
        }
    }
    // Guards against a manifest with no records for these files, which would let the loop pass
    // without checking anything.
    EXPECT_GT(checked, 0);
}

TEST(BuildPath, NullAndElementsOutsideTheDocument)
{
    auto root = hwc::parseDocument(R"(<Root path="A"><B path="B/"/></Root>)");
    ASSERT_NE(root, nullptr);
    // A null root or a null element gives an empty path.
    EXPECT_EQ(buildPath(nullptr, root.get()), "");
    EXPECT_EQ(buildPath(root.get(), nullptr), "");
    // The root's path "A" is joined to the child's "B/" with a "/" between them, giving "A/B/".
    EXPECT_EQ(buildPath(root.get(), root->getFirstChildElement()), "A/B/");
    juce::XmlElement stranger("X");
    stranger.setAttribute("path", "S");
    // The stranger is not under the root, so only its own "S" is used, and a trailing "/" is
    // added.
    EXPECT_EQ(buildPath(root.get(), &stranger), "S/");
}

TEST(ReadVecAndOrientation, GiveTheRecordedValuesForEveryGeneratedElement)
{
    const juce::var rules = manifest("reading-rules");
    const auto root = mainXml("reading-rules/vectors.bsf");
    ASSERT_NE(root, nullptr);
    for (const auto& record : elementRecords(rules, "vectors.bsf"))
    {
        const juce::String path = record["element"].toString();
        const juce::XmlElement* element = elementAt(root.get(), path);
        ASSERT_NE(element, nullptr) << path;
        // All defaults are zero, so a missing child reads as 0 and must match a recorded 0.
        const auto v = HwcFileParser::readVec(element, 0.0, 0.0, 0.0);
        const auto o = HwcFileParser::readOrientation(element, 0.0, 0.0, 0.0);
        const auto& vec = record["read_vec"];
        const auto& orientation = record["read_orientation"];
        EXPECT_DOUBLE_EQ(v.x, static_cast<double>(vec[0])) << path;
        EXPECT_DOUBLE_EQ(v.y, static_cast<double>(vec[1])) << path;
        EXPECT_DOUBLE_EQ(v.z, static_cast<double>(vec[2])) << path;
        EXPECT_DOUBLE_EQ(o.roll, static_cast<double>(orientation[0])) << path;
        EXPECT_DOUBLE_EQ(o.pitch, static_cast<double>(orientation[1])) << path;
        EXPECT_DOUBLE_EQ(o.yaw, static_cast<double>(orientation[2])) << path;
    }
}

TEST(ReadVecAndOrientation, MissingChildrenTakeTheDefaults)
{
    auto element = hwc::parseDocument("<E><X>1.5</X><y></y><Roll>-90</Roll></E>");
    ASSERT_NE(element, nullptr);
    // X is read, the lowercase "y" counts as present, and Z is missing, so its default of 9 is
    // used.
    const auto v = HwcFileParser::readVec(element.get(), 7.0, 8.0, 9.0);
    EXPECT_DOUBLE_EQ(v.x, 1.5);
    EXPECT_DOUBLE_EQ(v.y, 0.0); // present but empty: 0, not the default
    EXPECT_DOUBLE_EQ(v.z, 9.0);
    // Both the values and the defaults are in degrees and come back in radians: Roll -90 becomes
    // -π/2, the missing Pitch default of 180 becomes π, and the missing Yaw default of 90 becomes
    // π/2.
    const auto o = HwcFileParser::readOrientation(element.get(), 0.0, 180.0, 90.0);
    EXPECT_DOUBLE_EQ(o.roll, -M_PI / 2);
    EXPECT_DOUBLE_EQ(o.pitch, M_PI);
    EXPECT_DOUBLE_EQ(o.yaw, M_PI / 2);
}

TEST(ReadInfo, NullRootOrComponentChangesNothing)
{
    auto root = hwc::parseDocument(R"(<Root version="3"><Info><Name>N</Name></Info></Root>)");
    ASSERT_NE(root, nullptr);
    hardware::HardwareComponentImpl component;
    // With a null root nothing is read, not even the name inside Info.
    HwcFileParser::readInfo(nullptr, root->getFirstChildElement(), &component);
    EXPECT_EQ(component.getName(), "");
    // A null component must not make the call fail.
    HwcFileParser::readInfo(root.get(), root->getFirstChildElement(), nullptr);
    HwcFileParser::readInfo(root.get(), nullptr, &component); // no Info: only the version
    EXPECT_EQ(component.getName(), "");
    // The root's "version" attribute "3" is read as a double.
    EXPECT_DOUBLE_EQ(component.getVersion(), 3.0);
}

// Pairs an archive path under filesDir with the exact text its HardwareDatabaseError must carry.
struct ErrorCase
{
    const char* file;
    const char* text;
};

TEST(ConnectionReader, AnAllowedOptionWithoutANameEndsTheLoadWithItsText)
{
    const ErrorCase cases[] = { { "error-unnamed-option/unnamed.bsf", hardware::errorOptionWithoutName },
                                { "error-empty-option-name/empty.bsf", hardware::errorOptionWithEmptyName } };
    for (const auto& c : cases)
    {
        // Only HardwareDatabaseError is caught; any other exception escapes the loop and gtest
        // fails the test.
        try
        {
            HwcFileParser::loadHardwareComponentBaseInfo(filesDir + "/" + c.file);
            ADD_FAILURE() << c.file << " loaded without an error";
        }
        catch (const hardware::HardwareDatabaseError& error)
        {
            // STREQ compares characters, not pointers, so the message must equal the constant's
            // text.
            EXPECT_STREQ(error.what(), c.text) << c.file;
        }
    }
}

TEST(ConnectionReader, AnErrorStoresNoConnectionOfTheFile)
{
    // The first connection is valid; the second carries an option with an empty name, which makes
    // the reader throw.
    auto connections = hwc::parseDocument(R"(<Connections>
        <Connection><Name>Peer</Name><Position>Above</Position></Connection>
        <Connection><Name>Peer</Name><Position>Below</Position>
          <AllowedConnectionOptions><ConnectionOption name=""/></AllowedConnectionOptions></Connection>
      </Connections>)");
    ASSERT_NE(connections, nullptr);
    hardware::HardwareComponentImpl component;
    EXPECT_THROW(HwcFileParser::readConnections(connections.get(), &component), hardware::HardwareDatabaseError);
    // The valid first connection must not be kept either: after the error, the component holds no
    // connection from this element.
    EXPECT_TRUE(component.getConnections().connections.empty());
}

TEST(ConnectionReader, NullComponentIsIgnored)
{
    auto connections = hwc::parseDocument(
        R"(<Connections><Connection><Name>P</Name><Position>Above</Position></Connection></Connections>)");
    ASSERT_NE(connections, nullptr);
    // Both calls only need to return; no result is checked.
    HwcFileParser::readConnections(connections.get(), nullptr);
    HwcFileParser::readConnectionOptions(connections.get(), nullptr);
}

TEST(ConnectionReader, AnOptionWithOnlyAPivotHasThatPivotAndNothingElse)
{
    auto element = hwc::parseDocument(R"(<ConnectionOption name="P" position="All">
        <PivotOffset><Z>2.5</Z></PivotOffset></ConnectionOption>)");
    ASSERT_NE(element, nullptr);
    // With mechanical::None passed, the option takes its position from the "position" attribute
    // and also reads its offset.
    const auto option = HwcFileParser::createDefinedConnectionOption(element.get(), nullptr, mechanical::None);
    ASSERT_TRUE(option->hasOffset());
    // Only the PivotOffset child exists, so the pivot's Z is 2.5 and the location and orientation
    // stay at zero.
    const Placement offset = option->getOffset();
    EXPECT_DOUBLE_EQ(offset.getPivot().z, 2.5);
    EXPECT_DOUBLE_EQ(offset.getLocation().x, 0.0);
    EXPECT_DOUBLE_EQ(offset.getOrientation().yaw, 0.0);
    EXPECT_EQ(option->getPosition(), mechanical::All);
    // With a position given only the name is read.
    const auto bare = HwcFileParser::createDefinedConnectionOption(element.get(), nullptr, mechanical::Below);
    // The PivotOffset child is still present, yet no offset is set, and the attribute's "All"
    // gives way to the Below that was passed in.
    EXPECT_FALSE(bare->hasOffset());
    EXPECT_EQ(bare->getPosition(), mechanical::Below);
}

TEST(BaseInfoLoader, RefusesEveryDamagedFileAndReadsTheValidOnes)
{
    juce::var damaged = manifest("damaged");
    auto* files = damaged["files"].getDynamicObject();
    // Stops the test before a null object would be dereferenced.
    ASSERT_NE(files, nullptr);
    for (const auto& entry : files->getProperties())
    {
        const std::string file = entry.name.toString().toStdString();
        // "base_info.component" says whether a component is expected; "refused" holds a reason
        // text that is shown only on failure.
        const bool expected = entry.value["base_info"]["component"];
        // These loads must return null rather than throw, since nothing here catches an exception.
        const auto loaded = HwcFileParser::loadHardwareComponentBaseInfo(filesDir + "/damaged/" + file);
        EXPECT_EQ(loaded != nullptr, expected) << file << ": " << entry.value["refused"].toString();
    }
}

TEST(BaseInfoLoader, AMissingArchiveGivesNothing)
{
    // A path that does not exist and an empty path both give null rather than an error.
    EXPECT_EQ(HwcFileParser::loadHardwareComponentBaseInfo(filesDir + "/no-such-file.bsf"), nullptr);
    EXPECT_EQ(HwcFileParser::loadCompressionStrapBaseInfo(""), nullptr);
}

} // namespace

#include "ChildProcess.h"

namespace {

using velmora::test_support::inChild;

TEST(BaseInfoLoader, DeepAndOversizeMainXmlAreRefusedInBoundedMemory)
{
    // A child that does nothing gives the baseline peak, so only the loader's own memory is
    // compared.
    const auto [baseStatus, baseline] = inChild([] { return 0; });
    ASSERT_EQ(baseStatus, 0);
    for (const char* file : { "too-deep.bsf", "oversize-recorded.bsf", "oversize-inflated.bsf" })
    {
        const std::string path = filesDir + "/damaged/" + file;
        // Each load runs in its own child. Status 0 means the file was refused, 1 means a
        // component came back, and a status above 128 is reported as a signal.
        const auto [status, peak] = inChild([&path] {
            return HwcFileParser::loadHardwareComponentBaseInfo(path) == nullptr ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << file << (status > 128 ? " ended by a signal" : " gave a component");
        // The files claim or inflate to more than 64 MiB; refusing them must not read that much.
        EXPECT_LT(peak - baseline, 16 * 1024) << file << ": peak " << peak << " KiB, baseline " << baseline;
    }
}

} // namespace
