/*
 * Loads a spiral beam's shelf-EQ table from XML into nested maps keyed by module count, incident
 * angle, opening angle and distance. Lookups match the module count exactly and snap each
 * remaining request value to a stored key, one level at a time. A missing level or the wrong
 * request type gives empty coefficients.
 */
#include "hardware/model/EQDataSpiral.h"

#include <juce_core/juce_core.h>

namespace velmora::acoustics {

namespace {

// An angle element carries its number as the first text of its content, before its children.
double leadingInteger(const juce::XmlElement& element)
{
    // getAllSubText joins the element's own text with its children's text, so the number must come
    // first for shelf::integerOf to read it.
    return static_cast<double>(shelf::integerOf(element.getAllSubText().toRawUTF8()));
}

} // namespace

void EQSpiral::fillData(const juce::XmlElement* root)
{
    // The table is left untouched when shelf::isRoot rejects the root; nothing clears it, so a
    // second load merges into the existing entries.
    if (!shelf::isRoot(root))
        return;
    using shelf::childrenNamed;
    for (const auto* modules : childrenNamed(*root, elemEQModules))
    {
        // operator[] creates missing levels, so a repeated module count or angle merges, and a
        // later distance with the same key overwrites the earlier one.
        auto& byIncident = table[shelf::moduleCount(*modules)];
        for (const auto* incident : childrenNamed(*modules, elemEQIncdAngle))
        {
            auto& byOpening = byIncident[leadingInteger(*incident)];
            for (const auto* opening : childrenNamed(*incident, elemEQOpenAngle))
            {
                auto& byDistance = byOpening[leadingInteger(*opening)];
                for (const auto* distance : childrenNamed(*opening, elemEQDistance))
                {
                    // A missing distance attribute defaults to 0, so several such entries collapse
                    // onto key 0 and the last one is kept.
                    const auto metres = shelf::integerAttribute(*distance, elemEQDistanceUnit, 0);
                    byDistance[static_cast<double>(metres)] = shelf::shelfValues(*distance);
                }
            }
        }
    }
}

ShelfEQBaseData EQSpiral::getCoeffcients(const IEQRequestData* request) const
{
    // A request that is not spiral data gives empty coefficients, not an error.
    const auto* spiral = dynamic_cast<const EQRequestDataSpiral*>(request);
    if (spiral == nullptr)
        return {};
    const auto modules = table.find(spiral->modules);
    if (modules == table.end() || modules->second.empty())
        return {};

    double incident = spiral->incidentAngle;
    // nearestKey overwrites incident before it is used as the lookup key; the incident-angle map
    // was checked to be non-empty just above.
    nearestKey(modules->second, incident);
    const auto& byOpening = modules->second.find(incident)->second;

    double opening = spiral->openAngle;
    nearestKey(byOpening, opening);
    // The opening and distance maps may be empty, so contains confirms each key before its find is
    // dereferenced.
    if (!contains(table, spiral->modules, incident, opening))
        return {};
    const auto& byDistance = byOpening.find(opening)->second;

    double distance = spiral->distance;
    nearestKey(byDistance, distance);
    if (!contains(table, spiral->modules, incident, opening, distance))
        return {};
    // Returns a copy of the stored shelf values.
    return byDistance.find(distance)->second;
}

} // namespace velmora::acoustics
