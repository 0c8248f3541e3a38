/*
 * Holds one filter's settings behind a recursive lock and turns them into the band form the
 * calculation uses. A client spectrum comes in through assignCustom, which clamps gain and delay
 * and passes a 4097-point spectrum to setFilter. setFilter or setResponse stores a frequency
 * response and marks the cached basis stale. getFilter then encodes that response once, releases
 * it, and returns copies of the cached basis scaled by gain and amplifier gain, with the sign
 * flipped for inverted polarity.
 */
#include "hardware/model/UniversalFilter.h"

#include "acoustics/Decibel.h"
#include "core/math/Units.h"
#include "hardware/model/GuardedField.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace velmora::acoustics {

using hardware::detail::guardedGet;
using hardware::detail::guardedSet;

namespace {

// These are the bounds assignCustom clamps a client's gain (in dB) and delay to; a gain of 75
// becomes 60.
constexpr double minGainDb = -60.0;
constexpr double maxGainDb = 60.0;
constexpr double minDelay = 0.0;
constexpr double maxDelay = 10.0;
// A zero bin would be -inf dB, which the band encoding turns into NaN in every band.
constexpr double floorDb = -300.0;
// This is the spacing of the shared axis, about 5.86 Hz, so point 4096 lands on 24000 Hz.
constexpr double axisStep = 24000.0 / 4096.0;

} // namespace

UniversalFilter::UniversalFilter() : basis(CepstralBasis::magnitude, 1.0) {}

UniversalFilter::UniversalFilter(const UniversalFilter& other)
    : Uid(other), basis(CepstralBasis::magnitude, 1.0)
{
    // The source's lock is held over the whole copy so every field comes from one state, even
    // while another thread changes it. Only other's lock is taken, because the object under
    // construction cannot yet be reached by anyone else.
    std::lock_guard<const Lock> guard(other.lock);
    index = other.index;
    preset = other.preset;
    scope = other.scope;
    type = other.type;
    gain = other.gain;
    delay = other.delay;
    polarityInverted = other.polarityInverted;
    unit = other.unit;
    miv = other.miv;
    ampGainDb = other.ampGainDb;
    basisValid = other.basisValid;
    custom = other.custom;
    response = other.response;
    // basis was built in the initialiser list and is overwritten here with the source's cached
    // encoding. Copying the shared pointer above leaves both filters pointing at one unchanged
    // response.
    basis = other.basis;
    isDefault = other.isDefault;
    minClusterSize = other.minClusterSize;
    maxClusterSize = other.maxClusterSize;
    isCardioid = other.isCardioid;
    cardioidToggleFilterName = other.cardioidToggleFilterName;
}

UniversalFilter::~UniversalFilter() = default;

double UniversalFilter::gainToDecibel(double g, FilterGainUnit u)
{
    switch (u)
    {
        // A stored magnitude of 0.5 gives 20 * log10(0.5), about -6.02 dB; the absolute value
        // makes a negative gain read as its size.
        case FilterGainUnit::magnitude: return 20.0 * std::log10(std::abs(g));
        case FilterGainUnit::power: return 10.0 * std::log10(std::abs(g));
        default: return g;
    }
}

double UniversalFilter::gainToFactor(double g, FilterGainUnit u)
{
    switch (u)
    {
        // 0 dB gives exp(0) = 1, so a filter at 0 dB leaves the response unchanged.
        case FilterGainUnit::decibel: return std::exp(g * math::amplitudeExponentPerDecibel);
        case FilterGainUnit::power: return g > 0.0 ? std::sqrt(g) : 0.0;
        default: return g;
    }
}

FilterDataCore UniversalFilter::getFilterData() const
{
    FilterDataCore data;
    data.scope = getScope();
    data.type = getType();
    data.preset = getPreset();
    data.delay = getDelay();
    data.polarity = getPolarityInverted();
    data.custom = isCustom();
    {
        std::lock_guard<const Lock> guard(lock);
        // Gain and unit are read in one hold of the lock, so the conversion never pairs a gain
        // with a unit set after it.
        data.gain = gainToDecibel(gain, unit);
    }
    return data;
}

void UniversalFilter::assignCustom(FilterDataSet set)
{
    std::lock_guard<const Lock> guard(lock);
    scope = set.scope;
    type = std::move(set.type);
    preset = std::move(set.preset);

    // The dB value is clamped first and then converted into the stored unit, so getFilter's
    // gainToFactor undoes the conversion; with a decibel unit the dB value is kept as it is.
    double g = std::clamp(set.gain, minGainDb, maxGainDb);
    if (unit == FilterGainUnit::power)
        Decibel::DecibelToPower(&g, 1, 1.0);
    else if (unit == FilterGainUnit::magnitude)
        Decibel::DecibelToMagnitude(&g, 1, 1.0);
    gain = g;

    delay = std::clamp(set.delay, minDelay, maxDelay);
    polarityInverted = set.polarity;
    custom = true;

    // setFilter takes the lock again, which the recursive lock allows, so other threads see the
    // new settings and the new spectrum together.
    if (set.reals.size() == responsePoints && set.imags.size() == set.reals.size())
    {
        Complex spectrum(Complex::Rectangular, MemoryBlock<double>(set.reals), MemoryBlock<double>(set.imags));
        setFilter(spectrum);
    }
}

const MemoryBlock<double>& UniversalFilter::frequencyAxis()
{
    static const MemoryBlock<double> hz = [] {
        MemoryBlock<double> axis(responsePoints);
        for (std::size_t k = 0; k < responsePoints; ++k)
            axis[k] = static_cast<double>(k) * axisStep;
        return axis;
    }();
    return hz;
}

void UniversalFilter::setFilter(Complex& c)
{
    const MemoryBlock<double>& hz = frequencyAxis();
    // This converts c in place, leaving magnitudes in first and phases in radians in second. Both
    // are then turned into dB and degrees and moved out, so c's blocks are left moved-from.
    Complex::convert(c, Complex::Polar);
    for (double& m : c.first)
        m = std::max(20.0 * std::log10(std::abs(m)), floorDb);
    c.second *= math::degreesPerRadian;
    auto built = std::make_shared<const measurement::FrequencyResponse>(Bandwidth::Broadband, std::move(c.first),
                                                                         std::move(c.second), hz);

    // The response is built before the lock is taken, so readers wait only for the pointer swap.
    std::lock_guard<const Lock> guard(lock);
    response = std::move(built);
    basisValid = false;
}

CepstralBasis UniversalFilter::getFilter(bool)
{
    std::lock_guard<const Lock> guard(lock);
    if (!basisValid)
    {
        // A null response encodes as the empty response. Because the response is released
        // afterwards, getResponse reads the empty response until setFilter or setResponse stores a
        // new one.
        basis = CepstralBasis::encode(response != nullptr ? *response : measurement::FrequencyResponse());
        basisValid = true;
        response = nullptr;
    }
    CepstralBasis result(basis);
    // A stored magnitude of 0.5 with ampGainDb 0 gives a factor of 0.5 * 1 = 0.5; inverted
    // polarity then makes every gain negative.
    const double factor = gainToFactor(gain, unit) * gainToFactor(ampGainDb, FilterGainUnit::decibel);
    MemoryBlock<double>& gains = result.getGains();
    // An empty basis has no gains to scale and is returned as it is.
    if (!gains.empty())
    {
        gains *= factor;
        if (polarityInverted)
            gains *= -1.0;
    }
    return result;
}

std::uint32_t UniversalFilter::getIndex() const { return guardedGet(lock, index); }
void UniversalFilter::setIndex(std::uint32_t value) { guardedSet(lock, index, value); }
std::string UniversalFilter::getPreset() const { return guardedGet(lock, preset); }
void UniversalFilter::setPreset(std::string value) { guardedSet(lock, preset, std::move(value)); }
FilterScope UniversalFilter::getScope() const { return guardedGet(lock, scope); }
void UniversalFilter::setScope(FilterScope value) { guardedSet(lock, scope, value); }
std::string UniversalFilter::getType() const { return guardedGet(lock, type); }
void UniversalFilter::setType(std::string value) { guardedSet(lock, type, std::move(value)); }
double UniversalFilter::getGain() const { return guardedGet(lock, gain); }
void UniversalFilter::setGain(double value) { guardedSet(lock, gain, value); }
double UniversalFilter::getDelay() const { return guardedGet(lock, delay); }
void UniversalFilter::setDelay(double value) { guardedSet(lock, delay, value); }
bool UniversalFilter::getPolarityInverted() const { return guardedGet(lock, polarityInverted); }
void UniversalFilter::setPolarityInverted(bool value) { guardedSet(lock, polarityInverted, value); }
FilterGainUnit UniversalFilter::getUnit() const { return guardedGet(lock, unit); }
void UniversalFilter::setUnit(FilterGainUnit value) { guardedSet(lock, unit, value); }
double UniversalFilter::getMiv() const { return guardedGet(lock, miv); }
void UniversalFilter::setMiv(double value) { guardedSet(lock, miv, value); }
double UniversalFilter::getAmpGainDb() const { return guardedGet(lock, ampGainDb); }
void UniversalFilter::setAmpGainDb(double value) { guardedSet(lock, ampGainDb, value); }
bool UniversalFilter::isBasisValid() const { return guardedGet(lock, basisValid); }
bool UniversalFilter::isCustom() const { return guardedGet(lock, custom); }
void UniversalFilter::setCustom(bool value) { guardedSet(lock, custom, value); }
measurement::FrequencyResponse UniversalFilter::getResponse() const
{
    std::lock_guard<const Lock> guard(lock);
    return response != nullptr ? *response : measurement::FrequencyResponse();
}
bool UniversalFilter::getIsDefault() const { return guardedGet(lock, isDefault); }
void UniversalFilter::setIsDefault(bool value) { guardedSet(lock, isDefault, value); }
std::uint64_t UniversalFilter::getMinClusterSize() const { return guardedGet(lock, minClusterSize); }
void UniversalFilter::setMinClusterSize(std::uint64_t value) { guardedSet(lock, minClusterSize, value); }
std::uint64_t UniversalFilter::getMaxClusterSize() const { return guardedGet(lock, maxClusterSize); }
void UniversalFilter::setMaxClusterSize(std::uint64_t value) { guardedSet(lock, maxClusterSize, value); }
bool UniversalFilter::getIsCardioid() const { return guardedGet(lock, isCardioid); }
void UniversalFilter::setIsCardioid(bool value) { guardedSet(lock, isCardioid, value); }
std::string UniversalFilter::getCardioidToggleFilterName() const { return guardedGet(lock, cardioidToggleFilterName); }
void UniversalFilter::setCardioidToggleFilterName(std::string value) { guardedSet(lock, cardioidToggleFilterName, std::move(value)); }

void UniversalFilter::setResponse(measurement::FrequencyResponse value)
{
    // This wraps the value in a new shared response and stores it through the shared overload, so
    // both paths mark the basis stale the same way.
    setResponse(std::make_shared<const measurement::FrequencyResponse>(std::move(value)));
}

void UniversalFilter::setResponse(std::shared_ptr<const measurement::FrequencyResponse> value)
{
    std::lock_guard<const Lock> guard(lock);
    response = std::move(value);
    basisValid = false;
}

} // namespace velmora::acoustics
