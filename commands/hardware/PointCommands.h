#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// The corner, connection and pick points of one hardware component as the table "PointsTable"
// (Type, Category, Name, LocX, LocY, LocZ), in the component's own frame. Pick points that an
// active connection option masks are left out; a component without points is an internal error.
class PointCommands : public Command
{
public:
    ~PointCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::hardware
