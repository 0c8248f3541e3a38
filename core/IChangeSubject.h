#pragma once

namespace velmora {

// The object a change message names as its source.
class IChangeSubject
{
public:
    virtual ~IChangeSubject() = default;

    // The most-derived type's name as typeid gives it; owned by the run time.
    virtual const char* GetChangeSubjectHint() const;
};

} // namespace velmora
