#pragma once

#include "api/Command.h"

namespace velmora::commands::simulation {

// Remove empties the engine: every measurement, group, field-point set, surface, cluster, amp
// rack and system filter goes, and every calculation listener is dropped. Stimulus, drive level
// and hit-test mode stay. Blocks until the engine has drained its work.
class ResetCommands : public Command
{
public:
    ~ResetCommands() override;

    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::simulation
