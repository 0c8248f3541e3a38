#pragma once

#include <string>

namespace velmora {

class EnvironmentInfo
{
public:
    // The local date and time as "%F %T" (2025-03-14 09:26:53); empty when the local time
    // cannot be determined.
    static std::string getISO8601Time();
};

} // namespace velmora
