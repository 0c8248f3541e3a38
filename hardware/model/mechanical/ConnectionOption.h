#pragma once

#include "core/Lock.h"
#include "core/Placement.h"
#include "hardware/model/mechanical/ConnectionPosition.h"
#include "hardware/model/mechanical/Offset.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::mechanical {

// One way of making a joint. A defined option (no parent) comes from the component's list of
// connection options and carries name and position. An allowed option belongs to one joint,
// refines a defined option (its parent) and carries only what that joint changes; every field it
// leaves empty answers with its parent's value. Parents form chains of any depth.
//
// Every operation takes the option's own recursive lock; a getter that falls back to the parent
// holds it while it asks the parent (lock order: child, then parent). Operations on two options
// (copy, equality, swap) take both locks together through ScopedLockPair; on one option twice
// they do their work without locking twice: an option equals itself, and swapping it with itself
// changes nothing.
class ConnectionOption
{
public:
    // An empty option: no parent, no name, position None, no offset, no friendly name, empty
    // lists, neither active nor default.
    ConnectionOption();
    // A defined option, or a probe to search with.
    ConnectionOption(std::string name, ConnectionPosition position);
    // An allowed option refining parent; all its own fields empty.
    explicit ConnectionOption(std::shared_ptr<ConnectionOption> parent);

    // Every way of copying or moving carries all data (parent, name, position, offset, friendly
    // name, the three lists, both flags); the lock stays with its object.
    ConnectionOption(const ConnectionOption& other);
    ConnectionOption(ConnectionOption&& other);
    ConnectionOption& operator=(const ConnectionOption& other);
    ConnectionOption& operator=(ConnectionOption&& other);
    virtual ~ConnectionOption();

    friend void swap(ConnectionOption& a, ConnectionOption& b);

    // The root of the parent chain answers name and position.
    std::string getName() const;
    ConnectionPosition getPosition() const;

    // Own friendly name, else the parent's getFriendlyName, else (no parent) the own name.
    std::string getFriendlyName() const;
    bool hasFriendlyName() const;
    void setFriendlyName(const std::string& friendlyName);

    // Own offset, else the parent's, else the identity placement.
    Placement getOffset() const;
    bool hasOffset() const;
    void setOffset(Placement offset);
    // Whether this option itself (not its parent) carries an offset or a friendly name.
    bool hasOwnOffset() const;
    bool hasOwnFriendlyName() const;

    // Empty shared pointer for a defined option.
    std::shared_ptr<ConnectionOption> getParent() const;

    // Each list: the own one when it is not empty, else the parent's answer, else empty.
    std::vector<std::string> getMaskedPickPoints() const;
    // Whether getMaskedPickPoints holds the name, ignoring letter case.
    bool masksPickPoint(std::string name) const;
    std::vector<std::string> getDefaultPickPointOverrides() const;
    bool hasDefaultPickPointOverrides() const;
    std::vector<std::string> getConnectionPointOverrides() const;
    bool hasConnectionPointOverrides() const;

    // The own lists, as the hardware database reads them.
    void setMaskedPickPoints(std::vector<std::string> names);
    void setDefaultPickPointOverrides(std::vector<std::string> names);
    void setConnectionPointOverrides(std::vector<std::string> names);

    // The chosen option of its joint.
    bool isActive() const;
    void setActive(bool isActiveNow);
    // The default option of its joint.
    bool isMarkedDefault() const;
    void setMarkedDefault(bool isDefaultNow);

    // Same resolved name (byte for byte) and resolved positions that are both None or share a
    // bit. Nothing else counts: an allowed option equals its parent, and an option at All equals
    // one of its name at any side.
    friend bool operator==(const ConnectionOption& a, const ConnectionOption& b);
    friend bool operator!=(const ConnectionOption& a, const ConnectionOption& b) { return !(a == b); }

private:
    // The data that copies and swaps carry, that is everything but the lock.
    void swapData(ConnectionOption& other);

    Lock lock;
    std::shared_ptr<ConnectionOption> parent;
    std::string name;
    ConnectionPosition position = None;
    std::optional<Offset> offset;
    std::optional<std::string> friendlyName;
    std::vector<std::string> maskedPickPoints;
    std::vector<std::string> defaultPickPointOverrides;
    std::vector<std::string> connectionPointOverrides;
    bool active = false;
    bool isDefault = false;
};

} // namespace velmora::mechanical
