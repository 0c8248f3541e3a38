#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// "Height" of a physical object below the model system: its extent along z.
class HeightCommands : public Command
{
public:
    ~HeightCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::hardware
