/*
 * Stamps each data set at construction with its creation time, in whole milliseconds of the steady
 * clock.
 */
#include "engine/DataSet.h"

#include <chrono>

namespace velmora::measurement {

DataSet::DataSet()
    : created(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count())
{
}

DataSet::~DataSet() = default;

} // namespace velmora::measurement
