#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace juce {
class XmlElement;
}

namespace velmora::acoustics {

// Element and attribute names of the shelf-EQ data files. Element names are compared ignoring
// case, attribute names exactly.
inline constexpr const char* elemEQRoot = "Root";
inline constexpr const char* elemEQShadingOn = "ShadingOn";
inline constexpr const char* elemEQShadingOff = "ShadingOff";
inline constexpr const char* elemEQModules = "Modules";
inline constexpr const char* elemEQModCount = "count";
inline constexpr const char* elemEQAngle = "Angle";
inline constexpr const char* elemEQAngleDeg = "deg";
inline constexpr const char* elemEQIncdAngle = "IncidentAngle";
inline constexpr const char* elemEQOpenAngle = "OpenAngle";
inline constexpr const char* elemEQDistance = "Distance";
inline constexpr const char* elemEQDistanceUnit = "meter";
inline constexpr const char* elemEQLowCutFrq = "LowCutFreq";
inline constexpr const char* elemEQTilt = "Tilt";
inline constexpr const char* elemEQBoostOrCut = "BoostOrCut";

// One set of shelf parameters, as bare numbers from the file.
struct ShelfEQBaseData
{
    double lowCutFreq = 0.0;
    double tilt = 0.0;
    double boostOrCut = 0.0;
};

// Angle (ascending) to value.
template <typename T>
using AngleMap = std::map<double, T>;

// A lookup request; the tables tell the kinds apart by their run-time type.
struct IEQRequestData
{
    virtual ~IEQRequestData() = default;
};

struct EQRequestDataSpiral : IEQRequestData
{
    std::uint64_t modules = 0;
    double incidentAngle = 0.0;
    double openAngle = 0.0;
    double distance = 0.0; // metres
};

struct EQRequestDataSpread : IEQRequestData
{
    bool shadingOn = false;
    double angle = 0.0; // degrees
    std::uint64_t modules = 0;
};

// A beam-steering shelf-EQ table. Filled once while the loudspeaker is read, read-only after:
// no lock, and lookups never create entries.
class IShelfEQData
{
public:
    virtual ~IShelfEQData() = default;

    // The shelf parameters for request; all zeros for a request that cannot be answered, of the
    // other table's kind, or null.
    virtual ShelfEQBaseData getCoeffcients(const IEQRequestData* request) const = 0;

    // map[modules] exists and holds the angle key k1 and, below it, k2 (and k3).
    template <typename Map>
    static bool contains(const Map& map, std::uint64_t modules, double k1, double k2)
    {
        const auto m = map.find(modules);
        if (m == map.end())
            return false;
        const auto a = findKey(m->second, k1);
        return a != m->second.end() && findKey(a->second, k2) != a->second.end();
    }

    template <typename Map>
    static bool contains(const Map& map, std::uint64_t modules, double k1, double k2, double k3)
    {
        if (!contains(map, modules, k1, k2))
            return false;
        const auto& second = findKey(map.find(modules)->second, k1)->second;
        const auto& third = findKey(second, k2)->second;
        return findKey(third, k3) != third.end();
    }

protected:
    // The entry of key: the lower bound of key when it is not greater than key; otherwise end.
    template <typename Level>
    static typename Level::const_iterator findKey(const Level& level, double key)
    {
        const auto found = level.lower_bound(key);
        return found != level.end() && !(found->first > key) ? found : level.end();
    }
};

namespace shelf {

// The file's readings. Element names are matched ignoring case; the first match counts.
const juce::XmlElement* firstChild(const juce::XmlElement& parent, const char* name);
// Every child of that name, in document order.
std::vector<const juce::XmlElement*> childrenNamed(const juce::XmlElement& parent, const char* name);
// A decimal integer after optional white space and sign, up to the first non-digit; 0 for a text
// without one. Values beyond 64 bits saturate.
std::int64_t integerOf(const char* text);
// The integer of an attribute (exact name); fallback when the attribute is missing.
std::int64_t integerAttribute(const juce::XmlElement& element, const char* name, std::int64_t fallback);
// A module count: the "count" attribute, 1 when missing; a negative count files under 0.
std::uint64_t moduleCount(const juce::XmlElement& modules);
// The trimmed text of the first child of that name read as a floating-point number; 0 when the
// child is missing or the text is not a number.
double decimalChild(const juce::XmlElement& parent, const char* name);
// LowCutFreq, Tilt and BoostOrCut of element.
ShelfEQBaseData shelfValues(const juce::XmlElement& element);
// Whether element is the document root "Root".
bool isRoot(const juce::XmlElement* element);

} // namespace shelf

} // namespace velmora::acoustics
