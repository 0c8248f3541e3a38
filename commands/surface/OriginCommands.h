#pragma once

#include "api/Command.h"

namespace velmora::commands::surface {

// The location of surfaces. The surfaces are named by "UID" or "UIDs"; a group's UID stands for
// its members (one level). Get answers the table "LocationTable" ("UID", "LocX", "LocY", "LocZ");
// Set takes the triplet "Vertex".
class OriginCommands : public Command
{
public:
    ~OriginCommands() override;

    // The result follows the last UID of the expanded list: Ok when it named a surface.
    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    // Moves every named surface; UIDs of anything else are passed over. A location that is not
    // finite moves none (InvalidArgument).
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::surface
