#include "engine/DataSet.h"

namespace velmora::measurement {

DataSet::~DataSet() = default;

bool DataSet::GetSPL(PointLevels&, acoustics::Bandwidth, std::vector<double>, std::string, std::string, bool)
{
    return false;
}

} // namespace velmora::measurement
