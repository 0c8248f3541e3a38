#include "hardware/model/FilterScope.h"

#include "core/EqualIgnoreCase.h"

#include <utility>

namespace velmora::acoustics {

FilterScope filterScopeFromString(const std::string& text)
{
    static const std::pair<const char*, FilterScope> forms[] = {
        { "System", FilterScope::System },
        { "Cluster", FilterScope::Cluster },
        { "Loudspeaker", FilterScope::Loudspeaker },
        { "AmpChannel", FilterScope::AmpChannel },
    };
    for (const auto& [form, scope] : forms)
        if (std::equalIgnoreCase(text, form))
            return scope;
    return FilterScope::Unknown;
}

} // namespace velmora::acoustics
