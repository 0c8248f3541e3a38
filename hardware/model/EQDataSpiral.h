#pragma once

#include "hardware/model/ShelfEQData.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <unordered_map>

namespace velmora::acoustics {

// The shelf-EQ table of asymmetrical spiral steering:
// table[module count][incident angle][opening angle][distance in metres], answered with the
// nearest keys.
class EQSpiral : public IShelfEQData
{
public:
    template <typename T>
    using AngleUOMap = std::unordered_map<std::uint64_t, T>;
    using Table = AngleUOMap<AngleMap<AngleMap<AngleMap<ShelfEQBaseData>>>>;

    // The module count must be a key exactly; incident angle, opening angle and distance are
    // replaced in turn by the nearest key of their level (a tie goes to the upper key).
    ShelfEQBaseData getCoeffcients(const IEQRequestData* request) const override;

    // Reads a spiral data file's root; a later entry with the same keys overwrites an earlier one.
    void fillData(const juce::XmlElement* root);

    const Table& getTable() const noexcept { return table; }

    // The nearest key of level to v: the smallest key >= v, or the key just below it when that
    // is strictly closer; the largest key above all keys. v is left as it is for an empty level.
    template <typename Level>
    static void nearestKey(const Level& level, double& v)
    {
        if (level.empty())
            return;
        const auto upper = level.lower_bound(v);
        if (upper == level.end())
            v = level.rbegin()->first;
        else if (upper == level.begin())
            v = upper->first;
        else
        {
            const double below = std::prev(upper)->first;
            v = std::abs(v - below) < std::abs(upper->first - v) ? below : upper->first;
        }
    }

private:
    Table table;
};

} // namespace velmora::acoustics
