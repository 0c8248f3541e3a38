#pragma once

#include "hardware/model/mechanical/ConnectionOption.h"
#include "hardware/model/mechanical/ConnectionPosition.h"
#include "hardware/model/mechanical/Offset.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::mechanical {

// One joint of a component: where it sits, how it may be made (its allowed options) and what is
// joined there. A value with public fields that the hardware database fills; it has no lock of
// its own: the component that holds it guards it with the component lock. The allowed options
// keep their own locks.
class Connection
{
public:
    // A bit set. Every new joint is Free; the cluster model marks joints InUse while a neighbour
    // is attached. Reserved is set by nothing; AnyState is the mask every query passes.
    enum State : int32_t
    {
        Reserved = 1,
        InUse = 2,
        Free = 4,
        AnyState = 7,
    };

    Connection(std::string name, ConnectionPosition position, State state);
    Connection(const Connection&) = default;
    Connection(Connection&&) = default;
    Connection& operator=(const Connection&) = default;
    Connection& operator=(Connection&&) = default;
    virtual ~Connection() = default;

    // Compares ignoring case with "Above", "Below", "Left", "Right", "Back", "Front", "All";
    // None for any other text.
    static ConnectionPosition getPositionFromString(const std::string& text);
    // True for exactly the six single sides.
    static bool positionIsValid(ConnectionPosition position);
    // True when the text names one of the six single sides.
    static bool positionStringIsValid(const std::string& text);

    // Makes the first allowed option that equals ConnectionOption(name, position) the only active
    // one; with no such option nothing changes. The flag is not consulted: joints are only ever
    // activated.
    void setConnectionOptionActive(const std::string& optionName, bool activate = true);
    // A copy of the active option when exactly one is active (found true); otherwise an empty
    // option and found false.
    ConnectionOption getActiveConnectionOption(bool& found) const;
    std::size_t getNumActiveConnectionOptions() const;
    // A copy of the option marked default when exactly one is (found true). None marked: an empty
    // option, found false. Several: the second marked one, found false. found may be null.
    ConnectionOption getDefaultConnectionOption(bool* found) const;
    // Stores the name (empty: clears it) and marks default exactly the allowed options whose
    // resolved name equals it byte for byte.
    void setDefaultConnectionOption(std::optional<std::string> optionName);

    // id, canSplay, name, state and position equal, and the offsets equal as placements. A joint
    // equals itself.
    friend bool operator==(const Connection& a, const Connection& b);
    friend bool operator!=(const Connection& a, const Connection& b) { return !(a == b); }

    std::string id; // identifier of the joint within its component
    std::string name; // two joints of one component may share a name at different positions
    std::vector<ConnectionOption> allowedOptions; // in file order
    State state;
    ConnectionPosition position;
    Offset offset; // location and orientation of the joint in the component's frame
    bool canSplay = true;
    std::vector<uint64_t> joinedComponentIds; // the owning component's id, then the neighbour's
    uint64_t maxJoinedComponents = 2;         // a neighbour is recorded only when at least 2
    bool optionRequired = false;              // an option must always be active here
    std::optional<std::string> defaultOptionName;
    std::optional<std::string> friendlyName;
};

} // namespace velmora::mechanical
