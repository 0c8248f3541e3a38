#pragma once

#include "api/Command.h"

namespace velmora::commands::measurement {

// The results of calculated measurements. Get answers, for the measurements "UIDs" and each of
// their field-point sets, the levels per point (coverage measurements) or the responses per point
// (frequency-response measurements) that "DataType" asks for, as "Measurements"; it may answer
// data together with a failure code when a set was not ready. GetMin and GetMax answer the lowest
// and highest level of one coverage measurement "UID" as "Value". The stimulus is the engine's.
//
// A Get whose values would not fit into the largest frame the server reads answers
// InvalidArgument and builds nothing.
class DataCommands : public Command
{
public:
    ~DataCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetMin(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetMax(const data::Properties& request, data::Properties& response) const override;

private:
    ResultCodes getExtreme(const data::Properties& request, data::Properties& response, bool highest) const;
};

} // namespace velmora::commands::measurement
