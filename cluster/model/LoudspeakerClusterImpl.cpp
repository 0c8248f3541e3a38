#include "cluster/model/LoudspeakerClusterImpl.h"

#include <mutex>

namespace velmora::model {

std::shared_ptr<LoudspeakerCluster> LoudspeakerCluster::create()
{
    return std::make_shared<LoudspeakerClusterImpl>();
}

LoudspeakerClusterImpl::LoudspeakerClusterImpl()
{
    std::lock_guard<const Lock> guard(Placement::lock);
    mode = 1;
    syncMatrix();
}

LoudspeakerClusterImpl::~LoudspeakerClusterImpl() = default;

uint64_t LoudspeakerClusterImpl::getNumArrivals() const
{
    return 0;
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

void LoudspeakerClusterImpl::OnChangeMsg(ChangeMsg*)
{
}

} // namespace velmora::model
