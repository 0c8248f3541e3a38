#pragma once

#include "core/ChangeBroadcaster.h"
#include "core/ChangeMsg.h"
#include "core/IChangeSubject.h"
#include "core/math/Tolerance.h"

#include <utility>

namespace velmora {

class IChangeListener;

// Base of an object that is both the subject and the source of its change messages.
class ChangeSelfBroadcaster : public IChangeSubject
{
public:
    void AddListener(IChangeListener* listener, const ChangeAspect& aspect) { broadcaster.AddListener(listener, aspect); }
    void RemoveListener(IChangeListener* listener) { broadcaster.RemoveListener(listener); }
    bool HasListener(IChangeListener* listener) const { return broadcaster.HasListener(listener); }
    // Empties the listener table (a copy that must not notify its source's listeners).
    void RemoveAllListeners() { broadcaster = ChangeBroadcaster(); }

    // Delivers msg as it is (a forwarded message keeps its source); null is ignored.
    void NotifyListeners(ChangeMsg* msg) { broadcaster.NotifyListeners(msg); }

    // Stores value and announces it with this object as source, only when it differs from field.
    // Shared pointers differ when they point to different objects; doubles when they disagree by
    // the tolerance rule (math::almostEqual). The caller guards field with its own lock.
    template <typename T>
    void SetAndNotifyIfChanged(T& field, T value, const ChangeAspect& aspect)
    {
        if (isUnchanged(field, value))
            return;
        field = std::move(value);
        ChangeMsg msg { this, aspect };
        NotifyListeners(&msg);
    }

protected:
    // Replaces this object's listeners by a copy of source's (copy constructors that start with
    // their source's listeners).
    void CopyListenersFrom(const ChangeSelfBroadcaster& source) { broadcaster = source.broadcaster; }

private:
    template <typename T>
    static bool isUnchanged(const T& field, const T& value) { return field == value; }
    static bool isUnchanged(double field, double value) { return math::almostEqual(field, value); }

    ChangeBroadcaster broadcaster;
};

} // namespace velmora
