#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// Cluster delay in milliseconds, 0 to 10000. Registered under (Cluster, Delay). Set stores a
// finite value outside the range as the nearer bound and answers Failed with that bound; a value
// that is not finite changes nothing (InvalidArgument).
class DelayCommands : public Command
{
public:
    ~DelayCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetMin(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetMax(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::cluster
