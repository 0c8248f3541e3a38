#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class CrossSegmentCommands : public Command
{
public:
    ~CrossSegmentCommands() override;
};

} // namespace velmora::commands::cluster
