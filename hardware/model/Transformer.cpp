/*
 * Implements a transformer node with a name, an index and a line voltage, each read and written
 * under the node's lock; the clone copies them under the source's lock after the Node base.
 */
#include "hardware/model/Transformer.h"

#include "hardware/model/GuardedField.h"

#include <mutex>
#include <utility>

namespace velmora::hardware {

Transformer::Transformer(std::string name, std::uint32_t index, std::int32_t lineVoltage)
    : name(std::move(name)), index(index), lineVoltage(lineVoltage)
{
}

Transformer::Transformer(const Transformer& other) : Node(other)
{
    // Held on the source only while its three fields are copied.
    std::lock_guard<const Lock> guard(other.lock);
    name = other.name;
    index = other.index;
    lineVoltage = other.lineVoltage;
}

Transformer* Transformer::clone(bool) const
{
    return new Transformer(*this);
}

std::int32_t Transformer::lineVoltageForCode(std::int32_t code)
{
    // Maps a voltage code to volts: code 2 gives 70 and code 3 gives 100; any code outside 0 to 3
    // gives -1.
    static constexpr std::int32_t volts[] = { 0, 25, 70, 100 };
    return code >= 0 && code < 4 ? volts[code] : -1;
}

std::string Transformer::getName() const
{
    return detail::guardedGet(lock, name);
}

void Transformer::setName(std::string value)
{
    detail::guardedSet(lock, name, std::move(value));
}

std::uint32_t Transformer::getIndex() const
{
    return detail::guardedGet(lock, index);
}

void Transformer::setIndex(std::uint32_t value)
{
    detail::guardedSet(lock, index, value);
}

std::int32_t Transformer::getLineVoltage() const
{
    return detail::guardedGet(lock, lineVoltage);
}

void Transformer::setLineVoltage(std::int32_t value)
{
    detail::guardedSet(lock, lineVoltage, value);
}

} // namespace velmora::hardware
