#include "cluster/model/LoudspeakerClusterImpl.h"

// Pick-point maps and activation, angles, beams and the change hub. Until they are built the
// cluster answers as one without pick points, splay or beams, and ignores its components'
// messages.

namespace velmora::model {

double LoudspeakerClusterImpl::getTotalAngle() const
{
    return 0.0;
}

double LoudspeakerClusterImpl::getMaxTotalAngle() const
{
    return 0.0;
}

double LoudspeakerClusterImpl::getMinTotalAngle() const
{
    return 0.0;
}

double LoudspeakerClusterImpl::getBottomAngle() const
{
    return 0.0;
}

double LoudspeakerClusterImpl::getTopAngle() const
{
    return 0.0;
}

void LoudspeakerClusterImpl::clearActivePickPoints()
{
}

bool LoudspeakerClusterImpl::setPickPointsActive(const PickPointMaps&, bool)
{
    return false;
}

bool LoudspeakerClusterImpl::setPickPointsActive(const PickPointNames&, bool)
{
    return false;
}

LoudspeakerCluster::PickPointMaps LoudspeakerClusterImpl::getPickPoints(bool) const
{
    return {};
}

mechanical::ForcePoint LoudspeakerClusterImpl::getPickPoint(uint64_t, std::string, bool& found, bool* masked) const
{
    found = false;
    if (masked != nullptr)
        *masked = false;
    return {};
}

uint64_t LoudspeakerClusterImpl::getNumTotalPickPoints(bool) const
{
    return 0;
}

LoudspeakerCluster::PickPointNames LoudspeakerClusterImpl::getDefaultPickPoints() const
{
    return {};
}

bool LoudspeakerClusterImpl::setActivePickPoints(PickPointNames&)
{
    return false;
}

LoudspeakerCluster::PickPointNames LoudspeakerClusterImpl::getAvailablePickPoints(bool) const
{
    return {};
}

bool LoudspeakerClusterImpl::getPickPointActiveState(uint64_t, std::string, bool* available) const
{
    if (available != nullptr)
        *available = false;
    return false;
}

bool LoudspeakerClusterImpl::isBeamSteerable() const
{
    return false;
}

bool LoudspeakerClusterImpl::addBeam(std::shared_ptr<acoustics::BeamSteer>)
{
    return false;
}

bool LoudspeakerClusterImpl::replaceBeam(std::shared_ptr<acoustics::BeamSteer>, unsigned long)
{
    return false;
}

void LoudspeakerClusterImpl::removeBeam(std::shared_ptr<acoustics::BeamSteer>)
{
}

void LoudspeakerClusterImpl::removeBeam(unsigned long)
{
}

void LoudspeakerClusterImpl::removeAllBeams()
{
}

std::shared_ptr<acoustics::BeamSteer> LoudspeakerClusterImpl::getBeam(unsigned long) const
{
    return nullptr;
}

unsigned long LoudspeakerClusterImpl::getNumBeams() const
{
    return 0;
}

uint32_t LoudspeakerClusterImpl::getMaxBeamsAllowed() const
{
    return 0;
}

void LoudspeakerClusterImpl::OnChangeMsg(ChangeMsg*)
{
}

} // namespace velmora::model
