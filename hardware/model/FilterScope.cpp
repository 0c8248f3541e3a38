/*
 * Converts filter scopes to and from their names through one table, so both directions agree on
 * every listed name.
 */
#include "hardware/model/FilterScope.h"

#include "core/EqualIgnoreCase.h"

#include <utility>

namespace velmora::acoustics {

namespace {

// Unknown has no row, which is why both lookups fall through to their own default.
const std::pair<const char*, FilterScope> forms[] = {
    { "System", FilterScope::System },
    { "Cluster", FilterScope::Cluster },
    { "Loudspeaker", FilterScope::Loudspeaker },
    { "AmpChannel", FilterScope::AmpChannel },
};

} // namespace

FilterScope filterScopeFromString(const std::string& text)
{
    for (const auto& [form, scope] : forms)
        if (std::equalIgnoreCase(text, form))
            return scope;
    return FilterScope::Unknown;
}

std::string filterScopeToString(FilterScope scope)
{
    for (const auto& [form, value] : forms)
        if (value == scope)
            return form;
    return {};
}

} // namespace velmora::acoustics
