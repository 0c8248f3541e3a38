#pragma once

#include "core/Node.h"

#include <cstdint>
#include <string>

namespace velmora::hardware {

// One group of drivers fed by one amplifier channel: the drivers (Transducer) are its children,
// and the loudspeaker makes it a child of the amp channel whose connection name is its name.
// Written while the model is read; every access holds the node's lock.
class Transformer : public Node
{
public:
    Transformer() = default;
    Transformer(std::string name, std::uint32_t index, std::int32_t lineVoltage);

    // Node part copied (the drivers below are cloned too), then name, index and line voltage.
    // The flag is not read.
    Transformer* clone(bool flag) const override;

    // 0, 25, 70 or 100 V for the file's codes 0 to 3; -1 for any other code.
    static std::int32_t lineVoltageForCode(std::int32_t code);

    std::string getName() const;
    void setName(std::string value);
    std::uint32_t getIndex() const;
    void setIndex(std::uint32_t value);
    std::int32_t getLineVoltage() const;
    void setLineVoltage(std::int32_t value);

protected:
    Transformer(const Transformer& other);

private:
    std::string name;
    std::uint32_t index = 0;
    std::int32_t lineVoltage = 0;
};

} // namespace velmora::hardware
