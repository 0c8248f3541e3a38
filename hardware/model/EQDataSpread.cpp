/*
 * Fills the spread table from one shading section of a data file and answers a request in two
 * steps. Shading and module count must match keys exactly; then the angle is looked up, giving the
 * nearest entry at either end or on a key, and linear interpolation between two keys.
 */
#include "hardware/model/EQDataSpread.h"

#include "core/EqualIgnoreCase.h"
#include "core/math/IntervalT.h"
#include "core/math/Tolerance.h"

#include <juce_core/juce_core.h>

#include <iterator>

namespace velmora::acoustics {

void EQDataSpread::fillData(const juce::XmlElement* root, bool shadingOn)
{
    if (!shelf::isRoot(root))
        return;
    const juce::XmlElement* section = shelf::firstChild(*root, shadingOn ? elemEQShadingOn : elemEQShadingOff);
    if (section == nullptr)
        return;
    // Shading on is filed under key 1 and off under key 0; getCoeffcients maps the request's flag
    // the same way.
    auto& byModules = table[shadingOn ? 1 : 0];
    for (const auto* modules : shelf::childrenNamed(*section, elemEQModules))
    {
        // Two module elements with the same count merge into one angle map.
        auto& byAngle = byModules[shelf::moduleCount(*modules)];
        for (const auto* angle : shelf::childrenNamed(*modules, elemEQAngle))
        {
            // A fractional "deg" is filed under its integer part.
            const auto degrees = shelf::integerAttribute(*angle, elemEQAngleDeg, 0);
            byAngle[static_cast<double>(degrees)] = shelf::shelfValues(*angle);
        }
    }
}

ShelfEQBaseData EQDataSpread::getCoeffcients(const IEQRequestData* request) const
{
    const auto* spread = dynamic_cast<const EQRequestDataSpread*>(request);
    if (spread == nullptr || table.empty())
        return {};
    const auto shading = table.find(spread->shadingOn ? 1 : 0);
    if (shading == table.end())
        return {};
    const auto modules = shading->second.find(spread->modules);
    if (modules == shading->second.end() || modules->second.empty())
        return {};

    const AngleMap<ShelfEQBaseData>& angles = modules->second;
    const double a = spread->angle;
    // The first key at or above the angle; the key before it is the one below.
    const auto upper = angles.lower_bound(a);
    if (upper == angles.end())
        return std::prev(angles.end())->second;
    if (upper->first == a || math::almostEqual(upper->first, a) || upper == angles.begin())
        return upper->second;

    const auto lower = std::prev(upper);
    const auto lerp = [&](double ShelfEQBaseData::*field) {
        return math::IntervalT<double>::lerp(lower->first, lower->second.*field, upper->first, upper->second.*field, a);
    };
    // Each of the three values is interpolated on its own over the angle: with lowCutFreq 100 at 0
    // degrees and 200 at 10 degrees, an angle of 4 gives 140.
    return { lerp(&ShelfEQBaseData::lowCutFreq), lerp(&ShelfEQBaseData::tilt), lerp(&ShelfEQBaseData::boostOrCut) };
}

} // namespace velmora::acoustics
