/*
 * Answers a frequency list request with the band centres of the octave or third-octave bandwidth
 * the client names. The centres come from the shared coverage-map table. The nominal values are
 * formatted as display text, and the three columns are laid out row by row. The command's lock is
 * held for the whole request.
 */
#include "commands/simulation/FrequencyCommands.h"

#include "acoustics/CoverageMapFreqs.h"
#include "acoustics/OctaveBandFrequencies.h"
#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"

#include <mutex>
#include <utility>

namespace velmora::commands::simulation {

using acoustics::Bandwidth;

FrequencyCommands::~FrequencyCommands() = default;

Bandwidth FrequencyCommands::parseBandwidth(const std::string& name)
{
    return acoustics::bandwidthFromString(name);
}

ResultCodes FrequencyCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    std::string name;
    const ResultCodes read = CommandsUtils::getRequiredArgument(request, "BandwidthString", name);
    if (read != ResultCodes::Ok)
        return read;
    const Bandwidth bandwidth = parseBandwidth(name);
    // Anything other than Octave or ThirdOctave is refused as InvalidArgument, including the
    // Broadband that the header gives for unknown text. For example, "octave" passes, while
    // "Broadband" or "Octave 1/3" does not.
    if (bandwidth != Bandwidth::Octave && bandwidth != Bandwidth::ThirdOctave)
        return ResultCodes::InvalidArgument;

    const acoustics::CoverageMapTable& table = acoustics::getCoverageMapFreqs();
    const auto entry = table.find(bandwidth);
    // A bandwidth that is accepted above but has no table entry counts as an internal fault, not a
    // client error.
    if (entry == table.end())
        return ResultCodes::InternalError;
    const std::vector<double>& actual = entry->second.centerFreqs;
    const std::vector<double>& nominal = entry->second.nominalFreqs;
    std::vector<std::string> texts;
    texts.reserve(nominal.size());
    for (const double f : nominal)
        texts.push_back(acoustics::OctaveBandFrequencies::formatFreq(f));
    // The row loop below indexes all three vectors by the size of actual, so every length must
    // match before any row is written.
    if (actual.size() != nominal.size() || texts.size() != nominal.size())
        return ResultCodes::InternalError;

    data::PropertyTable frequencies;
    frequencies.addHeader({ "Actual", "Nominal", "NominalString" });
    for (std::size_t i = 0; i < actual.size(); ++i)
        frequencies.addRow({ actual[i], nominal[i], texts[i] });
    response.add("Frequencies", std::move(frequencies));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::simulation
