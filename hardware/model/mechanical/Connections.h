#pragma once

#include "hardware/model/mechanical/Connection.h"
#include "hardware/model/mechanical/ConnectionPosition.h"

#include <string>
#include <vector>

namespace velmora::mechanical {

// A list of joints. In a component's own list the name is the component's name; the lists a
// component builds for its joints in use, or for a single joint, have an empty name.
class Connections
{
public:
    virtual ~Connections() = default;

    // This list's name and, in order, the joints whose position shares a bit with mask and whose
    // state shares a bit with states.
    Connections getConnectionsByPosition(ConnectionPosition mask, Connection::State states) const;
    // This list's name and, in order, the joints named exactly name whose state shares a bit with
    // states and, when id is not empty, whose id is exactly id.
    Connections getConnectionsByName(const std::string& jointName, const std::string& id,
                                     Connection::State states) const;

    std::vector<Connection> connections; // in file order
    std::string name;
};

} // namespace velmora::mechanical
