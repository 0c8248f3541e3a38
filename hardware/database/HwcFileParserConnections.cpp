/*
 * Reads the connection part of a hardware component file into a HardwareComponentImpl.
 * readConnectionOptions turns each ConnectionOption child into a shared defined option and sets
 * the component's list. readConnections then builds one mechanical::Connection per Connection
 * element and stores the list through FileFields. Each allowed option of a connection wraps the
 * defined option of its name that serves the connection's position. When none is found, one is
 * created with that position and appended to the component, so readConnectionOptions must run
 * first for file-defined options to be shared. updateConnectionOptionData writes the element's
 * optional values onto defined and allowed options alike.
 */
#include "hardware/database/HardwareDatabaseError.h"
#include "hardware/database/HwcFileParser.h"
#include "hardware/database/HwcWords.h"
#include "hardware/model/XmlReading.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/mechanical/Connections.h"

#include "core/EqualIgnoreCase.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace velmora {

using hardware::HardwareComponentImpl;
using hardware::HardwareDatabaseError;
using hardware::errorOptionWithEmptyName;
using hardware::errorOptionWithoutName;

namespace {

// Bound on the absolute yaw and roll of a connection in readConnections; half of it bounds pitch.
constexpr double pi = 3.141592653589793;

// The whole text split at every ",", pieces untrimmed and empty ones kept; no pieces for an empty
// text.
std::vector<std::string> splitAtCommas(const std::string& text)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    std::size_t begin = 0;
    for (;;)
    {
        const std::size_t comma = text.find(',', begin);
        // The length is comma - begin, so "a,,b" gives "a", "" and "b", and "a," ends with an
        // empty piece because the last search, from past the comma, finds none.
        pieces.push_back(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
        if (comma == std::string::npos)
            return pieces;
        begin = comma + 1;
    }
}

// True as soon as element has a child with one of names, tried in the given order.
bool anyPresent(const juce::XmlElement* element, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (hwc::firstChild(element, name) != nullptr)
            return true;
    return false;
}

// The first defined option named exactly name that serves position.
std::shared_ptr<mechanical::ConnectionOption> findDefined(
    const std::vector<std::shared_ptr<mechanical::ConnectionOption>>& defined, const std::string& name,
    mechanical::ConnectionPosition position)
{
    // Null entries are skipped, the name must match case for case, and the position test is
    // mechanical::sharesBit, so one option may serve several positions.
    for (const auto& option : defined)
        if (option != nullptr && option->getName() == name && mechanical::sharesBit(option->getPosition(), position))
            return option;
    return nullptr;
}

// The name of an allowed option element; throws when it has none or an empty one.
std::string allowedOptionName(const juce::XmlElement* element)
{
    // A missing name and an empty name raise distinct errors; either one leaves readConnections
    // through the throw, so no connection list of that call is stored.
    if (!hwc::hasAttribute(element, attribName))
        throw HardwareDatabaseError(errorOptionWithoutName);
    std::string name = hwc::attribute(element, attribName);
    if (name.empty())
        throw HardwareDatabaseError(errorOptionWithEmptyName);
    return name;
}

} // namespace

// Only values present in the element are written; anything absent leaves the option's current
// value untouched, so an allowed option keeps what it holds from construction.
void HwcFileParser::updateConnectionOptionData(juce::XmlElement* element, mechanical::ConnectionOption& option)
{
    const std::string friendlyName = hwc::attribute(element, attribFriendlyName);
    if (!friendlyName.empty())
        option.setFriendlyName(friendlyName);

    const juce::XmlElement* pivot = hwc::firstChild(element, elemPivotOffset);
    // An offset is set only when one of the six axes or a pivot coordinate is present, and then
    // every missing value reads as 0.0; e.g. only Yaw 0.5 gives pivot and location (0,0,0) and
    // that yaw.
    if (anyPresent(element, { elemRoll, elemPitch, elemYaw, elemX, elemY, elemZ })
        || anyPresent(pivot, { elemX, elemY, elemZ }))
    {
        Placement offset;
        offset.setPivot(readVec(pivot, 0.0, 0.0, 0.0));
        offset.setOrientation(readOrientation(element, 0.0, 0.0, 0.0));
        offset.setLocation(readVec(element, 0.0, 0.0, 0.0));
        option.setOffset(offset);
    }

    auto overrides = splitAtCommas(hwc::childText(element, elemDefPickpointsOverride));
    if (!overrides.empty())
        option.setDefaultPickPointOverrides(std::move(overrides));

    std::vector<std::string> masked;
    // Pick point names come from the name attribute, and points without one or with an empty one
    // are dropped.
    for (const auto* point : hwc::childrenNamed(hwc::firstChild(element, elemMaskedPickPoints), elemPickPt))
    {
        std::string name = hwc::attribute(point, attribName);
        if (!name.empty())
            masked.push_back(std::move(name));
    }
    if (!masked.empty())
        option.setMaskedPickPoints(std::move(masked));

    std::vector<std::string> connectionPoints;
    // Connection points take each element's text as is, empty texts included, unlike masked pick
    // points.
    for (const auto* point : hwc::childrenNamed(hwc::firstChild(element, elemConnectionPointOverrides), elemConnPt))
        connectionPoints.push_back(hwc::text(point));
    if (!connectionPoints.empty())
        option.setConnectionPointOverrides(std::move(connectionPoints));
}

// With a position other than None, only the name and that position are kept and the element's
// other data is not read. With None, the position comes from the position attribute and
// updateConnectionOptionData fills the rest. component is not used.
std::shared_ptr<mechanical::ConnectionOption> HwcFileParser::createDefinedConnectionOption(
    juce::XmlElement* element, HardwareComponentImpl* component, mechanical::ConnectionPosition position)
{
    const std::string name = hwc::attribute(element, attribName);
    if (position != mechanical::None)
        return std::make_shared<mechanical::ConnectionOption>(name, position);
    auto option = std::make_shared<mechanical::ConnectionOption>(
        name, mechanical::Connection::getPositionFromString(hwc::attribute(element, attribPosition)));
    updateConnectionOptionData(element, *option);
    return option;
}

// The allowed option starts from its parent, and its own element's values are laid over it.
mechanical::ConnectionOption HwcFileParser::createAllowedConnectionOption(
    juce::XmlElement* element, std::shared_ptr<mechanical::ConnectionOption> parent)
{
    mechanical::ConnectionOption option(std::move(parent));
    updateConnectionOptionData(element, option);
    return option;
}

// One defined option per child in file order, duplicates included; a null component returns before
// anything is read.
void HwcFileParser::readConnectionOptions(juce::XmlElement* connectionOptions, HardwareComponentImpl* component)
{
    if (component == nullptr)
        return;
    std::vector<std::shared_ptr<mechanical::ConnectionOption>> defined;
    for (auto* element : hwc::childrenNamed(connectionOptions, elemConnectionOption))
        defined.push_back(createDefinedConnectionOption(element, component, mechanical::None));
    component->setConnectionOptions(std::move(defined));
}

void HwcFileParser::readConnections(juce::XmlElement* connections, HardwareComponentImpl* component)
{
    if (component == nullptr)
        return;
    std::vector<mechanical::Connection> joints;
    for (auto* element : hwc::childrenNamed(connections, elemConnection))
    {
        // Id and name are trimmed; the name's friendlyname attribute is kept whenever present,
        // even empty, unlike options, where an empty friendly name is ignored.
        const std::string id = hwc::trim(hwc::childText(element, elemConnId));
        const juce::XmlElement* nameElement = hwc::firstChild(element, elemCName);
        const std::string name = hwc::trim(hwc::text(nameElement));
        std::optional<std::string> friendlyName;
        if (hwc::hasAttribute(nameElement, attribFriendlyName))
            friendlyName = hwc::attribute(nameElement, attribFriendlyName);

        // The position word is trimmed and lower-cased before the check, so " Top " is tested as
        // "top"; an invalid word or an empty name skips only this connection.
        const std::string word = std::lowerCaseAscii(hwc::trim(hwc::childText(element, elemPosition)));
        if (!mechanical::Connection::positionStringIsValid(word) || name.empty())
            continue;
        const mechanical::ConnectionPosition position = mechanical::Connection::getPositionFromString(word);

        // The limits are inclusive: yaw exactly pi passes, pitch 1.6 exceeds pi/2 (about 1.5708),
        // and yaw 3.1 stays under pi.
        const Orientation orientation = readOrientation(element, 0.0, 0.0, 0.0);
        // A joint turned beyond its range ends the list: it and every later joint are left out.
        if (std::fabs(orientation.yaw) > pi || std::fabs(orientation.roll) > pi || std::fabs(orientation.pitch) > pi / 2)
            break;
        const math::Vector3T<double> location = readVec(element, 0.0, 0.0, 0.0);
        // Read raw; canSplay is set below only for non-empty text, otherwise the Connection keeps
        // its own value.
        const std::string canSplay = hwc::childText(element, elemConnCanSplay);

        bool required = false;
        std::optional<std::string> defaultOption;
        // required is true only when the element text equals "true" ignoring case; the default
        // option name is kept whenever the attribute exists.
        if (const auto* requiredElement = hwc::firstChild(element, elemConnectionOptionRequired))
        {
            if (hwc::hasAttribute(requiredElement, attribDefault))
                defaultOption = hwc::attribute(requiredElement, attribDefault);
            required = std::equalIgnoreCase(hwc::text(requiredElement), "true");
        }

        std::vector<mechanical::ConnectionOption> allowed;
        std::vector<std::shared_ptr<mechanical::ConnectionOption>> created;
        const auto* allowedList = hwc::firstChild(element, elemAllowedConnectionOptions);
        for (auto* optionElement : hwc::childrenNamed(allowedList, elemConnectionOption))
        {
            const std::string optionName = allowedOptionName(optionElement);
            // The search covers the component's current options, including ones added for earlier
            // connections of this file, so those are shared between connections.
            auto parent = findDefined(component->getConnectionOptions(), optionName, position);
            if (parent == nullptr)
            {
                // The new option carries only the name and this connection's position.
                parent = createDefinedConnectionOption(optionElement, component, position);
                created.push_back(parent);
            }
            allowed.push_back(createAllowedConnectionOption(optionElement, parent));
        }

        mechanical::Connection joint(name, position, mechanical::Connection::Free);
        joint.id = id;
        joint.offset.setOrientation(orientation);
        joint.offset.setLocation(location);
        joint.allowedOptions = std::move(allowed);
        joint.optionRequired = required;
        joint.setDefaultConnectionOption(defaultOption);
        joint.friendlyName = friendlyName;
        if (!canSplay.empty())
            joint.canSplay = std::equalIgnoreCase(canSplay, "true");

        // Added only now, so a second unmatched option of this joint creates a second one.
        for (auto& option : created)
            component->addConnectionOption(std::move(option));
        joints.push_back(std::move(joint));
    }

    // The list replaces the connections through FileFields even when no element was read, and it
    // takes the component's name from fields.name.
    HardwareComponentImpl::FileFields fields(*component);
    fields.connections.connections = std::move(joints);
    fields.connections.name = fields.name;
}

} // namespace velmora
