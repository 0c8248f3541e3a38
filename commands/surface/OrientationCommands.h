#pragma once

#include "api/Command.h"

namespace velmora::commands::surface {

// The orientation of surfaces, roll, pitch and yaw in degrees. The surfaces are named by "UID" or
// "UIDs"; a group's UID stands for its members (one level). Get answers the table
// "OrientationTable" ("UID", "Roll", "Pitch", "Yaw"); Set takes the triplet "Orientation".
class OrientationCommands : public Command
{
public:
    ~OrientationCommands() override;

    // Ok when at least one UID named a surface.
    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    // Turns every named surface about its location; UIDs of anything else are passed over. An
    // angle that is not finite turns none (InvalidArgument).
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::surface
