#include "cluster/model/LoudspeakerClusterImpl.h"

// Gain, delay, mute, filters and EQs, arrivals, propagation delay and algorithm types. Until
// they are built the cluster answers as one that has none: no filter accepted, 0 dB, no delay,
// no arrivals.

namespace velmora::model {

void LoudspeakerClusterImpl::setMute(bool)
{
}

bool LoudspeakerClusterImpl::getMute() const
{
    return false;
}

bool LoudspeakerClusterImpl::addFilter(acoustics::FilterDataSet)
{
    return false;
}

std::vector<acoustics::FilterDataCore> LoudspeakerClusterImpl::listFilters()
{
    return {};
}

bool LoudspeakerClusterImpl::removeFilter(std::string)
{
    return false;
}

void LoudspeakerClusterImpl::removeAllFilters()
{
}

double LoudspeakerClusterImpl::setGain(double)
{
    return 0.0;
}

double LoudspeakerClusterImpl::getGain() const
{
    return 0.0;
}

double LoudspeakerClusterImpl::getHeadroom() const
{
    return 0.0;
}

double LoudspeakerClusterImpl::setDelay(double)
{
    return 0.0;
}

double LoudspeakerClusterImpl::getDelay() const
{
    return 0.0;
}

uint64_t LoudspeakerClusterImpl::getNumArrivals() const
{
    return 0;
}

double LoudspeakerClusterImpl::getPropagationDelay(math::Vector3T<double>) const
{
    return 0.0;
}

std::vector<acoustics::BeamSteer::BeamAlgorithm> LoudspeakerClusterImpl::getAlgorithmTypes() const
{
    return {};
}

} // namespace velmora::model
