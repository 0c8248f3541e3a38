/*
 * Implements the test builders. OptionSpec and JointSpec collect the values of connection options
 * and joints, and ComponentBuilder records every component value in file units. Setters only store
 * values; nothing is checked until fill. fill creates the component's defined options first, then
 * fills FileFields inside its own scope, then sets splays, views, outline and strap fields,
 * converting degrees to radians and kilograms-force to newtons. stack links built components as
 * neighbours under a parent node.
 */
#include "ComponentBuilder.h"

#include "hardware/model/CompressionStrapImpl.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace velmora::testing {

using hardware::HardwareComponentImpl;
using mechanical::Connection;
using mechanical::ConnectionOption;
using mechanical::ConnectionPosition;
using mechanical::ForcePoint;
using mechanical::newtonsPerKilogramForce;

namespace {

// The reader's factor from degrees to radians.
constexpr double radiansPerDegree = 0.017453292519943295;

// Turns the working load limit from kgf into newtons: 1000 kgf becomes 1000 *
// newtonsPerKilogramForce. Corners and feet pass 0.
ForcePoint point(std::string name, Vec3 location, double wllKgf, std::string category = {})
{
    return ForcePoint{ location, wllKgf * newtonsPerKilogramForce, std::move(name), std::move(category) };
}

std::vector<hardware::DXFFace> boxFaces(const Vec3& lo, const Vec3& hi)
{
    // v takes hi on each axis whose flag is set and lo otherwise, so v(1, 0, 1) is (hi.x, lo.y,
    // hi.z). Each of the six numbered faces lists its four corners in order around the face.
    const auto v = [&](bool x, bool y, bool z) { return Vec3{ x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z }; };
    return {
        { 1, { v(0, 0, 0), v(1, 0, 0), v(1, 1, 0), v(0, 1, 0) } }, // bottom
        { 2, { v(0, 0, 1), v(1, 0, 1), v(1, 1, 1), v(0, 1, 1) } }, // top
        { 3, { v(0, 0, 0), v(0, 1, 0), v(0, 1, 1), v(0, 0, 1) } }, // rear
        { 4, { v(1, 0, 0), v(1, 1, 0), v(1, 1, 1), v(1, 0, 1) } }, // front
        { 5, { v(0, 0, 0), v(1, 0, 0), v(1, 0, 1), v(0, 0, 1) } }, // one side
        { 6, { v(0, 1, 0), v(1, 1, 0), v(1, 1, 1), v(0, 1, 1) } }, // the other side
    };
}

} // namespace

math::Angle degrees(double value)
{
    // For example, 10 degrees gives about 0.1745 radians.
    return value * radiansPerDegree;
}

// OptionSpec

OptionSpec& OptionSpec::masking(std::vector<std::string> pickPoints)
{
    masked = std::move(pickPoints);
    return *this;
}

OptionSpec& OptionSpec::defaultPickPoints(std::vector<std::string> pickPoints)
{
    defaultOverrides = std::move(pickPoints);
    return *this;
}

OptionSpec& OptionSpec::connectionPoints(std::vector<std::string> pointNames)
{
    pointOverrides = std::move(pointNames);
    return *this;
}

OptionSpec& OptionSpec::friendlyName(std::string name)
{
    friendly = std::move(name);
    return *this;
}

OptionSpec& OptionSpec::offset(Vec3 location, Orientation orientation)
{
    // A later call replaces the earlier placement.
    placement = std::make_pair(location, orientation);
    return *this;
}

void OptionSpec::applyTo(ConnectionOption& option) const
{
    // The three lists are passed on even when empty. The friendly name and offset are set only
    // when given, so otherwise the option keeps its own.
    option.setMaskedPickPoints(masked);
    option.setDefaultPickPointOverrides(defaultOverrides);
    option.setConnectionPointOverrides(pointOverrides);
    if (friendly)
        option.setFriendlyName(*friendly);
    if (placement)
    {
        Placement offset;
        offset.setLocation(placement->first);
        offset.setOrientation(placement->second);
        option.setOffset(offset);
    }
}

// JointSpec

JointSpec::JointSpec(std::string name, ConnectionPosition position) : joint(std::move(name), position, Connection::Free)
{
}

JointSpec& JointSpec::id(std::string jointId)
{
    joint.id = std::move(jointId);
    return *this;
}

JointSpec& JointSpec::at(Vec3 jointLocation)
{
    location = jointLocation;
    return *this;
}

JointSpec& JointSpec::allow(std::string definedOption, OptionSpec refinement)
{
    allowed.emplace_back(std::move(definedOption), std::move(refinement));
    return *this;
}

JointSpec& JointSpec::defaultOption(std::string optionName)
{
    defaultName = std::move(optionName);
    return *this;
}

JointSpec& JointSpec::optionRequired()
{
    joint.optionRequired = true;
    return *this;
}

JointSpec& JointSpec::noSplay()
{
    joint.canSplay = false;
    return *this;
}

JointSpec& JointSpec::maxJoined(uint64_t count)
{
    joint.maxJoinedComponents = count;
    return *this;
}

JointSpec& JointSpec::friendlyName(std::string name)
{
    joint.friendlyName = std::move(name);
    return *this;
}

Connection JointSpec::make(const std::vector<std::shared_ptr<ConnectionOption>>& definedOptions) const
{
    // make works on a copy of the stored joint, so the spec stays unchanged and can be used for
    // every fill.
    Connection result = joint;
    // The location from at() becomes the joint's offset location, even when at() was never called.
    result.offset.setLocation(location);
    for (const auto& [definedName, refinement] : allowed)
    {
        // Searches by exact name among the options fill created; when two options share a name,
        // the first match is used.
        const auto parent = std::find_if(definedOptions.begin(), definedOptions.end(),
                                         [&definedName = definedName](const auto& o) { return o->getName() == definedName; });
        if (parent == definedOptions.end())
            throw std::logic_error("joint " + joint.name + " allows an undefined option " + definedName);
        // The refinement is applied to a copy, so the component's defined option itself is not
        // changed.
        ConnectionOption option(*parent);
        refinement.applyTo(option);
        result.allowedOptions.push_back(std::move(option));
    }
    // The setter is called only when a default was named.
    if (defaultName)
        result.setDefaultConnectionOption(defaultName);
    return result;
}

// ComponentBuilder

ComponentBuilder::ComponentBuilder(hardware::ComponentType componentType, std::string componentName)
    : type(componentType), modelName(std::move(componentName))
{
}

ComponentBuilder& ComponentBuilder::name(std::string value)
{
    modelName = std::move(value);
    return *this;
}

ComponentBuilder& ComponentBuilder::family(std::string value)
{
    familyName = std::move(value);
    return *this;
}

ComponentBuilder& ComponentBuilder::description(std::string value)
{
    descriptionText = std::move(value);
    return *this;
}

ComponentBuilder& ComponentBuilder::version(double value)
{
    fileVersion = value;
    return *this;
}

ComponentBuilder& ComponentBuilder::aliases(std::vector<std::string> value)
{
    aliasList = std::move(value);
    return *this;
}

ComponentBuilder& ComponentBuilder::weight(double value)
{
    mass = value;
    return *this;
}

ComponentBuilder& ComponentBuilder::centerOfGravity(Vec3 value)
{
    cog = value;
    return *this;
}

ComponentBuilder& ComponentBuilder::forceCalcType(hardware::ForceCalcType value)
{
    forceCalc = value;
    return *this;
}

ComponentBuilder& ComponentBuilder::connectionPointDepth(double value)
{
    pointDepth = value;
    return *this;
}

ComponentBuilder& ComponentBuilder::flownInfo(mechanical::FlownInfo value)
{
    flown = std::move(value);
    return *this;
}

ComponentBuilder& ComponentBuilder::groundstackInfo(mechanical::GroundstackInfo value)
{
    groundstack = std::move(value);
    return *this;
}

ComponentBuilder& ComponentBuilder::box(Vec3 min, Vec3 max)
{
    outlineBox = std::make_pair(min, max);
    outline = boxFaces(min, max);
    return *this;
}

ComponentBuilder& ComponentBuilder::faces(std::vector<hardware::DXFFace> value)
{
    outline = std::move(value);
    return *this;
}

ComponentBuilder& ComponentBuilder::boxCorners()
{
    // The corners come from the stored box, so box() must come first; faces() alone does not store
    // a box.
    if (!outlineBox)
        throw std::logic_error("boxCorners() needs a box()");
    const auto& [lo, hi] = *outlineBox;
    // Corners lie at y = 0, with x from the front or rear face and z from the top or bottom. For
    // the "LA" box this gives UpperFront (0.3, 0, 0) and LowerRear (-0.3, 0, -0.5).
    corner("UpperFront", { hi.x, 0, hi.z });
    corner("UpperRear", { lo.x, 0, hi.z });
    corner("LowerFront", { hi.x, 0, lo.z });
    return corner("LowerRear", { lo.x, 0, lo.z });
}

ComponentBuilder& ComponentBuilder::corner(std::string cornerName, Vec3 location)
{
    // Corners are keyed by name, so a repeated name replaces the earlier corner. Corners carry no
    // load limit.
    corners[cornerName] = point(cornerName, location, 0.0);
    return *this;
}

ComponentBuilder& ComponentBuilder::foot(const std::string& footName, Vec3 location, double width)
{
    // Only "Front" and "Rear" are stored, and repeating a name replaces the earlier foot.
    if (footName == "Front")
        frontFoot = std::make_pair(point(footName, location, 0.0), width);
    else if (footName == "Rear")
        rearFoot = std::make_pair(point(footName, location, 0.0), width);
    return *this;
}

ComponentBuilder& ComponentBuilder::option(std::string optionName, ConnectionPosition position, OptionSpec spec)
{
    // Options keep their call order; fill turns each into a shared option that JointSpec::make
    // searches by name.
    definedOptions.emplace_back(ConnectionOption(std::move(optionName), position), std::move(spec));
    return *this;
}

ComponentBuilder& ComponentBuilder::joint(JointSpec spec)
{
    joints.push_back(std::move(spec));
    return *this;
}

ComponentBuilder& ComponentBuilder::connectionPoint(ConnectionPosition side, std::string pointName, Vec3 location,
                                                    double wllKgf, bool isDefault)
{
    const ForcePoint p = point(pointName, location, wllKgf);
    // Points are keyed by side, then by name, so the same name on the same side replaces the
    // earlier point. With isDefault false the point goes only into the connection-point map.
    connectionPoints[side][pointName] = p;
    if (isDefault)
        defaultConnectionPoints[side][pointName] = p;
    return *this;
}

ComponentBuilder& ComponentBuilder::pickPoint(std::string pointName, Vec3 location, double wllKgf, std::string category)
{
    // A repeated name replaces the earlier pick point.
    pickPoints[pointName] = point(pointName, location, wllKgf, std::move(category));
    return *this;
}

ComponentBuilder& ComponentBuilder::defaultPickpoints(std::vector<std::string> names)
{
    defaultPicks = std::move(names);
    return *this;
}

ComponentBuilder& ComponentBuilder::canProvideLonePickPoint(bool value)
{
    lonePickPoint = value;
    return *this;
}

ComponentBuilder& ComponentBuilder::splay(hardware::SplayMode mode, std::string splayName, double angleDegrees)
{
    // The mode's numeric value selects the map, and a repeated name replaces its angle. For
    // example, splay(hardpin, "5", 5) stores about 0.0873 rad under "5".
    splays.at(static_cast<std::size_t>(mode))[std::move(splayName)] = degrees(angleDegrees);
    return *this;
}

ComponentBuilder& ComponentBuilder::view(hardware::ComponentView::PointOfView sides, std::string data)
{
    views.emplace_back(std::move(data), sides);
    return *this;
}

ComponentBuilder& ComponentBuilder::bomItem(std::string itemName, std::string sku, std::string itemDescription)
{
    bom.addItem(model::BOMInfo(std::move(itemName), std::move(sku), std::move(itemDescription)));
    return *this;
}

ComponentBuilder& ComponentBuilder::strapInfo(double cogLength, double maxForceKgf, double expForceFraction,
                                              double expForceAdderKgf)
{
    // The forces stay in kgf until fill, which uses them only for a CompressionStrapImpl.
    strap = StrapInfo{ cogLength, maxForceKgf, expForceFraction, expForceAdderKgf };
    return *this;
}

void ComponentBuilder::fill(HardwareComponentImpl& component) const
{
    // The defined options must exist before the joints are made, because each joint copies its
    // allowed options from this list. The component receives the same list.
    std::vector<std::shared_ptr<ConnectionOption>> options;
    for (const auto& [defined, spec] : definedOptions)
    {
        // The spec is applied before any joint reads the option, so allowed options start from the
        // refined defined option.
        auto option = std::make_shared<ConnectionOption>(defined);
        spec.applyTo(*option);
        options.push_back(std::move(option));
    }
    component.setConnectionOptions(options);
    {
        HardwareComponentImpl::FileFields fields(component);
        fields.name = modelName;
        fields.family = familyName;
        fields.description = descriptionText;
        fields.version = fileVersion;
        fields.aliases = aliasList;
        fields.weight = mass;
        fields.centerOfGravity = cog;
        fields.componentType = type;
        fields.forceCalcType = forceCalc;
        fields.connectionPointDepth = pointDepth;
        fields.flownInfo = flown;
        fields.groundstackInfo = groundstack;
        fields.cornerPoints = corners;
        if (frontFoot)
        {
            fields.frontFoot = frontFoot->first;
            fields.frontFootWidth = frontFoot->second;
        }
        if (rearFoot)
        {
            fields.rearFoot = rearFoot->first;
            fields.rearFootWidth = rearFoot->second;
        }
        // The connections list carries the model name. A joint that allows an unknown option
        // throws std::logic_error here, leaving the component partly filled.
        fields.connections.name = modelName;
        for (const auto& spec : joints)
            fields.connections.connections.push_back(spec.make(options));
        fields.connectionPoints = connectionPoints;
        fields.defaultConnectionPoints = defaultConnectionPoints;
        fields.pickPoints = pickPoints;
        fields.defaultPickpoints = defaultPicks;
        fields.canProvideLonePickPoint = lonePickPoint;
        fields.bom = bom;
    }
    // Splays are set even when empty. Views are set only when some were given; otherwise the
    // component keeps its own view state.
    component.setSplayAngleOptions(splays);
    if (!views.empty())
        component.setComponentViews(std::make_shared<std::vector<hardware::ComponentView>>(views));
    component.setDXFFaces(outline);
    // The dynamic_cast selects strap components, so strapInfo given for any other class is
    // ignored, and a strap without strapInfo keeps its own fields. Both forces change from kgf to
    // newtons; the fraction has no unit.
    if (auto* strapComponent = dynamic_cast<hardware::CompressionStrapImpl*>(&component); strapComponent && strap)
    {
        hardware::CompressionStrapImpl::StrapFields fields(*strapComponent);
        fields.cogLength = strap->cogLength;
        fields.maxForce = strap->maxForceKgf * newtonsPerKilogramForce;
        fields.expForceFraction = strap->expForceFraction;
        fields.expForceAdder = strap->expForceAdderKgf * newtonsPerKilogramForce;
    }
}

// Stacking

namespace {

const Connection* firstJointAt(const mechanical::Connections& list, ConnectionPosition side)
{
    // A joint matches only when its position equals side exactly, so a joint at Above | Below does
    // not match Above.
    for (const auto& joint : list.connections)
        if (joint.position == side)
            return &joint;
    return nullptr;
}

} // namespace

bool stack(Node& parent, const std::vector<std::shared_ptr<HardwareComponentImpl>>& components,
           ConnectionPosition lowerSide)
{
    // For the default lowerSide of Below, each next component is joined at its Above joint.
    const ConnectionPosition upperSide = mechanical::oppositePosition(lowerSide);
    for (const auto& component : components)
    {
        // Membership is checked by uid, so calling stack again does not add a component twice.
        if (!parent.hasNodeId(component->getUid()))
            parent.addChild(component);
        // The component's lock is held while its joints are reset through the reference accessor.
        std::lock_guard<const Lock> guard(component->getLock());
        for (auto& joint : component->getConnectionsRef().connections)
        {
            // Every in-use joint goes back to Free and every joined list is cleared, including on
            // components that end up unpaired. No link from an earlier stacking survives.
            if (mechanical::sharesBit(joint.state, Connection::InUse))
                joint.state = Connection::Free;
            joint.joinedComponentIds.clear();
        }
    }
    bool joinedAll = true;
    // Written as i + 1 < size so an empty list cannot underflow; with zero or one component the
    // loop is skipped and the function returns true.
    for (std::size_t i = 0; i + 1 < components.size(); ++i)
    {
        const auto& upper = components[i];
        const auto& lower = components[i + 1];
        // The lists are local copies, and the pointers returned by firstJointAt point into them,
        // so they are valid only for this iteration.
        const auto upperJoints = upper->getConnections();
        const auto lowerJoints = lower->getConnections();
        const Connection* down = firstJointAt(upperJoints, lowerSide);
        const Connection* up = firstJointAt(lowerJoints, upperSide);
        // When either side lacks a joint, this pair is skipped and the result becomes false, but
        // later pairs are still joined.
        if (!down || !up)
        {
            joinedAll = false;
            continue;
        }
        upper->setConnectionState(down->name, lowerSide, Connection::InUse, down->id);
        lower->setConnectionState(up->name, upperSide, Connection::InUse, up->id);
        // setNeighbor is placed before && so that both calls run even after a failure; any false
        // makes the whole result false.
        joinedAll = upper->setNeighbor(lower, lowerSide) && joinedAll;
        joinedAll = lower->setNeighbor(upper, upperSide) && joinedAll;
    }
    return joinedAll;
}

} // namespace velmora::testing
