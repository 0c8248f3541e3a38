/*
 * Builds a request for tests. Only the message id, subject, property and command id are set, so
 * the version and result code keep the header's defaults and the parameter map starts empty.
 */
#pragma once

#include "api/communication/data/ApiClientMessage.h"

#include <cstdint>
#include <memory>

namespace velmora::test {

// A request with the given header fields and an empty parameter map.
inline std::shared_ptr<communication::data::ApiClientMessage> makeRequest(std::uint64_t messageId,
                                                                          std::uint32_t subject,
                                                                          std::uint32_t property,
                                                                          std::uint32_t commandId)
{
    auto message = std::make_shared<communication::data::ApiClientMessage>();
    // The setters change the message's own header object, which getHeader hands out shared.
    const auto header = message->getHeader();
    header->setMessageId(messageId);
    header->setCommandSubject(subject);
    header->setCommandProperty(property);
    header->setCommandId(commandId);
    return message;
}

} // namespace velmora::test
