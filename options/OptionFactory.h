#pragma once

#include "core/Lock.h"
#include "options/tree/OptionCatalogue.h"
#include "options/tree/ParsableOption.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <unordered_map>

namespace velmora::data::options {

// Hashes a type word as an option key is computed (lower-cased), widened with its sign; the map
// still compares keys exactly, so lookups pass lower-case words.
struct OptionTypeHash
{
    std::size_t operator()(const juce::String& type) const;
};

// The process-wide maker of typed options and holder of the option trees: its root is the
// catalogue's unnamed root, under which the hardware database links one component root per
// component model. Made on first use, kept to process exit.
class OptionFactory
{
public:
    using Builder = std::function<std::shared_ptr<ParsableOption>(juce::String)>;

    static OptionFactory& Instance();

    // The unnamed root for an empty path, else the option at the path (which starts with a
    // component name), or null.
    Option::Ptr GetOption(juce::StringRef path) const;

    // The builder registered under exactly this type word; an empty function (never an insertion,
    // never a throw) for a word without one: the readers skip such options.
    Builder GetBuilder(const juce::String& type) const;
    // A new option of that type named name; null for an unknown type.
    std::shared_ptr<ParsableOption> Build(const juce::String& type, juce::StringRef name) const;

    // Links a component root under the factory's root, under the factory's lock; refused (false)
    // when a root of that name in any letter case is linked already.
    bool LinkComponentRoot(Option::Ptr componentRoot);

    const Option::Ptr& getRootOption() const;
    // Guards the root (the catalogue's lock).
    const Lock& getLock() const;

    // A new T named name, in one allocation with its control block.
    template <typename T>
    static std::shared_ptr<ParsableOption> BuildOption(juce::StringRef name)
    {
        return std::make_shared<T>(juce::String(name));
    }

private:
    OptionFactory();

    bool isRegistered = false;
    std::unordered_map<juce::String, Builder, OptionTypeHash> builders;
};

} // namespace velmora::data::options
