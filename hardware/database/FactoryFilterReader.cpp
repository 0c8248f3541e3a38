/*
 * Reads factory filters from a hardware archive. Each preset names a transfer-function entry
 * holding a header and 4097 complex points; readTransferFunction turns these into a broadband
 * response of level in dB and phase in degrees. assignProductEQData builds a UniversalFilter from
 * the preset's scope, cluster sizes, gain, delay, polarity and amplifier values, attaches that
 * response and files the filter by scope. The response can be shared through a cache keyed by
 * entry path. Short reads yield zero bytes rather than errors.
 */
#include "hardware/database/HwcFileParser.h"
#include "core/math/Units.h"
#include "hardware/database/ReadingHelpers.h"

#include "hardware/model/UniversalFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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

// count values of itemSize bytes each, in one read. A value the entry cannot deliver in full
// reads as all zero bytes, as a single read of it would: an integer cut short is 0, a cut float64
// is 0.0, never the low bytes that arrived.
std::vector<char> readBlock(ZipFile::ZipStream& stream, int count, int itemSize)
{
    // The block is zero-filled first, and only whole items that arrived are kept. For example,
    // count 2, itemSize 4 and 6 bytes delivered keep bytes 0 to 3 and zero bytes 4 to 7.
    std::vector<char> bytes(static_cast<std::size_t>(count) * static_cast<std::size_t>(itemSize), 0);
    // A negative result from read counts as nothing delivered.
    const int delivered = std::max(0, stream.read(bytes.data(), static_cast<int>(bytes.size())));
    std::fill(bytes.begin() + (delivered / itemSize) * itemSize, bytes.end(), 0);
    return bytes;
}

// One array of the entry: 4097 little-endian float64 read as one block.
MemoryBlock<double> readDoubles(ZipFile::ZipStream& stream)
{
    constexpr int bytesPerValue = 8;
    const std::vector<char> bytes = readBlock(stream, transferFunctionPoints, bytesPerValue);
    MemoryBlock<double> values(transferFunctionPoints);
    for (std::size_t k = 0; k < values.size(); ++k)
    {
        const juce::uint64 bits = juce::ByteOrder::littleEndianInt64(bytes.data() + k * bytesPerValue);
        // The little-endian bits become a host integer, which is then copied into the double's
        // bytes, so the stored float64 comes through unchanged.
        std::memcpy(&values[k], &bits, sizeof bits);
    }
    return values;
}

} // namespace

bool HwcFileParser::addUniversalFilterToMap(std::shared_ptr<acoustics::UniversalFilter> filter,
                                            acoustics::FilterMap& filters)
{
    // Filters of unknown scope are refused; all others are appended to their scope's list in call
    // order.
    if (filter == nullptr || filter->getScope() == acoustics::FilterScope::Unknown)
        return false;
    const acoustics::FilterScope scope = filter->getScope();
    filters[scope].push_back(std::move(filter));
    return true;
}

std::shared_ptr<const measurement::FrequencyResponse> HwcFileParser::readTransferFunction(
    std::unique_ptr<ZipFile::ZipStream> stream)
{
    if (stream == nullptr)
        return nullptr;
    // Both header integers are read before either is tested.
    const std::vector<char> header = readBlock(*stream, 2, 4);
    const auto headerValue = [&header](int k) {
        return static_cast<std::int32_t>(juce::ByteOrder::littleEndianInt(header.data() + 4 * k));
    };
    // The header must give 4097 points and a count of 1; a short header reads as zeros and fails
    // here.
    if (headerValue(0) != transferFunctionPoints || headerValue(1) != 1)
        return nullptr;
    // Two statements: the real parts come first in the entry, and the order in which a call's
    // arguments are evaluated is unspecified.
    MemoryBlock<double> real = readDoubles(*stream);
    MemoryBlock<double> imaginary = readDoubles(*stream);
    acoustics::Complex spectrum(acoustics::Complex::Rectangular, std::move(real), std::move(imaginary));
    acoustics::Complex::convert(spectrum, acoustics::Complex::Polar);
    for (double& m : spectrum.first)
    {
        // Magnitudes within 1e-24 of zero are raised to the smallest normal float before the log.
        // A magnitude of 0.5, for example, gives about -6.02 dB.
        if (std::abs(0.0 - m) <= 1e-24)
            m = smallestMagnitude;
        m = 20.0 * std::log10(std::abs(m));
    }
    for (double& phase : spectrum.second)
        phase *= math::degreesPerRadian;
    return std::make_shared<const measurement::FrequencyResponse>(acoustics::Bandwidth::Broadband,
                                                                  std::move(spectrum.first), std::move(spectrum.second),
                                                                  acoustics::UniversalFilter::frequencyAxis());
}

bool HwcFileParser::loadProductEQ(std::unique_ptr<ZipFile::ZipStream> stream, acoustics::UniversalFilter& filter)
{
    auto response = readTransferFunction(std::move(stream));
    if (response == nullptr)
        return false;
    filter.setResponse(std::move(response));
    return true;
}

bool HwcFileParser::assignProductEQData(ZipFile& archive, juce::XmlElement* preset, juce::String pathPrefix,
                                        juce::String scopeName, juce::String typeName, juce::String presetName,
                                        unsigned int& sequence, acoustics::FilterMap& filters, bool isDefault,
                                        bool isCardioid, std::string cardioidToggleFilterName,
                                        TransferFunctions* parsed)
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
    // A missing minsize reads as -1, which leaves the cluster sizes unset.
    const std::int64_t minimum = hwc::hasAttribute(preset, "minsize") ? leadingInteger(hwc::attribute(preset, "minsize")) : -1;
    if (hwc::hasAttribute(preset, "maxsize"))
    {
        const std::int64_t maximum = leadingInteger(hwc::attribute(preset, "maxsize"));
        // The smaller bound becomes the minimum, so minsize 4 with maxsize 2 sets 2 and 4. If
        // either bound is below 1, neither is set.
        const std::int64_t small = std::min(minimum, maximum);
        if (maximum >= 0 && small > 0)
        {
            filter.setMinClusterSize(static_cast<std::uint64_t>(small));
            filter.setMaxClusterSize(static_cast<std::uint64_t>(std::max(minimum, maximum)));
        }
    }
    const std::string entry = pathPrefix.toStdString() + file;
    std::shared_ptr<const measurement::FrequencyResponse> response;
    // Without a cache, every call reads the entry. With one, the first read of each entry path is
    // kept, a null result included, and reused by later presets.
    if (parsed == nullptr)
        response = readTransferFunction(archive.createStreamForEntry(entry));
    else if (const auto known = parsed->find(entry); known != parsed->end())
        response = known->second;
    else
        response = parsed->emplace(entry, readTransferFunction(archive.createStreamForEntry(entry))).first->second;
    if (response == nullptr)
        return false;
    filter.setResponse(std::move(response));

    // The sequence advances only once a response was found, so a refused preset uses no index.
    filter.setIndex(sequence++);
    // The gain's magnitude is clamped to ±60 dB: 0 gives -60 dB (0.001), 2000 gives 1000, and a
    // negative gain loses its sign.
    const double gainDb = std::clamp(20.0 * std::log10(std::abs(childValue(preset, "Gain", "1.0"))), -60.0, 60.0);
    filter.setGain(std::pow(10.0, gainDb / 20.0));
    // The delay is clamped to the range 0 to 10.
    filter.setDelay(std::clamp(childValue(preset, "Delay", "0.0"), 0.0, 10.0));
    const auto* polarity = hwc::firstChild(preset, "PolarityInvert");
    // Any leading integer other than 0 inverts polarity; an absent element reads as 0.
    filter.setPolarityInverted(leadingInteger(polarity == nullptr ? "0" : hwc::text(polarity)) != 0);
    filter.setMiv(childValue(preset, "MIV", "1.0"));
    filter.setAmpGainDb(childValue(preset, "AmpGaindB", "0.0"));
    filter.setIsDefault(isDefault);
    // The scope was already checked above, so this map step cannot refuse the filter.
    return addUniversalFilterToMap(std::make_shared<acoustics::UniversalFilter>(filter), filters);
}

} // namespace velmora
