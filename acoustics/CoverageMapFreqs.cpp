/*
 * Builds, once, a table from bandwidth to its coverage-map frequency set (centre and nominal
 * frequencies, labels and bands) and answers lookups into it. Octave and third-octave entries come
 * from OctaveBandFrequencies over the full Frequency range, while the vocal and all-band entries
 * are each one wide band. The table is a function-local static, so references returned by the
 * getters stay valid for the rest of the program.
 */
#include "acoustics/CoverageMapFreqs.h"

#include "acoustics/Frequency.h"
#include "acoustics/OctaveBandFrequencies.h"

#include <utility>

namespace velmora::acoustics {

CoverageMapFreqs::CoverageMapFreqs(Bandwidth bandwidth, std::string name,
                                   std::vector<double> centerFreqs,
                                   std::vector<double> nominalFreqs,
                                   std::vector<std::string> freqLabels,
                                   std::vector<OctaveBand> bands)
    : bandwidth(bandwidth), name(std::move(name)), centerFreqs(std::move(centerFreqs)),
      nominalFreqs(std::move(nominalFreqs)), freqLabels(std::move(freqLabels)),
      bands(std::move(bands))
{
    // The four per-band vectors must share one length. Otherwise all four are emptied, keeping
    // bandwidth and name, so no lookup can index past the end of a shorter vector.
    const std::size_t n = this->centerFreqs.size();
    if (this->freqLabels.size() != n || this->bands.size() != n || this->nominalFreqs.size() != n)
    {
        this->centerFreqs.clear();
        this->nominalFreqs.clear();
        this->freqLabels.clear();
        this->bands.clear();
    }
}

namespace {

CoverageMapFreqs bandsEntry(Bandwidth b)
{
    // The list fetched with the flag set becomes nominalFreqs and also supplies the labels;
    // centerFreqs gets the list fetched with the flag cleared.
    std::vector<double> nominal =
        OctaveBandFrequencies::getCenterFreqs(b, Frequency::min, Frequency::max, true);
    std::vector<std::string> labels = OctaveBandFrequencies::freqsToString(nominal, false);
    return CoverageMapFreqs(b, bandwidthToString(b),
                            OctaveBandFrequencies::getCenterFreqs(b, Frequency::min,
                                                                  Frequency::max, false),
                            std::move(nominal), std::move(labels),
                            OctaveBandFrequencies::getBands(b, Frequency::min, Frequency::max));
}

// One wide band; its centre is the arithmetic mean of its edges.
CoverageMapFreqs singleBandEntry(Bandwidth b, double lower, double upper)
{
    // For example, the vocal band from 1000 to 4000 Hz gets centre 2500 Hz. Labels are made from
    // both edges, and the constructor keeps the entry only if that yields exactly one label.
    const double center = (lower + upper) / 2.0;
    return CoverageMapFreqs(b, bandwidthToString(b), {center}, {center},
                            OctaveBandFrequencies::freqsToString({lower, upper}, true),
                            {OctaveBand(lower, center, upper, center)});
}

CoverageMapTable buildTable()
{
    CoverageMapTable table;
    for (Bandwidth b : {Bandwidth::Octave, Bandwidth::ThirdOctave, Bandwidth::VocalBands,
                        Bandwidth::AllBands})
    {
        // Vocal bands span 1000 to 4000 Hz and all bands the whole Frequency range; the other two
        // bandwidths are split into bands by OctaveBandFrequencies.
        if (b == Bandwidth::VocalBands)
            table.emplace(b, singleBandEntry(b, 1000.0, 4000.0));
        else if (b == Bandwidth::AllBands)
            table.emplace(b, singleBandEntry(b, Frequency::min, Frequency::max));
        else
            table.emplace(b, bandsEntry(b));
    }
    return table;
}

} // namespace

const CoverageMapTable& getCoverageMapFreqs()
{
    // Static initialisation runs exactly once, and concurrent first callers wait for it.
    static const CoverageMapTable table = buildTable();
    return table;
}

const std::vector<double>& getCoverageMapCenterFreqs(Bandwidth bandwidth, bool nominal)
{
    // An unknown bandwidth gets a reference to this static empty vector, so the caller always
    // holds a valid reference.
    static const std::vector<double> none;
    const CoverageMapTable& table = getCoverageMapFreqs();
    const auto entry = table.find(bandwidth);
    if (entry == table.end())
        return none;
    return nominal ? entry->second.nominalFreqs : entry->second.centerFreqs;
}

} // namespace velmora::acoustics
