#pragma once

#include "api/Command.h"

namespace velmora::commands::loudspeaker {

// "VerticalCoverageAngle" and "HorizontalCoverageAngle" of one loudspeaker, in degrees.
class CoverageCommands : public Command
{
public:
    ~CoverageCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::loudspeaker
