/*
 * Defines the cluster-test models, each as a ComponentBuilder returned by value so that a test can
 * refine it, plus functions that build each model into a component. topGridModel is the base that
 * hookedTopGridModel and topGrid10Model extend with one more call. lineArray and strap build the
 * derived classes LoudspeakerImpl and CompressionStrapImpl: the cabinet needs its coverage setter,
 * and the strap needs its StrapInfo written.
 */
#include "tests/hardware/model/builder/ClusterModels.h"

#include "hardware/model/CompressionStrapImpl.h"
#include "hardware/model/LoudspeakerImpl.h"

namespace velmora::testing {

namespace {

using hardware::ComponentType;
using mechanical::Above;
using mechanical::Below;

// The one connection option of the stack: the component below hangs 0.5 lower.
ComponentBuilder& withHangOption(ComponentBuilder& builder)
{
    // Above | Below lets option "A" serve the joint under the grid and the joints above and below
    // a cabinet. Every model whose joints allow "A" calls this first, otherwise JointSpec::make
    // would throw when the component is built.
    return builder.option("A", mechanical::ConnectionPosition(Above | Below), OptionSpec().offset({ 0, 0, 0.5 }));
}

// The grid's flown limits with a maximum total splay of coverage degrees.
mechanical::FlownInfo gridLimits(double coverage)
{
    // Starts from a default FlownInfo and sets only these limits. The override keyed by category
    // "c" and point "3" caps the loudspeaker count at 2 when hung from pick point "3", below the
    // MaxTotal of 3.
    mechanical::FlownInfo info;
    info.maxTotal = 3;
    info.maxUnique = 1;
    info.maxCoverage = degrees(coverage);
    info.maxSpeakerCountOverrides[mechanical::PickpointKey{ "c", "3" }] = 2;
    return info;
}

} // namespace

ComponentBuilder topGridModel()
{
    ComponentBuilder builder(ComponentType::topgrid, "TG");
    builder.weight(50).box({ -0.5, -0.4, 0 }, { 0.5, 0.4, 0.1 }).bomItem("TG", "TG-1", "Top grid");
    // The grid's only joint is below it, where a cabinet hangs through option "A". No
    // defaultOption is named, so this joint has none.
    withHangOption(builder).joint(JointSpec("LA", Below).allow("A"));
    // Points 1 to 3 lie on the x axis 0.3 apart and share category "c", the one used in the flown
    // override. Point 4 sits off-axis at y 0.25 with no category. All are given 1000 kgf, which
    // the builder converts to newtons.
    builder.pickPoint("1", { 0.3, 0, 0.1 }, 1000, "c")
        .pickPoint("2", { 0, 0, 0.1 }, 1000, "c")
        .pickPoint("3", { -0.3, 0, 0.1 }, 1000, "c")
        .pickPoint("4", { 0, 0.25, 0.1 }, 1000)
        .canProvideLonePickPoint()
        .flownInfo(gridLimits(60));
    return builder;
}

ComponentBuilder hookedTopGridModel()
{
    // Adds a point above the grid at x 0.4, beyond pick point "1", for the compression strap to
    // hook to.
    return topGridModel().connectionPoint(Above, "HookPoint", { 0.4, 0, 0.1 }, 1000);
}

ComponentBuilder topGrid10Model()
{
    // flownInfo replaces the base model's 60° limits, so only MaxCoverage changes to 10°.
    return topGridModel().flownInfo(gridLimits(10));
}

ComponentBuilder lineArrayModel()
{
    ComponentBuilder builder(ComponentType::linearray, "LA");
    builder.weight(40)
        .centerOfGravity({ 0, 0, -0.2 })
        .box({ -0.3, -0.3, -0.5 }, { 0.3, 0.3, 0 })
        .boxCorners()
        .bomItem("LA", "LA-1", "Line-array cabinet");
    // Four joints take option "A" by default: three meet what hangs the cabinet (grid, cabinet
    // above, slider) and one meets the cabinet below. The GW, PB and CS joints allow no option.
    // stack() uses the first joint at each side, which is "TG" for Above and "LA" for Below. The
    // two hard-pin splays are stored in radians.
    withHangOption(builder)
        .joint(JointSpec("TG", Above).allow("A").defaultOption("A"))
        .joint(JointSpec("LA", Above).allow("A").defaultOption("A"))
        .joint(JointSpec("SL", Above).allow("A").defaultOption("A"))
        .joint(JointSpec("LA", Below).allow("A").defaultOption("A"))
        .joint(JointSpec("GW", Below))
        .joint(JointSpec("PB", Below))
        .joint(JointSpec("CS", Below))
        .connectionPoint(Above, "UpperFront", { 0.3, 0, 0 }, 1000)
        .connectionPoint(Below, "LowerFront", { 0.3, 0, -0.5 }, 1000)
        .connectionPoint(Below, "LowerCSPoint", { -0.3, 0, -0.5 }, 1000)
        .splay(hardware::SplayMode::hardpin, "0", 0)
        .splay(hardware::SplayMode::hardpin, "5", 5);
    // Only MaxUnique is set; the other flown limits keep FlownInfo's defaults.
    mechanical::FlownInfo limits;
    limits.maxUnique = 2;
    builder.flownInfo(limits);
    return builder;
}

ComponentBuilder wedgeModel()
{
    ComponentBuilder builder(ComponentType::groundstackwedge, "GW");
    builder.weight(30).box({ -0.4, -0.4, -0.2 }, { 0.4, 0.4, 0 }).bomItem("GW", "GW-1", "Ground-stack wedge");
    builder.joint(JointSpec("LA", Above));
    mechanical::GroundstackInfo limits;
    limits.maxTipAngleForward = limits.maxTipAngleBackward = degrees(10);
    limits.maxTipAngleLeft = limits.maxTipAngleRight = degrees(10);
    limits.maxStack = 2;
    builder.groundstackInfo(limits);
    return builder;
}

ComponentBuilder sliderModel()
{
    ComponentBuilder builder(ComponentType::slider, "SL");
    builder.weight(10).box({ -0.6, -0.1, 0 }, { 0.6, 0.1, 0.1 }).bomItem("SL", "SL-1", "Slider");
    builder.joint(JointSpec("LA", Below))
        .pickPoint("1", { 0.2, 0, 0.1 }, 1000)
        .pickPoint("2", { 0, 0, 0.1 }, 1000)
        .pickPoint("3", { -0.2, 0, 0.1 }, 1000)
        .canProvideLonePickPoint();
    return builder;
}

ComponentBuilder pullbackBarModel()
{
    ComponentBuilder builder(ComponentType::pullback, "PB");
    builder.weight(5).box({ -0.3, -0.3, -0.1 }, { 0.3, 0.3, 0 }).bomItem("PB", "PB-1", "Pullback bar");
    builder.joint(JointSpec("LA", Above))
        .connectionPoint(Below, "LowerCSPoint", { -0.3, 0, -0.1 }, 1000)
        .pickPoint("P", { -0.3, 0, -0.1 }, 1000);
    return builder;
}

ComponentBuilder strapModel()
{
    ComponentBuilder builder(ComponentType::compressionstrap, "CS");
    builder.weight(2).box({ -0.1, -0.1, -0.1 }, { 0.1, 0.1, 0 }).bomItem("CS", "CS-1", "Compression strap");
    // The values are cog length 1, max force 500 kgf, expected-force fraction 0.5 and adder 10
    // kgf. They reach a component only through build<CompressionStrapImpl>, as strap() does.
    builder.joint(JointSpec("LA", Above)).strapInfo(1.0, 500, 0.5, 10);
    return builder;
}

std::shared_ptr<hardware::HardwareComponentImpl> topGrid()
{
    return topGridModel().build();
}

std::shared_ptr<hardware::HardwareComponentImpl> lineArray()
{
    // Built as a LoudspeakerImpl so that the coverage setter exists. The 10° is set after filling
    // because the builder has no field for it.
    auto cabinet = lineArrayModel().build<hardware::LoudspeakerImpl>();
    cabinet->setVerticalCoverageAngle(degrees(10));
    return cabinet;
}

std::shared_ptr<hardware::HardwareComponentImpl> wedge()
{
    return wedgeModel().build();
}

std::shared_ptr<hardware::HardwareComponentImpl> slider()
{
    return sliderModel().build();
}

std::shared_ptr<hardware::HardwareComponentImpl> pullbackBar()
{
    return pullbackBarModel().build();
}

std::shared_ptr<hardware::HardwareComponentImpl> strap()
{
    // fill writes StrapInfo only into a CompressionStrapImpl; a plain build() would leave the
    // strap fields unset.
    return strapModel().build<hardware::CompressionStrapImpl>();
}

} // namespace velmora::testing
