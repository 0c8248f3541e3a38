/*
 * Implements the hardware component. Identity and geometry accessors read fields under the node
 * lock. The copy constructor duplicates a component and moves change listening from the source to
 * the copy, and bounds are recomputed from the DXF faces when the placement changes. Change
 * messages of the component-changed aspect, from descendants and the option manager, are forwarded
 * to this component's own listeners. Where both locks are taken, the node lock comes before the
 * placement lock; updateBounds takes only the placement lock.
 */
#include "hardware/model/HardwareComponentImpl.h"

#include "core/ChangeMsg.h"
#include "core/EqualIgnoreCase.h"
#include "core/math/Tolerance.h"
#include "hardware/model/ComponentCluster.h"
#include "hardware/model/ModelLookup.h"

#include <algorithm>
#include <cmath>

namespace velmora::hardware {

using Guard = std::lock_guard<const Lock>;

// Holds the component's node lock through guard while the other members take the component's
// file-read fields.
HardwareComponentImpl::FileFields::FileFields(HardwareComponentImpl& c)
    : guard(c.Node::lock), name(c.name), family(c.family), description(c.description), version(c.version),
      weight(c.weight), connectionPointDepth(c.connectionPointDepth), aliases(c.aliases),
      centerOfGravity(c.centerOfGravity), connections(c.connections), bom(c.bom), connectionPoints(c.connectionPoints),
      defaultConnectionPoints(c.defaultConnectionPoints), cornerPoints(c.cornerPoints), frontFootWidth(c.frontFootWidth),
      rearFootWidth(c.rearFootWidth), rearFoot(c.rearFoot), frontFoot(c.frontFoot), pickPoints(c.pickPoints),
      defaultPickpoints(c.defaultPickpoints), canProvideLonePickPoint(c.canProvideLonePickPoint),
      componentType(c.componentType), forceCalcType(c.forceCalcType), groundstackInfo(c.groundstackInfo),
      flownInfo(c.flownInfo), dualOptMaxInnerYaw(c.dualOptMaxInnerYaw)
{
}

HardwareComponentImpl::HardwareComponentImpl() = default;

HardwareComponentImpl::HardwareComponentImpl(const HardwareComponentImpl& other)
    : Node(other), Placement(other), IPhysicalObject(other), HardwareComponent(other), IChangeListener(other),
      ChangeSelfBroadcaster(other), std::enable_shared_from_this<HardwareComponentImpl>()
{
    CopyListenersFrom(other);
    // The source's node lock is held for every field read below.
    Guard guard(other.Node::lock);
    name = other.name;
    family = other.family;
    description = other.description;
    version = other.version;
    weight = other.weight;
    boundsFollowOutline = other.boundsFollowOutline;
    {
        // bounds belongs to the placement and is read under its lock as well, taken after the node
        // lock as getBounds does.
        Guard placementGuard(other.Placement::lock);
        bounds = other.bounds;
    }
    aliases = other.aliases;
    centerOfGravity = other.centerOfGravity;
    dxfFaces = other.dxfFaces;
    connections = other.connections;
    attachConnectionId = other.attachConnectionId;
    bom = other.bom;
    connectionPoints = other.connectionPoints;
    defaultConnectionPoints = other.defaultConnectionPoints;
    connectionPointDepth = other.connectionPointDepth;
    cornerPoints = other.cornerPoints;
    frontFootWidth = other.frontFootWidth;
    rearFootWidth = other.rearFootWidth;
    rearFoot = other.rearFoot;
    frontFoot = other.frontFoot;
    pickPoints = other.pickPoints;
    activePickPoints = other.activePickPoints;
    defaultPickpoints = other.defaultPickpoints;
    componentType = other.componentType;
    forceCalcType = other.forceCalcType;
    groundstackInfo = other.groundstackInfo;
    flownInfo = other.flownInfo;
    dualOptMaxInnerYaw = other.dualOptMaxInnerYaw;
    canProvideLonePickPoint = other.canProvideLonePickPoint;
    splayAngleOptions = other.splayAngleOptions;
    splayMode = other.splayMode;
    currentSplay = other.currentSplay;
    // Shared with the source, not copied.
    connectionOptions = other.connectionOptions;
    componentViews = other.componentViews;
    {
        // The option manager is copy-constructed into a temporary and swapped in, replacing the
        // default-made one.
        data::options::OptionManager copied(other.optionManager);
        swap(optionManager, copied);
    }
    // Must come after the copying: only then is the copied option manager in place to be moved
    // from the source's listener to this one.
    rewireListeners(other);
}

HardwareComponentImpl::~HardwareComponentImpl()
{
    // Runs before the members are destroyed, so a descendant broadcaster that outlives this
    // component no longer calls it.
    withdrawFromParts();
}

HardwareComponentImpl::ClusterHold::ClusterHold(const HardwareComponentImpl& component)
{
    // Moved to another cluster meanwhile: look again.
    for (;;)
    {
        const auto found = getClusterOf(component);
        const auto* node = dynamic_cast<const Node*>(found.get());
        // A component outside any cluster leaves the hold empty.
        if (node == nullptr)
            return;
        std::unique_lock<const Lock> held(found->getClusterLock());
        // The parent is checked again under the lock because it may have changed between
        // getClusterOf and locking.
        if (component.getParent() == node)
        {
            cluster = found;
            guard = std::move(held);
            return;
        }
    }
}

void HardwareComponentImpl::withdrawFromParts()
{
    // A part (an amp channel) may be held elsewhere and outlive this component: it must not keep
    // a pointer to it.
    auto* self = static_cast<IChangeListener*>(this);
    for (const auto& broadcaster : getDescendants<ChangeSelfBroadcaster>())
        broadcaster->RemoveListener(self);
}

HardwareComponentImpl* HardwareComponentImpl::clone(bool) const
{
    return new HardwareComponentImpl(*this);
}

void HardwareComponentImpl::rewireListeners(const HardwareComponentImpl& source)
{
    // The source serves only as the key for finding and removing its registrations, hence the
    // const_cast.
    auto* sourceListener = static_cast<IChangeListener*>(const_cast<HardwareComponentImpl*>(&source));
    for (const auto& broadcaster : getDescendants<ChangeSelfBroadcaster>())
    {
        // Broadcasters that never reported to the source keep their listeners as they are.
        if (!broadcaster->HasListener(sourceListener))
            continue;
        broadcaster->RemoveListener(sourceListener);
        // The copy listens with the default aspect, whatever aspect the source had registered
        // with.
        broadcaster->AddListener(this, ChangeAspect::DefaultChangeAspect());
    }
    // The option manager is rewired unconditionally, unlike the descendants.
    optionManager.RemoveListener(sourceListener);
    optionManager.AddListener(this, ChangeAspect::DefaultChangeAspect());
}

void HardwareComponentImpl::OnChangeMsg(ChangeMsg* msg)
{
    // Only the component-changed aspect is forwarded, so such changes climb the tree; every other
    // message, and a null one, stops here.
    if (msg && msg->aspect.getMask() == ASPECT_COMPONENT_CHANGED)
        NotifyListeners(msg);
}

SplayMode HardwareComponentImpl::splayModeFromString(const std::string& text)
{
    if (std::equalIgnoreCase(text, "hardpin"))
        return SplayMode::hardpin;
    if (std::equalIgnoreCase(text, "groundstack"))
        return SplayMode::groundstack;
    // Any other text, the empty one included, gives compression.
    return SplayMode::compression;
}

// Identity.

const std::string& HardwareComponentImpl::getName() const
{
    return name;
}

const std::string& HardwareComponentImpl::getFamily() const
{
    return family;
}

const std::string& HardwareComponentImpl::getDescription() const
{
    return description;
}

double HardwareComponentImpl::getVersion() const
{
    return version;
}

std::vector<std::string> HardwareComponentImpl::getAliases() const
{
    Guard guard(Node::lock);
    return aliases;
}

void HardwareComponentImpl::setAliases(std::vector<std::string> newAliases)
{
    Guard guard(Node::lock);
    aliases = std::move(newAliases);
}

bool HardwareComponentImpl::hasAlias(const std::string& alias) const
{
    Guard guard(Node::lock);
    return std::find(aliases.begin(), aliases.end(), alias) != aliases.end();
}

ComponentType HardwareComponentImpl::getComponentType() const
{
    Guard guard(Node::lock);
    return componentType;
}

ForceCalcType HardwareComponentImpl::getForceCalcType() const
{
    Guard guard(Node::lock);
    return forceCalcType;
}

double HardwareComponentImpl::getConnectionPointDepth() const
{
    Guard guard(Node::lock);
    return connectionPointDepth;
}

math::Vector3T<double> HardwareComponentImpl::getCenterOfGravity() const
{
    return centerOfGravity;
}

mechanical::FlownInfo HardwareComponentImpl::getFlownInfo() const
{
    Guard guard(Node::lock);
    return flownInfo;
}

mechanical::GroundstackInfo HardwareComponentImpl::getGroundstackInfo() const
{
    Guard guard(Node::lock);
    return groundstackInfo;
}

double HardwareComponentImpl::getDualOptMaxInnerYaw() const
{
    Guard guard(Node::lock);
    return dualOptMaxInnerYaw;
}

// Geometry.

math::BBoxT<double> HardwareComponentImpl::getBounds() const
{
    Guard guard(Node::lock);
    Guard placementGuard(Placement::lock);
    return bounds;
}

double HardwareComponentImpl::getWeight() const
{
    return weight;
}

double HardwareComponentImpl::getHeight() const
{
    const auto box = getBounds();
    // Height is the z extent of the bounds, width the x extent and depth the y extent.
    return box.max.z - box.min.z;
}

double HardwareComponentImpl::getWidth() const
{
    const auto box = getBounds();
    return box.max.x - box.min.x;
}

double HardwareComponentImpl::getDepth() const
{
    const auto box = getBounds();
    return box.max.y - box.min.y;
}

void HardwareComponentImpl::onPlacementChange()
{
    // bounds follows the transform each time the placement reports a change.
    updateBounds();
}

void HardwareComponentImpl::updateBounds()
{
    // Runs under the placement's lock only when the placement calls it; taking the component lock
    // here would invert the lock order.
    Guard placementGuard(Placement::lock);
    // The transform is copied first, so every corner goes through the same matrix.
    const math::Matrix4x4T<double> matrix = transform;
    math::BBoxT<double> box;
    const auto isEmpty = [&box] {
        return math::almostZero(box.min.x) && math::almostZero(box.min.y) && math::almostZero(box.min.z) &&
               math::almostZero(box.max.x) && math::almostZero(box.max.y) && math::almostZero(box.max.z);
    };
    for (const auto& face : getDXFFaces())
    {
        for (const auto& corner : face.corners)
        {
            const auto p = matrix.transformPoint(corner);
            // While the box is still near zero in all six coordinates, the next corner starts it
            // afresh; after that each corner only widens it.
            if (isEmpty())
            {
                box = math::BBoxT<double>(p, p);
                continue;
            }
            box.min = { std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z) };
            box.max = { std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z) };
        }
    }
    // With no faces the bounds become a default-constructed box.
    bounds = box;
}

ForcePointMap HardwareComponentImpl::getCornerPoints() const
{
    Guard guard(Node::lock);
    return cornerPoints;
}

std::optional<mechanical::ForcePoint> HardwareComponentImpl::getCornerPoint(std::string_view cornerName) const
{
    Guard guard(Node::lock);
    // The name is looked up exactly, as a std::string key.
    const auto found = cornerPoints.find(std::string(cornerName));
    if (found == cornerPoints.end())
        return std::nullopt;
    return found->second;
}

double HardwareComponentImpl::getFrontChordLength() const
{
    Guard guard(Node::lock);
    const auto lower = getLowerFrontCorner();
    if (!lower)
        return 0.0;
    const auto upper = getUpperFrontCorner();
    if (!upper)
        return 0.0;
    const double squared = (lower->location - upper->location).lengthSquared();
    // A near-zero squared distance gives exactly 0 rather than a tiny root; front corners 3 apart
    // along one axis give 9, then 3.
    return math::almostZero(squared) ? 0.0 : std::sqrt(squared);
}

std::optional<mechanical::ForcePoint> HardwareComponentImpl::getFrontFoot() const
{
    Guard guard(Node::lock);
    return frontFoot;
}

double HardwareComponentImpl::getFrontFootWidth() const
{
    Guard guard(Node::lock);
    return frontFootWidth;
}

std::optional<mechanical::ForcePoint> HardwareComponentImpl::getRearFoot() const
{
    Guard guard(Node::lock);
    return rearFoot;
}

double HardwareComponentImpl::getRearFootWidth() const
{
    Guard guard(Node::lock);
    return rearFootWidth;
}

} // namespace velmora::hardware
