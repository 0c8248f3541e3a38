#pragma once

#include "acoustics/Arrival.h"
#include "acoustics/CepstralBasis.h"
#include "acoustics/FieldPoint.h"
#include "core/ChangeSelfBroadcaster.h"
#include "core/IChangeListener.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "hardware/model/ActiveFilterList.h"
#include "hardware/model/BeamAlgorithm.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::hardware {
class AmpChanImpl;
class LoudspeakerImpl;
class Transducer;
} // namespace velmora::hardware

namespace velmora::model {

// The cluster implementation, the only cluster class the engine accepts. Its changes reach its
// listeners (the engine among them) through its own broadcaster. The cluster lock is its node's
// lock.
//
// So far this is the shell the engine and the model commands need: identity, children, placement
// (mode 1: the pivot is carried to the location), the broadcaster, the configuration name, the
// assembly and the point-source flag. Composition, rigging, hardware options, arrivals and
// cluster filters come with the cluster model; until then the cluster contributes no arrivals,
// accepts no filter, and its components offer no assembly option.
class LoudspeakerClusterImpl : public LoudspeakerCluster,
                               public IChangeListener,
                               public ChangeSelfBroadcaster,
                               public std::enable_shared_from_this<LoudspeakerClusterImpl>
{
public:
    LoudspeakerClusterImpl();
    ~LoudspeakerClusterImpl() override;

    // Every accepted name, the current one included, starts the configuration afresh.
    bool setConfigurationName(std::string_view name) override;
    std::string_view getConfigurationName() const override;

    // Until the cluster lays out its stack, the joints of its children tell: the neighbour
    // recorded on the component's joint in use at that position.
    std::shared_ptr<hardware::HardwareComponent>
    getConnectedComponent(const std::shared_ptr<hardware::HardwareComponent>& component,
                          mechanical::ConnectionPosition position) const override;
    // Sets the option on the two joints that meet there (the neighbour's at the opposite side).
    bool SetActiveComponentConnectionOption(std::shared_ptr<hardware::HardwareComponent> component,
                                            mechanical::ConnectionPosition position, std::string name) override;

    loudspeaker::ClusterAssembly getActiveAssembly() const override;
    bool canSetAssembly(loudspeaker::ClusterAssembly assembly) const override;
    // An allowed assembly is stored even when no component activates an option for it (false).
    bool setAssembly(loudspeaker::ClusterAssembly assembly) override;

    bool getIsPointSource() const override;
    void setIsPointSource(bool pointSource) override;

    void OnChangeMsg(ChangeMsg* msg) override;

    // ---- Acoustic controls and arrivals (LoudspeakerClusterAcoustics.cpp) ----
    //
    // Gain, delay, mute and the cluster EQs act on every loudspeaker of the cluster; they reach the
    // sound through getArrivals. Each control is guarded by the cluster lock.
    using ArrivalList = std::vector<std::shared_ptr<acoustics::Arrival>>;
    using ArrivalSlots = std::vector<std::shared_ptr<ArrivalList>>;
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;
    static constexpr uint64_t allPoints = UINT64_MAX;

    void setMute(bool mute);
    bool getMute() const;
    // Gain in dB, clamped below at -60; a value that is not finite, or whose factor is not,
    // changes nothing and answers the gain kept.
    double setGain(double gainDb);
    double getGain() const;
    // dB of gain left before the first amp channel of the cluster runs out, less the gain.
    double getHeadroom() const;
    // Delay in ms, clamped to 0 ... 10000; a value that is not finite changes nothing and answers
    // the delay kept.
    double setDelay(double delayMs);
    double getDelay() const;

    bool addFilter(acoustics::FilterDataSet set) override;
    std::vector<acoustics::FilterDataCore> listFilters() override;
    bool removeFilter(std::string type) override;
    void removeAllFilters() override;
    // Cluster-scope filters replace the active EQ of the same type and key number or are
    // appended; true when one was applied. The flag does not empty the list.
    bool setActiveEQs(std::vector<std::shared_ptr<acoustics::UniversalFilter>> filters, bool replace);
    // Converts response to magnitude and multiplies the cluster EQs into it.
    void combineWithActiveEqs(acoustics::CepstralBasis& response) const;

    // The arrivals of every transducer of every unmuted loudspeaker at the points first ...
    // first + count - 1 (only those that exist; allPoints: to the end): one slot per point, null
    // until the point's first arrival. A null or set cancel flag skips every transducer reached
    // after it. Runs on calculation threads, holding each lock for one read only.
    ArrivalSlots getArrivals(const std::vector<simulation::FieldPoint>& points, CancelFlag cancel,
                             uint64_t first = 0, uint64_t count = allPoints) const;
    // The arrivals at one point; an empty list when it receives none.
    std::shared_ptr<ArrivalList> getArrivals(simulation::FieldPoint point, CancelFlag cancel) const;
    // Transducers of the unmuted loudspeakers; 0 for a muted cluster.
    uint64_t getNumArrivals() const override;
    // Mean band delay (s) over the excess-phase bands of the transducer of the loudspeaker that
    // aims closest at location; 0 without a loudspeaker, bands or a finite location. Throws
    // std::out_of_range("Invalid index for sum") when the start band lies past the bands.
    double getPropagationDelay(math::Vector3T<double> location) const override;
    // The beam algorithms every loudspeaker offers, ascending.
    std::vector<acoustics::BeamSteer::BeamAlgorithm> getAlgorithmTypes() const;

private:
    struct ArrivalContext;
    void collectTransducerArrivals(const ArrivalContext& context, const hardware::LoudspeakerImpl& speaker,
                                   const std::shared_ptr<hardware::Loudspeaker>& source,
                                   const hardware::AmpChanImpl& channel, const hardware::Transducer& transducer,
                                   ArrivalSlots& slots) const;
    double gainFactor() const;
    double delaySeconds() const;
    acoustics::ActiveFilters activeEqsCopy() const;

    bool mute = false;
    double gain = 1.0;
    int32_t gainUnit = acoustics::CepstralBasis::magnitude;
    double delay = 0.0;
    int32_t delayUnit = 0; // 0 seconds, 1 milliseconds, 2 microseconds
    acoustics::ActiveFilters activeEqs;

    // Beams until the beam list arrives: none, and a flat beam level.
    uint64_t getNumBeams() const { return 0; }
    acoustics::CepstralBasis beamEqBasis{ acoustics::CepstralBasis::magnitude, 1.0 };

    // ---- end of acoustic controls ----

    bool hasComponents() const;

    std::string_view configurationName; // one of the constant configuration names
    loudspeaker::ClusterAssembly activeAssembly = loudspeaker::ClusterAssembly::Row;
    bool isPointSource = false;
};

} // namespace velmora::model
