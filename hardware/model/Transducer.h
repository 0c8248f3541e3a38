#pragma once

#include "core/Node.h"
#include "core/Placement.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velmora::measurement {
class Polar;
}

namespace velmora::hardware {

// One driver of a loudspeaker: its placement (location and aiming in the loudspeaker's own frame,
// since its parents, transformer and amp channel, carry none), its gain and the balloon it
// radiates with. Fields are written while the model is read; every access holds the node's lock
// (the placement has its own).
class Transducer : public Node, public Placement
{
public:
    Transducer() = default;

    // Node and placement parts copied, then every field; the copy refers to the same polar.
    // The flag is not read.
    Transducer* clone(bool flag) const override;

    std::string getName() const;
    void setName(std::string value);
    // Position in the data file's driver list; the data set orders its drivers by it.
    std::uint32_t getIndex() const;
    void setIndex(std::uint32_t value);
    // Linear amplitude factor applied to the driver's arrivals.
    double getGain() const;
    void setGain(double value);
    std::int32_t getPolarIndex() const;
    void setPolarIndex(std::int32_t value);
    std::int32_t getTransformerIndex() const;
    void setTransformerIndex(std::int32_t value);
    // Empty until the data set links the driver, or once the polar is gone.
    std::shared_ptr<measurement::Polar> getPolar() const;
    std::weak_ptr<measurement::Polar> getPolarRef() const;
    void setPolar(std::weak_ptr<measurement::Polar> value);

protected:
    Transducer(const Transducer& other);

private:
    std::string name;
    std::uint32_t index = 0;
    double gain = 1.0;
    std::int32_t polarIndex = 0;
    std::int32_t transformerIndex = 0;
    std::weak_ptr<measurement::Polar> polar;
};

} // namespace velmora::hardware
