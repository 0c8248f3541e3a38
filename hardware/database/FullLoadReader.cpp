/*
 * Fills a hardware component with the full contents of its zip archive. It parses the main XML
 * entry, checks the root tag and the Info identity, and then copies in the BOM, control flags,
 * amplifier resolution, excess-phase parameters, acoustical data sets and factory filters,
 * mechanical info, points, outline and views. loadLoudspeaker reads loudspeakers.
 * loadCompressionStrap and loadHardwareComponent both go through readAccessory, whose optional
 * callback reads the strap's own mechanical values between HwcInfo and the points. Each section is
 * optional: a missing element leaves the matching fields as they were, and only a data set that
 * cannot be read cuts a loudspeaker's load short.
 */
#include "hardware/database/HwcFileParser.h"

#include "core/logger/StandardErrorWriter.h"
#include "core/math/Units.h"
#include "hardware/database/ReadingHelpers.h"
#include "hardware/model/CompressionStrapImpl.h"
#include "hardware/model/LoudspeakerImpl.h"


namespace velmora {

using hardware::CompressionStrapImpl;
using hardware::HardwareComponentImpl;
using hardware::LoudspeakerImpl;

namespace {

// Standard gravity in metres per second squared: a kilogram-force value times this gives newtons,
// so 100 kgf becomes 980.665 N.
constexpr double newtonsPerKilogramForce = 9.80665;

void writeLine(const char* line)
{
    StandardErrorWriter::writeLine(line);
}

// The whole value equals "true" ignoring case; blanks make it false.
bool wordTrue(const std::string& text)
{
    return juce::String(text).equalsIgnoreCase("true");
}

// Name and Family of the Info element, byte for byte; true without Info.
bool identityMatches(juce::XmlElement* root, const HardwareComponentImpl& component)
{
    auto* info = hwc::firstChild(root, elemInfo);
    if (info == nullptr)
        return true;
    return hwc::childText(info, elemName) == component.getName()
        && hwc::childText(info, elemFamily) == component.getFamily();
}

// Pieces at every comma outside double quotes (the quotes stay); a trailing comma gives a last
// empty piece.
std::vector<std::string> splitOutsideQuotes(const std::string& value)
{
    // Starts with one empty piece, so an empty value gives one empty string and a value without
    // commas gives itself; for example 1,"2,3",4 gives 1, "2,3" and 4.
    std::vector<std::string> pieces(1);
    bool quoted = false;
    for (const char c : value)
    {
        // The quote toggles the state before the comma test and stays in the piece; an unmatched
        // quote keeps every later comma inside the last piece.
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

// The views of Resources/Views when the component has none yet.
void readResourceViews(juce::XmlElement* resources, HardwareComponentImpl* component, const std::string& path)
{
    auto* viewsElement = hwc::firstChild(resources, elemViews);
    // Views already present are left alone, so a component that already holds views does not read
    // them again.
    if (viewsElement == nullptr || component->hasComponentViews())
        return;
    HwcFileParser::readViews(viewsElement, component, hwc::trim(buildPath(resources, viewsElement)), path);
}

// The points and feet of Mechanical, each when present.
void readPoints(juce::XmlElement* mechanical, HardwareComponentImpl* component)
{
    if (auto* element = hwc::firstChild(mechanical, elemConnPts))
        HwcFileParser::readConnectionPoints(element, component);
    if (auto* element = hwc::firstChild(mechanical, elemCornerPts))
        HwcFileParser::readCornerPoints(element, component);
    if (auto* element = hwc::firstChild(mechanical, elemPickPts))
        HwcFileParser::readPickPoints(element, component);
    if (auto* element = hwc::firstChild(mechanical, elemFeet))
        HwcFileParser::readFeet(element, component);
}

// The SPM entries of Acoustical in the order of reading; false when one could not be read (the
// filling stops there).
bool readDataSets(ZipFile& archive, juce::XmlElement* root, juce::XmlElement* acoustical, LoudspeakerImpl* speaker)
{
    // Builds the entry name as the path from root to this SPM element followed by the element's
    // text, then hands the opened stream, name and default mark to readSPM.
    const auto readOne = [&](juce::XmlElement* spm, const std::string& name, bool isDefault) {
        const std::string entry = buildPath(root, spm) + hwc::text(spm);
        return HwcFileParser::readSPM(archive.createStreamForEntry(entry), name, isDefault, speaker);
    };
    // A SPMs list takes precedence: when it is present, a lone SPM directly under Acoustical is
    // not read.
    if (auto* spms = hwc::firstChild(acoustical, elemSPMs))
    {
        for (auto* spm : hwc::childrenNamed(spms, elemSPM))
        {
            const bool isDefault = hwc::yesNoAttribute(spm, "default", false);
            const std::string name = hwc::attribute(spm, attribName);
            // An unnamed entry is skipped rather than failing, so it does not stop the entries
            // after it.
            if (name.empty())
                continue;
            if (!readOne(spm, name, isDefault))
                return false;
        }
        return true;
    }
    // A single SPM without a list is read under the name "default" and marked as the default.
    if (auto* spm = hwc::firstChild(acoustical, elemSPM))
        return readOne(spm, "default", true);
    return true;
}

// The factory presets of every scope, filter and preset, handed to every data set.
void readFactoryFilters(ZipFile& archive, juce::XmlElement* root, juce::XmlElement* factoryFilters,
                        LoudspeakerImpl* speaker)
{
    // Preset entries are named relative to the FactoryFilters element, so the prefix is built once
    // for all presets.
    const juce::String prefix(buildPath(root, factoryFilters));
    acoustics::FilterMap filters;
    HwcFileParser::TransferFunctions parsed;
    // The same sequence, filter map and parsed set go to every call, in scope, then filter, then
    // preset order.
    unsigned int sequence = 0;
    for (auto* scope : hwc::childrenNamed(hwc::firstChild(factoryFilters, elemScopes), elemScope))
        for (auto* filter : hwc::childrenNamed(hwc::firstChild(scope, elemFilters), elemFilter))
            for (auto* preset : hwc::childrenNamed(hwc::firstChild(filter, elemPresets), elemPreset))
                HwcFileParser::assignProductEQData(
                    archive, preset, prefix, hwc::trim(hwc::attribute(scope, attribName)),
                    hwc::trim(hwc::attribute(filter, attribName)), hwc::trim(hwc::attribute(preset, attribName)),
                    sequence, filters, wordTrue(hwc::attribute(preset, "default")),
                    wordTrue(hwc::attribute(preset, "isCardioid")), hwc::attribute(preset, "cardioidToggleFilterName"),
                    &parsed);
    // When no preset was read, the data sets keep the filters they already had.
    if (filters.empty())
        return;
    const auto dataSets = speaker->getElectroAcousticMap();
    if (dataSets == nullptr)
        return;
    for (const auto& [name, dataSet] : *dataSets)
        if (dataSet != nullptr)
            dataSet->setUniversalFilters(filters);
}

// Runs after readDataSets, so beams, filters and the power ratio reach data sets already in the
// map.
void readAcoustical(ZipFile& archive, juce::XmlElement* root, juce::XmlElement* acoustical, LoudspeakerImpl* speaker)
{
    if (auto* beams = hwc::firstChild(acoustical, elemBeams))
        HwcFileParser::readBeams(archive, root, beams, speaker);
    if (auto* factoryFilters = hwc::firstChild(acoustical, elemFactoryFilters))
        readFactoryFilters(archive, root, factoryFilters, speaker);
    // The ratio goes only to the data set returned for the empty name, the one treated as active
    // elsewhere; without one the value is dropped.
    if (auto* ratio = hwc::firstChild(acoustical, elemEffectiveEQPowerRatio))
        if (const auto active = speaker->getElectroAcousticData("").lock())
            active->effectiveEQPowerRatio = hwc::readNumber(hwc::text(ratio));
}

} // namespace

void HwcFileParser::readBOM(juce::XmlElement* bom, HardwareComponentImpl* component)
{
    // A null component is ignored. The items replace the whole BOM, so an empty BOM element clears
    // the previous list.
    if (component == nullptr)
        return;
    model::BOM lines;
    for (auto* item : hwc::childrenNamed(bom, elemBOMItem))
        lines.addItem(model::BOMInfo(hwc::childText(item, elemBOMName), hwc::childText(item, elemBOMSKU),
                                     hwc::childText(item, elemDesc)));
    // The new list is written through a FileFields object built on the component.
    HardwareComponentImpl::FileFields fields(*component);
    fields.bom = std::move(lines);
}

void HwcFileParser::loadLoudspeaker(const std::string& path, std::shared_ptr<LoudspeakerImpl> speaker)
{
    if (speaker == nullptr)
        return;
    ZipFile archive(path);
    std::string text;
    // A missing or unreadable main XML entry ends the load silently and leaves the speaker
    // untouched.
    if (!hwc::readTextEntry(archive, xmlMain, text))
        return;
    const auto document = hwc::parseDocument(text);
    juce::XmlElement* root = document.get();
    // A root with any other tag is not a component file and is ignored.
    if (root == nullptr || !hwc::hasTag(root, elemRoot))
        return;
    if (!identityMatches(root, *speaker))
    {
        // The mismatch goes to standard error and nothing is read, so the speaker keeps only its
        // base info.
        writeLine("Mismatching bsf file to speaker");
        return;
    }

    if (auto* bom = hwc::firstChild(root, elemBOM))
        readBOM(bom, speaker.get());
    if (auto* controls = hwc::firstChild(root, elemControls))
    {
        const auto type = speaker->getComponentType();
        // Control permissions apply only to line arrays, subs and point sources; any other type
        // gets all three set false whenever Controls is present.
        const bool isSpeaker = type == hardware::ComponentType::linearray || type == hardware::ComponentType::sub
            || type == hardware::ComponentType::pointsource;
        const auto flag = [&](const char* name) {
            auto* element = hwc::firstChild(controls, name);
            return isSpeaker && element != nullptr && wordTrue(hwc::text(element));
        };
        // Each setter runs even when its element is missing, which clears that permission.
        speaker->setAllowControlOfGain(flag(elemControlsGain));
        speaker->setAllowControlOfDelay(flag(elemControlsDelay));
        speaker->setAllowControlOfPolarity(flag(elemControlsPolarity));
    }
    if (auto* resolution = hwc::firstChild(root, elemSpeakerAmpResolution))
    {
        const std::string value = hwc::trim(hwc::attribute(resolution, "value"));
        // An empty or blank value leaves the previous resolution list in place.
        if (!value.empty())
        {
            std::vector<uint64_t> list;
            // Each comma piece becomes one entry through leadingInteger, so "2,4,8" gives {2, 4,
            // 8}.
            for (const auto& piece : splitOutsideQuotes(value))
                list.push_back(static_cast<uint64_t>(leadingInteger(piece)));
            LoudspeakerImpl::SpeakerFields fields(*speaker);
            fields.speakerAmpResolution = std::move(list);
        }
    }
    if (auto* excessPhase = hwc::firstChild(root, elemExcessPhase))
    {
        // All three fields are replaced together, so an attribute missing from ExcessPhase still
        // overwrites its field.
        hardware::ExcessPhaseParams params;
        params.startIndex = leadingInteger(hwc::trim(hwc::attribute(excessPhase, "StartIndex")));
        params.stopIndex = leadingInteger(hwc::trim(hwc::attribute(excessPhase, "StopIndex")));
        params.transducerName = hwc::trim(hwc::attribute(excessPhase, "TransducerName"));
        LoudspeakerImpl::SpeakerFields fields(*speaker);
        fields.excessPhaseParams = std::move(params);
    }
    if (auto* acoustical = hwc::firstChild(root, elemAcoustical))
    {
        // A data set that cannot be read stops the filling: nothing after it is applied.
        if (!readDataSets(archive, root, acoustical, speaker.get()))
            return;
        readAcoustical(archive, root, acoustical, speaker.get());
    }
    if (auto* mechanical = hwc::firstChild(root, elemMechanical))
    {
        if (auto* hwcInfo = hwc::firstChild(mechanical, elemHwcInfo))
            readHwcInfo(hwcInfo, speaker.get());
        if (auto* speakerInfo = hwc::firstChild(mechanical, elemSpkrInfo))
        {
            if (auto* vertical = hwc::firstChild(speakerInfo, elemVertAngle))
                speaker->setVerticalCoverageAngle(hwc::readNumber(hwc::text(vertical)) * math::radiansPerDegree);
            if (auto* horizontal = hwc::firstChild(speakerInfo, elemHorizAngle))
                speaker->setHorizontalCoverageAngle(hwc::readNumber(hwc::text(horizontal)) * math::radiansPerDegree);
        }
        // Points are read after HwcInfo and the angles, and also when SpkrInfo is absent.
        readPoints(mechanical, speaker.get());
    }
    if (auto* resources = hwc::firstChild(root, elemResources))
    {
        // The outline is read only when its BXF entry opens; an entry that does not open is
        // skipped without a message.
        if (auto* bxf = hwc::firstChild(resources, elemBXF))
            if (auto stream = archive.createStreamForEntry(buildPath(root, bxf) + hwc::text(bxf)))
                readBXF(stream, speaker.get());
        if (auto* viewsElement = hwc::firstChild(resources, elemViews))
        {
            if (!speaker->hasComponentViews())
            {
                // A loudspeaker's view entries are named from Root down (an accessory's from
                // Resources down).
                readViews(viewsElement, speaker.get(), hwc::trim(buildPath(root, viewsElement)), path);
            }
        }
    }
}

bool HwcFileParser::loadCompressionStrap(const std::string& path, std::shared_ptr<CompressionStrapImpl> strap)
{
    // A null strap is replaced by one built from the file's base info before the accessory is
    // read.
    if (strap == nullptr)
        strap = loadCompressionStrapBaseInfo(path);
    if (strap == nullptr)
        return false;
    // The callback captures strap by reference, so it writes into the strap chosen above;
    // readAccessory runs it between HwcInfo and the points.
    return readAccessory(path, strap.get(), [&](juce::XmlElement* mechanical) {
        auto* csInfo = hwc::firstChild(mechanical, elemCsInfo);
        if (csInfo == nullptr)
            return;
        if (auto* element = hwc::firstChild(csInfo, elemMaxForce))
            CompressionStrapImpl::StrapFields(*strap).maxForce = hwc::readNumber(hwc::text(element)) * newtonsPerKilogramForce;
        if (auto* element = hwc::firstChild(csInfo, elemCogLoc))
            CompressionStrapImpl::StrapFields(*strap).cogLength = hwc::readNumber(hwc::text(element));
        if (auto* element = hwc::firstChild(csInfo, elemExpForceFraction))
            CompressionStrapImpl::StrapFields(*strap).expForceFraction = hwc::readNumber(hwc::text(element));
        if (auto* element = hwc::firstChild(csInfo, elemExpForceAdder))
            CompressionStrapImpl::StrapFields(*strap).expForceAdder =
                hwc::readNumber(hwc::text(element)) * newtonsPerKilogramForce;
    });
}

bool HwcFileParser::loadHardwareComponent(const std::string& path, HardwareComponentImpl* component)
{
    // Without a callback, readAccessory takes the general order: outline and views before the
    // mechanics.
    return readAccessory(path, component, nullptr);
}

bool HwcFileParser::readAccessory(const std::string& path, HardwareComponentImpl* component,
                                  const std::function<void(juce::XmlElement*)>& readOwnMechanics)
{
    // Returns false for a null component, an unreadable archive, a wrong root tag or an identity
    // mismatch, and true once the file is accepted, whatever sections it holds.
    if (component == nullptr)
        return false;
    ZipFile archive(path);
    std::string text;
    if (!hwc::readTextEntry(archive, xmlMain, text))
        return false;
    const auto document = hwc::parseDocument(text);
    juce::XmlElement* root = document.get();
    if (root == nullptr || !hwc::hasTag(root, elemRoot))
        return false;
    if (!identityMatches(root, *component))
    {
        writeLine("Mismatching bsf file to hardware component");
        return false;
    }
    if (auto* bom = hwc::firstChild(root, elemBOM))
        readBOM(bom, component);
    if (readOwnMechanics)
    {
        // The strap: mechanics before views, its CsInfo between HwcInfo and the points.
        if (auto* mechanical = hwc::firstChild(root, elemMechanical))
        {
            if (auto* hwcInfo = hwc::firstChild(mechanical, elemHwcInfo))
                readHwcInfo(hwcInfo, component);
            readOwnMechanics(mechanical);
            readPoints(mechanical, component);
        }
        // This path reads no BXF outline, only the views.
        if (auto* resources = hwc::firstChild(root, elemResources))
            readResourceViews(resources, component, path);
        return true;
    }
    // Any other accessory: outline and views, then the mechanics.
    if (auto* resources = hwc::firstChild(root, elemResources))
    {
        if (auto* bxf = hwc::firstChild(resources, elemBXF))
            if (auto stream = archive.createStreamForEntry(buildPath(root, bxf) + hwc::text(bxf)))
                readBXF(stream, component);
        readResourceViews(resources, component, path);
    }
    if (auto* mechanical = hwc::firstChild(root, elemMechanical))
    {
        if (auto* hwcInfo = hwc::firstChild(mechanical, elemHwcInfo))
            readHwcInfo(hwcInfo, component);
        readPoints(mechanical, component);
    }
    return true;
}

} // namespace velmora
