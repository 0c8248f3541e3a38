#pragma once

namespace velmora {

// A recursive lock. The operations are const so that const accessors can lock their object;
// the three names make an ILock usable with std::lock and std::unique_lock.
class ILock
{
public:
    virtual ~ILock() = default;
    virtual void lock() const = 0;
    virtual bool try_lock() const = 0;
    virtual void unlock() const = 0;
};

} // namespace velmora
