#pragma once

#include <cstdint>

namespace velmora {

// The result of every command operation, carried in the ResultCode of every reply.
enum class ResultCodes : std::uint32_t
{
    Ok = 1,
    OkWithWarning = 2,
    Failed = 4,
    BadRequest = 400,
    UnsupportedVersion = 401,
    UnknownCommand = 402,
    NotFound = 404,
    NotReady = 424,
    InvalidArgument = 455,
    InternalError = 500,
    NotImplemented = 501,
    ValueRejected = 4162, // 0x1042
};

} // namespace velmora
