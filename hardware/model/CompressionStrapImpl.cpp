/*
 * Implements the compression strap's four rigging figures. Getters read each one under the
 * component lock, and StrapFields gives the hardware database write access through references
 * while it holds that lock.
 */
#include "hardware/model/CompressionStrapImpl.h"

namespace velmora::hardware {

using Guard = std::lock_guard<const Lock>;

// The unique_lock is declared before the references, so the lock is taken before they are bound
// and is held until the StrapFields object is destroyed.
CompressionStrapImpl::StrapFields::StrapFields(CompressionStrapImpl& strap)
    : guard(strap.getLock()), cogLength(strap.cogLength), maxForce(strap.maxForce),
      expForceFraction(strap.expForceFraction), expForceAdder(strap.expForceAdder)
{
}

CompressionStrapImpl::CompressionStrapImpl() = default;

// The virtual bases are named explicitly because the most-derived class must initialise them; the
// four figures are then copied under the source's lock so they come from one state.
CompressionStrapImpl::CompressionStrapImpl(const CompressionStrapImpl& other)
    : Node(other), Placement(other), IPhysicalObject(other), HardwareComponent(other), HardwareComponentImpl(other),
      CompressionStrap(other)
{
    Guard guard(other.getLock());
    cogLength = other.cogLength;
    maxForce = other.maxForce;
    expForceFraction = other.expForceFraction;
    expForceAdder = other.expForceAdder;
}

CompressionStrapImpl::~CompressionStrapImpl() = default;

double CompressionStrapImpl::getMaxForce() const
{
    Guard guard(getLock());
    return maxForce;
}

double CompressionStrapImpl::getCoGLength() const
{
    Guard guard(getLock());
    return cogLength;
}

double CompressionStrapImpl::getExpForceFraction() const
{
    Guard guard(getLock());
    return expForceFraction;
}

double CompressionStrapImpl::getExpForceAdder() const
{
    Guard guard(getLock());
    return expForceAdder;
}

CompressionStrapImpl* CompressionStrapImpl::clone(bool) const
{
    // The flag is not read; the copy constructor does all the work.
    return new CompressionStrapImpl(*this);
}

} // namespace velmora::hardware
