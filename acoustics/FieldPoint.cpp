/*
 * Builds field points; the three-argument constructor draws a fresh id from one atomic counter
 * shared by all threads.
 */
#include "acoustics/FieldPoint.h"

#include <atomic>

namespace velmora::simulation {

FieldPoint::FieldPoint(double xValue, double yValue, double zValue)
    : x(xValue), y(yValue), z(zValue), id(getNextId())
{
}

uint64_t FieldPoint::getNextId()
{
    static std::atomic<uint64_t> next{ 0 };
    return next.fetch_add(1);
}

} // namespace velmora::simulation
