/*
 * Options of a joint that either stand alone or refine a parent option, with each unset field
 * answered by the parent in turn. Every getter and setter takes the option's own lock through
 * Guard. A getter that falls back asks the parent while still holding that lock, so locks are
 * taken child first. Copy, swap and equality lock both objects together through ScopedLockPair.
 * Both assignments and the move constructor are built on swap, so the data moves through swapData.
 */
#include "hardware/model/mechanical/ConnectionOption.h"

#include "core/EqualIgnoreCase.h"
#include "core/ScopedLockPair.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace velmora::mechanical {

using Guard = std::lock_guard<const Lock>;

ConnectionOption::ConnectionOption() = default;

ConnectionOption::ConnectionOption(std::string optionName, ConnectionPosition optionPosition)
    : name(std::move(optionName)), position(optionPosition)
{
}

ConnectionOption::ConnectionOption(std::shared_ptr<ConnectionOption> parentOption) : parent(std::move(parentOption))
{
}

ConnectionOption::ConnectionOption(const ConnectionOption& other)
{
    // The new object's lock is taken too, though no other thread can see it yet. A field added to
    // the class has to be listed here and in swapData, or copies and swaps leave it behind.
    ScopedLockPair both(other.lock, lock);
    parent = other.parent;
    name = other.name;
    position = other.position;
    offset = other.offset;
    friendlyName = other.friendlyName;
    maskedPickPoints = other.maskedPickPoints;
    defaultPickPointOverrides = other.defaultPickPointOverrides;
    connectionPointOverrides = other.connectionPointOverrides;
    active = other.active;
    isDefault = other.isDefault;
}

// Starting from an empty option means the swap leaves other with no parent, no name, position
// None, empty lists and both flags false.
ConnectionOption::ConnectionOption(ConnectionOption&& other) : ConnectionOption()
{
    swap(*this, other);
}

ConnectionOption& ConnectionOption::operator=(const ConnectionOption& other)
{
    // Copy and swap: the copy is made under other's lock and the swap under this one's, so the two
    // are never held together, and assigning an option to itself ends with the same data.
    ConnectionOption copy(other);
    swap(*this, copy);
    return *this;
}

ConnectionOption& ConnectionOption::operator=(ConnectionOption&& other)
{
    // The source receives this option's former data rather than being emptied; moving an option
    // into itself reaches the early return in swap.
    swap(*this, other);
    return *this;
}

ConnectionOption::~ConnectionOption() = default;

void swap(ConnectionOption& a, ConnectionOption& b)
{
    // Returning before locking keeps ScopedLockPair from being handed the same lock twice.
    if (&a == &b)
        return;
    ScopedLockPair both(a.lock, b.lock);
    a.swapData(b);
}

void ConnectionOption::swapData(ConnectionOption& other)
{
    using std::swap;
    swap(parent, other.parent);
    swap(name, other.name);
    swap(position, other.position);
    swap(offset, other.offset);
    swap(friendlyName, other.friendlyName);
    swap(maskedPickPoints, other.maskedPickPoints);
    swap(defaultPickPointOverrides, other.defaultPickPointOverrides);
    swap(connectionPointOverrides, other.connectionPointOverrides);
    swap(active, other.active);
    swap(isDefault, other.isDefault);
}

std::string ConnectionOption::getName() const
{
    Guard guard(lock);
    // With a parent the own name is never read: an allowed option stored with name X under a root
    // named A answers A.
    return parent ? parent->getName() : name;
}

ConnectionPosition ConnectionOption::getPosition() const
{
    Guard guard(lock);
    return parent ? parent->getPosition() : position;
}

std::string ConnectionOption::getFriendlyName() const
{
    Guard guard(lock);
    // Example: an allowed option with no friendly name, under a root named A that has none either,
    // answers A, the root's plain name.
    if (friendlyName)
        return *friendlyName;
    return parent ? parent->getFriendlyName() : name;
}

bool ConnectionOption::hasFriendlyName() const
{
    Guard guard(lock);
    return friendlyName.has_value() || (parent && parent->hasFriendlyName());
}

void ConnectionOption::setFriendlyName(const std::string& newFriendlyName)
{
    Guard guard(lock);
    friendlyName = newFriendlyName;
}

Placement ConnectionOption::getOffset() const
{
    Guard guard(lock);
    // The own Offset comes back as a Placement copy; when no option in the chain holds one, a
    // default-constructed Placement.
    if (offset)
        return *offset;
    return parent ? parent->getOffset() : Placement();
}

bool ConnectionOption::hasOffset() const
{
    Guard guard(lock);
    return offset.has_value() || (parent && parent->hasOffset());
}

bool ConnectionOption::hasOwnOffset() const
{
    Guard guard(lock);
    return offset.has_value();
}

bool ConnectionOption::hasOwnFriendlyName() const
{
    Guard guard(lock);
    return friendlyName.has_value();
}

void ConnectionOption::setOffset(Placement newOffset)
{
    Guard guard(lock);
    offset = Offset(newOffset);
}

std::shared_ptr<ConnectionOption> ConnectionOption::getParent() const
{
    Guard guard(lock);
    return parent;
}

std::vector<std::string> ConnectionOption::getMaskedPickPoints() const
{
    Guard guard(lock);
    // Fallback depends on emptiness, not on whether a list was ever set: setting an empty list
    // cannot hide the parent's list.
    if (!maskedPickPoints.empty() || !parent)
        return maskedPickPoints;
    return parent->getMaskedPickPoints();
}

bool ConnectionOption::masksPickPoint(std::string pickPoint) const
{
    // The list is copied out first, so no lock is held during the case-blind comparison.
    const auto masked = getMaskedPickPoints();
    return std::any_of(masked.begin(), masked.end(),
                       [&pickPoint](const std::string& m) { return std::equalIgnoreCase(m, pickPoint); });
}

std::vector<std::string> ConnectionOption::getDefaultPickPointOverrides() const
{
    Guard guard(lock);
    if (!defaultPickPointOverrides.empty() || !parent)
        return defaultPickPointOverrides;
    return parent->getDefaultPickPointOverrides();
}

bool ConnectionOption::hasDefaultPickPointOverrides() const
{
    Guard guard(lock);
    return !defaultPickPointOverrides.empty() || (parent && parent->hasDefaultPickPointOverrides());
}

std::vector<std::string> ConnectionOption::getConnectionPointOverrides() const
{
    Guard guard(lock);
    if (!connectionPointOverrides.empty() || !parent)
        return connectionPointOverrides;
    return parent->getConnectionPointOverrides();
}

bool ConnectionOption::hasConnectionPointOverrides() const
{
    Guard guard(lock);
    return !connectionPointOverrides.empty() || (parent && parent->hasConnectionPointOverrides());
}

void ConnectionOption::setMaskedPickPoints(std::vector<std::string> names)
{
    Guard guard(lock);
    maskedPickPoints = std::move(names);
}

void ConnectionOption::setDefaultPickPointOverrides(std::vector<std::string> names)
{
    Guard guard(lock);
    defaultPickPointOverrides = std::move(names);
}

void ConnectionOption::setConnectionPointOverrides(std::vector<std::string> names)
{
    Guard guard(lock);
    connectionPointOverrides = std::move(names);
}

bool ConnectionOption::isActive() const
{
    Guard guard(lock);
    return active;
}

void ConnectionOption::setActive(bool isActiveNow)
{
    Guard guard(lock);
    active = isActiveNow;
}

bool ConnectionOption::isMarkedDefault() const
{
    Guard guard(lock);
    return isDefault;
}

void ConnectionOption::setMarkedDefault(bool isDefaultNow)
{
    Guard guard(lock);
    isDefault = isDefaultNow;
}

bool operator==(const ConnectionOption& a, const ConnectionOption& b)
{
    if (&a == &b)
        return true;
    // Both locks stay held while getName and getPosition lock the same objects again and then each
    // parent's lock in turn, which the recursive lock allows.
    ScopedLockPair both(a.lock, b.lock);
    if (a.getName() != b.getName())
        return false;
    const ConnectionPosition pa = a.getPosition();
    const ConnectionPosition pb = b.getPosition();
    // Example: All (0x333) and Left (0x10) share 0x10 and are equal; Above and Below share
    // nothing; None equals only None, since it shares no bit with anything.
    return (pa == None && pb == None) || sharesBit(pa, pb);
}

} // namespace velmora::mechanical
