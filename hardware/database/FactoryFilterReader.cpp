#include "hardware/database/HwcFileParser.h"
#include "core/math/Units.h"
#include "hardware/database/ReadingHelpers.h"

#include "hardware/model/UniversalFilter.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr std::int32_t transferFunctionPoints = 4097;
// Stands in for a magnitude of zero, so that its level stays finite (about -758.6 dB).
constexpr double smallestMagnitude = 1.1754943508222875e-38;

// The number rule applied to the child's text, or to fallback when the child is absent.
double childValue(const juce::XmlElement* preset, const char* name, const char* fallback)
{
    const auto* child = hwc::firstChild(preset, name);
    return hwc::readNumber(child == nullptr ? std::string(fallback) : hwc::text(child));
}

} // namespace

bool HwcFileParser::addUniversalFilterToMap(std::shared_ptr<acoustics::UniversalFilter> filter,
                                            acoustics::FilterMap& filters)
{
    if (filter == nullptr || filter->getScope() == acoustics::FilterScope::Unknown)
        return false;
    const acoustics::FilterScope scope = filter->getScope();
    filters[scope].push_back(std::move(filter));
    return true;
}

bool HwcFileParser::loadProductEQ(std::unique_ptr<ZipFile::ZipStream> stream, acoustics::UniversalFilter& filter)
{
    if (stream == nullptr)
        return false;
    const std::int32_t points = stream->readInt();
    const std::int32_t second = stream->readInt();
    if (points != transferFunctionPoints || second != 1)
        return false;
    MemoryBlock<double> real(transferFunctionPoints);
    MemoryBlock<double> imaginary(transferFunctionPoints);
    for (std::size_t k = 0; k < real.size(); ++k)
        real[k] = stream->readDouble();
    for (std::size_t k = 0; k < imaginary.size(); ++k)
        imaginary[k] = stream->readDouble();
    acoustics::Complex spectrum(acoustics::Complex::Rectangular, std::move(real), std::move(imaginary));
    acoustics::Complex::convert(spectrum, acoustics::Complex::Polar);
    for (double& m : spectrum.first)
    {
        if (std::abs(0.0 - m) <= 1e-24)
            m = smallestMagnitude;
        m = 20.0 * std::log10(std::abs(m));
    }
    for (double& phase : spectrum.second)
        phase *= math::degreesPerRadian;
    filter.setResponse(measurement::FrequencyResponse(acoustics::Bandwidth::Broadband, std::move(spectrum.first),
                                                      std::move(spectrum.second),
                                                      acoustics::UniversalFilter::frequencyAxis()));
    return true;
}

bool HwcFileParser::assignProductEQData(ZipFile& archive, juce::XmlElement* preset, juce::String pathPrefix,
                                        juce::String scopeName, juce::String typeName, juce::String presetName,
                                        unsigned int& sequence, acoustics::FilterMap& filters, bool isDefault,
                                        bool isCardioid, std::string cardioidToggleFilterName)
{
    const acoustics::FilterScope scope = acoustics::filterScopeFromString(scopeName.toLowerCase().toStdString());
    if (scope == acoustics::FilterScope::Unknown || preset == nullptr)
        return false;
    acoustics::UniversalFilter filter;
    filter.setScope(scope);
    filter.setType(typeName.toStdString());
    filter.setPreset(presetName.toStdString());
    filter.setIsCardioid(isCardioid);
    filter.setCardioidToggleFilterName(std::move(cardioidToggleFilterName));

    const std::string file = hwc::trim(hwc::attribute(preset, "transferFnFile"));
    const std::int64_t minimum = hwc::hasAttribute(preset, "minsize") ? leadingInteger(hwc::attribute(preset, "minsize")) : -1;
    if (hwc::hasAttribute(preset, "maxsize"))
    {
        const std::int64_t maximum = leadingInteger(hwc::attribute(preset, "maxsize"));
        const std::int64_t small = std::min(minimum, maximum);
        if (maximum >= 0 && small > 0)
        {
            filter.setMinClusterSize(static_cast<std::uint64_t>(small));
            filter.setMaxClusterSize(static_cast<std::uint64_t>(std::max(minimum, maximum)));
        }
    }
    if (!loadProductEQ(archive.createStreamForEntry(pathPrefix.toStdString() + file), filter))
        return false;

    filter.setIndex(sequence++);
    const double gainDb = std::clamp(20.0 * std::log10(std::abs(childValue(preset, "Gain", "1.0"))), -60.0, 60.0);
    filter.setGain(std::pow(10.0, gainDb / 20.0));
    filter.setDelay(std::clamp(childValue(preset, "Delay", "0.0"), 0.0, 10.0));
    const auto* polarity = hwc::firstChild(preset, "PolarityInvert");
    filter.setPolarityInverted(leadingInteger(polarity == nullptr ? "0" : hwc::text(polarity)) != 0);
    filter.setMiv(childValue(preset, "MIV", "1.0"));
    filter.setAmpGainDb(childValue(preset, "AmpGaindB", "0.0"));
    filter.setIsDefault(isDefault);
    return addUniversalFilterToMap(std::make_shared<acoustics::UniversalFilter>(filter), filters);
}

} // namespace velmora
