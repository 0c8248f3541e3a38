#pragma once

#include "api/Command.h"

namespace velmora::commands::environment {

// The speed of sound that the process-wide acoustic environment computes from temperature and
// humidity, "SpeedOfSound", in metres per second. Read only.
class SpeedOfSoundCommands : public Command
{
public:
    ~SpeedOfSoundCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::environment
