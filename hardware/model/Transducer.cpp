/*
 * Implements a driver's accessors, each reading or writing one field under the node's lock through
 * guardedGet and guardedSet, so readers on other threads see whole values. The polar is held
 * weakly: getPolar promotes it to a shared pointer, empty once the polar is gone, and copies share
 * the same reference.
 */
#include "hardware/model/Transducer.h"

#include "hardware/model/GuardedField.h"
#include "hardware/model/Polar.h"

#include <mutex>
#include <utility>

namespace velmora::hardware {

using detail::guardedGet;
using detail::guardedSet;

Transducer::Transducer(const Transducer& other) : Node(other), Placement(other)
{
    // The Node and Placement bases copy first; the source's node lock then covers the field
    // copies, and the polar reference is shared rather than the balloon duplicated.
    std::lock_guard<const Lock> guard(other.Node::lock);
    name = other.name;
    index = other.index;
    gain = other.gain;
    polarIndex = other.polarIndex;
    transformerIndex = other.transformerIndex;
    polar = other.polar;
}

Transducer* Transducer::clone(bool) const
{
    return new Transducer(*this);
}

std::string Transducer::getName() const { return guardedGet(Node::lock, name); }
void Transducer::setName(std::string value) { guardedSet(Node::lock, name, std::move(value)); }
std::uint32_t Transducer::getIndex() const { return guardedGet(Node::lock, index); }
void Transducer::setIndex(std::uint32_t value) { guardedSet(Node::lock, index, value); }
double Transducer::getGain() const { return guardedGet(Node::lock, gain); }
void Transducer::setGain(double value) { guardedSet(Node::lock, gain, value); }
std::int32_t Transducer::getPolarIndex() const { return guardedGet(Node::lock, polarIndex); }
void Transducer::setPolarIndex(std::int32_t value) { guardedSet(Node::lock, polarIndex, value); }
std::int32_t Transducer::getTransformerIndex() const { return guardedGet(Node::lock, transformerIndex); }
void Transducer::setTransformerIndex(std::int32_t value) { guardedSet(Node::lock, transformerIndex, value); }
// Empty when no polar was set or the polar has expired.
std::shared_ptr<measurement::Polar> Transducer::getPolar() const { return guardedGet(Node::lock, polar).lock(); }
std::weak_ptr<measurement::Polar> Transducer::getPolarRef() const { return guardedGet(Node::lock, polar); }
void Transducer::setPolar(std::weak_ptr<measurement::Polar> value) { guardedSet(Node::lock, polar, std::move(value)); }

} // namespace velmora::hardware
