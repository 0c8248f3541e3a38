/*
 * Implements the rack that holds amplifiers as its child nodes, up to the capacity in maxAmpCount.
 * Inserting, adding and finding a position all work on the child list under the component lock.
 * Removing by object also unlinks the amplifier's loudspeakers once the rack lock is dropped.
 */
#include "hardware/model/AmpRackImpl.h"

#include "hardware/model/AmpImpl.h"
#include "hardware/model/Amplifier.h"
#include "hardware/model/ModelLookup.h"

#include <mutex>

namespace velmora::hardware {

using Guard = std::lock_guard<const Lock>;

// A rack is made empty by the engine, not read from a file: it is of the amp rack type from the start.
AmpRackImpl::AmpRackImpl()
{
    FileFields(*this).componentType = ComponentType::amprack;
}

AmpRackImpl::~AmpRackImpl() = default;

uint64_t AmpRackImpl::getMaxAmpCount() const
{
    Guard guard(getLock());
    return maxAmpCount;
}

void AmpRackImpl::setMaxAmpCount(uint64_t count)
{
    Guard guard(getLock());
    maxAmpCount = count;
}

bool AmpRackImpl::insertAmp(const std::shared_ptr<Amplifier>& amp, uint64_t position)
{
    if (!amp)
        return false;
    Guard guard(getLock());
    const uint64_t count = getChildrenIds<Node>().size();
    // For example, with capacity 24 and three amplifiers held, position 1 goes in front of the
    // second, positions 3 to 24 are appended, and 25 is refused.
    if (maxAmpCount < position || count >= maxAmpCount)
        return false;
    const std::shared_ptr<Node> node = amp;
    if (position < count) {
        // If the child at that position is not an AmpImpl, or the insert is refused, the amplifier
        // is appended instead.
        if (const auto sibling = getChildByIndex<AmpImpl>(static_cast<size_t>(position))) {
            if (insertChild(node, std::static_pointer_cast<Node>(sibling), false))
                return true;
        }
    }
    return addChild(node);
}

bool AmpRackImpl::addAmp(const std::shared_ptr<Amplifier>& amp)
{
    if (!amp)
        return false;
    Guard guard(getLock());
    if (getChildrenIds<Node>().size() >= maxAmpCount)
        return false;
    return addChild(std::static_pointer_cast<Node>(amp));
}

bool AmpRackImpl::removeAmp(const std::shared_ptr<Amplifier>& amp)
{
    if (!amp)
        return false;
    std::lock_guard<std::recursive_mutex> link(linkMutex());
    bool removed = false;
    {
        Guard guard(getLock());
        removed = removeChild(std::static_pointer_cast<Node>(amp));
    }
    // Only an amplifier this rack actually held is unlinked. One from another rack keeps its
    // links.
    if (removed)
        amp->removeConnectedLoudspeakers(true);
    return removed;
}

bool AmpRackImpl::removeAmp(const uint64_t& ampId)
{
    Guard guard(getLock());
    return removeChild(ampId);
}

std::deque<std::shared_ptr<Amplifier>> AmpRackImpl::getAmps() const
{
    return getChildren<Amplifier>();
}

std::vector<uint64_t> AmpRackImpl::getAmpIds() const
{
    return getChildrenIds<Node>();
}

uint64_t AmpRackImpl::getAmpIndex(const std::shared_ptr<Amplifier>& amp) const
{
    Guard guard(getLock());
    // Children that are not AmpImpl are skipped. The match is by object identity, not by name or
    // uid.
    for (size_t position = 0; position < getChildrenIds<Node>().size(); ++position) {
        const auto child = getChildByIndex<AmpImpl>(position);
        if (child && amp && static_cast<Amplifier*>(child.get()) == amp.get())
            return position;
    }
    return static_cast<uint64_t>(-1);
}

} // namespace velmora::hardware
