#pragma once

#include "api/Command.h"
#include "core/math/Vector3T.h"

#include <vector>

namespace velmora::commands::model {

// Audience surfaces: flat polygons placed in the venue. A surface is described by its location
// "Vertex", its "Orientation" (roll, pitch, yaw in degrees), its corners "Vertices" in its own
// frame, and optionally its "AudienceHeight"; every component must be a double. Add takes one
// description as those keys, or several as "Surfaces", a list of tuples (location, orientation,
// corners[, audience height]).
class SurfaceCommands : public Command
{
public:
    ~SurfaceCommands() override;

    // "Vertex", "Orientation" (degrees) and "Vertices" (own frame, as added) of the surface "UID".
    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    // "UIDs" of every surface, in the order they were added.
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    // Adds every acceptable description and answers the new "UID" (one) or "UIDs" (several), also
    // on failure. Ok when all were added; ValueRejected when a polygon was refused; otherwise
    // InvalidArgument (descriptions that could not be read). The polygons are checked on the
    // request's own data before any lock is taken, so a request of many large polygons holds up
    // no other connection's surfaces; only their insertion takes the lock.
    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
    // Removes the surfaces "UID" or "UIDs"; InternalError when one of them was no surface (the
    // others are removed all the same).
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;

    // Why a polygon with these corners (world positions, in boundary order) cannot be a surface,
    // or null when it can. The plane is taken through the first corner and the corners at a third
    // and two thirds of the list; every corner must lie in it, and no edge may cross another
    // within it. A polygon of more than maxPolygonCorners corners is refused outright.
    static const char* polygonRejection(const std::vector<math::Vector3T<double>>& world);

    // Each verb takes the command's lock itself, for as long as it needs it.
    bool readsRequester() const override { return false; }
};

} // namespace velmora::commands::model
