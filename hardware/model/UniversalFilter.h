#pragma once

#include "acoustics/CepstralBasis.h"
#include "acoustics/Complex.h"
#include "acoustics/FrequencyResponse.h"
#include "core/Lock.h"
#include "core/Uid.h"
#include "hardware/model/FilterData.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace velmora::acoustics {

// The unit in which a filter stores its gain. Only magnitude is ever set; the conversions accept
// any value (an unknown unit reads as dB when listed and as a factor when applied).
enum class FilterGainUnit : int32_t
{
    magnitude = 0,
    power = 1,
    decibel = 2,
};

// A broadband gain, a delay, a polarity switch and an optional 4097-point transfer function: a
// factory EQ preset read from a hardware file, or a filter a client added (assignCustom).
// Filters are shared by their owners (the system, clusters, loudspeakers, amp channels, the preset
// tables of data sets) and read from calculation threads while the API thread changes them.
//
// Every access holds the filter's recursive lock; assignCustom and getFilter hold it for their
// whole run, so nobody sees a half-assigned filter and the response is encoded once.
class UniversalFilter : public Uid
{
public:
    static constexpr std::uint64_t noClusterSize = std::numeric_limits<std::uint64_t>::max();
    // Points of a client's transfer function, on the axis 0 to 24000 Hz.
    static constexpr std::size_t responsePoints = 4097;

    UniversalFilter();
    // Every field but the id (a new one is drawn) and the lock.
    UniversalFilter(const UniversalFilter& other);
    UniversalFilter& operator=(const UniversalFilter&) = delete;
    ~UniversalFilter() override;

    // The description the API lists, gain in dB. Each field is read in its own hold of the lock.
    FilterDataCore getFilterData() const;

    // Makes this a client filter described by set: gain clamped to [-60, 60] dB, delay to
    // [0, 10], custom set. A transfer function is taken only with exactly 4097 reals and as many
    // imaginary parts; otherwise the response stays as it was.
    void assignCustom(FilterDataSet set);

    // The band response with gain, amplifier gain and polarity applied (the delay is not). The
    // response is encoded on the first call after it changed and then released; later calls copy
    // the cached basis. The flag changes nothing.
    CepstralBasis getFilter(bool flag = false);

    // Turns a rectangular spectrum on the 4097-point axis into the response (dB and degrees).
    // Magnitudes of 0 are floored at -300 dB so that the band encoding stays finite.
    void setFilter(Complex& c);

    // The shared axis of every response built here: k * 24000 / 4096 Hz, k = 0 ... 4096.
    static const MemoryBlock<double>& frequencyAxis();

    std::uint32_t getIndex() const;
    void setIndex(std::uint32_t value);
    std::string getPreset() const;
    void setPreset(std::string value);
    FilterScope getScope() const;
    void setScope(FilterScope value);
    std::string getType() const;
    void setType(std::string value);
    double getGain() const; // in getUnit()
    void setGain(double value);
    double getDelay() const;
    void setDelay(double value);
    bool getPolarityInverted() const;
    void setPolarityInverted(bool value);
    FilterGainUnit getUnit() const;
    void setUnit(FilterGainUnit value);
    double getMiv() const;
    void setMiv(double value);
    double getAmpGainDb() const;
    void setAmpGainDb(double value);
    bool isBasisValid() const;
    bool isCustom() const;
    void setCustom(bool value);
    measurement::FrequencyResponse getResponse() const;
    // Replaces the response; the next getFilter encodes it.
    void setResponse(measurement::FrequencyResponse value);
    // The same, sharing a response that is never changed: the presets of one file that name one
    // transfer function hold one copy of it between them.
    void setResponse(std::shared_ptr<const measurement::FrequencyResponse> value);
    bool getIsDefault() const;
    void setIsDefault(bool value);
    std::uint64_t getMinClusterSize() const;
    void setMinClusterSize(std::uint64_t value);
    std::uint64_t getMaxClusterSize() const;
    void setMaxClusterSize(std::uint64_t value);
    bool getIsCardioid() const;
    void setIsCardioid(bool value);
    std::string getCardioidToggleFilterName() const;
    void setCardioidToggleFilterName(std::string value);

    const Lock& getLock() const noexcept { return lock; }

    // gain (stored in unit) in dB: 20 log10|g|, 10 log10|g| or g itself.
    static double gainToDecibel(double gain, FilterGainUnit unit);
    // gain (stored in unit) as a magnitude factor: g, sqrt(g) (0 unless g > 0), or 10^(g/20).
    static double gainToFactor(double gain, FilterGainUnit unit);

private:
    std::uint32_t index = 0;
    std::string preset;
    FilterScope scope = FilterScope::Unknown;
    std::string type;
    double gain = 1.0;
    double delay = 0.0;
    bool polarityInverted = false;
    FilterGainUnit unit = FilterGainUnit::magnitude;
    double miv = 0.0;
    double ampGainDb = 0.0;
    bool basisValid = false;
    bool custom = false;
    // Never changed in place, so copies of the filter share it; null reads as the empty response.
    std::shared_ptr<const measurement::FrequencyResponse> response;
    CepstralBasis basis;
    bool isDefault = false;
    std::uint64_t minClusterSize = noClusterSize;
    std::uint64_t maxClusterSize = noClusterSize;
    bool isCardioid = false;
    std::string cardioidToggleFilterName;
    Lock lock;
};

} // namespace velmora::acoustics
