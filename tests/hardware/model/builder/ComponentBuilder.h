#pragma once

// Builds hardware components for tests as the hardware database fills them from component files,
// through the same filling path (HardwareComponentImpl::FileFields and the component's setters),
// so that tests of the component, the cluster model, the rigging and the commands start from
// realistic components without files.
//
// Values are given in the units of a component file: angles in degrees, loads (working load
// limits, strap forces) in kilograms-force; the builder converts them as the file reader does.
//
//   auto cabinet = ComponentBuilder(hardware::ComponentType::linearray, "Cab")
//                      .weight(60)
//                      .box({ -0.4, -0.6, -0.3 }, { 0.4, 0.6, 0 })
//                      .boxCorners()
//                      .option("Hang", mechanical::Below)
//                      .joint(JointSpec("Link", mechanical::Above).allow("Hang"))
//                      .joint(JointSpec("Link", mechanical::Below).allow("Hang"))
//                      .pickPoint("Front", { 0.3, 0.5, 0 }, 500)
//                      .splay(hardware::SplayMode::hardpin, "4", 4)
//                      .build();
//
// stack() then joins built components under one parent as the cluster model does.

#include "core/Node.h"
#include "core/Orientation.h"
#include "core/math/Angle.h"
#include "core/math/Vector3T.h"
#include "hardware/model/BOM.h"
#include "hardware/model/ComponentType.h"
#include "hardware/model/ComponentView.h"
#include "hardware/model/DXFFace.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/SplayMode.h"
#include "hardware/model/mechanical/Connection.h"
#include "hardware/model/mechanical/ConnectionOption.h"
#include "hardware/model/mechanical/ConnectionPosition.h"
#include "hardware/model/mechanical/FlownInfo.h"
#include "hardware/model/mechanical/ForcePoint.h"
#include "hardware/model/mechanical/GroundstackInfo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

using Vec3 = math::Vector3T<double>;

// Degrees as the model keeps them (radians), multiplied as the file reader does.
math::Angle degrees(double value);

// What a connection option carries besides its name and position: for a defined option its own
// values; for an allowed option what the joint changes (the rest falls back to the defined one).
class OptionSpec
{
public:
    OptionSpec& masking(std::vector<std::string> pickPoints);
    OptionSpec& defaultPickPoints(std::vector<std::string> pickPoints);
    OptionSpec& connectionPoints(std::vector<std::string> pointNames);
    OptionSpec& friendlyName(std::string name);
    // The placement offset the cluster applies at the joint while the option is active.
    OptionSpec& offset(Vec3 location, Orientation orientation = {});

    // Writes the values that were given into option.
    void applyTo(mechanical::ConnectionOption& option) const;

private:
    std::vector<std::string> masked;
    std::vector<std::string> defaultOverrides;
    std::vector<std::string> pointOverrides;
    std::optional<std::string> friendly;
    std::optional<std::pair<Vec3, Orientation>> placement;
};

// One joint of a component: name and side, the options it allows (each refining a defined option
// of the component by name), and the flags of the joint element.
class JointSpec
{
public:
    JointSpec(std::string name, mechanical::ConnectionPosition position);

    JointSpec& id(std::string jointId);
    // Location of the joint in the component's frame.
    JointSpec& at(Vec3 location);
    // Allows the defined option of that name here, refined by what refinement gives.
    JointSpec& allow(std::string definedOption, OptionSpec refinement = {});
    // The joint's default option (marked through Connection::setDefaultConnectionOption).
    JointSpec& defaultOption(std::string optionName);
    JointSpec& optionRequired();
    // No angle can be set at this joint.
    JointSpec& noSplay();
    JointSpec& maxJoined(uint64_t count);
    JointSpec& friendlyName(std::string name);

    // The joint with its allowed options, their parents found in definedOptions; throws
    // std::logic_error when an allowed option names no defined option.
    mechanical::Connection make(const std::vector<std::shared_ptr<mechanical::ConnectionOption>>& definedOptions) const;

private:
    mechanical::Connection joint;
    Vec3 location;
    std::vector<std::pair<std::string, OptionSpec>> allowed;
    std::optional<std::string> defaultName;
};

class ComponentBuilder
{
public:
    explicit ComponentBuilder(hardware::ComponentType type = hardware::ComponentType::unknown, std::string name = {});

    // Identity and mass.
    ComponentBuilder& name(std::string value);
    ComponentBuilder& family(std::string value);
    ComponentBuilder& description(std::string value);
    ComponentBuilder& version(double value);
    ComponentBuilder& aliases(std::vector<std::string> value);
    ComponentBuilder& weight(double value);
    ComponentBuilder& centerOfGravity(Vec3 value);
    ComponentBuilder& forceCalcType(hardware::ForceCalcType value);
    ComponentBuilder& connectionPointDepth(double value);
    ComponentBuilder& flownInfo(mechanical::FlownInfo value);
    ComponentBuilder& groundstackInfo(mechanical::GroundstackInfo value);

    // Outline: the six faces (four corners each) of the axis-aligned box from min to max.
    ComponentBuilder& box(Vec3 min, Vec3 max);
    // Any outline faces.
    ComponentBuilder& faces(std::vector<hardware::DXFFace> value);
    // The corners "UpperFront", "UpperRear", "LowerFront", "LowerRear" of the box (front is +x,
    // up is +z), on the centre plane y = 0. Call after box().
    ComponentBuilder& boxCorners();
    ComponentBuilder& corner(std::string cornerName, Vec3 location);
    // The foot named "Front" or "Rear" (any other name is ignored, as the reader ignores it).
    ComponentBuilder& foot(const std::string& footName, Vec3 location, double width);

    // A defined connection option of the component.
    ComponentBuilder& option(std::string optionName, mechanical::ConnectionPosition position, OptionSpec spec = {});
    ComponentBuilder& joint(JointSpec spec);
    // A connection point at a single side; a default point is also active by default.
    ComponentBuilder& connectionPoint(mechanical::ConnectionPosition side, std::string pointName, Vec3 location,
                                      double wllKgf, bool isDefault = true);

    ComponentBuilder& pickPoint(std::string pointName, Vec3 location, double wllKgf, std::string category = {});
    ComponentBuilder& defaultPickpoints(std::vector<std::string> names);
    ComponentBuilder& canProvideLonePickPoint(bool value = true);

    ComponentBuilder& splay(hardware::SplayMode mode, std::string splayName, double angleDegrees);

    ComponentBuilder& view(hardware::ComponentView::PointOfView sides, std::string data);
    // One bill-of-materials item, merged with an equal earlier one as the reader merges them.
    ComponentBuilder& bomItem(std::string itemName, std::string sku, std::string itemDescription);

    // The "CsInfo" of a compression strap; used when the built object is a CompressionStrapImpl.
    ComponentBuilder& strapInfo(double cogLength, double maxForceKgf, double expForceFraction, double expForceAdderKgf);

    // A new component of class T (HardwareComponentImpl or a class derived from it), filled.
    template <typename T = hardware::HardwareComponentImpl>
    std::shared_ptr<T> build() const
    {
        auto component = std::make_shared<T>();
        fill(*component);
        return component;
    }

    // Fills a default-constructed component.
    void fill(hardware::HardwareComponentImpl& component) const;

private:
    struct StrapInfo
    {
        double cogLength;
        double maxForceKgf;
        double expForceFraction;
        double expForceAdderKgf;
    };

    hardware::ComponentType type;
    std::string modelName;
    std::string familyName;
    std::string descriptionText;
    double fileVersion = 0.0;
    std::vector<std::string> aliasList;
    double mass = 0.0;
    Vec3 cog;
    hardware::ForceCalcType forceCalc = hardware::ForceCalcType::RDK;
    double pointDepth = 0.0;
    mechanical::FlownInfo flown;
    mechanical::GroundstackInfo groundstack;
    std::vector<hardware::DXFFace> outline;
    std::optional<std::pair<Vec3, Vec3>> outlineBox;
    hardware::ForcePointMap corners;
    std::optional<std::pair<mechanical::ForcePoint, double>> frontFoot;
    std::optional<std::pair<mechanical::ForcePoint, double>> rearFoot;
    std::vector<std::pair<mechanical::ConnectionOption, OptionSpec>> definedOptions;
    std::vector<JointSpec> joints;
    hardware::ConnectionPointMap connectionPoints;
    hardware::ConnectionPointMap defaultConnectionPoints;
    hardware::ForcePointMap pickPoints;
    std::vector<std::string> defaultPicks;
    bool lonePickPoint = false;
    hardware::SplayAngleMaps splays;
    std::vector<hardware::ComponentView> views;
    model::BOM bom;
    std::optional<StrapInfo> strap;
};

// Joins the components under parent, in the given order, each to the next: the joint at
// lowerSide of components[i] meets the joint at the opposite side of components[i + 1] (the
// first joint at that exact side of each). As the cluster model does when it recomputes a stack:
// every joint of every component goes back to free with no joined ids, then the meeting joints
// are marked in use and each component records the other as its neighbour there. Components not
// yet children of parent are appended to it. False when a component lacks a joint or a neighbour
// could not be recorded.
bool stack(Node& parent, const std::vector<std::shared_ptr<hardware::HardwareComponentImpl>>& components,
           mechanical::ConnectionPosition lowerSide = mechanical::Below);

} // namespace velmora::testing
