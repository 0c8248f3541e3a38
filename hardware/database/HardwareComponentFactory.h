#pragma once

#include "hardware/model/ComponentView.h"
#include "hardware/model/FilterScope.h"
#include "hardware/model/mechanical/Connection.h"

#include <map>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::hardware {

class HardwareComponent;
class HardwareComponentImpl;
class Loudspeaker;
class LoudspeakerImpl;
class AmpImpl;
} // namespace velmora::hardware

namespace velmora::acoustics {
class ElectroAcousticData;
class UniversalFilter;
} // namespace velmora::acoustics

namespace velmora::hardware {

// The process-wide hardware database: the base information of every component file below one
// folder, the built-in amplifier models, and the joints completed on both sides. Loaded once per
// process by initialize; from then on the lists never change.
//
// Calls from several connections are serialised by one recursive mutex (getMutex), held by
// initialize, every lookup and name list; callers that read base-info objects across several
// calls hold it themselves. Lock order: command, predefined-cluster factory, this factory,
// component locks. The ready flag is atomic and may be tested without the mutex.
class HardwareComponentFactory
{
public:
    static HardwareComponentFactory& instance();

    HardwareComponentFactory(const HardwareComponentFactory&) = delete;
    HardwareComponentFactory& operator=(const HardwareComponentFactory&) = delete;

    // Loads the folder once. Ready: true only for the same text, byte for byte. Otherwise false
    // for an empty text or a path that is not a folder (nothing changes); else scans it. Errors of
    // the readers and of the joint completion (HardwareDatabaseError) are passed on and leave the
    // factory not ready.
    bool initialize(const std::string& path);

    bool isReady() const { return ready.load(std::memory_order_acquire); }
    std::string getPath() const;

    // The heavy data of a model shared by its live full instances; weak references only, so the
    // data goes with the last instance. An accessory's entry holds only the views.
    struct CacheEntry
    {
        std::weak_ptr<std::map<std::string, std::shared_ptr<acoustics::ElectroAcousticData>>> electroAcousticMap;
        std::weak_ptr<acoustics::ElectroAcousticData> activeData;
        std::weak_ptr<std::vector<ComponentView>> componentViews;
    };

    // By name, then by alias, first entry wins. Without fullyLoad the shared base-info object;
    // with it a new instance (own UID) carrying the file's full data, shared with the live full
    // instances of the model or read from the archive when there are none. Empty when there is no
    // such model or no file for it. The mutex is held for the whole load. Errors of the readers
    // (the polar check's std::invalid_argument) are passed on.
    std::shared_ptr<Loudspeaker> getLoudspeaker(const std::string& name, bool fullyLoad);
    std::shared_ptr<HardwareComponent> getHardwareComponent(const std::string& name, bool fullyLoad);
    // Factory presets of a model with at least one live full instance (else empty), from its
    // active data set: one preset by scope, category and name, or every preset of a scope and
    // category (all categories for an empty one).
    std::vector<std::shared_ptr<acoustics::UniversalFilter>> getEQPreset(const std::string& loudspeakerName,
                                                                         acoustics::FilterScope scope,
                                                                         const std::string& category,
                                                                         const std::string& presetName);
    std::vector<std::shared_ptr<acoustics::UniversalFilter>> getEQPresets(const std::string& loudspeakerName,
                                                                          acoustics::FilterScope scope,
                                                                          std::string category, bool flag);
    // A new copy of the built-in amplifier on every call.
    std::shared_ptr<AmpImpl> getAmp(const std::string& name, bool flag = false);

    // Load order; the plain lists name each model once, the family lists keep repeats.
    std::vector<std::string> getLoudspeakerNames() const;
    std::vector<std::string> getLoudspeakerNamesByFamily(const std::string& family) const;
    std::vector<std::string> getHardwareComponentNames() const;
    std::vector<std::string> getHardwareComponentNamesByFamily(const std::string& family) const;

    // Copies of the lists (the objects shared).
    std::vector<std::shared_ptr<LoudspeakerImpl>> getLoudspeakerList() const;
    std::vector<std::shared_ptr<HardwareComponentImpl>> getComponentList() const;
    std::vector<std::shared_ptr<AmpImpl>> getAmpList() const;
    // The file that holds the model (the last loaded of that name); empty when unknown.
    std::string getFilePath(const std::string& name) const;

    std::recursive_mutex& getMutex() const { return mutex; }

    static std::vector<std::shared_ptr<AmpImpl>> BuildStubbedAmps();

    // Completes the joints of lhs that name rhs on rhs (and brings each pair into agreement).
    static void addMissingConnectionsToHwcRhs(const std::shared_ptr<HardwareComponentImpl>& lhs,
                                              const std::shared_ptr<HardwareComponentImpl>& rhs);
    static void addMissingConnectionOptionsToRhs(const std::shared_ptr<HardwareComponentImpl>& lhs,
                                                 mechanical::Connection& lhsConnection,
                                                 const std::shared_ptr<HardwareComponentImpl>& rhs,
                                                 mechanical::Connection& rhsConnection);

    // Every regular file below folder whose name ends in ".bsf" in any letter case, in walk
    // order. Directory links are followed, but never into a directory already visited.
    static std::vector<std::string> collectFiles(const std::string& folder, const std::string& extension);

    // The placement whose transform is the inverse of the given one.
    static Placement inversePlacement(const Placement& placement);

private:
    HardwareComponentFactory() = default;

    std::shared_ptr<Loudspeaker> fullyLoadLoudspeaker(const std::shared_ptr<LoudspeakerImpl>& baseInfo);
    std::shared_ptr<HardwareComponent> fullyLoadComponent(const std::shared_ptr<HardwareComponentImpl>& baseInfo);
    std::shared_ptr<acoustics::ElectroAcousticData> liveActiveData(const std::string& loudspeakerName) const;

    std::unordered_map<std::string, CacheEntry> cache;

    mutable std::recursive_mutex mutex;
    std::unordered_map<std::string, std::string> pathsByName;
    std::vector<std::shared_ptr<HardwareComponentImpl>> components;
    std::vector<std::shared_ptr<LoudspeakerImpl>> loudspeakers;
    std::vector<std::shared_ptr<AmpImpl>> amps;
    std::atomic<bool> ready{ false };
    std::string path;
};

// The texts of the joint completion.
inline constexpr const char* errorConnectionDefinedTwice =
    "The same connection is defined more than once in the same bsf file.";
inline constexpr const char* errorFriendlyNamesDiffer =
    "Inverse connections have friendly names that are defined, but not equal. This is caused by malFormed BSF's.";

} // namespace velmora::hardware
