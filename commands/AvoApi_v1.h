#pragma once

#include "api/communication/AvoApi.h"

namespace velmora::communication {

// Version 1 of the command API: the registry of every command of the system.
class AvoApi_v1 : public AvoApi
{
public:
    // Makes version 1 available from AvoApiFactory::instance(). Called once at start-up, before
    // the first request can arrive.
    static void registerWithFactory();

    void initialize() override;
};

} // namespace velmora::communication
