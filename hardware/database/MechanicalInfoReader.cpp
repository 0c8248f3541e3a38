/*
 * Reads the mechanical sections of a component file's XML into a HardwareComponentImpl: weight,
 * centre of gravity, flown and groundstack limits, splay options, and the connection, corner, pick
 * and foot points. Each HwcFileParser entry point returns at once for a null component and
 * otherwise writes through a FileFields object built on the component. Most optional elements are
 * written only when present, so the component keeps its earlier value for any element the file
 * omits. Angles in the file are degrees and are stored as radians, and working load limits in
 * kilogram-force are stored as newtons. The file also defines leadingInteger, which several
 * readers use for whole-number fields.
 */
#include "hardware/database/HwcFileParser.h"
#include "core/math/Units.h"
#include "hardware/database/ReadingHelpers.h"

#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/mechanical/Connection.h"

#include <bitset>
#include <cctype>
#include <limits>

namespace velmora {

namespace {


// Goes through leadingInteger, so any text after the digits is ignored: "12 boxes" gives 12 and
// "twelve" gives 0.
std::int64_t childInteger(const juce::XmlElement* parent, const char* name)
{
    return leadingInteger(hwc::childText(parent, name));
}

// The text split at every comma, empty pieces kept; an empty text gives no piece.
std::vector<std::string> commaList(const std::string& text)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    std::size_t start = 0;
    // Each pass takes the text up to the next comma and restarts just after it. For "a,,b" the
    // passes give "a" and "", and the push after the loop gives "b".
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        pieces.push_back(text.substr(start, comma - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

// The location comes from readVec with zero defaults. With withLimit the WLL child is converted
// from kilogram-force to newtons; without it the limit is 0. Corner points and feet take no limit.
mechanical::ForcePoint forcePoint(const juce::XmlElement* element, std::string name, std::string category, bool withLimit)
{
    mechanical::ForcePoint point;
    point.location = HwcFileParser::readVec(element, 0.0, 0.0, 0.0);
    point.wll = withLimit ? hwc::childNumber(element, elemWll) * mechanical::newtonsPerKilogramForce : 0.0;
    point.name = std::move(name);
    point.category = std::move(category);
    return point;
}

math::Angle degreesAttribute(const juce::XmlElement* element, const char* name)
{
    // For example, an attribute of "90" gives π/2 radians.
    return hwc::readNumber(hwc::attribute(element, name)) * math::radiansPerDegree;
}

bool isSingleSide(mechanical::ConnectionPosition position)
{
    // True only when exactly one bit is set, so a position that combines sides, or is 0, is
    // rejected. For example, 0b0100 has one bit and passes, while 0b0110 has two and fails.
    return std::bitset<32>(static_cast<std::uint32_t>(position)).count() == 1;
}

void readFlownInfo(juce::XmlElement* info, hardware::HardwareComponentImpl::FileFields& fields)
{
    // Starts from a default FlownInfo, and each limit is set only when its element exists.
    mechanical::FlownInfo flown;
    if (hwc::firstChild(info, elemMaxTotal) != nullptr)
        flown.maxTotal = childInteger(info, elemMaxTotal);
    if (hwc::firstChild(info, elemMaxCoverage) != nullptr)
        flown.maxCoverage = static_cast<double>(childInteger(info, elemMaxCoverage)) * math::radiansPerDegree;
    if (hwc::firstChild(info, elemMaxUnique) != nullptr)
        flown.maxUnique = childInteger(info, elemMaxUnique);
    if (hwc::firstChild(info, elemMinPitchLimit) != nullptr)
        flown.minPitchLimit = static_cast<double>(childInteger(info, elemMinPitchLimit)) * math::radiansPerDegree;
    if (hwc::firstChild(info, elemMaxPitchLimit) != nullptr)
        flown.maxPitchLimit = static_cast<double>(childInteger(info, elemMaxPitchLimit)) * math::radiansPerDegree;
    if (auto* overrides = hwc::firstChild(info, elemMaxSpeakerCountOverride))
        for (auto* entry : hwc::childrenNamed(overrides, elemPickPt))
        {
            const std::string category = hwc::attribute(entry, elemCategory);
            const std::string name = hwc::attribute(entry, attribName);
            // The first entry that lacks a category or a name ends the loop, so entries after it
            // are not read.
            if (category.empty() || name.empty())
                break;
            // Keyed by the (category, name) pair, so a repeated pair keeps the last count.
            flown.maxSpeakerCountOverrides[{ category, name }] =
                static_cast<std::uint64_t>(leadingInteger(hwc::text(entry)));
        }
    // Replaced on every call, so a file with none of these elements resets the flown limits to
    // FlownInfo's defaults.
    fields.flownInfo = std::move(flown);
}

void readGroundstackInfo(juce::XmlElement* info, hardware::HardwareComponentImpl::FileFields& fields)
{
    mechanical::GroundstackInfo ground;
    if (auto* tips = hwc::firstChild(info, elemMaxTipAngles))
    {
        std::vector<double> angles;
        for (const auto& piece : commaList(hwc::text(tips)))
            angles.push_back(hwc::readNumber(piece) * math::radiansPerDegree);
        // Exactly four values are taken as forward, backward, left and right. Any other non-zero
        // count gives all four directions the first value, so both "5" and "5,6" mean 5° in every
        // direction. Empty text yields no pieces and leaves the defaults.
        if (angles.size() == 4)
        {
            ground.maxTipAngleForward = angles[0];
            ground.maxTipAngleBackward = angles[1];
            ground.maxTipAngleLeft = angles[2];
            ground.maxTipAngleRight = angles[3];
        }
        else if (!angles.empty())
            ground.maxTipAngleForward = ground.maxTipAngleBackward = ground.maxTipAngleLeft =
                ground.maxTipAngleRight = angles[0];
    }
    if (hwc::firstChild(info, elemMaxStack) != nullptr)
        ground.maxStack = childInteger(info, elemMaxStack);
    // Unlike the flown pitch limits, the groundstack pitch bounds keep their fractional degrees,
    // since childNumber is used here.
    if (hwc::firstChild(info, elemGroundstackMinPitch) != nullptr)
        ground.groundstackPitchMin = hwc::childNumber(info, elemGroundstackMinPitch) * math::radiansPerDegree;
    if (hwc::firstChild(info, elemGroundstackMaxPitch) != nullptr)
        ground.groundstackPitchMax = hwc::childNumber(info, elemGroundstackMaxPitch) * math::radiansPerDegree;
    if (auto* pitches = hwc::firstChild(info, elemGroundstackPitch))
        for (auto* pitch : hwc::childrenNamed(pitches, elemPitch))
            ground.groundstackPitches[hwc::attribute(pitch, attribName)] = degreesAttribute(pitch, elemSplayValue);
    // Like the flown limits, this is replaced even when the file has no groundstack elements.
    fields.groundstackInfo = std::move(ground);
}

} // namespace

std::int64_t leadingInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    // A digit is added only while value is below max/10 − 1, so value·10 + 9 stays below the int64
    // maximum. Once that bound is reached the remaining digits are still consumed but no longer
    // change the value.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 10 - 1;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (value < limit)
            value = value * 10 + (text[i] - '0');
    // Negation cannot overflow, because value never gets close to the maximum. For example, "
    // -42x" gives -42.
    return negative ? -value : value;
}

void HwcFileParser::readHwcInfo(juce::XmlElement* hwcInfo, hardware::HardwareComponentImpl* component)
{
    if (component == nullptr)
        return;
    {
        // Each FileFields lives in its own block, so none is alive while
        // setCanProvideLonePickPoint or setSplayAngleOptions is called on the component directly.
        hardware::HardwareComponentImpl::FileFields fields(*component);
        if (hwc::firstChild(hwcInfo, elemWeight) != nullptr)
        {
            const double weight = hwc::childNumber(hwcInfo, elemWeight);
            // A negative weight is ignored, and the component keeps its earlier weight.
            if (weight >= 0.0)
                fields.weight = weight;
        }
    }
    // Only "True", in any letter case, sets the flag. This code never clears it.
    if (auto* lone = hwc::firstChild(hwcInfo, elemCanProvideLonePickPoint);
        lone != nullptr && juce::String(hwc::text(lone)).equalsIgnoreCase("True"))
        component->setCanProvideLonePickPoint(true);
    {
        hardware::HardwareComponentImpl::FileFields fields(*component);
        if (auto* cog = hwc::firstChild(hwcInfo, elemCoG))
            fields.centerOfGravity = readVec(cog, 0.0, 0.0, 0.0);
        if (hwc::firstChild(hwcInfo, elemDepth) != nullptr)
            fields.connectionPointDepth = hwc::childNumber(hwcInfo, elemDepth);
        // Assigned even when the element is absent, in which case the converter gets the text
        // childText returns for a missing child.
        fields.forceCalcType = hardware::forceCalcTypeFromString(hwc::childText(hwcInfo, elemForceCalcType));
        if (auto* defaults = hwc::firstChild(hwcInfo, elemDefPickpoints))
            fields.defaultPickpoints = commaList(hwc::text(defaults));
        // The flown and groundstack info are always replaced, as the two readers above do.
        readFlownInfo(hwcInfo, fields);
        readGroundstackInfo(hwcInfo, fields);
        if (hwc::firstChild(hwcInfo, elemDualOptMaxInnerYaw) != nullptr)
            fields.dualOptMaxInnerYaw = hwc::childNumber(hwcInfo, elemDualOptMaxInnerYaw);
    }
    // setSplayAngleOptions is called only when a SplayModes element exists. Several SplayMode
    // elements that map to the same mode merge into one map, and a repeated splay name keeps its
    // last angle.
    if (auto* modes = hwc::firstChild(hwcInfo, elemSplayModes))
    {
        hardware::SplayAngleMaps maps;
        for (auto* mode : hwc::childrenNamed(modes, elemSplayMode))
        {
            auto& map = maps[static_cast<std::size_t>(
                hardware::HardwareComponentImpl::splayModeFromString(hwc::attribute(mode, attribName)))];
            for (auto* splay : hwc::childrenNamed(mode, elemSplaySubElem))
                map[hwc::attribute(splay, attribName)] = degreesAttribute(splay, elemSplayValue);
        }
        component->setSplayAngleOptions(maps);
    }
}

void HwcFileParser::readConnectionPoints(juce::XmlElement* connectionPoints, hardware::HardwareComponentImpl* component)
{
    if (component == nullptr)
        return;
    // A single FileFields covers the whole loop.
    hardware::HardwareComponentImpl::FileFields fields(*component);
    for (auto* element : hwc::childrenNamed(connectionPoints, elemConnPt))
    {
        const std::string name = hwc::childText(element, elemCName);
        const auto side = mechanical::Connection::getPositionFromString(hwc::childText(element, elemPosition));
        // Points whose position is empty or names more than one side are dropped.
        if (!isSingleSide(side))
            continue;
        const mechanical::ForcePoint point = forcePoint(element, name, {}, true);
        // emplace keeps the first point for a name already filed on that side.
        fields.connectionPoints[side].emplace(name, point);
        // The point is also filed as a default when yesNoAttribute, called with true as its last
        // argument, answers true.
        if (hwc::yesNoAttribute(element, attribDefault, true))
            fields.defaultConnectionPoints[side].emplace(name, point);
    }
}

void HwcFileParser::readCornerPoints(juce::XmlElement* cornerPoints, hardware::HardwareComponentImpl* component)
{
    if (component == nullptr)
        return;
    hardware::ForcePointMap corners;
    for (auto* element : hwc::childrenNamed(cornerPoints, elemCornerPt))
    {
        const std::string name = hwc::childText(element, elemCName);
        // Only these four names are kept, and a repeated name keeps the last element. Corner
        // points carry no load limit.
        if (name == "UpperRear" || name == "LowerRear" || name == "UpperFront" || name == "LowerFront")
            corners[name] = forcePoint(element, name, {}, false);
    }
    // The whole map is replaced, even with an empty one.
    hardware::HardwareComponentImpl::FileFields(*component).cornerPoints = std::move(corners);
}

void HwcFileParser::readPickPoints(juce::XmlElement* pickPoints, hardware::HardwareComponentImpl* component)
{
    if (component == nullptr)
        return;
    hardware::ForcePointMap points;
    for (auto* element : hwc::childrenNamed(pickPoints, elemPickPt))
    {
        const std::string name = hwc::childText(element, elemCName);
        // Pick points carry a category and a load limit, and a repeated name keeps the last
        // element.
        points[name] = forcePoint(element, name, hwc::childText(element, elemCategory), true);
    }
    hardware::HardwareComponentImpl::FileFields(*component).pickPoints = std::move(points);
}

void HwcFileParser::readFeet(juce::XmlElement* feet, hardware::HardwareComponentImpl* component)
{
    if (component == nullptr)
        return;
    for (auto* element : hwc::childrenNamed(feet, elemFoot))
    {
        const std::string name = hwc::childText(element, elemCName);
        // Only "Front" and "Rear" are read. A later element with the same name overwrites an
        // earlier one.
        if (name != "Front" && name != "Rear")
            continue;
        // Only the location matters here, so the point gets no name, no category and no limit. Its
        // width is kept separately.
        const mechanical::ForcePoint point = forcePoint(element, {}, {}, false);
        const double width = hwc::childNumber(element, elemFootWidth);
        hardware::HardwareComponentImpl::FileFields fields(*component);
        (name == "Front" ? fields.frontFoot : fields.rearFoot) = point;
        (name == "Front" ? fields.frontFootWidth : fields.rearFootWidth) = width;
    }
}

} // namespace velmora
