#pragma once

#include "acoustics/Bandwidth.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::measurement {

// The results of one measurement on one field-point set, and the queries on them.
//
// Stand-in until the acoustic simulation stores real results: it holds none, and every query
// answers false.
class DataSet
{
public:
    using PointLevels = std::vector<std::pair<uint64_t, std::vector<double>>>; // (point id, values)

    DataSet() = default;
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;
    virtual ~DataSet();

    // Band levels per point into out, entry j for point j of the set. An empty stimulus means
    // "AES2", an empty weighting "Z"; with bandwidth 1/3 octave and two or more frequencies their
    // bands are summed into one. With re20uPa the first value of each point is its level in dB
    // re 20 uPa. False when there is nothing to answer with.
    virtual bool GetSPL(PointLevels& out, acoustics::Bandwidth bandwidth, std::vector<double> frequencies,
                        std::string stimulus, std::string weighting, bool re20uPa);
};

} // namespace velmora::measurement
