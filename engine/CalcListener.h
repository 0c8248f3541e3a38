#pragma once

namespace velmora::measurement {

// Receiver of calculation events. The engine holds listeners as plain pointers, does not own
// them, and calls them only under its listener lock: once ITAVO::RemoveListener has returned, a
// listener is called no more and may be destroyed.
class CalcListener
{
public:
    virtual ~CalcListener() = default;
    virtual void OnCalcStart() = 0;
    virtual void OnCalcEnd(bool canceled) = 0;
    virtual void OnCalcData(unsigned long long fieldId) = 0;
    virtual void OnMeasurementComplete(unsigned long long measurementId, bool canceled) = 0;
};

} // namespace velmora::measurement
