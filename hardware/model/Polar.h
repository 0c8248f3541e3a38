#pragma once

#include "acoustics/CepstralBasis.h"
#include "acoustics/FrequencyMask.h"
#include "acoustics/MemoryBlock.h"
#include "core/math/Vector3T.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::measurement {

// A directivity balloon: a band response (28 third-octave bands) for every direction of a grid
// around the driver's acoustic axis +x. For a direction (x, y, z) the polar angle theta is the
// angle from +x (0 on axis, 180 straight back) and the azimuth phi is atan2(z, y) in [0, 360),
// from +y toward +z. Grid point (a, p) is azimuth a * step and polar angle p * step.
//
// Built once by the hardware reader and read-only after that: no lock, any number of calculation
// threads may ask for directivity at once. The balloon is stored flat, azimuth-major, in the order
// the file gives it.
class Polar
{
public:
    static constexpr std::int32_t bandCount = 28;
    static constexpr std::size_t blockCount = 8;
    static constexpr double minResolution = 0.0017453292519943296; // 0.1 degree
    static constexpr double maxResolution = 1.5707963267948966;    // 90 degrees

    // resolution: the grid step in radians. The counts come from the step in degrees as the
    // round trip through radians gives it, truncated: 3 degrees give 119 x 60, not 120 x 61.
    // Throws std::invalid_argument("Invalid arguments Polar::ctor") for a step outside 0.1 to 90
    // degrees, a count of 0, or a band grid that does not hold 28 bands. Nothing is allocated by
    // the counts here: the balloon is filled by setBalloon from values already read.
    Polar(std::uint32_t index, double resolution);
    Polar(const Polar&) = default;
    Polar& operator=(const Polar&) = default;
    virtual ~Polar();

    // The balloon from level differences in dB (larger is quieter) and, optionally, band times:
    // azimuth-major, then polar angle, then band. An entry's band gain is the sound pressure in
    // pascals, 2e-5 * 10^((L - A) / 20), L being the on-axis level of the band (block 2, dB re
    // 20 uPa). Refused (false, nothing stored) unless levels holds azimuthCount * polarCount * 28
    // values and times is empty or holds as many.
    bool setBalloon(const std::vector<double>& levels, const std::vector<double>& times);

    // The band response toward direction, interpolated bilinearly between the four grid entries
    // around it (first along the polar angle, then along the azimuth, which wraps from the last
    // column to column 0). A direction with a non-finite component counts as the zero vector,
    // which lies perpendicular to the axis (theta 90, phi 0). Without a balloon the result has
    // empty blocks, which the arrival computation skips. Never throws.
    acoustics::CepstralBasis getDirectivity(math::Vector3T<double> direction) const;
    // The same into `out`, whose blocks are reused when they hold the band count already.
    void getDirectivity(math::Vector3T<double> direction, acoustics::CepstralBasis& out) const;

    bool hasBalloon() const noexcept { return !gains.empty(); }
    // The stored entry (a, p); empty blocks when a or p is off the grid or there is no balloon.
    acoustics::CepstralBasis getEntry(std::uint32_t a, std::uint32_t p) const;

    std::uint32_t getIndex() const noexcept { return index; }
    double getResolution() const noexcept { return resolution; }
    double getInverseResolution() const noexcept { return inverseResolution; }
    std::int32_t getAzimuthCount() const noexcept { return azimuthCount; }
    std::int32_t getPolarCount() const noexcept { return polarCount; }

    const std::string& getName() const noexcept { return name; }
    void setName(std::string value) { name = std::move(value); }
    const std::string& getLabel() const noexcept { return label; }
    void setLabel(std::string value) { label = std::move(value); }
    const math::Vector3T<double>& getVector() const noexcept { return vector; }
    void setVector(const math::Vector3T<double>& value) { vector = value; }
    // The bands in use; the balloon's entries carry the same mask.
    const acoustics::FrequencyMask& getMask() const noexcept { return mask; }
    void setMask(const acoustics::FrequencyMask& value) { mask = value; }

    // Per-band block i (0 to 7) as the file gives them; block 1 is the on-axis level and must be
    // set before the balloon. A block of another length than 28 is refused (false).
    const MemoryBlock<double>& getBandBlock(std::size_t i) const { return bandBlocks.at(i); }
    bool setBandBlock(std::size_t i, MemoryBlock<double> block);
    // sqrt(8 / v), v the first value of block 5 (index 4); 0 when v is 0 or the quotient is not
    // positive.
    double getBandFactor() const noexcept { return bandFactor; }

private:
    std::size_t entryOffset(std::uint32_t a, std::uint32_t p) const noexcept
    {
        return (static_cast<std::size_t>(a) * static_cast<std::size_t>(polarCount) + p) * bandCount;
    }

    std::uint32_t index;
    std::string name;
    std::string label;
    math::Vector3T<double> vector;
    acoustics::FrequencyMask mask;
    double resolution;
    double inverseResolution = 0.0;
    std::int32_t azimuthCount = 0;
    std::int32_t polarCount = 0;
    std::array<MemoryBlock<double>, blockCount> bandBlocks;
    double bandFactor = 0.0;
    // azimuthCount * polarCount entries of 28 values each, or empty.
    std::vector<double> gains;
    std::vector<double> times;
};

} // namespace velmora::measurement
