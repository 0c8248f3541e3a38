#pragma once

#include "core/Orientation.h"
#include "core/math/Angle.h"
#include "core/math/Vector3T.h"

#include <juce_core/juce_core.h>

namespace velmora {

// Readers of hardware component files. The vector and orientation readers are inline so that the
// option parsers, which sit below the database's own library, can use them.
class HwcFileParser
{
public:
    // The children "X", "Y", "Z" (tags ignoring case, each child's whole text as a number); a
    // missing child, or a null element, gives its default.
    static math::Vector3T<double> readVec(const juce::XmlElement* element, double defX, double defY, double defZ)
    {
        return { childNumber(element, "X", defX), childNumber(element, "Y", defY), childNumber(element, "Z", defZ) };
    }

    // The children "Roll", "Pitch", "Yaw" in degrees, returned in radians; a missing child gives
    // its default (radians).
    static Orientation readOrientation(const juce::XmlElement* element, double defRoll, double defPitch, double defYaw)
    {
        constexpr double toRadians = 0.017453292519943295;
        const auto angle = [&](const char* tag, double fallback) {
            const auto* child = firstChildIgnoringCase(element, tag);
            return math::Angle(child ? child->getAllSubText().getDoubleValue() * toRadians : fallback);
        };
        return Orientation(angle("Roll", defRoll), angle("Pitch", defPitch), angle("Yaw", defYaw));
    }

private:
    static const juce::XmlElement* firstChildIgnoringCase(const juce::XmlElement* element, const char* tag)
    {
        if (!element)
            return nullptr;
        for (const auto* child : element->getChildIterator())
            if (child->getTagName().equalsIgnoreCase(tag))
                return child;
        return nullptr;
    }

    static double childNumber(const juce::XmlElement* element, const char* tag, double fallback)
    {
        const auto* child = firstChildIgnoringCase(element, tag);
        return child ? child->getAllSubText().getDoubleValue() : fallback;
    }
};

} // namespace velmora
