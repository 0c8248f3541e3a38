/*
 * Formats the current local time with the reentrant localtime_r, and yields an empty string when
 * the clock or the conversion fails.
 */
#include "core/logger/EnvironmentInfo.h"

#include <ctime>

namespace velmora {

std::string EnvironmentInfo::getISO8601Time()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
        return {};
    char text[64];
    const std::size_t length = std::strftime(text, sizeof(text), "%F %T", &local);
    return std::string(text, length);
}

} // namespace velmora
