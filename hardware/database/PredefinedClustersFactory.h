#pragma once

#include "core/Lock.h"
#include "hardware/model/ComponentType.h"
#include "hardware/model/SplayMode.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::hardware {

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

    const Lock& getLock() const { return lock; }

private:
    PredefinedClustersFactory() = default;

    std::string folderPath;
    std::unordered_map<std::string, std::string> clusters;
    bool initialized = false;
    Lock lock;
};

} // namespace velmora::hardware
