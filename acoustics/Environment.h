#pragma once

#include "acoustics/AcousticEnvironment.h"
#include "acoustics/Bandwidth.h"
#include "acoustics/MemoryBlock.h"
#include "core/ChangeSelfBroadcaster.h"
#include "core/Lock.h"

#include <unordered_map>

namespace velmora::acoustics {

// The one acoustic environment of the process: temperature, humidity, whether air absorption
// applies, and what follows from them (speed of sound, absorption per band). Every effective
// change notifies the listeners, with DefaultChangeAspect(), on the changing thread.
//
// Lock order during a change: this object's lock, then the broadcaster's; listeners run with both
// held. The limit getters take no lock.
class Environment : public AcousticEnvironment, public ChangeSelfBroadcaster
{
public:
    static Environment& instance();

    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment() override;

    bool getUseAirLoss() const override;
    double getHumidity() const override;
    double getTemperature() const override;
    double getTemperatureMin() const override { return -40.0; }
    double getTemperatureMax() const override { return 60.0; }
    double getHumidityMin() const override { return 0.0; }
    double getHumidityMax() const override { return 100.0; }

    // Each is set() with the other two settings as stored.
    bool setUseAirLoss(bool useAirLoss) override;
    bool setHumidity(double humidity) override;
    bool setTemperature(double temperature) override;

    // Clamps temperature to -40 ... 60 and humidity to 0 ... 100 and applies them; true when no
    // clamp was needed. A temperature or humidity that is not finite is refused: false, nothing
    // changes and nobody is notified. Setting the stored values again changes nothing.
    bool set(bool useAirLoss, double temperature, double humidity) override;
    void get(bool& useAirLoss, double& temperature, double& humidity) const override;

    double getSpeedOfSound() const;        // m/s
    double getSpeedOfSoundInverse() const; // s/m

    // One coefficient per band of the bandwidth (dB per metre, negative), cached until the next
    // change; empty when air loss is off or the bandwidth has no coverage-map frequencies.
    MemoryBlock<double> getAirLossCoefficients(Bandwidth bandwidth);

private:
    Environment();

    Lock lock;
    bool useAirLoss = false;
    double temperature = 0.0;
    double humidity = 0.0;
    double speedOfSound = 0.0;
    double speedOfSoundInverse = 0.0;
    std::unordered_map<Bandwidth, MemoryBlock<double>> airLossCache;
};

} // namespace velmora::acoustics
