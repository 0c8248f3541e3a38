#pragma once

#include "core/Lock.h"
#include "options/tree/Option.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace velmora::data::options {

// The unnamed root under which the process links one component root per component model, and its
// lock. OptionFactory (above the hardware model, beside the typed options) holds it as its root;
// the option manager, which every component embeds, resolves default paths here. Made on first
// use, kept to process exit; it only grows.
class OptionCatalogue
{
public:
    static OptionCatalogue& Instance();

    // The unnamed root for an empty path; otherwise the option at the path from the root (which
    // starts with a component name), or null.
    Option::Ptr GetOption(juce::StringRef path) const;
    // Links a component root under the unnamed root, under the lock; refused when a root of the
    // same name (in any letter case) is linked already.
    bool LinkComponentRoot(Option::Ptr componentRoot);

    const Option::Ptr& getRootOption() const { return rootOption; }
    const Lock& getLock() const { return lock; }

private:
    OptionCatalogue();

    Lock lock;
    const Option::Ptr rootOption;
};

} // namespace velmora::data::options
