#pragma once

#include "hardware/model/ShelfEQData.h"

#include <cstdint>
#include <unordered_map>

namespace velmora::acoustics {

// The shelf-EQ table of symmetrical spread steering: table[shading][module count][angle in
// degrees], answered by linear interpolation over the angle.
class EQDataSpread : public IShelfEQData
{
public:
    using Table = std::unordered_map<std::uint8_t, std::unordered_map<std::uint64_t, AngleMap<ShelfEQBaseData>>>;

    // Shading and module count must be keys exactly. An angle at or below the first key, above
    // the last one, or nearly equal to a key gives that entry; between two keys the three values
    // are interpolated linearly.
    ShelfEQBaseData getCoeffcients(const IEQRequestData* request) const override;

    // Reads the "ShadingOn" (or "ShadingOff") section of a data file's root into table[shadingOn];
    // a later entry with the same keys overwrites an earlier one. Without the section nothing is
    // read.
    void fillData(const juce::XmlElement* root, bool shadingOn);

    const Table& getTable() const noexcept { return table; }

private:
    Table table;
};

} // namespace velmora::acoustics
