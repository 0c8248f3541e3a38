#pragma once

namespace velmora::acoustics {

// The air the sound travels through, as the rest of the system sees it. Temperatures in degC,
// humidity in % relative humidity.
class AcousticEnvironment
{
public:
    virtual bool getUseAirLoss() const = 0;
    virtual double getHumidity() const = 0;
    virtual double getTemperature() const = 0;
    virtual double getTemperatureMin() const = 0;
    virtual double getTemperatureMax() const = 0;
    virtual double getHumidityMin() const = 0;
    virtual double getHumidityMax() const = 0;
    virtual bool setUseAirLoss(bool useAirLoss) = 0;
    virtual bool setHumidity(double humidity) = 0;
    virtual bool setTemperature(double temperature) = 0;
    virtual bool set(bool useAirLoss, double temperature, double humidity) = 0;
    virtual void get(bool& useAirLoss, double& temperature, double& humidity) const = 0;
    virtual ~AcousticEnvironment() = default;
};

} // namespace velmora::acoustics
