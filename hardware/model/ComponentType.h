#pragma once

#include <cstdint>
#include <string>

namespace velmora::hardware {

// The kind of a component, from the lower-cased Info "Type" text of its file, which must equal
// the enumerator's name; any other text is unknown.
enum class ComponentType : int32_t
{
    unknown = 0,
    linearray = 1,
    sub = 2,
    pointsource = 3,
    topgrid = 4, // carries the flown limits of a flown array
    pullback = 5,
    compressionstrap = 6,
    slider = 7,
    groundstackwedge = 8, // carries the ground-stack limits
    amp = 9,
    amprack = 10,
    quillbox = 11,
};

// Which force calculation the rigging mechanics apply to the component. A file text other than
// exactly "RCN", "RDK" or "BoltCircle", or none, gives RDK.
enum class ForceCalcType : int32_t
{
    RCN = 0,
    RDK = 1,
    BoltCircle = 2,
};

// The kind named by an Info "Type" text: the whole text lower-cased must equal an enumerator's
// name; unknown otherwise.
ComponentType componentTypeFromString(const std::string& text);

// The force calculation named by a "ForceCalcType" text, compared exactly; RDK for any other
// text, the empty one (no element) included.
ForceCalcType forceCalcTypeFromString(const std::string& text);

} // namespace velmora::hardware
