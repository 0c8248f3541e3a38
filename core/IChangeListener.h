#pragma once

namespace velmora {

struct ChangeMsg;

class IChangeListener
{
public:
    virtual ~IChangeListener() = default;

    // Called synchronously on the thread that made the change, with no broadcaster lock held;
    // the sender has released its own lock, though it may still hold the locks above it in the
    // lock hierarchy (core/Lock.h). May subscribe and unsubscribe, itself included.
    virtual void OnChangeMsg(ChangeMsg* msg) = 0;
};

} // namespace velmora
