/*
 * Translates component-file texts into ComponentType and ForceCalcType values by scanning two
 * constant tables linearly.
 */
#include "hardware/model/ComponentType.h"

#include "core/EqualIgnoreCase.h"

#include <array>
#include <utility>

namespace velmora::hardware {

namespace {

// The keywords are lower case to match the lower-cased input, and each must equal the whole text,
// so "AmpRack" gives amprack and never amp.
constexpr std::array<std::pair<const char*, ComponentType>, 11> typeKeywords{ {
    { "linearray", ComponentType::linearray },
    { "sub", ComponentType::sub },
    { "pointsource", ComponentType::pointsource },
    { "topgrid", ComponentType::topgrid },
    { "pullback", ComponentType::pullback },
    { "compressionstrap", ComponentType::compressionstrap },
    { "slider", ComponentType::slider },
    { "groundstackwedge", ComponentType::groundstackwedge },
    { "amp", ComponentType::amp },
    { "amprack", ComponentType::amprack },
    { "quillbox", ComponentType::quillbox },
} };

constexpr std::array<std::pair<const char*, ForceCalcType>, 3> forceCalcNames{ {
    { "RCN", ForceCalcType::RCN },
    { "RDK", ForceCalcType::RDK },
    { "BoltCircle", ForceCalcType::BoltCircle },
} };

} // namespace

ComponentType componentTypeFromString(const std::string& text)
{
    // Whole-text comparison after ASCII lower-casing: "LineArray" gives linearray, but "
    // linearray" with a leading space gives unknown because nothing trims it.
    const std::string lower = std::lowerCaseAscii(text);
    for (const auto& [keyword, type] : typeKeywords)
        if (lower == keyword)
            return type;
    return ComponentType::unknown;
}

ForceCalcType forceCalcTypeFromString(const std::string& text)
{
    // Case-sensitive, unlike component types, so "rcn" falls through to RDK.
    for (const auto& [name, type] : forceCalcNames)
        if (text == name)
            return type;
    // RDK doubles as the fallback, so a caller cannot tell unrecognised text from an explicit
    // "RDK".
    return ForceCalcType::RDK;
}

} // namespace velmora::hardware
