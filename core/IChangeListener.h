#pragma once

namespace velmora {

struct ChangeMsg;

class IChangeListener
{
public:
    virtual ~IChangeListener() = default;

    // Called synchronously on the thread that made the change, under the sender's broadcaster
    // lock (and any lock the sender held while changing). Must not add or remove listeners of the
    // broadcaster that is delivering.
    virtual void OnChangeMsg(ChangeMsg* msg) = 0;
};

} // namespace velmora
