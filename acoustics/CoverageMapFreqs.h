#pragma once

#include "acoustics/Bandwidth.h"
#include "acoustics/OctaveBand.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::acoustics {

// The frequencies a coverage map is shown at for one bandwidth. The four lists have one entry
// per band; lists that disagree in length are all emptied by the constructor.
class CoverageMapFreqs
{
public:
    CoverageMapFreqs(Bandwidth bandwidth, std::string name, std::vector<double> centerFreqs,
                     std::vector<double> nominalFreqs, std::vector<std::string> freqLabels,
                     std::vector<OctaveBand> bands);
    virtual ~CoverageMapFreqs() = default;
    CoverageMapFreqs(const CoverageMapFreqs&) = default;
    CoverageMapFreqs& operator=(const CoverageMapFreqs&) = default;

    Bandwidth bandwidth;
    std::string name;                    // bandwidthToString(bandwidth)
    std::vector<double> centerFreqs;     // exact centres, Hz, ascending
    std::vector<double> nominalFreqs;    // nominal centres, Hz, same order
    std::vector<std::string> freqLabels; // texts of the nominal centres
    std::vector<OctaveBand> bands;
};

using CoverageMapTable = std::unordered_map<Bandwidth, CoverageMapFreqs>;

// The table of the octave, third-octave, vocal and all-bands entries; built completely on the
// first call (also under concurrent first calls) and read-only afterwards.
const CoverageMapTable& getCoverageMapFreqs();

// The nominal or exact centres of a bandwidth's table entry; the shared empty list for a
// bandwidth without an entry.
const std::vector<double>& getCoverageMapCenterFreqs(Bandwidth bandwidth, bool nominal);

} // namespace velmora::acoustics
