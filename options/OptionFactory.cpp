/*
 * Registers builders for the option types and hands out new options by type word. Everything about
 * the option tree (root, lookup, linking, lock) goes to the OptionCatalogue singleton. The
 * registry is filled once, in the constructor, under the catalogue's lock.
 */
#include "options/OptionFactory.h"

#include "options/AssemblyOrientationOption.h"
#include "options/CardioidOrientationOption.h"
#include "options/ClusterConfigOption.h"

#include <mutex>

namespace velmora::data::options {

std::size_t OptionTypeHash::operator()(const juce::String& type) const
{
    // Lower-cased words hash the same way, so the hash follows the key an option is filed under.
    return static_cast<std::size_t>(static_cast<std::int64_t>(Option::KeyOf(type)));
}

OptionFactory& OptionFactory::Instance()
{
    // Thread-safe one-time construction; kept to process exit (never destroyed, so that options
    // still held by static objects stay valid while the process ends).
    static OptionFactory* const factory = new OptionFactory();
    return *factory;
}

OptionFactory::OptionFactory()
{
    // Filled under the catalogue's lock; isRegistered makes the filling run at most once.
    std::lock_guard<const Lock> guard(getLock());
    if (isRegistered)
        return;
    // Only these three type words get a builder here, and any other word finds none.
    builders.emplace(OPTION_TYPE_ASSEMBLY_ORIENTATION, &BuildOption<AssemblyOrientationOption>);
    builders.emplace(OPTION_TYPE_CARDIOID_ORIENTATION, &BuildOption<CardioidOrientationOption>);
    builders.emplace(OPTION_TYPE_CLUSTER_CONFIG, &BuildOption<ClusterConfigOption>);
    isRegistered = true;
}

Option::Ptr OptionFactory::GetOption(juce::StringRef path) const
{
    return OptionCatalogue::Instance().GetOption(path);
}

OptionFactory::Builder OptionFactory::GetBuilder(const juce::String& type) const
{
    // find is used instead of operator[] so that an unknown word never adds an empty entry.
    const auto found = builders.find(type);
    return found == builders.end() ? Builder() : found->second;
}

std::shared_ptr<ParsableOption> OptionFactory::Build(const juce::String& type, juce::StringRef name) const
{
    const auto builder = GetBuilder(type);
    // An empty builder gives null instead of a call.
    return builder ? builder(juce::String(name)) : nullptr;
}

bool OptionFactory::LinkComponentRoot(Option::Ptr componentRoot)
{
    return OptionCatalogue::Instance().LinkComponentRoot(std::move(componentRoot));
}

const Option::Ptr& OptionFactory::getRootOption() const
{
    return OptionCatalogue::Instance().getRootOption();
}

const Lock& OptionFactory::getLock() const
{
    return OptionCatalogue::Instance().getLock();
}

} // namespace velmora::data::options
