#include "acoustics/OctaveBandFrequencies.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora::acoustics {

namespace {

// The base-ten octave ratio 10^(3/10).
constexpr double octaveRatio = 1.9952623149688795;

double exactCenter(int x, int b)
{
    return std::pow(octaveRatio, static_cast<double>(x) / static_cast<double>(b)) * 1000.0;
}

// The nominal value of an exact centre: two-digit mantissa m = fc / d. Odd bandwidths round m
// to halves (79.5 is lifted to 80, so 794.3 Hz reads 800); even ones keep four significant
// digits below a mantissa of 50 and three above.
double nominalValue(double fc, int b)
{
    if (!(fc > 0.0))
        return fc;
    const double d = std::pow(10.0, std::trunc(std::log10(fc) - 1.0));
    const double m = fc / d;
    double o;
    if (b % 2 != 0)
    {
        o = std::round(2.0 * m) / 2.0;
        if (o == 79.5)
            o = 80.0;
    }
    else
    {
        const double t = m < 50.0 ? 100.0 : 10.0;
        o = std::floor(m * t + 0.5) / t;
    }
    return d * o;
}

bool validRequest(int b, double fmin, double fmax)
{
    // A non-finite upper limit would never end the upward pass.
    return b >= 1 && fmin > 0.0 && fmax > fmin && std::isfinite(fmax);
}

// Walks the band indices downward from -1 and upward from 0. value(x) is what the limits are
// tested on; accept(x) records band x. A band whose value lies within the limits belongs to the
// list even when its edges reach beyond them.
template <typename Value, typename Accept>
void walkBands(int b, double fmin, double fmax, Value value, Accept accept)
{
    const double lowerFactor = std::pow(octaveRatio, -1.0 / (2.0 * b));
    const double upperFactor = std::pow(octaveRatio, 1.0 / (2.0 * b));

    for (int x = -1;; --x)
    {
        const double v = value(x);
        if (v < fmin)
            break;
        accept(x);
        if (exactCenter(x, b) * lowerFactor < fmin)
            break;
    }
    for (int x = 0;; ++x)
    {
        const double v = value(x);
        if (v > fmax)
            break;
        if (!(v < fmin))
            accept(x);
        if (exactCenter(x, b) * upperFactor > fmax)
            break;
    }
}

} // namespace

std::vector<double> OctaveBandFrequencies::getCenterFreqs(Bandwidth bandwidth, const double& fmin,
                                                          const double& fmax, bool nominal)
{
    const int b = static_cast<int>(bandwidth);
    std::vector<double> result;
    if (!validRequest(b, fmin, fmax))
        return result;
    auto value = [&](int x) {
        const double fc = exactCenter(x, b);
        return nominal ? nominalValue(fc, b) : fc;
    };
    walkBands(b, fmin, fmax, value, [&](int x) { result.push_back(value(x)); });
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<OctaveBand> OctaveBandFrequencies::getBands(Bandwidth bandwidth, const double& fmin,
                                                        const double& fmax)
{
    const int b = static_cast<int>(bandwidth);
    std::vector<OctaveBand> result;
    if (!validRequest(b, fmin, fmax))
        return result;
    const double lowerFactor = std::pow(octaveRatio, -1.0 / (2.0 * b));
    const double upperFactor = std::pow(octaveRatio, 1.0 / (2.0 * b));
    walkBands(b, fmin, fmax, [&](int x) { return exactCenter(x, b); },
              [&](int x) {
                  const double fc = exactCenter(x, b);
                  result.emplace_back(fc * lowerFactor, fc, fc * upperFactor, nominalValue(fc, b));
              });
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<std::string> OctaveBandFrequencies::freqsToString(const std::vector<double>& freqs,
                                                              bool range, bool)
{
    std::vector<std::string> texts;
    if (range && freqs.size() == 2)
    {
        texts.push_back(formatFreq(freqs[0]) + " - " + formatFreq(freqs[1]));
        return texts;
    }
    texts.reserve(freqs.size());
    for (double f : freqs)
        texts.push_back(formatFreq(f));
    return texts;
}

std::string OctaveBandFrequencies::formatFreq(double f, bool)
{
    if (!(f > 0.0))
        return {};
    const bool kilo = !(f < 1000.0);
    const double v = kilo ? f * 0.001 : f;
    double whole;
    const double frac = std::modf(v, &whole);
    int decimals = 0;
    if (frac != 0.0)
    {
        const double r = std::floor(frac * 10.0 * 100.0 + 0.5) / 100.0;
        decimals = std::modf(r, &whole) == 0.0 ? 1 : 2;
    }
    char text[400];
    std::snprintf(text, sizeof text, "%.*f%s", decimals, v, kilo ? " kHz" : " Hz");
    return text;
}

} // namespace velmora::acoustics
