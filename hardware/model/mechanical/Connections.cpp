/*
 * Filters over a joint list. Each returns a new list that carries this list's name and copies of
 * the matching joints in their order, and leaves this list unchanged.
 */
#include "hardware/model/mechanical/Connections.h"

namespace velmora::mechanical {

Connections Connections::getConnectionsByPosition(ConnectionPosition mask, Connection::State states) const
{
    Connections result;
    result.name = name;
    // Example: mask Left|Right (0x30) keeps joints at Left, Right or All; a joint at None never
    // passes.
    for (const auto& connection : connections)
        if (sharesBit(connection.position, mask) && sharesBit(connection.state, states))
            result.connections.push_back(connection);
    return result;
}

Connections Connections::getConnectionsByName(const std::string& jointName, const std::string& id,
                                              Connection::State states) const
{
    Connections result;
    result.name = name;
    // An empty id accepts any id; names and ids compare byte for byte.
    for (const auto& connection : connections)
        if (connection.name == jointName && sharesBit(connection.state, states) && (id.empty() || connection.id == id))
            result.connections.push_back(connection);
    return result;
}

} // namespace velmora::mechanical
