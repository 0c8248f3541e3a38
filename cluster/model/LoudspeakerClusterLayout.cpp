#include "cluster/model/LoudspeakerClusterImpl.h"

#include "cluster/mechanical/ClusterConfig.h"
#include "cluster/mechanical/ClusterConfigFlown.h"
#include "cluster/mechanical/ClusterConfigGround.h"
#include "cluster/mechanical/RestingHang.h"
#include "core/math/QuaternionT.h"
#include "core/math/Tolerance.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "options/CardioidOrientationOption.h"
#include "options/tree/OptionConstants.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

namespace velmora::model {

namespace {

using Guard = std::lock_guard<const Lock>;
using hardware::HardwareComponent;
using hardware::HardwareComponentImpl;
using math::Matrix4x4T;
using math::QuaternionT;
using math::Vector3T;

bool nearZero(double value)
{
    return value == 0.0 || std::abs(value) < 5.551115123125783e-15;
}

// q(a) · q(b) back to three angles: the rotation of a followed, in the body, by that of b.
Orientation compose(const Orientation& a, const Orientation& b)
{
    const auto q = QuaternionT<double>::fromRollPitchYaw(a.roll, a.pitch, a.yaw)
        * QuaternionT<double>::fromRollPitchYaw(b.roll, b.pitch, b.yaw);
    Orientation result;
    q.toRollPitchYaw(result.roll, result.pitch, result.yaw);
    return result;
}

// The joint's own placement, as the working placement of the component that hangs there.
struct WorkingPlacement
{
    Vector3T<double> location;
    Orientation orientation;
    Vector3T<double> pivot;
};

void writePlacement(HardwareComponent& component, const WorkingPlacement& placement)
{
    component.setLocation(placement.location);
    component.setOrientation(placement.orientation);
    component.setPivot(placement.pivot);
}

void mergeBounds(math::BBoxT<double>& box, const math::BBoxT<double>& other)
{
    const bool empty = nearZero(box.min.x) && nearZero(box.min.y) && nearZero(box.min.z) && nearZero(box.max.x)
        && nearZero(box.max.y) && nearZero(box.max.z);
    if (empty)
    {
        box = other;
        return;
    }
    const auto merge = [](double& lo, double& hi, double otherLo, double otherHi) {
        const double a = std::min(lo, otherLo);
        const double b = std::max(hi, otherHi);
        lo = std::min(a, b);
        hi = std::max(a, b);
    };
    merge(box.min.x, box.max.x, other.min.x, other.max.x);
    merge(box.min.y, box.max.y, other.min.y, other.max.y);
    merge(box.min.z, box.max.z, other.min.z, other.max.z);
}

// The cluster's roll and pitch about its pivot, as its placement's mode applies them: the frame in
// which the rigging reads the stack.
Matrix4x4T<double> rollPitchAbout(double roll, double pitch, const Vector3T<double>& pivot, std::int32_t mode)
{
    Placement rotationOnly;
    rotationOnly.setOrientation(Orientation(roll, pitch, 0.0));
    const Matrix4x4T<double> r = rotationOnly.getTransform();
    const auto toPivot = Matrix4x4T<double>::translation({ -pivot.x, -pivot.y, -pivot.z });
    if (mode == 1)
        return r * toPivot;
    if (mode == 0)
        return Matrix4x4T<double>::translation(pivot) * r * toPivot;
    return Matrix4x4T<double>();
}

// Marks the part of a layout pass that runs under the cluster lock: the component messages it
// causes wait until it is over.
class PassMark
{
public:
    explicit PassMark(int& passDepth) : depth(passDepth) { ++depth; }
    ~PassMark() { --depth; }
    PassMark(const PassMark&) = delete;
    PassMark& operator=(const PassMark&) = delete;

private:
    int& depth;
};

} // namespace

void LoudspeakerClusterImpl::updateInternalState()
{
    if (internalUpdatesPaused.load())
        return;
    const auto children = getChildren<HardwareComponent>();
    int32_t previousLevel = 0;
    {
        Guard guard(Node::lock);
        PassMark mark(layoutPassDepth);
        bom.items.clear();
        double totalWeight = 0.0;
        math::BBoxT<double> box;
        previousLevel = safetyLevel;

        for (const auto& child : children)
        {
            if (const auto impl = std::dynamic_pointer_cast<HardwareComponentImpl>(child))
            {
                Guard componentGuard(impl->getLock());
                for (auto& joint : impl->getConnectionsRef().connections)
                {
                    if ((joint.state & mechanical::Connection::InUse) != 0)
                        joint.state = mechanical::Connection::Free;
                    joint.joinedComponentIds.clear();
                }
            }
        }

        const bool ground = dynamic_cast<mechanical::ClusterConfigGround*>(currentConfig().get()) != nullptr;
        const auto direction = buildDirection();
        const auto opposite = mechanical::oppositePosition(direction);
        const std::string hingeName = ground ? "LowerFront" : "UpperFront";
        const auto hingePosition = ground ? mechanical::Below : mechanical::Above;
        const double splaySign = ground ? -1.0 : 1.0;

        ComponentPtr predecessor;
        std::vector<Matrix4x4T<double>> offsets;
        bool sawSlider = false;
        for (const auto& c : children)
        {
            if (!c)
                continue;
            const auto impl = std::dynamic_pointer_cast<HardwareComponentImpl>(c);
            for (const auto& line : c->getBOM().items)
                bom.addItem(line);
            totalWeight += c->getWeight();
            if (c->getComponentType() == hardware::ComponentType::slider)
                sawSlider = true;

            const std::string attachId = impl ? impl->getAttachConnectionId() : std::string();
            mechanical::Connection a("", mechanical::None, mechanical::Connection::Free);
            mechanical::Connection b("", mechanical::None, mechanical::Connection::Free);
            // The first component meets no joint: nothing there lets it keep a splay.
            a.canSplay = false;
            b.canSplay = false;
            if (predecessor)
            {
                const auto joint = getConnections(c, predecessor, direction, mechanical::Connection::Free, attachId);
                if (joint.first.connections.empty() || joint.second.connections.empty())
                    continue;
                a = joint.first.connections.front();
                b = joint.second.connections.front();
                const auto predecessorImpl = std::dynamic_pointer_cast<HardwareComponentImpl>(predecessor);
                if (impl && predecessorImpl)
                {
                    impl->setConnectionState(predecessor->getName(), opposite, mechanical::Connection::InUse, attachId);
                    impl->setNeighbor(predecessor, opposite);
                    predecessorImpl->setConnectionState(c->getName(), direction, mechanical::Connection::InUse, attachId);
                    predecessorImpl->setNeighbor(c, direction);
                }
            }

            WorkingPlacement working;
            if (predecessor)
            {
                working.location = b.offset.getLocation();
                working.orientation = b.offset.getOrientation();
                working.pivot = b.offset.getPivot();
            }

            bool found = false;
            const mechanical::ConnectionOption active = a.getActiveConnectionOption(found);
            const Placement offsetPlacement = active.getOffset();
            const Matrix4x4T<double> offset = predecessor ? offsetPlacement.getTransform().inverse() : Matrix4x4T<double>();
            offsets.push_back(offset);

            // Overrides count on a side without a joint in use too (a grid's top): all stored points.
            if (const auto hinge = c->getConnectionPoint(hingePosition, hingeName, false))
                working.pivot = hinge->location;

            if (impl && impl->canSplay(true))
            {
                if (impl->getSplayMode() != splayMode)
                    impl->setSplayMode(splayMode);
                if (!(a.canSplay && b.canSplay))
                    impl->resetSplay();
                if (impl->hasSplayAngle())
                    working.orientation = Orientation(0.0, splaySign * impl->getSplayValue(), 0.0);
                else
                    working.orientation = Orientation(0.0, 0.0, 0.0);
            }

            if (predecessor)
            {
                writePlacement(*c, working);
                c->setBaseMatrix(predecessor->getTransform() * offset);
            }
            else
            {
                c->setBaseMatrix(Matrix4x4T<double>());
                Orientation rotation = assemblyOrientation;
                Vector3T<double> shift = assemblyOffset;
                if (impl)
                {
                    const auto cardioid = impl->getActiveOption<data::options::CardioidOrientationOption>(
                        data::options::CARDIOID_ORIENTATION_OPTION_TYPE_PATH.toStdString());
                    if (cardioid
                        && cardioid->getName().equalsIgnoreCase(data::options::OPTION_CARDIOID_ORIENTATION_BACKWARD))
                    {
                        const Placement extra = cardioid->getPlacementOffset();
                        rotation = compose(rotation, extra.getOrientation());
                        shift = shift + extra.getLocation();
                    }
                }
                if (!(nearZero(rotation.roll) && nearZero(rotation.pitch) && nearZero(rotation.yaw)))
                    working.orientation = compose(working.orientation, rotation);
                if (!(shift.x == 0.0 && shift.y == 0.0 && shift.z == 0.0))
                    working.location = shift + working.location;
                writePlacement(*c, working);
            }

            mergeBounds(box, c->getBounds());
            predecessor = c;
        }
        weight.store(totalWeight);
        setCachedBounds(box);

        const auto current = currentConfig();
        if (current != nullptr)
            current->setConnectionOffsets(offsets);

        uint32_t speakerIndex = 0;
        for (const auto& child : children)
            if (const auto speaker = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(child))
                speaker->setIndex(speakerIndex++);

        const std::string_view configName = current != nullptr ? current->name() : std::string_view("Unknown");
        if (configName == "Flown" && sawSlider)
        {
            const auto active = getActivePickPoints();
            bool reapply = false;
            for (const auto& [uid, points] : active)
            {
                const auto component = getChild<HardwareComponent>(uid);
                if (!component)
                    continue;
                const auto available = component->getPickPoints(false);
                for (const auto& point : points)
                {
                    const std::string base = point.name.substr(0, point.name.find('_'));
                    if (available.find(base) == available.end())
                    {
                        reapply = true;
                        break;
                    }
                }
                if (reapply)
                    break;
            }
            // The names the client chose: a mirror that a component adds to an off-centre point is
            // no name of its own, and would be refused.
            if (const auto* flown = dynamic_cast<const mechanical::ClusterConfigFlown*>(current.get()); flown && reapply)
                current->updateConfig(mechanical::ClusterConfig::setPickpoints, std::nullopt, flown->clientPickPointNames());
        }
    }

    handleDeferredLayoutMessages();
    rollIfNecessary();
    updateOwnBeams();
    isItSafe();
    int32_t level = 0;
    {
        Guard guard(Node::lock);
        level = safetyLevel;
    }
    if (level != previousLevel)
        notify(ASPECT_CLUSTER_STATE);
}

void LoudspeakerClusterImpl::syncNeighborTransforms()
{
    std::deque<std::shared_ptr<Placement>> components;
    {
        Guard guard(Node::lock);
        for (const auto& component : getChildren<HardwareComponent>())
            components.push_back(component);
    }
    const auto current = currentConfig();
    const auto offsets = current != nullptr ? current->getConnectionOffsets() : std::vector<Matrix4x4T<double>>();
    for (std::size_t i = 1; i < components.size(); ++i)
    {
        const auto transform = components[i - 1]->getTransform();
        components[i]->setBaseMatrix(i < offsets.size() ? transform * offsets[i] : transform);
    }
}

std::vector<math::Matrix4x4T<double>> LoudspeakerClusterImpl::pullActiveConnectionOffsets() const
{
    const auto components = getChildren<HardwareComponentImpl>();
    std::vector<Matrix4x4T<double>> result;
    for (std::size_t i = 1; i < components.size(); ++i)
    {
        const auto active = components[i]->getActiveConnectionOptions();
        if (active.empty())
            result.emplace_back();
        else
            result.push_back(active.front().getOffset().getTransform().inverse());
    }
    return result;
}

void LoudspeakerClusterImpl::syncClusterPivotpoint()
{
    const auto current = currentConfig();
    if (dynamic_cast<mechanical::ClusterConfigFlown*>(current.get()) != nullptr)
    {
        const auto active = getActivePickPoints();
        const mechanical::ForcePoint* kept = nullptr;
        for (const auto& [uid, points] : active)
            for (const auto& point : points)
                if (point.location.y >= 0.0 && (kept == nullptr || point.location.x >= kept->location.x))
                    kept = &point;
        // With every active point at a negative y no point qualifies: the pivot stays.
        if (kept != nullptr)
            setPivot({ kept->location.x, 0.0, kept->location.z });
    }
    else if (dynamic_cast<mechanical::ClusterConfigGround*>(current.get()) != nullptr)
    {
        setPivot({ 0.0, 0.0, 0.0 });
    }
}

void LoudspeakerClusterImpl::rollIfNecessary()
{
    const auto held = currentConfig();
    auto* flown = dynamic_cast<mechanical::ClusterConfigFlown*>(held.get());
    if (flown == nullptr)
        return;
    auto* owner = flown->getCluster();
    ComponentPtr top = owner->hasSlider() ? owner->getSlider() : owner->getGrid();
    if (!top)
        return;
    // The stack hangs from its top component: without an active point there it does not hang.
    const auto topPoints = top->getActivePickPoints();
    if (topPoints.empty())
        return;
    const uint64_t count = owner->getNumComponents();
    if (count == 0)
        return;
    const auto points = mechanical::pickPointLocations(owner->getActivePickPoints());
    if (points.empty())
        return;
    // The roll and the pitch turn the cluster, not the stack inside its frame: the stack's centre
    // of gravity and pick points hold for the whole solution.
    const Vector3T<double> cog = flown->getRunningCenterOfGravity(count - 1, true);
    if (!std::isfinite(cog.x) || !std::isfinite(cog.y) || !std::isfinite(cog.z))
        return;
    // Hung from points on the centre plane only, the stack is free to roll about them.
    const bool freeToRoll = flown->freeToRoll();
    const auto rows = mechanical::pickPointRows(points);

    std::lock_guard<const Lock> guard(Placement::lock);
    Orientation current = orientation;
    double roll = current.roll;
    double pitch = current.pitch;
    // A roll set by anyone else (a client, a file) is the cluster's own from then on.
    if (rollBasis && rollBasis->roll != roll)
        rollBasis.reset();
    if (freeToRoll)
    {
        // Hung from one point, the stack rolls about the cluster's pivot, which pick points set
        // on that point; from two rows, about the line through them.
        RollBasis basis;
        if (rows.size() == 1)
            basis.anchors.push_back(pivot);
        else
        {
            basis.anchors.push_back(mechanical::rowCentre(points, rows.front()));
            basis.anchors.push_back(mechanical::rowCentre(points, rows.back()));
        }
        basis.pitch = pitch;
        rollBasis = std::move(basis);
    }
    if (rollBasis)
    {
        if (const auto rest = mechanical::restingRoll(cog, rollBasis->anchors, rollBasis->pitch, roll))
            roll = *rest;
        // Without a rest the stack is not at rest, and its safety says so: free to roll, it hangs
        // level across, whatever roll it had; held by points off the centre plane, it keeps its
        // roll.
        else if (freeToRoll)
            roll = 0.0;
        rollBasis->roll = roll;
    }
    // One row cannot hold a pitch: the stack swings until its centre of gravity is below the row.
    if (rows.size() == 1)
    {
        std::vector<Vector3T<double>> row;
        for (const std::size_t k : rows.front())
            row.push_back(points[k]);
        // Turned over against the row (a roll a client wrote, kept by a lateral pair), the stack
        // swings upright as from a point at the row's centre, and keeps that roll from then on.
        if (mechanical::hangsAboveRow(cog, row, roll))
        {
            RollBasis basis;
            basis.anchors.push_back(mechanical::rowCentre(points, rows.front()));
            basis.pitch = pitch;
            if (const auto rest = mechanical::restingRoll(cog, basis.anchors, basis.pitch, roll))
                roll = *rest;
            basis.roll = roll;
            rollBasis = std::move(basis);
        }
        const double hanging = mechanical::hangingPitch(cog, row, roll);
        if (std::isfinite(hanging))
            pitch = hanging;
    }
    if (roll == double(current.roll) && pitch == double(current.pitch))
        return;
    current.roll = roll;
    current.pitch = pitch;
    setOrientation(current);
}

void LoudspeakerClusterImpl::onPlacementChange()
{
    // Listeners of the placement tag still see the previous roll-and-pitch matrix.
    notify(ASPECT_CLUSTER_PLACEMENT);
    setRollPitch(rollPitchAbout(orientation.roll, orientation.pitch, pivot, mode));
}

} // namespace velmora::model
