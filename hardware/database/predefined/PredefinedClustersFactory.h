#pragma once

#include "core/Lock.h"
#include "hardware/model/ComponentType.h"
#include "hardware/model/FilterScope.h"
#include "hardware/model/SplayMode.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace juce {
class XmlElement;
}

namespace velmora::model {
class LoudspeakerCluster;
}

namespace velmora::hardware {

class HardwareComponent;

// The identity of one predefined-cluster file, its texts trimmed.
struct PredefinedClusterInfo
{
    ComponentType type = ComponentType::unknown;
    std::string name;
    std::string family;
    std::string configurationType;
    std::string description;
    SplayMode splayMode = SplayMode::compression;
};

// One component of a composition, created and prepared, with how the cluster is to take it.
struct PredefinedClusterComponentOptions
{
    std::shared_ptr<HardwareComponent> component;
    std::optional<std::string> connectionOption;
    bool cardioid = false;
};

// Offers each entry of a composition to the cluster in stacking order, as the load does: an entry
// the cluster refuses is dropped, an added cardioid entry faces backward when its model can. The
// cluster lays itself out once, after the last entry, not after every one.
void addComposition(model::LoudspeakerCluster& cluster, const std::vector<PredefinedClusterComponentOptions>& entries);

// A reference to a factory EQ preset by scope, type and name.
struct EQFilterDataItem
{
    acoustics::FilterScope scope = acoustics::FilterScope::Unknown;
    std::string type;
    std::string name;
};

// The process-wide registry of predefined-cluster files: every ".xml" file below one folder whose
// document element is Root with an Info, by the Info/Name text as written. Fixed by the first
// successful initialize for the life of the process. Every read goes to the file afresh; every
// failure is an empty result. Its lock is taken after the command's and before the component
// factory's.
class PredefinedClustersFactory
{
public:
    static PredefinedClustersFactory& instance();

    PredefinedClustersFactory(const PredefinedClustersFactory&) = delete;
    PredefinedClustersFactory& operator=(const PredefinedClustersFactory&) = delete;

    // Registers the folder's files once; afterwards true only for the same text, byte for byte.
    bool initialize(const std::string& path);

    bool isInitialized() const;
    std::string getPath() const;
    // The registered names, in no particular order.
    std::vector<std::string> getNames() const;
    // Read afresh from the registered file; empty when not initialised, not registered, or the
    // file is gone, is a folder, does not parse or has no Info.
    std::shared_ptr<PredefinedClusterInfo> getPredefinedClusterInfo(const std::string& name) const;

    // A new cluster built from the registered file (not added to the engine): configuration,
    // placement, the composition's components fully loaded in stacking order, presets, assembly
    // and splay mode. Empty when getPredefinedClusterInfo would be, or when the component database
    // is not loaded; problems of single components only leave those out.
    std::shared_ptr<model::LoudspeakerCluster> load(const std::string& name) const;
    // The components of a Composition element in document order, each copy a fresh full load.
    // At most maxCopiesPerLoad copies are made over one load; a line on standard error says when
    // the file asks for more.
    std::vector<PredefinedClusterComponentOptions> loadComposition(const juce::XmlElement* composition) const;

    static constexpr std::size_t maxCopiesPerLoad = 1000;

    const Lock& getLock() const { return lock; }

private:
    PredefinedClustersFactory() = default;

    // The parsed registered file when it exists and has an Info; null otherwise.
    std::unique_ptr<juce::XmlElement> readRegistered(const std::string& name) const;

    std::string folderPath;
    std::unordered_map<std::string, std::string> clusters;
    bool initialized = false;
    Lock lock;
};

} // namespace velmora::hardware
