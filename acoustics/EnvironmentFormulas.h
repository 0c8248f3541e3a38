#pragma once

#include <cmath>

namespace velmora::acoustics {

namespace detail {
// a / b, but 0 when a or b is exactly 0.
template <typename T>
T guardedDivide(T a, T b)
{
    return (a == T(0) || b == T(0)) ? T(0) : a / b;
}
} // namespace detail

// Saturation pressure of water vapour (Pa) at temperature degC: linear in the table below,
// its end segments extrapolated (negative below about -13 degC, and used so).
template <typename T>
T calcWaterVaporPressure(T temperature)
{
    static const T celsius[] = {5, 10, 15, 20, 30, 40};
    static const T pascals[] = {872, 1228, 1705, 2338, 4243, 7376};
    int s = 0;
    if (temperature >= celsius[5])
        s = 4;
    else
        for (int i = 0; i < 5; ++i)
            if (celsius[i] <= temperature && temperature < celsius[i + 1])
                s = i;
    const T slope = detail::guardedDivide(pascals[s + 1] - pascals[s], celsius[s + 1] - celsius[s]);
    return (temperature - celsius[s]) * slope + pascals[s];
}

// Speed of sound (m/s) in air of temperature degC and humidity % (ideal gas mixture of dry air
// and water vapour at one standard atmosphere).
template <typename T>
T calcSpeedOfSound(T temperature, T humidity)
{
    static const T invDryWet = std::sqrt(T(29) / T(1.4));
    const T dry = T(331.45) * std::sqrt((temperature + T(273.15)) / T(273.15));
    if (humidity == T(0))
        return dry;
    const T x = humidity * T(0.01) * calcWaterVaporPressure(temperature) * T(9.869232667160129e-06);
    const T gamma = detail::guardedDivide(T(7) + x, T(5) + x);
    const T molarMass = T(29) - T(11) * x;
    return std::sqrt(detail::guardedDivide(gamma, molarMass)) * T(331.45)
           * std::sqrt((temperature + T(273.15)) / T(273.15)) * invDryWet;
}

// Atmospheric absorption (ISO 9613-1, ambient pressure = reference pressure) as a level change in
// dB per metre (negative) for each of count frequencies in Hz.
template <typename T>
void calcAirLossCoefficients(const T* frequencies, T* coefficients, unsigned long count,
                             T temperature, T humidity)
{
    static const T refTemperature = T(293.15);
    static const T refTemperatureInv = refTemperature == T(0) ? T(1) : T(1) / refTemperature;
    using detail::guardedDivide;

    const T kelvin = temperature + T(273.15);
    const T r = kelvin * refTemperatureInv;
    const T c = T(-6.8346) * std::pow(guardedDivide(T(273.16), kelvin), T(1.261)) + T(4.6151);
    const T h = humidity * std::pow(T(10), c);
    const T frO = T(24) + T(40400) * h * guardedDivide(T(0.02) + h, T(0.391) + h);
    const T frN = std::pow(r, T(-0.5))
                  * (T(9) + T(280) * h * std::exp(T(-4.17) * (std::pow(r, T(-1) / T(3)) - T(1))));
    const T a = T(0.01275) * std::exp(guardedDivide(T(-2239.1), kelvin));
    const T b = T(0.1068) * std::exp(guardedDivide(T(-3352.0), kelvin));
    const T rPow = std::pow(r, T(-2.5));
    const T rRoot = std::pow(r, T(0.5));

    for (unsigned long i = 0; i < count; ++i)
    {
        const T f2 = frequencies[i] * frequencies[i];
        const T nitrogen = (T(1) / (frN + guardedDivide(f2, frN))) * b;
        const T oxygen = (T(1) / (frO + guardedDivide(f2, frO))) * a;
        coefficients[i] = T(-8.686) * f2 * (rPow * (nitrogen + oxygen) + T(1.84e-11) * rRoot);
    }
}

} // namespace velmora::acoustics
