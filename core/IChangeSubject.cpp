/*
 * Answers the hint with typeid's name of the most-derived type.
 */
#include "core/IChangeSubject.h"

#include <typeinfo>

namespace velmora {

const char* IChangeSubject::GetChangeSubjectHint() const
{
    return typeid(*this).name();
}

} // namespace velmora
