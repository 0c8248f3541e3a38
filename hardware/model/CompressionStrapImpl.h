#pragma once

#include "hardware/model/CompressionStrap.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <mutex>

namespace velmora::hardware {

// The compression strap. Its four figures are 0 until the hardware database fills them and do
// not change afterwards; they are read under the component lock.
class CompressionStrapImpl : public virtual HardwareComponentImpl, public virtual CompressionStrap
{
public:
    CompressionStrapImpl();
    // The component copied as HardwareComponentImpl copies it, then the four figures.
    CompressionStrapImpl(const CompressionStrapImpl& other);
    CompressionStrapImpl& operator=(const CompressionStrapImpl&) = delete;
    ~CompressionStrapImpl() override;

    double getMaxForce() const override;
    double getCoGLength() const override;
    double getExpForceFraction() const override;
    double getExpForceAdder() const override;

    CompressionStrapImpl* clone(bool flag) const override;

    // Write access to the strap's figures for the hardware database (the "CsInfo" element: the two
    // forces converted to newtons); holds the component lock for its lifetime.
    class StrapFields
    {
    public:
        explicit StrapFields(CompressionStrapImpl& strap);
        StrapFields(const StrapFields&) = delete;
        StrapFields& operator=(const StrapFields&) = delete;

    private:
        std::unique_lock<const Lock> guard;

    public:
        double& cogLength;
        double& maxForce;
        double& expForceFraction;
        double& expForceAdder;
    };

private:
    double cogLength = 0.0;
    double maxForce = 0.0;         // newtons
    double expForceFraction = 0.0;
    double expForceAdder = 0.0;    // newtons
};

} // namespace velmora::hardware
