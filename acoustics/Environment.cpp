/*
 * Keeps the process-wide temperature, humidity and air-loss flag behind one lock. It derives the
 * speed of sound when either value changes and lazily fills a per-bandwidth cache of air
 * absorption coefficients from the coverage-map nominal centres. Every setter funnels into set,
 * which clamps, recomputes, clears the cache and notifies listeners while still holding the lock.
 */
#include "acoustics/Environment.h"

#include "acoustics/CoverageMapFreqs.h"
#include "acoustics/EnvironmentFormulas.h"
#include "core/ChangeAspect.h"
#include "core/ChangeMsg.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velmora::acoustics {

namespace {

constexpr double temperatureMin = -40.0;
constexpr double temperatureMax = 60.0;
constexpr double humidityMin = 0.0;
constexpr double humidityMax = 100.0;

// Used in place of a computed speed of 0 or less (never reached within the limits).
constexpr double fallbackSpeed = 345.0023086009498;
constexpr double fallbackSpeedInverse = 0.0028985313288342647;

using Guard = std::lock_guard<const Lock>;

} // namespace

Environment& Environment::instance()
{
    // This function-local static is built once, thread-safely, on the first call.
    static Environment self;
    return self;
}

// The stored values start at 0, so this first set always takes the change branch and computes the
// speed of sound.
Environment::Environment()
{
    set(true, 22.0, 50.0);
}

Environment::~Environment()
{
    Guard guard(lock);
    airLossCache.clear();
}

bool Environment::getUseAirLoss() const
{
    Guard guard(lock);
    return useAirLoss;
}

double Environment::getHumidity() const
{
    Guard guard(lock);
    return humidity;
}

double Environment::getTemperature() const
{
    Guard guard(lock);
    return temperature;
}

bool Environment::setUseAirLoss(bool flag)
{
    Guard guard(lock);
    return set(flag, temperature, humidity);
}

bool Environment::setHumidity(double value)
{
    Guard guard(lock);
    return set(useAirLoss, temperature, value);
}

bool Environment::setTemperature(double value)
{
    Guard guard(lock);
    return set(useAirLoss, value, humidity);
}

bool Environment::set(bool flag, double newTemperature, double newHumidity)
{
    // Not finite is not a setting: a NaN would pass both clamps and poison every derived value.
    if (!std::isfinite(newTemperature) || !std::isfinite(newHumidity))
        return false;

    Guard guard(lock);
    // Out-of-range values are applied clamped: 70 degC stores 60 and the call returns false.
    const double t = std::min(temperatureMax, std::max(temperatureMin, newTemperature));
    const double h = std::min(humidityMax, std::max(humidityMin, newHumidity));
    const bool withinLimits = t == newTemperature && h == newHumidity;

    // Only a new temperature or humidity recomputes the speed; a flag-only change skips ahead to
    // clearing and notifying.
    if (t != temperature || h != humidity)
    {
        temperature = t;
        humidity = h;
        speedOfSound = calcSpeedOfSound(t, h);
        speedOfSoundInverse = 1.0 / speedOfSound;
        if (speedOfSound <= 0.0)
        {
            speedOfSound = fallbackSpeed;
            speedOfSoundInverse = fallbackSpeedInverse;
        }
    }
    else if (flag == useAirLoss)
    {
        // Nothing differs, so the cache is not cleared and no listener is notified.
        return withinLimits;
    }

    useAirLoss = flag;
    // The cached coefficients depend on temperature, humidity and the flag, so any effective
    // change drops them.
    airLossCache.clear();

    ChangeMsg msg{this, ChangeAspect::DefaultChangeAspect()};
    NotifyListeners(&msg);
    return withinLimits;
}

void Environment::get(bool& flag, double& t, double& h) const
{
    Guard guard(lock);
    flag = useAirLoss;
    t = temperature;
    h = humidity;
}

double Environment::getSpeedOfSound() const
{
    Guard guard(lock);
    return speedOfSound;
}

double Environment::getSpeedOfSoundInverse() const
{
    Guard guard(lock);
    return speedOfSoundInverse;
}

MemoryBlock<double> Environment::getAirLossCoefficients(Bandwidth bandwidth)
{
    static const MemoryBlock<double> emptyBlock;
    Guard guard(lock);
    if (!useAirLoss)
        return emptyBlock;

    const auto cached = airLossCache.find(bandwidth);
    if (cached != airLossCache.end())
        return cached->second;

    // These are the nominal centres. An empty list means the bandwidth has no table entry, and
    // nothing is cached for it.
    const std::vector<double>& freqs = getCoverageMapCenterFreqs(bandwidth, true);
    if (freqs.empty())
        return emptyBlock;

    MemoryBlock<double> coefficients(freqs.size());
    calcAirLossCoefficients(freqs.data(), coefficients.data(), freqs.size(), temperature,
                            humidity);
    return airLossCache.emplace(bandwidth, std::move(coefficients)).first->second;
}

} // namespace velmora::acoustics
