#pragma once

#include <stdexcept>
#include <string>

namespace velmora::hardware {

// A reader of the hardware database met an element it cannot go on with. The text is one of the
// database's fixed texts; the reader does not handle the error, so it ends the load that called it.
class HardwareDatabaseError : public std::runtime_error
{
public:
    explicit HardwareDatabaseError(const std::string& text) : std::runtime_error(text) {}
};

// The fixed texts of the connection reader.
inline constexpr const char* errorOptionWithoutName = "A Connection Option must have a name.";
inline constexpr const char* errorOptionWithEmptyName = "A Connection Option must have name that is not empty.";

} // namespace velmora::hardware
