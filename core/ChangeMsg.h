#pragma once

#include "core/ChangeAspect.h"

namespace velmora {

class IChangeSubject;

// Built by the sender on its own stack; valid only during the delivery call.
struct ChangeMsg
{
    IChangeSubject* source; // the object that changed, or that forwards the change
    ChangeAspect aspect;    // holds the tag
};

} // namespace velmora
